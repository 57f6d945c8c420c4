/*
 * Answers HTTP requests for the version text and the metrics on cpp-httplib, limiting how long and
 * how often one client can occupy a thread. Start checks the version, sets up the server, binds,
 * and runs the accept loop on its own thread. Accepted connections pass through BoundedPool to
 * GuardedServer, which counts them per address and reads requests through a DeadlineStream. Stop
 * cuts the open sockets, ends the loop, joins the thread and only then destroys the server.
 */
#include "server/HttpEndpoint.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <map>
#include <set>
#include <mutex>
#include <regex>
#include <vector>

#include "server/ServerLog.h"

namespace mq::server {

namespace {

// Fixed set of workers over one queue guarded by mutex. At least one worker is started, and a
// negative queue limit becomes 0, which makes every job run in the caller.
class BoundedPool : public httplib::TaskQueue {
 public:
  BoundedPool(int threads, int maxQueued) : maxQueued(static_cast<std::size_t>(std::max(0, maxQueued))) {
    for (int i = 0; i < std::max(1, threads); ++i) workers.emplace_back([this] { Work(); });
  }
  ~BoundedPool() override { shutdown(); }

  void enqueue(std::function<void()> fn) override {
    {
      std::unique_lock<std::mutex> lock(mutex);
      // With a limit of 64, a job that finds 64 waiting is not queued. The same holds once
      // stopping is set, since the workers may already be gone.
      if (!stopping && jobs.size() < maxQueued) {
        jobs.push_back(std::move(fn));
        wake.notify_one();
        return;
      }
    }
    fn();  // the job closes its own connection, so it must run somewhere
  }

  void shutdown() override {
    {
      std::unique_lock<std::mutex> lock(mutex);
      // The destructor calls this again after an earlier shutdown, so a finished one must return
      // quietly.
      if (stopping && workers.empty()) return;
      stopping = true;
    }
    wake.notify_all();
    // Joined without the mutex, because workers need it to drain the queue. A worker must not call
    // shutdown, or it would join itself.
    for (auto& t : workers)
      if (t.joinable()) t.join();
    workers.clear();
  }

 private:
  void Work() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [this] { return stopping || !jobs.empty(); });
        if (jobs.empty()) return;  // stopping, and everything queued has run
        job = std::move(jobs.front());
        jobs.pop_front();
      }
      // Runs after the lock's scope has ended, so other workers can take jobs meanwhile.
      job();
    }
  }

  std::size_t maxQueued;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> jobs;
  std::vector<std::thread> workers;
  bool stopping = false;
};

using Clock = std::chrono::steady_clock;

// A connection's stream whose every read and write ends at the request's deadline as well as at
// the per-operation time-out, so a client trickling bytes cannot hold a thread for longer.
class DeadlineStream : public httplib::Stream {
 public:
  DeadlineStream(int sock, int readTimeoutMs, int writeTimeoutMs)
      : sock(sock), readTimeoutMs(readTimeoutMs), writeTimeoutMs(writeTimeoutMs) {}

  void SetDeadline(Clock::time_point d) { deadline = d; }
  bool PastDeadline() const { return Clock::now() >= deadline; }
  // Waits for a request's first byte, at most timeoutMs and never past the deadline.
  bool WaitReadable(int timeoutMs) const { return begin < end || Wait(POLLIN, timeoutMs); }

