#pragma once
// Helpers of the network tests: a real room service on a loopback port in its own thread, a UDP
// impairment proxy, and players that record what they see.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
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
  c.service.enet.peerTimeoutMinMs = 1000;
  c.service.enet.peerTimeoutMaxMs = 2000;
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

// Forwards UDP between clients and one server, losing, delaying and reordering datagrams.
class UdpProxy {
 public:
  struct Impairment {
    double loss = 0.0;
    int delayMs = 0;
    double reorder = 0.0;  // share of datagrams held back behind later ones
  };

  UdpProxy(std::uint16_t serverPort, Impairment impairment, unsigned seed = 7)
      : impairment(impairment), rng(seed) {
    server.sin_family = AF_INET;
    server.sin_port = htons(serverPort);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    front = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(front, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(front, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    thread = std::thread([this] { Loop(); });
  }
  ~UdpProxy() {
    stop = true;
    thread.join();
    close(front);
    for (auto& [k, c] : clients) close(c.back);
  }
  std::uint16_t Port() const { return port; }
  // Drops everything from now on (a player vanishing without a word).
  void Cut() { cut = true; }
  std::uint64_t Dropped() const { return dropped; }

 private:
  struct Client {
    sockaddr_in address{};
    int back = -1;
  };
  struct Held {
    std::chrono::steady_clock::time_point due;
    std::uint64_t order;
    int socket;
    sockaddr_in to;
    std::vector<char> data;
    bool operator>(const Held& o) const { return due != o.due ? due > o.due : order > o.order; }
  };

  void Enqueue(int sock, const sockaddr_in& to, const char* data, std::size_t n) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    if (cut || u(rng) < impairment.loss) {
      dropped++;
      return;
    }
    auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(impairment.delayMs);
    if (u(rng) < impairment.reorder) due += std::chrono::milliseconds(5 + impairment.delayMs / 2);
    held.push(Held{due, order++, sock, to, std::vector<char>(data, data + n)});
  }

  void Loop() {
    char buffer[65536];
    while (!stop) {
      std::vector<pollfd> fds;
      fds.push_back({front, POLLIN, 0});
      std::vector<std::uint64_t> keys;
      for (auto& [k, c] : clients) {
        fds.push_back({c.back, POLLIN, 0});
        keys.push_back(k);
      }
      poll(fds.data(), fds.size(), 1);
      if (fds[0].revents & POLLIN) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = recvfrom(front, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n > 0) {
          const std::uint64_t key = (std::uint64_t(from.sin_addr.s_addr) << 16) | from.sin_port;
          auto it = clients.find(key);
          if (it == clients.end()) {
            Client c;
            c.address = from;
            c.back = socket(AF_INET, SOCK_DGRAM, 0);
            it = clients.emplace(key, c).first;
          }
          Enqueue(it->second.back, server, buffer, static_cast<std::size_t>(n));
        }
      }
      for (std::size_t i = 1; i < fds.size(); ++i) {
        if (!(fds[i].revents & POLLIN)) continue;
        const ssize_t n = recv(fds[i].fd, buffer, sizeof buffer, 0);
        if (n > 0) Enqueue(front, clients[keys[i - 1]].address, buffer, static_cast<std::size_t>(n));
      }
      const auto now = std::chrono::steady_clock::now();
      while (!held.empty() && held.top().due <= now) {
        const Held& h = held.top();
        sendto(h.socket, h.data.data(), h.data.size(), 0, reinterpret_cast<const sockaddr*>(&h.to), sizeof h.to);
        held.pop();
      }
    }
  }

  Impairment impairment;
  std::mt19937 rng;
  sockaddr_in server{};
  int front = -1;
  std::uint16_t port = 0;
  std::map<std::uint64_t, Client> clients;
  std::priority_queue<Held, std::vector<Held>, std::greater<Held>> held;
  std::uint64_t order = 0;
  std::atomic<bool> stop{false}, cut{false};
  std::atomic<std::uint64_t> dropped{0};
  std::thread thread;
};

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
