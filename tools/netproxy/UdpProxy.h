#pragma once
// A UDP impairment proxy: clients talk to its port, it talks to one server, and on the way it
// loses, delays, jitters, reorders and duplicates datagrams at chosen rates. Every client
// address gets its own socket towards the server, so the server sees distinct peers.
//
// Runs on its own thread from construction to destruction; the tests and the command-line tool
// both use it.
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <queue>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace mq::netproxy {

struct Impairment {
  double loss = 0.0;       // share of datagrams dropped, each direction
  int delayMs = 0;         // added one-way delay
  int jitterMs = 0;        // uniform extra delay 0..jitterMs
  double reorder = 0.0;    // share of datagrams held back so that later ones overtake them
  double duplicate = 0.0;  // share of datagrams sent twice
};

struct ProxyStats {
  std::atomic<std::uint64_t> forwarded{0}, dropped{0}, reordered{0}, duplicated{0}, bytes{0};
};

class UdpProxy {
 public:
  // Listens on listenHost:listenPort (0: any free port) and forwards to serverHost:serverPort.
  // Numeric IPv4 addresses only. Check Ok() before use.
  UdpProxy(std::uint16_t serverPort, Impairment impairment, unsigned seed = 7,
           const std::string& serverHost = "127.0.0.1", const std::string& listenHost = "127.0.0.1",
           std::uint16_t listenPort = 0);
  ~UdpProxy();
  UdpProxy(const UdpProxy&) = delete;
  UdpProxy& operator=(const UdpProxy&) = delete;

  bool Ok() const { return front >= 0; }
  const std::string& Error() const { return error; }
  std::uint16_t Port() const { return port; }
  // Drops everything from now on (a player vanishing without a word).
  void Cut() { cut = true; }
  void Restore() { cut = false; }
  std::uint64_t Dropped() const { return stats.dropped; }
  const ProxyStats& Stats() const { return stats; }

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

  void Enqueue(int sock, const sockaddr_in& to, const char* data, std::size_t n);
  void Loop();

  Impairment impairment;
  std::mt19937 rng;
  sockaddr_in server{};
  int front = -1;
  std::uint16_t port = 0;
  std::string error;
  std::map<std::uint64_t, Client> clients;
  std::priority_queue<Held, std::vector<Held>, std::greater<Held>> held;
  std::uint64_t order = 0;
  std::atomic<bool> stop{false}, cut{false};
  ProxyStats stats;
  std::thread thread;
};

}  // namespace mq::netproxy
