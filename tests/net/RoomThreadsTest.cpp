// The room service on several threads: each thread has its own socket on the one port and its
// own rooms, while a region's names, joins by name and random joins see every room of every
// thread, and players arriving on different threads play in one room.
#include <gtest/gtest.h>

#include <set>

#include "TestPlayer.h"

using namespace mqtest;
using mq::net::RoomOptions;

namespace {

constexpr int kThreads = 4;

RoomOptions Room(int tag) {
  RoomOptions o;
  o.maxPlayers = 3;
  o.customProperties = {{"RoomTag", tag}};
  o.propertiesListedInLobby = {"RoomTag"};
  return o;
}

class RoomThreads : public ::testing::Test {
 protected:
  RoomThreads() : server(TestRoomConfig(), kThreads) {}
  void SetUp() override { ASSERT_TRUE(server.started) << server.error; }

  std::vector<std::unique_ptr<TestPlayer>> Players(const std::string& prefix, int n) {
    std::vector<std::unique_ptr<TestPlayer>> out;
    for (int i = 0; i < n; ++i) out.push_back(std::make_unique<TestPlayer>(server.Port(), prefix + std::to_string(i)));
    return out;
  }
  static std::vector<TestPlayer*> All(std::initializer_list<std::vector<std::unique_ptr<TestPlayer>>*> groups) {
    std::vector<TestPlayer*> all;
    for (auto* g : groups)
      for (auto& p : *g) all.push_back(p.get());
    return all;
  }
  bool ToLobby(const std::vector<TestPlayer*>& players) {
    for (auto* p : players) p->Connect();
    return PumpUntil(Clients(players), [&] {
      return std::all_of(players.begin(), players.end(), [](TestPlayer* p) { return p->client.InLobby(); });
    }, 15000ms);
  }
  // How many threads hold at least one room.
  int ThreadsWithRooms() const {
    int n = 0;
    for (std::size_t i = 0; i < server.Threads(); ++i) n += server.ThreadMetrics(i).rooms.load() > 0;
    return n;
  }

