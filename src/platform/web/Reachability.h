#pragma once
// Internet reachability as the game asks for it: true when one of the configured servers can be
// reached. A server counts as reached when it accepts a TCP connection within the probe
// time-out (a refusal does not count: firewalls refuse on behalf of hosts they cut off), so the
// targets are TCP services such as the version endpoint; loopback servers count like any other. Probes run on a helper thread; the answer the game reads is the last finished probe's,
// picked up in Poll() on the main thread.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mq::web {

struct ReachabilityTarget {
  std::string host;
  std::uint16_t port = 0;
};

enum class ReachabilityStatus { Unknown, NotReachable, Reachable };

struct ReachabilityOptions {
  std::chrono::milliseconds probeTimeout{1500};
  std::chrono::milliseconds refreshInterval{5000};  // 0: only on Refresh()
};

class Reachability {
 public:
  explicit Reachability(std::vector<ReachabilityTarget> targets, ReachabilityOptions options = {});
  ~Reachability();
  Reachability(const Reachability&) = delete;
  Reachability& operator=(const Reachability&) = delete;

  // Starts a probe now unless one is running.
  void Refresh();
  // Picks up a finished probe (reporting a change through onChanged) and starts the periodic one.
  void Poll();
  ReachabilityStatus Status() const { return status; }
  bool IsReachable() const { return status == ReachabilityStatus::Reachable; }
  bool Probing() const { return probe != nullptr; }

  std::function<void(bool reachable)> onChanged;

  // One probe of every target at once, blocking for at most the time-out plus name look-ups.
  static bool Probe(const std::vector<ReachabilityTarget>& targets, std::chrono::milliseconds timeout);

 private:
  // Shared with a detached helper thread, so nothing ever waits for a probe to finish.
  struct Run {
    std::atomic<bool> done{false};
    std::atomic<bool> reachable{false};
  };
  std::vector<ReachabilityTarget> targets;
  ReachabilityOptions options;
  ReachabilityStatus status = ReachabilityStatus::Unknown;
  std::shared_ptr<Run> probe;
  std::chrono::steady_clock::time_point lastProbe{};
};

}  // namespace mq::web
