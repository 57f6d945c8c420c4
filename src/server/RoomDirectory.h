#pragma once
// What every service thread of one room service sees of the rooms: their names, which thread
// holds each, and the random-join index. Rooms themselves live on the thread that holds them;
// this only tells where to find one. Safe to use from any thread.
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace mq::server {

class RoomDirectory {
 public:
  explicit RoomDirectory(std::size_t maxRooms = 20000) : maxRooms(maxRooms) {}

  struct Place {
    int shard = -1;  // -1: no such room
    std::uint64_t order = 0;
  };
  enum class Added { Ok, Exists, Full };
  // Registers a room held by shard, with a new age order (rooms made earlier have lower ones).
  // An empty name is given a free generated one.
  Added Add(const std::string& ns, std::string& name, int shard, std::uint64_t& order);
  void Remove(const std::string& ns, const std::string& name, std::uint64_t order);
  Place Find(const std::string& ns, const std::string& name) const;
  std::size_t Rooms() const;

  // What random join matches a room on: its size, and each lobby-listed key with its packed
  // value ("" when unset).
  using Values = std::vector<std::pair<std::string, std::string>>;
  void SetJoinable(const std::string& ns, std::uint64_t order, int shard, int maxPlayers, Values values);
  void SetUnjoinable(const std::string& ns, std::uint64_t order);
  struct Match {
    Place place;
    std::uint64_t examined = 0;  // rooms looked at
  };
  // The oldest joinable room of the namespace that matches (maxPlayers 0: any size); with
  // onlyShard set, the oldest among that shard's.
  Match FindRandom(const std::string& ns, int maxPlayers, const std::map<std::string, std::string>& expected,
                   int onlyShard = -1) const;

 private:
  struct Joinable {
    int shard = 0;
    int maxPlayers = 0;
    Values values;
  };
  struct Namespace {
    std::unordered_map<std::string, Place> byName;
    std::map<std::uint64_t, Joinable> joinable;  // by age order
    std::map<std::pair<std::string, std::string>, std::set<std::uint64_t>> byLobbyValue;
    std::map<int, std::set<std::uint64_t>> bySize;
  };
  void Unindex(Namespace& ns, std::uint64_t order);

  mutable std::mutex mutex;
  std::unordered_map<std::string, Namespace> namespaces;
  std::size_t maxRooms;
  std::size_t rooms = 0;
  std::uint64_t nextOrder = 1;
};

}  // namespace mq::server