  ServerThread server;
};

// Each host makes a room; each guest joins one by name, then moves on to the next host's room.
// Whatever thread their connections arrive at, host and guest see each other, each other's car,
// its calls and its stream.
TEST_F(RoomThreads, PlayersOnDifferentThreadsShareRoomsJoinedByName) {
  constexpr int kPairs = 8;
  auto hosts = Players("host", kPairs), guests = Players("guest", kPairs);
  const auto all = All({&hosts, &guests});
  ASSERT_TRUE(ToLobby(all));
  for (int i = 0; i < kPairs; ++i) hosts[i]->client.CreateRoom("room-of-" + std::to_string(i), Room(i));
  ASSERT_TRUE(PumpUntil(Clients(all), [&] {
    return std::all_of(hosts.begin(), hosts.end(), [](auto& h) { return h->client.InRoom(); });
  }));
  // Sixteen connections over four threads: the rooms are spread.
  ASSERT_GE(ThreadsWithRooms(), 2);

  auto playTogether = [&](int guest, int host, int model) {
    TestPlayer& g = *guests[guest];
    TestPlayer& h = *hosts[host];
    const int gc = g.SpawnCar(model);
    if (!PumpUntil(Clients(all), [&] {
          return h.cars.count(gc) && g.cars.size() >= 2 && h.cars.at(gc)->streamsReceived > 5;
        }))
      return ::testing::AssertionFailure() << "guest " << guest << " in the room of host " << host << ": " << h.World() << " / " << g.World();
    g.SetState(gc, model + 1);
    if (!PumpUntil(Clients(all), [&] { return h.cars.at(gc)->state == model + 1; }))
      return ::testing::AssertionFailure() << "state call of guest " << guest;
    if (h.World() != g.World()) return ::testing::AssertionFailure() << h.World() << " != " << g.World();
    return ::testing::AssertionSuccess();
  };

  for (int i = 0; i < kPairs; ++i) hosts[i]->SpawnCar(100 + i);
  for (int i = 0; i < kPairs; ++i) guests[i]->client.JoinRoom("room-of-" + std::to_string(i));
  ASSERT_TRUE(PumpUntil(Clients(all), [&] {
    for (int i = 0; i < kPairs; ++i)
      if (!guests[i]->client.InRoom() || !hosts[i]->Has("entered:guest" + std::to_string(i))) return false;
    return true;
  }));
  for (int i = 0; i < kPairs; ++i) {
    EXPECT_EQ(guests[i]->client.CurrentRoom()->name, "room-of-" + std::to_string(i));
    EXPECT_EQ(guests[i]->client.MasterClient()->nickName, "host" + std::to_string(i));
    EXPECT_TRUE(playTogether(i, i, 10 * i));
  }
  EXPECT_GT(server.Crossed(), 0u) << "no player met a room on another thread";

  // Once more, one room on: a session that moved to one thread moves again.
  for (auto& g : guests) g->client.LeaveRoom();
  ASSERT_TRUE(PumpUntil(Clients(all), [&] {
    return std::all_of(guests.begin(), guests.end(), [](auto& g) { return g->client.InLobby(); });
  }));
  // The cars of the room left behind are no longer theirs to see.
  for (auto& g : guests)
    while (!g->cars.empty()) g->Remove(g->cars.begin()->first);
  for (int i = 0; i < kPairs; ++i) guests[i]->client.JoinRoom("room-of-" + std::to_string((i + 1) % kPairs));
  ASSERT_TRUE(PumpUntil(Clients(all), [&] {
    return std::all_of(guests.begin(), guests.end(), [](auto& g) { return g->client.InRoom(); });
  }));
  for (int i = 0; i < kPairs; ++i) EXPECT_TRUE(playTogether(i, (i + 1) % kPairs, 10 * i + 5));

  const auto totals = server.Totals();
  EXPECT_EQ(totals->rooms.load(), kPairs);
  EXPECT_EQ(totals->players.load(), 2 * kPairs);
  EXPECT_EQ(totals->connections.load(), 2 * kPairs);

  // Half of them leave: nothing of theirs stays behind on any thread.
  for (int i = 0; i < kPairs / 2; ++i) {
    hosts[i]->client.Disconnect();
    guests[i]->client.Disconnect();
  }
  ASSERT_TRUE(PumpUntil(Clients(all), [&] {
    const auto t = server.Totals();
    return t->connections.load() == kPairs && t->players.load() == kPairs;
  }));
  // The service stops: every player still there is told, whichever thread serves its room.
  std::thread stopper([&] { server.Stop(); });
  const bool told = PumpUntil(Clients(all), [&] {
    for (int i = kPairs / 2; i < kPairs; ++i)
      if (!hosts[i]->HasPrefix("disconnected:") || !guests[i]->HasPrefix("disconnected:")) return false;
    return true;
  });
  stopper.join();
  ASSERT_TRUE(told);
  for (int i = kPairs / 2; i < kPairs; ++i) {
    EXPECT_TRUE(hosts[i]->Has("disconnected:server shutdown")) << hosts[i]->events.back();
    EXPECT_TRUE(guests[i]->Has("disconnected:server shutdown")) << guests[i]->events.back();
  }
}

// A name is taken once in a region, whichever thread is asked; joins of names nobody holds fail.
TEST_F(RoomThreads, ARoomNameIsTakenOnceAcrossThreads) {
  auto players = Players("p", 12);
  const auto all = All({&players});
  ASSERT_TRUE(ToLobby(all));
  for (auto& p : players) p->client.CreateRoom("same", Room(0));
  const std::string exists = "createfailed:" + std::to_string(mq::net::proto::kErrRoomExists) + ":";
  ASSERT_TRUE(PumpUntil(Clients(all), [&] {
    return std::all_of(players.begin(), players.end(), [&](auto& p) { return p->client.InRoom() || p->HasPrefix(exists); });
  }));
  int created = 0;
  std::vector<TestPlayer*> refused;
  for (auto& p : players) {
    if (p->client.InRoom()) created++;
    else refused.push_back(p.get());
  }
  EXPECT_EQ(created, 1);
  EXPECT_EQ(server.Totals()->rooms.load(), 1);
  // Two of the refused join it by name (it holds three), wherever they arrived.
  refused[0]->client.JoinRoom("same");
  refused[1]->client.JoinRoom("same");
  refused[2]->client.JoinRoom("nowhere");
  const std::string notFound = "joinfailed:" + std::to_string(mq::net::proto::kErrRoomNotFound) + ":";
  ASSERT_TRUE(PumpUntil(Clients(all), [&] {
    return refused[0]->client.InRoom() && refused[1]->client.InRoom() && refused[2]->HasPrefix(notFound);
  }));
  EXPECT_EQ(refused[0]->client.PlayerList().size(), 3u);
  refused[3]->client.JoinRoom("same");
  const std::string full = "joinfailed:" + std::to_string(mq::net::proto::kErrRoomFull) + ":";
  ASSERT_TRUE(PumpUntil(Clients(all), [&] { return refused[3]->HasPrefix(full); }));
}

// Random join takes the oldest matching room of the region, on whatever thread it is.
TEST_F(RoomThreads, RandomJoinFillsTheOldestMatchingRoomOnAnyThread) {
  constexpr int kRooms = 6;
  auto hosts = Players("host", kRooms), joiners = Players("joiner", 2 * kRooms);
  const auto all = All({&hosts, &joiners});
  ASSERT_TRUE(ToLobby(all));
  // One after another, so their ages are known; tag 7 in all but room 1.
  for (int i = 0; i < kRooms; ++i) {
    hosts[i]->client.CreateRoom("r" + std::to_string(i), Room(i == 1 ? 8 : 7));
    ASSERT_TRUE(PumpUntil(Clients(all), [&] { return hosts[i]->client.InRoom(); }));
  }
  ASSERT_GE(ThreadsWithRooms(), 2);
  // Two joiners at a time fill the oldest room with tag 7 that has room for them.
  std::map<std::string, int> joined;
  for (int round = 0; round < kRooms - 1; ++round) {
    TestPlayer& a = *joiners[2 * round];
    TestPlayer& b = *joiners[2 * round + 1];
    a.client.JoinRandomRoom({{"RoomTag", 7}}, 0);
    ASSERT_TRUE(PumpUntil(Clients(all), [&] { return a.client.InRoom(); })) << "round " << round << ": " << a.events.back();
    b.client.JoinRandomRoom({{"RoomTag", 7}}, 0);
    ASSERT_TRUE(PumpUntil(Clients(all), [&] { return b.client.InRoom(); })) << "round " << round << ": " << b.events.back();
    const int expected = round == 0 ? 0 : round + 1;  // room 1 has another tag
    EXPECT_EQ(a.client.CurrentRoom()->name, "r" + std::to_string(expected));
    EXPECT_EQ(b.client.CurrentRoom()->name, "r" + std::to_string(expected));
    joined[a.client.CurrentRoom()->name] += 2;
  }
  EXPECT_EQ(joined.size(), static_cast<std::size_t>(kRooms - 1));
  // Every tag-7 room is full now: the next one finds none, and the other tag still finds its room.
  TestPlayer& late = *joiners[2 * kRooms - 2];
  late.client.JoinRandomRoom({{"RoomTag", 7}}, 0);
  const std::string noMatch = "randomfailed:" + std::to_string(mq::net::proto::kErrNoMatch) + ":";
  ASSERT_TRUE(PumpUntil(Clients(all), [&] { return late.HasPrefix(noMatch); }));
  TestPlayer& other = *joiners[2 * kRooms - 1];
  other.client.JoinRandomRoom({{"RoomTag", 8}}, 0);
  ASSERT_TRUE(PumpUntil(Clients(all), [&] { return other.client.InRoom(); }));
  EXPECT_EQ(other.client.CurrentRoom()->name, "r1");
  EXPECT_TRUE(hosts[1]->client.InRoom());
}

// A player kicked on the thread that serves its room loses its connection on the thread it
// arrives at, and the room goes on for the others.
TEST_F(RoomThreads, StrikesCountWhereTheSessionIsServed) {
  auto players = Players("p", 8);
  const auto all = All({&players});
  ASSERT_TRUE(ToLobby(all));
  players[0]->client.CreateRoom("kick", Room(0));
  ASSERT_TRUE(PumpUntil(Clients(all), [&] { return players[0]->client.InRoom(); }));
  for (int i = 1; i < 3; ++i) players[i]->client.JoinRoom("kick");
  ASSERT_TRUE(PumpUntil(Clients(all), [&] { return players[1]->client.InRoom() && players[2]->client.InRoom(); }));
  // Calls on another player's object are struck; enough of them are a kick.
  const int victim = players[0]->SpawnCar(1);
  ASSERT_TRUE(PumpUntil(Clients(all), [&] { return players[2]->cars.count(victim) > 0; }));
  for (int i = 0; i < 40; ++i) players[2]->client.Rpc(victim, "SetState", mq::net::RpcTarget::All, {i});
  ASSERT_TRUE(PumpUntil(Clients(all), [&] { return players[2]->HasPrefix("disconnected:"); }));
  ASSERT_TRUE(PumpUntil(Clients(all), [&] { return players[0]->Has("playerleft:p2") && players[1]->Has("playerleft:p2"); }));
  EXPECT_GE(server.Totals()->Kicked(mq::server::KickKind::BadInput), 1u);
  EXPECT_EQ(players[0]->cars.at(victim)->state, 0);
  ASSERT_TRUE(PumpUntil(Clients(all), [&] { return server.Totals()->connections.load() == 7; }));
}

// The limits of one address hold for the service as a whole, however the kernel spreads that
// address's connections over the threads' sockets.
TEST(RoomThreadsLimits, AnAddressHoldsNoMoreConnectionsThanItsLimitOverAllThreads) {
  auto config = TestRoomConfig();
  config.service.duplicatePeers = 6;
  config.service.halfOpenPerAddress = 3;
  ServerThread server(config, kThreads);
  ASSERT_TRUE(server.started) << server.error;
  std::vector<std::unique_ptr<TestPlayer>> players;
  std::vector<TestPlayer*> all;
  for (int i = 0; i < 12; ++i) {
    players.push_back(std::make_unique<TestPlayer>(server.Port(), "p" + std::to_string(i), "mirquenta", 1500));
    all.push_back(players.back().get());
    players.back()->Connect();
  }
  std::int64_t most = 0;
  PumpUntil(Clients(all), [&] {
    most = std::max<std::int64_t>(most, server.Totals()->connections.load());
    return false;
  }, 2500ms);
  EXPECT_EQ(most, 6);
  const int inLobby = static_cast<int>(std::count_if(all.begin(), all.end(), [](TestPlayer* p) { return p->client.InLobby(); }));
  EXPECT_EQ(inLobby, 6);
  EXPECT_GT(server.Totals()->Dropped(mq::server::DropKind::HalfOpenRefused), 0u);
}

}  // namespace

