// The directory the room service threads share: seats held for random joins count as taken for
// every other search and join until used, given back or run out, and joins from many threads at
// once fill rooms exactly.
#include <gtest/gtest.h>

#include <barrier>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "server/RoomDirectory.h"

namespace {

using mq::server::RoomDirectory;
using mq::server::SeatHold;

const std::string kNs = "mirquenta/1.0/eu";
const std::map<std::string, std::string> kTag2{{"RoomTag", "\x02"}};

RoomDirectory::Listing Tagged(const std::string& tag, bool listed = true) { return {listed, {{"RoomTag", tag}}}; }

RoomDirectory::NewRoom RoomOfThree(int shard) { return {shard, 3, Tagged("\x02")}; }

// A room of three with its creator seated, on shard 1.
std::uint64_t AddRoom(RoomDirectory& d, std::string name = "") {
  std::uint64_t order = 0;
  EXPECT_EQ(d.Add(kNs, name, 1, 3, Tagged("\x02"), order), RoomDirectory::Added::Ok);
  return order;
}

SeatHold Hold(RoomDirectory& d) { return d.TakeRandomSeat(kNs, 3, kTag2, -1).hold; }

TEST(RoomDirectory, HeldSeatsCountAsTakenUntilTheyAreUsedOrGivenBack) {
  RoomDirectory d;
  const std::uint64_t room = AddRoom(d);
  SeatHold first = Hold(d), second = Hold(d);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first.Order(), room);
  EXPECT_EQ(first.Shard(), 1);
  EXPECT_EQ(d.HeldSeats(), 2u);
  // Creator and two held seats: nothing is free, for a search as for a join by name.
  EXPECT_FALSE(Hold(d));
  EXPECT_FALSE(d.Seat(kNs, room));
  // Given back, the seat is found again; used, it stays taken.
  first.Release();
  SeatHold third = Hold(d);
  ASSERT_TRUE(third);
  EXPECT_TRUE(second.Seat());
  EXPECT_FALSE(second.Seat()) << "a hold is used once";
  EXPECT_TRUE(third.Seat());
  EXPECT_EQ(d.HeldSeats(), 0u);
  EXPECT_FALSE(Hold(d));
  // A player leaving frees a seat; a hold dropped unused gives its seat back.
  d.Unseat(kNs, room);
  { SeatHold dropped = Hold(d); ASSERT_TRUE(dropped); }
  EXPECT_TRUE(d.Seat(kNs, room));
  EXPECT_FALSE(d.Seat(kNs, room));
}

TEST(RoomDirectory, ASearchWithoutAMatchMakesTheRoomInTheSameStep) {
  RoomDirectory d(2);
  const auto newRoom = RoomOfThree(3);
  RoomDirectory::RandomSeat made = d.TakeRandomSeat(kNs, 3, kTag2, -1, &newRoom);
  ASSERT_EQ(made.added, RoomDirectory::Added::Ok);
  EXPECT_FALSE(made.hold) << "the creator is seated, not held";
  EXPECT_EQ(made.made.shard, 3);
  EXPECT_EQ(d.Find(kNs, made.madeName).order, made.made.order);
  // The next search finds the new room (two seats left) rather than making another.
  RoomDirectory::RandomSeat next = d.TakeRandomSeat(kNs, 3, kTag2, -1, &newRoom);
  ASSERT_TRUE(next.hold);
  EXPECT_EQ(next.hold.Order(), made.made.order);
  EXPECT_EQ(next.hold.Shard(), 3);
  // Another tag finds nothing and makes its own room; past the room limit nothing is made.
  const std::map<std::string, std::string> tag5{{"RoomTag", "\x05"}};
  const RoomDirectory::NewRoom tag5Room{0, 3, Tagged("\x05")};
  EXPECT_EQ(d.TakeRandomSeat(kNs, 3, tag5, -1, &tag5Room).added, RoomDirectory::Added::Ok);
  EXPECT_EQ(d.TakeRandomSeat(kNs, 3, {{"RoomTag", "\x06"}}, -1, &tag5Room).added, RoomDirectory::Added::Full);
  EXPECT_EQ(d.Rooms(), 2u);
}

// What can become of a room while a seat in it is held for a join on its way there.
struct WhileHeld {
  const char* name;
  void (*change)(RoomDirectory&, std::uint64_t room);
  bool seatTaken;      // the join can still take its held seat (the room's thread checks the listing)
  bool othersFindIt;   // other searches find the room's last free seat
};
void PrintTo(const WhileHeld& c, std::ostream* out) { *out << c.name; }

class RoomDirectoryWhileHeld : public ::testing::TestWithParam<WhileHeld> {};