  // Bytes already in the buffer count as readable; poll sees only what is still in the socket and
  // would miss them.
  bool is_readable() const override { return begin < end || Wait(POLLIN, readTimeoutMs); }
  bool is_writable() const override { return Wait(POLLOUT, writeTimeoutMs); }
  // Fetches up to 4096 bytes at once and serves small reads from them: after receiving 300 bytes,
  // a 1-byte read leaves 299 for later calls. Returns -1 on a time-out and 0 when the peer has
  // closed; in both cases the buffer stays empty.
  ssize_t read(char* ptr, std::size_t size) override {
    if (begin == end) {
      if (!Wait(POLLIN, readTimeoutMs)) return -1;
      const ssize_t n = recv(sock, buffer, sizeof buffer, 0);
      if (n <= 0) return n;
      begin = 0;
      end = static_cast<std::size_t>(n);
    }
    const std::size_t n = std::min(size, end - begin);
    std::memcpy(ptr, buffer + begin, n);
    begin += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* ptr, std::size_t size) override {
    if (!Wait(POLLOUT, writeTimeoutMs)) return -1;
    // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE, which
    // by default ends the process. The result may be less than size.
    return send(sock, ptr, size, MSG_NOSIGNAL);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override { Address(true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { Address(false, ip, port); }
  socket_t socket() const override { return sock; }

 private:
  // Waits for the shorter of the time-out and the time left: with 2000 ms allowed and 300 ms left,
  // it polls for 300. Less than a whole millisecond left counts as none and fails without polling.
  bool Wait(short events, int timeoutMs) const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const int ms = static_cast<int>(std::min<long long>(timeoutMs, std::max<long long>(left, 0)));
    if (ms <= 0) return false;
    pollfd p{sock, events, 0};
    // Hang-up and error count as ready, so the recv or send that follows reports them.
    return poll(&p, 1, ms) > 0 && (p.revents & (events | POLLHUP | POLLERR));
  }
  // Leaves ip empty and port 0 when the socket call fails or the family is neither IPv4 nor IPv6.
  void Address(bool remote, std::string& ip, int& port) const {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    const int rc = remote ? getpeername(sock, reinterpret_cast<sockaddr*>(&a), &len)
                          : getsockname(sock, reinterpret_cast<sockaddr*>(&a), &len);
    ip.clear();
    port = 0;
    if (rc != 0) return;
    char text[INET6_ADDRSTRLEN] = "";
    if (a.ss_family == AF_INET) {
      const auto* v4 = reinterpret_cast<const sockaddr_in*>(&a);
      inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
      port = ntohs(v4->sin_port);
    } else if (a.ss_family == AF_INET6) {
      const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a);
      inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
      port = ntohs(v6->sin6_port);
    }
    ip = text;
  }

  int sock;
  int readTimeoutMs, writeTimeoutMs;
  // Already past when first used, so waits on the socket fail until SetDeadline is called.
  Clock::time_point deadline = Clock::now();
  char buffer[4096];
  std::size_t begin = 0, end = 0;
};

}  // namespace

// The library's server with its connection loop replaced: a deadline for each whole request,
// and a short one for connections of an address that already holds several.
class GuardedServer : public httplib::Server {
 public:
  explicit GuardedServer(const HttpConfig& c) : config(c) {}

  // Ends every connection at once (for stopping): their reads and writes fail from now on.
  void CutAll() {
    std::lock_guard<std::mutex> lock(mutex);
    cutting = true;
    for (int sock : active) shutdown(sock, SHUT_RDWR);
  }

 private:
  bool process_and_close_socket(socket_t sock) override {
    DeadlineStream stream(sock, config.readTimeoutMs, config.writeTimeoutMs);
    std::string ip;
    int port = 0;
    stream.get_remote_ip_and_port(ip, port);
    bool fullPatience, refused;
    {
      std::lock_guard<std::mutex> lock(mutex);
      // The count before this connection. With the default limits, 0 gets full patience, 1 to 7
      // get the short deadline, and 8 is refused. The choice holds for the connection's whole
      // life.
      const int open = perAddress[ip]++;
      fullPatience = open < config.fullPatienceConnectionsPerAddress;
      // Testing cutting under the same lock as the insert means a connection is either in the set
      // CutAll walks or refused here.
      refused = cutting || open >= config.maxConnectionsPerAddress;
      if (!refused) active.insert(sock);
    }
    if (refused) {
      shutdown(sock, SHUT_RDWR);
      close(sock);
      std::lock_guard<std::mutex> lock(mutex);
      if (--perAddress[ip] <= 0) perAddress.erase(ip);
      return false;
    }
    const auto budget = std::chrono::milliseconds(fullPatience ? config.requestDeadlineMs : config.shortDeadlineMs);
    const int idleMs = std::max(1, config.keepAliveTimeoutSec) * 1000;
    bool ok = true;
    for (int count = std::max(1, config.keepAliveMaxCount); count > 0 && svr_sock_ != INVALID_SOCKET; --count) {
      // Waiting for a request and receiving it have separate limits. By default a patient
      // connection gets 1000 ms to begin and then 2000 ms to finish; a short one gets 250 ms for
      // each.
      stream.SetDeadline(Clock::now() + (fullPatience ? std::chrono::milliseconds(idleMs) : budget));
      if (!stream.WaitReadable(idleMs)) break;
      stream.SetDeadline(Clock::now() + budget);
      bool closed = false;
      // The flag count == 1 tells the library that this is the last request allowed, so the reply
      // can announce the close.
      ok = process_request(stream, count == 1, closed, nullptr);
      if (!ok || closed) break;
    }
    // Removing and closing happen under one lock. Otherwise CutAll could shut down a descriptor
    // number the system had already given to another connection.
    std::lock_guard<std::mutex> lock(mutex);
    active.erase(sock);
    shutdown(sock, SHUT_RDWR);
    close(sock);
    if (--perAddress[ip] <= 0) perAddress.erase(ip);
    return ok;
  }

