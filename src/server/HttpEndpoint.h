#pragma once
// The HTTP side of the server: GET /version answers the latest published version as plain text
// (major.minor.patch), GET /metrics the services' metrics in the Prometheus text format. GET only,
// tiny requests, short time-outs, a small thread pool.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace mq::server {

struct HttpConfig {
  std::string bindHost = "127.0.0.1";
  std::uint16_t port = 8080;
  std::string latestVersion = "0.1.0";
  int readTimeoutMs = 2000;
  int writeTimeoutMs = 2000;
  int keepAliveMaxCount = 10;
  // How long a connection may sit without a request (whole seconds), the first one included.
  int keepAliveTimeoutSec = 1;
  int threads = 8;
  // Connections waiting for a thread; past this the accepting thread serves one itself, so a
  // flood meets the kernel's backlog instead of an ever-growing queue.
  int maxQueuedConnections = 64;
  std::size_t maxRequestBytes = 1024;
  // The whole of one request (its wait included) must arrive within this, however it trickles.
  int requestDeadlineMs = 2000;
  // Connections of one address beyond this many get only the short deadline, so a few
  // addresses cannot hold every thread.
  int fullPatienceConnectionsPerAddress = 1;
  int shortDeadlineMs = 250;
  // Connections of one address past this are closed at once.
  int maxConnectionsPerAddress = 8;
};

// True for three dot-separated decimal numbers.
bool IsVersionText(const std::string& text);

class HttpEndpoint {
 public:
  HttpEndpoint(HttpConfig config, std::function<std::string()> metricsText);
  ~HttpEndpoint();
  HttpEndpoint(const HttpEndpoint&) = delete;
  HttpEndpoint& operator=(const HttpEndpoint&) = delete;

  bool Start(std::string& error);  // binds, then serves on its own thread
  std::uint16_t Port() const { return boundPort; }
  void Stop();

 private:
  HttpConfig config;
  std::function<std::string()> metricsText;
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  std::atomic<bool> finished{false};
  std::uint16_t boundPort = 0;
};

}  // namespace mq::server
