/*
 * Finds out whether at least one of several TCP servers accepts a connection, without holding up
 * the frame loop. Refresh hands a blocking probe to a detached thread; Poll later takes the answer
 * from the shared Run, updates the status and reports a change. The probe opens non-blocking
 * connections to the targets' addresses and waits on them together, ending at the first success.
 */
#include "platform/web/Reachability.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace mq::web {

Reachability::Reachability(std::vector<ReachabilityTarget> t, ReachabilityOptions o)
    : targets(std::move(t)), options(o) {}

Reachability::~Reachability() = default;

void Reachability::Refresh() {
  if (probe) return;
  probe = std::make_shared<Run>();
  // The interval counts from a probe's start: at 5000 ms, one that took 1500 ms is followed by the
  // next about 3500 ms after it ended.
  lastProbe = std::chrono::steady_clock::now();
  // Everything is captured by value, so the thread can outlive this object. done is set last, so
  // once Poll sees it, reachable already holds the answer.
  std::thread([run = probe, targets = targets, timeout = options.probeTimeout] {
    run->reachable = Probe(targets, timeout);
    run->done = true;
  }).detach();
}

void Reachability::Poll() {
  if (probe && probe->done) {
    const bool reachable = probe->reachable;
    probe.reset();
    const ReachabilityStatus next = reachable ? ReachabilityStatus::Reachable : ReachabilityStatus::NotReachable;
    // The first result always counts as a change, since neither outcome equals Unknown.
    const bool changed = next != status;
    status = next;
    if (changed && onChanged) onChanged(reachable);
  }
  if (!probe && options.refreshInterval.count() > 0 &&
      std::chrono::steady_clock::now() - lastProbe >= options.refreshInterval)
    Refresh();
}

namespace {

struct Attempt {
  int fd = -1;
  bool answered = false;
};

// Starts a non-blocking connection to every address of the target; answered at once when the
// connection is made immediately (loopback often does).
void StartAttempts(const ReachabilityTarget& target, std::vector<Attempt>& out) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const std::string port = std::to_string(target.port);
  if (getaddrinfo(target.host.c_str(), port.c_str(), &hints, &list) != 0) return;
  for (addrinfo* a = list; a; a = a->ai_next) {
    const int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
      out.push_back({fd, true});
    } else if (errno == EINPROGRESS) {
      out.push_back({fd, false});
    } else {
      close(fd);  // refused, no route, network down
    }
  }
  freeaddrinfo(list);
}

}  // namespace

bool Reachability::Probe(const std::vector<ReachabilityTarget>& targets, std::chrono::milliseconds timeout) {
  std::vector<Attempt> attempts;
  for (const auto& t : targets) StartAttempts(t, attempts);
  bool reached = false;
  for (const Attempt& a : attempts) reached = reached || a.answered;
  // The clock starts after the name look-ups, so they use up none of the time-out.
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!reached) {
    // Rebuilt each round from the attempts still open; once all have failed it is empty and the
    // loop ends early.
    std::vector<pollfd> fds;
    for (const Attempt& a : attempts)
      if (a.fd >= 0) fds.push_back({a.fd, POLLOUT, 0});
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (fds.empty() || left.count() <= 0) break;
    if (poll(fds.data(), fds.size(), static_cast<int>(left.count())) <= 0) continue;
    for (const pollfd& p : fds) {
      if (!p.revents) continue;
      int err = 0;
      socklen_t len = sizeof err;
      // A failed connection wakes poll too; only an error of 0 means it was made.
      getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &err, &len);
      for (Attempt& a : attempts) {
        if (a.fd != p.fd) continue;
        if (err == 0) reached = true;
        close(a.fd);
        a.fd = -1;
      }
    }
  }
  for (const Attempt& a : attempts)
    if (a.fd >= 0) close(a.fd);
  return reached;
}

}  // namespace mq::web
