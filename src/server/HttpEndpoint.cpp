#include "server/HttpEndpoint.h"

#include <httplib.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <regex>
#include <vector>

#include "server/ServerLog.h"

namespace mq::server {

namespace {

class BoundedPool : public httplib::TaskQueue {
 public:
  BoundedPool(int threads, int maxQueued) : maxQueued(static_cast<std::size_t>(std::max(0, maxQueued))) {
    for (int i = 0; i < std::max(1, threads); ++i) workers.emplace_back([this] { Work(); });
  }
  ~BoundedPool() override { shutdown(); }

  void enqueue(std::function<void()> fn) override {
    {
      std::unique_lock<std::mutex> lock(mutex);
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
      if (stopping && workers.empty()) return;
      stopping = true;
    }
    wake.notify_all();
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

}  // namespace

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
  server = std::make_unique<httplib::Server>();
  // The library's default also sets SO_REUSEPORT, with which a second server on the same port
  // binds without error and the kernel splits the connections between the two. Address reuse
  // alone still allows a restart over connections in TIME_WAIT.
  server->set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  const int threads = std::max(1, config.threads);
  const int queued = config.maxQueuedConnections;
  server->new_task_queue = [threads, queued] { return new BoundedPool(threads, queued); };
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
    while (!finished) {
      server->stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    thread.join();
  }
  server.reset();
}

}  // namespace mq::server
