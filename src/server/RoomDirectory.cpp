/*
 * Keeps one shared book of rooms per namespace, with seat counts and index sets that let a random
 * join look at few rooms. Public calls take the mutex, find the entry, change its counts or
 * listing, and end in Index, which brings the sets back in line. TakeRandomSeat hands out a
 * SeatHold; the holder later turns it into a player or gives it back through EndHold. No timer
 * runs: lapsed holds are swept when Seat, EndHold or TakeRandomSeat is next called.
 */
#include "server/RoomDirectory.h"

#include <algorithm>

namespace mq::server {

// The hold already owned is given back first, or its seat would stay taken until it lapsed. Only
// the id is cleared in the source, which makes its destructor do nothing; its shard and order stay
// readable.
SeatHold& SeatHold::operator=(SeatHold&& other) noexcept {
  if (this == &other) return *this;
  Release();
  directory = other.directory;
  id = std::exchange(other.id, 0);
  shard = other.shard;
  order = other.order;
  return *this;
}

// The id is cleared before the call, so whatever the answer, the destructor does not end the same
// hold a second time.
bool SeatHold::Seat() {
  if (!id) return false;
  return directory->EndHold(std::exchange(id, 0), true);
}

// Takes the directory's mutex through EndHold, so a live hold must not be dropped by code that
// already has that mutex, nor outlive the directory.
void SeatHold::Release() {
  if (id) directory->EndHold(std::exchange(id, 0), false);
}

// Callers hold the mutex, because SetClock replaces the function under it.
RoomDirectory::Clock::time_point RoomDirectory::Now() const { return clock ? clock() : Clock::now(); }

void RoomDirectory::SetClock(std::function<Clock::time_point()> c) {
  std::lock_guard<std::mutex> lock(mutex);
  clock = std::move(c);
}

// Needs the mutex. The pointers survive other insertions, as unordered_map does not move its
// elements, but not the erasure of the room or its namespace.
RoomDirectory::Entry* RoomDirectory::EntryOf(const std::string& nsKey, std::uint64_t order, Namespace** space) {
  auto it = namespaces.find(nsKey);
  if (it == namespaces.end()) return nullptr;
  auto e = it->second.entries.find(order);
  if (e == it->second.entries.end()) return nullptr;
  if (space) *space = &it->second;
  return &e->second;
}

// Call after each change of seats or listing. With 4 seats, 3 seated and 1 held, 4 < 4 fails and
// the room leaves the index. A room that stays joinable returns early, so changed values are not
// noticed here; see SetListing.
void RoomDirectory::Index(Namespace& ns, std::uint64_t order, Entry& e) {
  const bool joinable = e.listed && e.seated + e.held < e.maxPlayers;
  if (joinable == e.indexed) return;
  if (!joinable) return Unindex(ns, order, e);
  ns.joinable.insert(order);
  ns.bySize[e.maxPlayers].insert(order);
  for (const auto& kv : e.values) ns.byLobbyValue[kv].insert(order);
  e.indexed = true;
}

// Finds the sets by the entry's current size and values, so both must still be what Index filed it
// under. Emptied sets are erased, or each value once used would leave a key behind.
void RoomDirectory::Unindex(Namespace& ns, std::uint64_t order, Entry& e) {
  if (!e.indexed) return;
  auto drop = [&](auto& index, const auto& key) {
    auto at = index.find(key);
    if (at == index.end()) return;
    at->second.erase(order);
    if (at->second.empty()) index.erase(at);
  };
  drop(ns.bySize, e.maxPlayers);
  for (const auto& kv : e.values) drop(ns.byLobbyValue, kv);
  ns.joinable.erase(order);
  e.indexed = false;
}

namespace {

// Sorted for the binary search in TakeRandomSeat, and so that SetListing can compare two listings
// regardless of their order.
void Normalise(RoomDirectory::Values& values) {
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
}

}  // namespace

// Needs the mutex. The name is both input and output: an empty one comes back filled in.
RoomDirectory::Added RoomDirectory::AddLocked(const std::string& nsKey, std::string& name, int shard, int maxPlayers,
                                              Listing listing, std::uint64_t& order) {
  // Checked before the namespace is looked up, since operator[] would create an empty one.
  if (rooms >= maxRooms) return Added::Full;
  Namespace& ns = namespaces[nsKey];
  if (name.empty()) {
    // Generated names count on from the room counter; a client may have taken some of them by
    // hand, so look further (at most one step per room in the namespace).
    std::uint64_t n = nextOrder;
    // With nextOrder at 7 and "room-7" taken by hand, the room becomes "room-8" while its order is
    // still 7.
    do name = "room-" + std::to_string(n++);
    while (ns.byName.count(name));
  }
  if (ns.byName.count(name)) {
    if (ns.entries.empty()) namespaces.erase(nsKey);
    return Added::Exists;
  }
  order = nextOrder++;
  ns.byName.emplace(name, order);
  Entry& e = ns.entries[order];
  e.name = name;
  e.shard = shard;
  e.maxPlayers = maxPlayers;
  // The creator's seat is counted here, so the caller must not call Seat for it.
  e.seated = 1;
  e.listed = listing.listed;
  e.values = std::move(listing.values);
  Normalise(e.values);
  Index(ns, order, e);
  ++rooms;
  return Added::Ok;
}

RoomDirectory::Added RoomDirectory::Add(const std::string& nsKey, std::string& name, int shard, int maxPlayers,
                                        Listing listing, std::uint64_t& order) {
  std::lock_guard<std::mutex> lock(mutex);
  return AddLocked(nsKey, name, shard, maxPlayers, std::move(listing), order);
}

void RoomDirectory::Remove(const std::string& nsKey, const std::string& name, std::uint64_t order) {
  std::lock_guard<std::mutex> lock(mutex);
  auto it = namespaces.find(nsKey);
  if (it == namespaces.end()) return;
  Namespace& ns = it->second;
  auto e = ns.entries.find(order);
  if (e == ns.entries.end()) return;
  // Must come before the erase: an order left in a set would make entries.at throw in a later
  // search.
  Unindex(ns, order, e->second);
  ns.entries.erase(e);
  --rooms;
  // Holds still out on the room find it gone when they end.
  auto n = ns.byName.find(name);
  // The name goes only if it still belongs to this order.
  if (n != ns.byName.end() && n->second == order) ns.byName.erase(n);
  if (ns.entries.empty()) namespaces.erase(it);
}

RoomDirectory::Place RoomDirectory::Find(const std::string& nsKey, const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex);
  auto it = namespaces.find(nsKey);
  if (it == namespaces.end()) return {};
  auto n = it->second.byName.find(name);
  if (n == it->second.byName.end()) return {};
  return Place{it->second.entries.at(n->second).shard, n->second};
}

