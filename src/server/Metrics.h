#pragma once
// Counters and gauges of the services, read by the metrics page from another thread.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace mq::server {

// Time a message spends inside the service: from the loop reading it to the loop handing what
// it caused to the network (the wait in the kernel's socket queue before that is not seen).
class LatencyHistogram {
 public:
  static constexpr std::array<double, 10> kBoundsUs = {25, 50, 100, 250, 500, 1000, 2500, 5000, 10000, 25000};
  // n messages that each waited us microseconds.
  void Observe(double us, std::uint64_t n = 1);
  // Cumulative counts per bound, then the total in the last element.
  std::array<std::uint64_t, kBoundsUs.size() + 1> Counts() const;
  double SumUs() const { return sumUs.load(); }
  // The smallest bound below which at least q of the observations fall (infinity past the last).
  double QuantileBoundUs(double q) const;
  void Merge(const LatencyHistogram& other);

 private:
  std::array<std::atomic<std::uint64_t>, kBoundsUs.size() + 1> buckets{};
  std::atomic<double> sumUs{0};
};

// What was dropped, by kind (every one also counts in ServiceMetrics::drops).
enum class DropKind : std::size_t {
  BadInput,         // malformed, oversized, unauthorised or over-rate messages
  PeerFlood,        // datagrams of a session over its peer's command rate
  AddressFlood,     // datagrams outside any session over their address's rate
  EmptyDatagram,    // zero-length datagrams
  HalfOpenRefused,  // connection requests over the half-open cap of an address or the service
  HalfOpenExpired,  // connections never completed, released without an answer
  SlowReceiver,     // peers dropped because what waited for them outgrew their bound
  StreamBacklog,    // stream items not sent to a peer whose outgoing queue is long
  JoinChurn,        // joins refused for joining and leaving too often
  kCount
};
// Why peers were disconnected by the service.
enum class KickKind : std::size_t { BadInput, Flood, SlowReceiver, kCount };

const char* DropKindName(DropKind k);
const char* KickKindName(KickKind k);

struct ServiceMetrics {
  std::atomic<std::int64_t> connections{0};
  std::atomic<std::int64_t> rooms{0};
  std::atomic<std::int64_t> players{0};  // in rooms (room service) or subscribed users (chat)
  std::atomic<std::uint64_t> messagesIn{0}, messagesOut{0}, bytesIn{0}, bytesOut{0};
  std::atomic<std::uint64_t> datagramsIn{0}, datagramsOut{0};  // what crossed the socket
  std::atomic<std::uint64_t> drops{0};   // malformed, oversized, refused or over-rate input
  std::atomic<std::uint64_t> kicks{0};
  std::atomic<std::uint64_t> timeouts{0};  // peers dropped after going silent
  std::atomic<std::uint64_t> refusals{0};  // well-formed requests refused with an error
  std::array<std::atomic<std::uint64_t>, static_cast<std::size_t>(DropKind::kCount)> dropsByKind{};
  std::array<std::atomic<std::uint64_t>, static_cast<std::size_t>(KickKind::kCount)> kicksByKind{};
  std::atomic<std::uint64_t> halfOpen{0};       // connection slots given but not yet proven
  std::atomic<std::int64_t> slots{0};           // connection slots the network layer walks each turn
  std::atomic<std::uint64_t> queuedBytesOut{0};  // handed to the network, not yet delivered
  std::atomic<std::uint64_t> randomJoinExamined{0};  // rooms looked at by random joins
  // Random joins handed to another service thread with a seat held there, and seats held so
  // that could not be taken on arrival (the room went, changed, or the hold ran out).
  std::atomic<std::uint64_t> randomJoinMoves{0}, randomJoinSeatsLost{0};
  void Drop(DropKind k, std::uint64_t n = 1) {
    drops += n;
    dropsByKind[static_cast<std::size_t>(k)] += n;
  }
  void Kick(KickKind k) {
    kicks++;
    kicksByKind[static_cast<std::size_t>(k)]++;
  }
  std::uint64_t Dropped(DropKind k) const { return dropsByKind[static_cast<std::size_t>(k)].load(); }
  std::uint64_t Kicked(KickKind k) const { return kicksByKind[static_cast<std::size_t>(k)].load(); }
  LatencyHistogram turnLatency;
  // Rates over the last whole second, kept by the service loop.
  std::atomic<double> messagesInPerSecond{0}, messagesOutPerSecond{0}, bytesInPerSecond{0}, bytesOutPerSecond{0};
  std::atomic<double> cpuSeconds{0};  // of the service's thread, kept with the rates
};

// Adds what part counts to total (a sum over service threads).
void AddMetrics(ServiceMetrics& total, const ServiceMetrics& part);
// Per-thread series (`<prefix>_thread_...{thread="i"}`) of the service threads of one service,
// and how many items the threads passed each other.
std::string FormatThreadMetrics(const std::string& prefix, const std::vector<const ServiceMetrics*>& threads,
                                std::uint64_t crossed);

// Prometheus text exposition of one service's metrics, with the given name prefix.
std::string FormatMetrics(const std::string& prefix, const ServiceMetrics& m);

// Keeps the per-second rates of a metrics block; call Tick() often from the service loop.
class RateKeeper {
 public:
  void Tick(ServiceMetrics& m);

 private:
  std::int64_t lastMs = -1;
  std::uint64_t lastIn = 0, lastOut = 0, lastBytesIn = 0, lastBytesOut = 0;
};

}  // namespace mq::server