namespace {

// A client may bind its socket to an address of its own choosing (a load test spreads its bots
// over loopback addresses so): the limit per address then counts each address apart, on one
// thread and on several, and an address that cannot be bound fails the connection at once.
class RoomAddressLimits : public ::testing::TestWithParam<int> {};

TEST_P(RoomAddressLimits, EachSourceAddressHasItsOwnConnectionLimit) {
  auto config = TestRoomConfig();
  config.service.duplicatePeers = 3;
  ServerThread server(config, GetParam());
  ASSERT_TRUE(server.started) << server.error;
  std::vector<std::unique_ptr<TestPlayer>> players;
  std::vector<TestPlayer*> all;
  auto add = [&](const std::string& local, int n) {
    for (int i = 0; i < n; ++i) {
      auto settings = TestPlayer::Settings(server.Port(), "mirquenta", 1500);
      settings.localAddress = local;
      players.push_back(std::make_unique<TestPlayer>(settings, "p" + std::to_string(players.size())));
      all.push_back(players.back().get());
      players.back()->Connect();
    }
  };
  add("", 5);           // 127.0.0.1, as any client
  add("127.0.0.2", 5);  // a second loopback address
  add("no-such-address", 1);
  PumpUntil(Clients(all), [] { return false; }, 2500ms);
  auto inLobby = [&](std::size_t from, std::size_t to) {
    return std::count_if(all.begin() + from, all.begin() + to, [](TestPlayer* p) { return p->client.InLobby(); });
  };
  EXPECT_EQ(inLobby(0, 5), 3);
  EXPECT_EQ(inLobby(5, 10), 3);
  EXPECT_EQ(server.Totals()->connections.load(), 6);
  EXPECT_TRUE(all[10]->Has("disconnected:server unreachable"));
}

INSTANTIATE_TEST_SUITE_P(Threads, RoomAddressLimits, ::testing::Values(1, kThreads),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == 1 ? std::string("OneThread") : std::to_string(info.param) + "Threads";
                         });

}  // namespace