std::size_t RoomDirectory::Rooms() const {
  std::lock_guard<std::mutex> lock(mutex);
  return rooms;
}

void RoomDirectory::SetListing(const std::string& nsKey, std::uint64_t order, Listing listing) {
  std::lock_guard<std::mutex> lock(mutex);
  Namespace* ns = nullptr;
  Entry* e = EntryOf(nsKey, order, &ns);
  if (!e) return;
  Normalise(listing.values);
  // Values are index keys, so the room is taken out under the old ones before they are
  // overwritten; Index then files it again if it is joinable.
  if (e->values != listing.values) Unindex(*ns, order, *e);
  e->listed = listing.listed;
  e->values = std::move(listing.values);
  Index(*ns, order, *e);
}

bool RoomDirectory::Seat(const std::string& nsKey, std::uint64_t order) {
  std::lock_guard<std::mutex> lock(mutex);
  // Sweeping first frees seats whose holds have lapsed, so they do not cause a refusal here.
  ExpireLocked(Now());
  Namespace* ns = nullptr;
  Entry* e = EntryOf(nsKey, order, &ns);
  if (!e || e->seated + e->held >= e->maxPlayers) return false;
  e->seated++;
  Index(*ns, order, *e);
  return true;
}

void RoomDirectory::Unseat(const std::string& nsKey, std::uint64_t order) {
  std::lock_guard<std::mutex> lock(mutex);
  Namespace* ns = nullptr;
  Entry* e = EntryOf(nsKey, order, &ns);
  if (!e) return;
  e->seated = std::max(0, e->seated - 1);
  Index(*ns, order, *e);
}

// Each hold lasts equally long and ids grow, so the first one still valid ends the sweep. A hold
// counts as lapsed exactly at its end time, and also when its room is already gone.
void RoomDirectory::ExpireLocked(Clock::time_point now) {
  while (!holds.empty() && holds.begin()->second.until <= now) {
    const Hold& h = holds.begin()->second;
    Namespace* ns = nullptr;
    if (Entry* e = EntryOf(h.ns, h.order, &ns)) {
      e->held = std::max(0, e->held - 1);
      Index(*ns, h.order, *e);
    }
    ++expired;
    holds.erase(holds.begin());
  }
}

