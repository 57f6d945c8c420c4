#pragma once
// What every service thread of one room service sees of the rooms: their names, which thread
// holds each, their seats, and the random-join index. Rooms themselves live on the thread that
// holds them; this only tells where to find one. Safe to use from any thread.
//
// Seats are counted here, for every thread at once: a seat is taken when a player enters, or
// held for a random join on its way to the thread of the room it found. A held seat counts as
// taken for every other search and join, so joins on many threads fill rooms exactly as one
// thread would: no room is made while a matching room has a free seat, and no room gets more
// players than seats. A hold that is neither used nor given back runs out after kHoldTime.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace mq::server {

class RoomDirectory;

// A seat held in one room for one join; given back when dropped unused.
class SeatHold {
 public:
  SeatHold() = default;
  SeatHold(SeatHold&& other) noexcept { *this = std::move(other); }
  SeatHold& operator=(SeatHold&& other) noexcept;
  SeatHold(const SeatHold&) = delete;
  SeatHold& operator=(const SeatHold&) = delete;
  ~SeatHold() { Release(); }

  explicit operator bool() const { return id != 0; }
  int Shard() const { return shard; }
  std::uint64_t Order() const { return order; }
  // The player takes the held seat (and the hold is used up). False when the hold ran out or
  // the room is gone; the seat is then not taken.
  bool Seat();
  // Gives the seat back for others (nothing once used or given back).
  void Release();

 private:
  friend class RoomDirectory;
  RoomDirectory* directory = nullptr;
  std::uint64_t id = 0;
  int shard = -1;
  std::uint64_t order = 0;
};

class RoomDirectory {
 public:
  using Clock = std::chrono::steady_clock;
  // How long a held seat stays held: far more than a session takes to reach another thread,
  // even on a loaded machine.
  static constexpr std::chrono::seconds kHoldTime{10};

  explicit RoomDirectory(std::size_t maxRooms = 20000) : maxRooms(maxRooms) {}

  struct Place {
    int shard = -1;  // -1: no such room
    std::uint64_t order = 0;
  };
  // What random join matches a room on: each lobby-listed key with its packed value ("" when
  // unset). Rooms that are not listed (hidden or closed) are never found by random join.
  using Values = std::vector<std::pair<std::string, std::string>>;
  struct Listing {
    bool listed = true;
    Values values;
  };
  enum class Added { Ok, Exists, Full };
  // Registers a room held by shard, of maxPlayers seats, with its creator seated, and gives it
  // a new age order (rooms made earlier have lower ones). An empty name is given a free
  // generated one.
  Added Add(const std::string& ns, std::string& name, int shard, int maxPlayers, Listing listing, std::uint64_t& order);
  void Remove(const std::string& ns, const std::string& name, std::uint64_t order);
  Place Find(const std::string& ns, const std::string& name) const;
  std::size_t Rooms() const;
  void SetListing(const std::string& ns, std::uint64_t order, Listing listing);

  // Takes a free seat of the room at once (a join by name); false when none is free, held
  // seats counting as taken.
  bool Seat(const std::string& ns, std::uint64_t order);
  // A player left the room (which still has players).
  void Unseat(const std::string& ns, std::uint64_t order);

  struct RandomSeat {
    SeatHold hold;               // a seat in the match, when one was found
    Added added = Added::Exists;  // with a room to make and no match: Ok when it was made
    Place made;                  // the room made (its creator seated)
    std::string madeName;
    std::uint64_t examined = 0;  // rooms looked at
  };
  struct NewRoom {
    int shard = 0;
    int maxPlayers = 0;
    Listing listing;
  };
  // Holds a seat in the oldest listed room of the namespace that matches and has a free seat
  // (maxPlayers 0: any size); with onlyShard set, the oldest among that shard's. With no match
  // and `create` given, registers that room in the same step (with a generated name), so that
  // a search on another thread that comes after finds it.
  RandomSeat TakeRandomSeat(const std::string& ns, int maxPlayers, const std::map<std::string, std::string>& expected,
                            int onlyShard, const NewRoom* create = nullptr);

  // Seats held and not yet used or given back, and holds that ran out, over the whole service.
  std::size_t HeldSeats() const;
  std::uint64_t ExpiredHolds() const;
  // The clock holds run out by (steady_clock when empty); tests set one they drive.
  void SetClock(std::function<Clock::time_point()> clock);

 private:
  friend class SeatHold;
  struct Entry {
    std::string name;
    int shard = 0;
    int maxPlayers = 0;
    int seated = 0, held = 0;
    bool listed = false;
    Values values;  // sorted, no duplicates
    bool indexed = false;
  };
  struct Namespace {
    std::unordered_map<std::string, std::uint64_t> byName;
    std::unordered_map<std::uint64_t, Entry> entries;
    std::set<std::uint64_t> joinable;  // listed with a free seat, by age order
    std::map<std::pair<std::string, std::string>, std::set<std::uint64_t>> byLobbyValue;
    std::map<int, std::set<std::uint64_t>> bySize;
  };
  struct Hold {
    std::string ns;
    std::uint64_t order = 0;
    Clock::time_point until;
  };
  Clock::time_point Now() const;
  // Puts the room into the random-join index or takes it out, as its listing and seats say.
  static void Index(Namespace& ns, std::uint64_t order, Entry& entry);
  static void Unindex(Namespace& ns, std::uint64_t order, Entry& entry);
  Entry* EntryOf(const std::string& ns, std::uint64_t order, Namespace** space = nullptr);
  Added AddLocked(const std::string& ns, std::string& name, int shard, int maxPlayers, Listing listing, std::uint64_t& order);
  // Gives back the seats of holds that ran out.
  void ExpireLocked(Clock::time_point now);
  // Ends hold id: its seat becomes a player's (seat) or free again. False when it had run out.
  bool EndHold(std::uint64_t id, bool seat);

  mutable std::mutex mutex;
  std::unordered_map<std::string, Namespace> namespaces;
  std::map<std::uint64_t, Hold> holds;  // by id: in the order taken, so in the order they run out
  std::uint64_t nextHold = 1;
  std::uint64_t expired = 0;
  std::function<Clock::time_point()> clock;
  std::size_t maxRooms;
  std::size_t rooms = 0;
  std::uint64_t nextOrder = 1;
};

}  // namespace mq::server
