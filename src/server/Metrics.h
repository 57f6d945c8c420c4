#pragma once
// Counters and gauges of the services, read by the metrics page from another thread.
#include <atomic>
#include <cstdint>
#include <string>

namespace mq::server {

struct ServiceMetrics {
  std::atomic<std::int64_t> connections{0};
  std::atomic<std::int64_t> rooms{0};
  std::atomic<std::int64_t> players{0};  // in rooms (room service) or subscribed users (chat)
  std::atomic<std::uint64_t> messagesIn{0}, messagesOut{0}, bytesIn{0}, bytesOut{0};
  std::atomic<std::uint64_t> drops{0};   // malformed, oversized, refused or over-rate input
  std::atomic<std::uint64_t> kicks{0};
  std::atomic<std::uint64_t> timeouts{0};  // peers dropped after going silent
  std::atomic<std::uint64_t> refusals{0};  // well-formed requests refused with an error
  // Rates over the last whole second, kept by the service loop.
  std::atomic<double> messagesInPerSecond{0}, messagesOutPerSecond{0}, bytesInPerSecond{0}, bytesOutPerSecond{0};
};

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