bool RoomDirectory::EndHold(std::uint64_t id, bool seat) {
  std::lock_guard<std::mutex> lock(mutex);
  ExpireLocked(Now());
  auto it = holds.find(id);
  if (it == holds.end()) return false;
  Namespace* ns = nullptr;
  Entry* e = EntryOf(it->second.ns, it->second.order, &ns);
  const std::uint64_t order = it->second.order;
  holds.erase(it);
  if (!e) return false;
  // Seating moves one from held to seated: 2 + 1 becomes 3 + 0, so the room stays as full. Giving
  // back leaves 2 + 0, which may return it to the index.
  e->held = std::max(0, e->held - 1);
  if (seat) e->seated++;
  Index(*ns, order, *e);
  return true;
}

std::size_t RoomDirectory::HeldSeats() const {
  std::lock_guard<std::mutex> lock(mutex);
  const auto now = Now();
  return static_cast<std::size_t>(
      std::count_if(holds.begin(), holds.end(), [&](const auto& kv) { return kv.second.until > now; }));
}

std::uint64_t RoomDirectory::ExpiredHolds() const {
  std::lock_guard<std::mutex> lock(mutex);
  const auto now = Now();
  // Adds lapsed holds not swept yet, so the figure does not depend on when the last sweep ran.
  return expired + static_cast<std::uint64_t>(
                       std::count_if(holds.begin(), holds.end(), [&](const auto& kv) { return kv.second.until <= now; }));
}

RoomDirectory::RandomSeat RoomDirectory::TakeRandomSeat(const std::string& nsKey, int maxPlayers,
                                                        const std::map<std::string, std::string>& expected, int onlyShard,
                                                        const NewRoom* create) {
  RandomSeat result;
  // One lock spans the search and the creation, so two threads cannot both miss and each make a
  // room.
  std::lock_guard<std::mutex> lock(mutex);
  const auto now = Now();
  ExpireLocked(now);
  auto nsIt = namespaces.find(nsKey);
  if (nsIt != namespaces.end()) {
    Namespace& ns = nsIt->second;
    // The smallest index entry among what must match holds every candidate; those are checked
    // in age order, so the oldest matching room is found.
    static const std::set<std::uint64_t> kNone;
    const std::set<std::uint64_t>* candidates = &ns.joinable;
    // A missing set means that no joinable room fits, so the empty one ends the search. With 500
    // joinable rooms, 40 of the size and 3 with the value, only those 3 are examined.
    auto narrow = [&](const std::set<std::uint64_t>* set) {
      if (!set) set = &kNone;
      if (set->size() < candidates->size()) candidates = set;
    };
    if (maxPlayers > 0) {
      auto it = ns.bySize.find(maxPlayers);
      narrow(it == ns.bySize.end() ? nullptr : &it->second);
    }
    for (const auto& [k, v] : expected) {
      auto it = ns.byLobbyValue.find(std::pair<std::string, std::string>(k, v));
      narrow(it == ns.byLobbyValue.end() ? nullptr : &it->second);
    }
    for (std::uint64_t order : *candidates) {
      ++result.examined;
      Entry& room = ns.entries.at(order);
      // The chosen set vouches for one condition only, so the others are tested here.
      if (onlyShard >= 0 && room.shard != onlyShard) continue;
      if (maxPlayers > 0 && room.maxPlayers != maxPlayers) continue;
      const bool matches = std::all_of(expected.begin(), expected.end(), [&](const auto& kv) {
        return std::binary_search(room.values.begin(), room.values.end(), std::pair<std::string, std::string>(kv.first, kv.second));
      });
      if (!matches) continue;
      room.held++;
      const std::uint64_t id = nextHold++;
      holds.emplace(id, Hold{nsKey, order, now + kHoldTime});
      result.hold.directory = this;
      result.hold.id = id;
      result.hold.shard = room.shard;
      result.hold.order = order;
      Index(ns, order, room);  // may invalidate candidates: the search is over
      return result;
    }
  }
  if (create) {
    std::uint64_t order = 0;
    result.added = AddLocked(nsKey, result.madeName, create->shard, create->maxPlayers, create->listing, order);
    if (result.added == Added::Ok) result.made = Place{create->shard, order};
  }
  return result;
}

}  // namespace mq::server
