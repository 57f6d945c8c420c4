#pragma once
// Several service threads of one service on one port: the kernel spreads the connections over
// their sockets, and a connection's session may then be served on another thread than the one
// whose socket it arrives on (a room lives on one thread, its players may arrive on any).
// The threads pass each other what crosses over through the inboxes here.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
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
  std::uint8_t channel = 0;
  std::uint16_t origin = 0;  // member holding the connection
  std::uint32_t flags = 0;   // Outgoing: ENet packet flags; Disconnect: the reason
  std::uint64_t peer = 0;    // the connection's id there
  std::uint64_t seq = 0;
  // The packet's bytes, in the bytes of the batch the item travels in.
  std::uint32_t offset = 0, size = 0;
  std::unique_ptr<PeerHandoff> handoff;
};

// Items on their way to one member, and the bytes of their packets one after the other: one
// buffer for a whole turn's packets rather than an allocation for each.
struct ShardBatch {
  std::vector<ShardItem> items;
  std::string bytes;

  bool Empty() const { return items.empty(); }
  // Appends the item, its packet being head then body.
  void Add(ShardItem item, std::string_view head = {}, std::string_view body = {}) {
    item.offset = static_cast<std::uint32_t>(bytes.size());
    item.size = static_cast<std::uint32_t>(head.size() + body.size());
    bytes.append(head);
    bytes.append(body);
    items.push_back(std::move(item));
  }
  std::string_view Bytes(const ShardItem& item) const { return std::string_view(bytes).substr(item.offset, item.size); }
  // Empties the batch; capacity beyond what a busy turn needs is given back.
  void Clear(std::size_t keptItems, std::size_t keptBytes) {
    NoteUse();
    items.clear();
    bytes.clear();
    if (items.capacity() > keptItems) std::vector<ShardItem>().swap(items);
    if (bytes.capacity() > keptBytes) std::string().swap(bytes);
  }
  // The most the batch held since the last Fit.
  void NoteUse() {
    usedItems = std::max(usedItems, items.size());
    usedBytes = std::max(usedBytes, bytes.size());
  }
  // When empty, its capacity is brought down to what it held at most since the last call (when
  // that is well below it), so a batch keeps what its recent turns needed and not what a burst
  // once made it grow to.
  void Fit() {
    NoteUse();
    if (Empty()) {
      if (items.capacity() > 2 * usedItems + 8) {
        std::vector<ShardItem>().swap(items);
        items.reserve(usedItems);
      }
      if (bytes.capacity() > 2 * usedBytes + 256) {
        std::string().swap(bytes);
        bytes.reserve(usedBytes);
      }
    }
    usedItems = usedBytes = 0;
  }
  std::size_t usedItems = 0, usedBytes = 0;
  // Moves everything in from into this batch, leaving from empty with its capacity.
  void Append(ShardBatch& from);
};

class ServiceGroup {
 public:
  explicit ServiceGroup(int members);
  ~ServiceGroup();
  ServiceGroup(const ServiceGroup&) = delete;
  ServiceGroup& operator=(const ServiceGroup&) = delete;

  int Size() const { return static_cast<int>(inboxes.size()); }
  // Appends the batch to member to's inbox (leaving the batch empty) and wakes it.
  void Post(int to, ShardBatch& batch);
  // Takes everything waiting for member (appended to out).
  void Take(int member, ShardBatch& out);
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
  // Items and bytes an emptied inbox keeps room for: a busy turn's worth. Beyond it, what a
  // burst made it grow to is given back.
  static constexpr std::size_t kKeptItems = 512;
  static constexpr std::size_t kKeptBytes = 32 * 1024;
  struct Inbox {
    std::mutex mutex;
    ShardBatch batch;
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
