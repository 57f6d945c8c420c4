#include "server/RoomDirectory.h"

#include <algorithm>

namespace mq::server {

RoomDirectory::Added RoomDirectory::Add(const std::string& nsKey, std::string& name, int shard, std::uint64_t& order) {
  std::lock_guard<std::mutex> lock(mutex);
  if (rooms >= maxRooms) return Added::Full;
  Namespace& ns = namespaces[nsKey];
  if (name.empty()) {
    // Generated names count on from the room counter; a client may have taken some of them by
    // hand, so look further (at most one step per room in the namespace).
    std::uint64_t n = nextOrder;
    do name = "room-" + std::to_string(n++);
    while (ns.byName.count(name));
  }
  if (ns.byName.count(name)) {
    if (ns.byName.empty()) namespaces.erase(nsKey);
    return Added::Exists;
  }
  order = nextOrder++;
  ns.byName.emplace(name, Place{shard, order});
  ++rooms;
  return Added::Ok;
}

void RoomDirectory::Remove(const std::string& nsKey, const std::string& name, std::uint64_t order) {
  std::lock_guard<std::mutex> lock(mutex);
  auto it = namespaces.find(nsKey);
  if (it == namespaces.end()) return;
  Namespace& ns = it->second;
  Unindex(ns, order);
  auto n = ns.byName.find(name);
  if (n != ns.byName.end() && n->second.order == order) {
    ns.byName.erase(n);
    --rooms;
  }
  if (ns.byName.empty()) namespaces.erase(it);
}

RoomDirectory::Place RoomDirectory::Find(const std::string& nsKey, const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex);
  auto it = namespaces.find(nsKey);
  if (it == namespaces.end()) return {};
  auto n = it->second.byName.find(name);
  return n == it->second.byName.end() ? Place{} : n->second;
}

std::size_t RoomDirectory::Rooms() const {
  std::lock_guard<std::mutex> lock(mutex);
  return rooms;
}

void RoomDirectory::Unindex(Namespace& ns, std::uint64_t order) {
  auto it = ns.joinable.find(order);
  if (it == ns.joinable.end()) return;
  auto drop = [&](auto& index, const auto& key) {
    auto at = index.find(key);
    if (at == index.end()) return;
    at->second.erase(order);
    if (at->second.empty()) index.erase(at);
  };
  drop(ns.bySize, it->second.maxPlayers);
  for (const auto& kv : it->second.values) drop(ns.byLobbyValue, kv);
  ns.joinable.erase(it);
}

void RoomDirectory::SetJoinable(const std::string& nsKey, std::uint64_t order, int shard, int maxPlayers, Values values) {
  std::lock_guard<std::mutex> lock(mutex);
  Namespace& ns = namespaces[nsKey];
  Unindex(ns, order);
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  ns.bySize[maxPlayers].insert(order);
  for (const auto& kv : values) ns.byLobbyValue[kv].insert(order);
  ns.joinable.emplace(order, Joinable{shard, maxPlayers, std::move(values)});
}

void RoomDirectory::SetUnjoinable(const std::string& nsKey, std::uint64_t order) {
  std::lock_guard<std::mutex> lock(mutex);
  auto it = namespaces.find(nsKey);
  if (it != namespaces.end()) Unindex(it->second, order);
}

RoomDirectory::Match RoomDirectory::FindRandom(const std::string& nsKey, int maxPlayers,
                                               const std::map<std::string, std::string>& expected, int onlyShard) const {
  Match match;
  std::lock_guard<std::mutex> lock(mutex);
  auto nsIt = namespaces.find(nsKey);
  if (nsIt == namespaces.end()) return match;
  const Namespace& ns = nsIt->second;
  // The smallest index entry among what must match holds every candidate; those are checked in
  // age order, so the oldest matching room is found.
  static const std::set<std::uint64_t> kNone;
  const std::set<std::uint64_t>* candidates = nullptr;
  std::size_t smallest = ns.joinable.size();
  auto narrow = [&](const std::set<std::uint64_t>* set) {
    if (!set) set = &kNone;
    if (set->size() < smallest) {
      smallest = set->size();
      candidates = set;
    }
  };
  if (maxPlayers > 0) {
    auto it = ns.bySize.find(maxPlayers);
    narrow(it == ns.bySize.end() ? nullptr : &it->second);
  }
  for (const auto& [k, v] : expected) {
    auto it = ns.byLobbyValue.find(std::pair<std::string, std::string>(k, v));
    narrow(it == ns.byLobbyValue.end() ? nullptr : &it->second);
  }
  auto matches = [&](std::uint64_t order, const Joinable& room) {
    ++match.examined;
    if (onlyShard >= 0 && room.shard != onlyShard) return false;
    if (maxPlayers > 0 && room.maxPlayers != maxPlayers) return false;
    for (const auto& [k, v] : expected)
      if (!std::binary_search(room.values.begin(), room.values.end(), std::pair<std::string, std::string>(k, v))) return false;
    match.place = Place{room.shard, order};
    return true;
  };
  if (candidates) {
    for (std::uint64_t order : *candidates)
      if (matches(order, ns.joinable.at(order))) break;
  } else {
    for (const auto& [order, room] : ns.joinable)
      if (matches(order, room)) break;
  }
  return match;
}

}  // namespace mq::server