TEST_P(RoomDirectoryWhileHeld, TheHeldSeatFollowsTheRoom) {
  RoomDirectory d;
  const std::uint64_t room = AddRoom(d, "r");
  SeatHold held = Hold(d);
  ASSERT_TRUE(held);
  GetParam().change(d, room);
  SeatHold other = Hold(d);
  EXPECT_EQ(static_cast<bool>(other), GetParam().othersFindIt);
  EXPECT_EQ(held.Seat(), GetParam().seatTaken);
  // A seat that could not be taken is not left counted: the directory holds nothing any more.
  other.Release();
  EXPECT_EQ(d.HeldSeats(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, RoomDirectoryWhileHeld,
    ::testing::Values(
        WhileHeld{"Unchanged", [](RoomDirectory&, std::uint64_t) {}, true, true},
        WhileHeld{"Closed", [](RoomDirectory& d, std::uint64_t r) { d.Remove(kNs, "r", r); }, false, false},
        WhileHeld{"Hidden", [](RoomDirectory& d, std::uint64_t r) { d.SetListing(kNs, r, Tagged("\x02", false)); }, true, false},
        WhileHeld{"Retagged", [](RoomDirectory& d, std::uint64_t r) { d.SetListing(kNs, r, Tagged("\x07")); }, true, false},
        WhileHeld{"FilledByName", [](RoomDirectory& d, std::uint64_t r) { EXPECT_TRUE(d.Seat(kNs, r)); }, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RoomDirectory, AHoldRunsOutAfterItsTimeAndItsSeatIsFreeAgain) {
  RoomDirectory d;
  auto now = std::chrono::steady_clock::now();
  d.SetClock([&] { return now; });
  const std::uint64_t room = AddRoom(d);
  SeatHold lost = Hold(d), kept = Hold(d);
  ASSERT_TRUE(lost && kept);
  EXPECT_FALSE(Hold(d));
  now += RoomDirectory::kHoldTime - std::chrono::milliseconds(1);
  EXPECT_FALSE(Hold(d)) << "still held just before the time";
  now += std::chrono::milliseconds(1);
  EXPECT_EQ(d.HeldSeats(), 0u);
  EXPECT_EQ(d.ExpiredHolds(), 2u);
  SeatHold late = Hold(d);
  ASSERT_TRUE(late);
  EXPECT_FALSE(lost.Seat()) << "a hold that ran out seats nobody";
  kept.Release();  // ran out as well: gives back nothing twice
  EXPECT_TRUE(late.Seat());
  EXPECT_TRUE(d.Seat(kNs, room));
  EXPECT_FALSE(d.Seat(kNs, room));
}

// Many threads search at once, as the service threads do, a round at a time; some give their
// seat back (a join refused on the way) and search again. After every round the rooms are as
// many as one thread would have made (a room made while another had a free seat shows), and in
// the end every room has exactly three players.
TEST(RoomDirectory, JoinsFromManyThreadsAtOnceFillRoomsExactly) {
  constexpr int kThreads = 8, kRounds = 200;
  RoomDirectory d;
  std::mutex mutex;
  std::map<std::uint64_t, int> players;  // by room
  int round = 0;
  std::vector<std::size_t> wrongRounds;
  std::barrier sync(kThreads, [&]() noexcept {
    ++round;
    const std::size_t expected = (static_cast<std::size_t>(round) * kThreads + 2) / 3;
    if (d.Rooms() != expected) wrongRounds.push_back(static_cast<std::size_t>(round));
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const auto newRoom = RoomOfThree(t);
      for (int i = 0; i < kRounds; ++i) {
        for (int attempt = 0;; ++attempt) {
          RoomDirectory::RandomSeat found = d.TakeRandomSeat(kNs, 3, kTag2, -1, &newRoom);
          std::uint64_t room = found.made.order;
          if (found.hold) {
            if (attempt == 0 && (i + t) % 5 == 0) continue;  // given back unused, then tried again
            room = found.hold.Order();
            if (!found.hold.Seat()) room = 0;
          }
          std::lock_guard<std::mutex> lock(mutex);
          players[room]++;
          break;
        }
        sync.arrive_and_wait();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrongRounds, std::vector<std::size_t>{}) << "rounds after which the count of rooms was not the least";
  EXPECT_EQ(d.Rooms(), static_cast<std::size_t>((kThreads * kRounds + 2) / 3));
  EXPECT_EQ(players.count(0), 0u) << "a held seat could not be taken";
  EXPECT_EQ(players.size(), d.Rooms());
  int short_ = 0;
  for (const auto& [room, n] : players) short_ += n != 3;
  EXPECT_LE(short_, 1) << "only the last room may have seats left";
  EXPECT_EQ(d.HeldSeats(), 0u);
}

}  // namespace
