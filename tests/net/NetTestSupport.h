#pragma once
// Helpers of the network tests: a real room service on a loopback port in its own thread and the
// impairment proxy between it and the players.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <queue>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "netproxy/UdpProxy.h"
#include "platform/net/RoomClient.h"
#include "server/RoomService.h"

namespace mqtest {

using namespace std::chrono_literals;

inline mq::server::RoomServiceConfig TestRoomConfig() {
  mq::server::RoomServiceConfig c;
  c.bindHost = "127.0.0.1";
  c.port = 0;
  c.service.maxPeers = 1024;
  c.service.duplicatePeers = 1024;
  // Every player of the tests connects from the one loopback address, hundreds at a time.
  c.service.halfOpenPerAddress = 1024;
  c.service.unverifiedPerSecond = c.service.unverifiedBurst = 100000;
  return c;
}

// A room service running on its own thread.
class ServerThread {
 public:
  explicit ServerThread(mq::server::RoomServiceConfig config = TestRoomConfig())
      : service(std::make_unique<mq::server::RoomService>(config, metrics)) {
    std::string error;
    started = service->Start(error);
    this->error = error;
    if (started) thread = std::thread([this] { service->Run(stop); });
  }
  ~ServerThread() { Stop(); }
  void Stop() {
    stop = true;
    if (thread.joinable()) {
      thread.join();
      service->Shutdown(300);
    }
  }
  std::uint16_t Port() const { return service->Port(); }
  bool started = false;
  std::string error;
  mq::server::ServiceMetrics metrics;

 private:
  std::unique_ptr<mq::server::RoomService> service;
  std::atomic<bool> stop{false};
  std::thread thread;
};

using Impairment = mq::netproxy::Impairment;
using UdpProxy = mq::netproxy::UdpProxy;

// Services every client until the condition holds or the time is up.
inline bool PumpUntil(const std::vector<mq::net::RoomClient*>& clients, const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = 5000ms) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    for (auto* c : clients) c->Service();
    if (done()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return done();
}

inline void PumpFor(const std::vector<mq::net::RoomClient*>& clients, std::chrono::milliseconds time) {
  PumpUntil(clients, [] { return false; }, time);
}

}  // namespace mqtest
