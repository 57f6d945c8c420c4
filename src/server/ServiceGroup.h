#pragma once
// Several service threads of one service on one port: the kernel spreads the connections over
// their sockets, and a connection's session may then be served on another thread than the one
// whose socket it arrives on (a room lives on one thread, its players may arrive on any).
// The threads pass each other what crosses over through the inboxes here.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/EnetService.h"

namespace mq::server {

// What one member posts to another.
struct ShardItem {
  enum class Kind : std::uint8_t {
    Packet,      // a packet of a connection, to the member serving its session (in seq order)
    Adopt,       // a session moves to this member (handoff), with the request that moved it
    Outgoing,    // a packet for a connection, to the member holding it
    Disconnect,  // the member serving the session closed it: close the connection (reason)
    Gone,        // the connection is gone: forget its session and whatever forwards to it
  };
  Kind kind = Kind::Packet;
  int origin = 0;          // member holding the connection
  std::uint64_t peer = 0;  // the connection's id there
  std::uint64_t seq = 0;
  std::uint8_t channel = 0;
  std::uint32_t flags = 0;  // Outgoing: ENet packet flags; Disconnect: the reason
  std::string bytes;
  std::unique_ptr<PeerHandoff> handoff;
};

class ServiceGroup {
 public:
  explicit ServiceGroup(int members);
  ~ServiceGroup();
  ServiceGroup(const ServiceGroup&) = delete;
  ServiceGroup& operator=(const ServiceGroup&) = delete;

  int Size() const { return static_cast<int>(inboxes.size()); }
  // Appends items to member to's inbox (leaving items empty) and wakes it.
  void Post(int to, std::vector<ShardItem>& items);
  // Takes everything waiting for member (appended to out).
  void Take(int member, std::vector<ShardItem>& out);
  // Readable while something waits for member.
  int WakeFd(int member) const { return inboxes[static_cast<std::size_t>(member)]->wake; }
  // Items posted from one member to another so far (a measure of how much crosses over).
  std::uint64_t Crossed() const { return crossed.load(std::memory_order_relaxed); }

  // Members that have said goodbye to all their clients on shutdown.
  void SaidGoodbye() { goodbyes.fetch_add(1); }
  bool AllSaidGoodbye() const { return goodbyes.load() >= Size(); }

  // Connections and unfinished handshakes of one address over all members, so that the limits
  // per address hold for the service as a whole, however the kernel spreads the address's
  // datagrams over the sockets. TryOpen counts the new handshake in the same step as it checks
  // the limits, so two members cannot both take an address's last place.
  bool TryOpen(std::uint32_t ip, int halfOpenLimit, int connectionLimit);
  void CountHalfOpen(std::uint32_t ip, int delta) { Count(ip, delta, 0); }
  void CountConnection(std::uint32_t ip, int delta) { Count(ip, 0, delta); }

 private:
  // Items an emptied inbox keeps room for.
  static constexpr std::size_t kKeptItems = 16;
  struct Inbox {
    std::mutex mutex;
    std::vector<ShardItem> items;
    int wake = -1;
    bool signalled = false;
  };
  void Count(std::uint32_t ip, int halfOpen, int connections);
  std::vector<std::unique_ptr<Inbox>> inboxes;
  struct AddressCount {
    int halfOpen = 0, connections = 0;
  };
  mutable std::mutex addressMutex;
  std::unordered_map<std::uint32_t, AddressCount> addresses;
  std::atomic<std::uint64_t> crossed{0};
  std::atomic<int> goodbyes{0};
};

}  // namespace mq::server