  HttpConfig config;
  std::mutex mutex;
  // Open connections by address, refused ones included until they are closed. Entries are erased
  // at zero so the map does not grow with each address seen.
  std::map<std::string, int> perAddress;
  std::set<int> active;
  bool cutting = false;
};

// Accepts "10.2.3" but not "1.2" or "v1.2.3". Nine digits at most keeps each part within a 32-bit
// int.
bool IsVersionText(const std::string& text) {
  static const std::regex pattern("^[0-9]{1,9}\\.[0-9]{1,9}\\.[0-9]{1,9}$");
  return std::regex_match(text, pattern);
}

HttpEndpoint::HttpEndpoint(HttpConfig c, std::function<std::string()> m)
    : config(std::move(c)), metricsText(std::move(m)) {}

HttpEndpoint::~HttpEndpoint() { Stop(); }

bool HttpEndpoint::Start(std::string& error) {
  if (!IsVersionText(config.latestVersion)) {
    error = "latest version '" + config.latestVersion + "' is not major.minor.patch";
    return false;
  }
  server = std::make_unique<GuardedServer>(config);
  // The library's default also sets SO_REUSEPORT, with which a second server on the same port
  // binds without error and the kernel splits the connections between the two. Address reuse
  // alone still allows a restart over connections in TIME_WAIT.
  server->set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  const int threads = std::max(1, config.threads);
  const int queued = config.maxQueuedConnections;
  // The library calls this when its loop starts and deletes the returned pool itself.
  server->new_task_queue = [threads, queued] { return new BoundedPool(threads, queued); };
  // The library takes seconds and microseconds apart: 2500 ms becomes 2 and 500000.
  server->set_read_timeout(config.readTimeoutMs / 1000, (config.readTimeoutMs % 1000) * 1000);
  server->set_write_timeout(config.writeTimeoutMs / 1000, (config.writeTimeoutMs % 1000) * 1000);
  server->set_keep_alive_max_count(static_cast<std::size_t>(std::max(1, config.keepAliveMaxCount)));
  server->set_keep_alive_timeout(std::max(1, config.keepAliveTimeoutSec));
  server->set_payload_max_length(config.maxRequestBytes);

  const std::string version = config.latestVersion;
  server->Get("/version", [version](const httplib::Request&, httplib::Response& res) {
    res.set_header("Cache-Control", "no-cache");
    res.set_content(version, "text/plain; charset=utf-8");
  });
  // The callback runs on whichever thread serves the request, possibly several at once, so it must
  // tolerate concurrent calls.
  auto metrics = metricsText;
  server->Get("/metrics", [metrics](const httplib::Request&, httplib::Response& res) {
    res.set_content(metrics ? metrics() : std::string(), "text/plain; version=0.0.4");
  });
  auto notAllowed = [](const httplib::Request&, httplib::Response& res) {
    res.status = 405;
    res.set_header("Allow", "GET");
    res.set_content("method not allowed", "text/plain");
  };
  server->Post(".*", notAllowed);
  server->Put(".*", notAllowed);
  server->Delete(".*", notAllowed);
  server->Patch(".*", notAllowed);
  server->Options(".*", notAllowed);

  // The library keeps the reason of a failed bind only in errno.
  auto reason = [] { return errno ? std::string(": ") + std::strerror(errno) : std::string(); };
  // Cleared so that a reason left by some earlier call is not reported.
  errno = 0;
  if (config.port == 0) {
    const int port = server->bind_to_any_port(config.bindHost);
    if (port <= 0) {
      error = "http endpoint: cannot bind " + config.bindHost + reason();
      return false;
    }
    boundPort = static_cast<std::uint16_t>(port);
  } else {
    if (!server->bind_to_port(config.bindHost, config.port)) {
      error = "http endpoint: cannot bind " + config.bindHost + ":" + std::to_string(config.port) + reason();
      return false;
    }
    boundPort = config.port;
  }
  // Must be reset before the thread starts; a later reset could erase the thread's own true and
  // leave Stop looping forever.
  finished = false;
  thread = std::thread([this] {
    server->listen_after_bind();
    finished = true;
  });
  LogInfo("http endpoint listening on " + config.bindHost + ":" + std::to_string(boundPort));
  return true;
}

void HttpEndpoint::Stop() {
  // The server ignores a stop that comes before its listening loop has begun, so keep asking
  // until the loop has ended.
  if (thread.joinable()) {
    // The cast holds because Start creates a GuardedServer. Cutting first keeps the loop's end
    // from waiting out requests in progress.
    static_cast<GuardedServer*>(server.get())->CutAll();
    while (!finished) {
      server->stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    thread.join();
  }
  server.reset();
}

}  // namespace mq::server
