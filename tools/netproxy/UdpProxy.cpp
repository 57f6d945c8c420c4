/*
 * Relays UDP datagrams between clients and one server while impairing them. The constructor binds
 * the front socket and starts a thread running Loop, which reads from both sides and passes each
 * datagram to Enqueue. Enqueue drops it or queues it with a due time, and Loop sends whatever has
 * come due. Only that thread touches the client map, queue and random generator while it runs, so
 * they need no lock; the flags and counters shared with callers are atomic.
 */
#include "netproxy/UdpProxy.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace mq::netproxy {

namespace {
bool ParseIpv4(const std::string& text, std::uint16_t port, sockaddr_in& out) {
  out = sockaddr_in{};
  out.sin_family = AF_INET;
  out.sin_port = htons(port);
  return inet_pton(AF_INET, text.c_str(), &out.sin_addr) == 1;
}
}  // namespace

UdpProxy::UdpProxy(std::uint16_t serverPort, Impairment imp, unsigned seed, const std::string& serverHost,
                   const std::string& listenHost, std::uint16_t listenPort)
    : impairment(imp), rng(seed) {
  sockaddr_in a{};
  if (!ParseIpv4(serverHost, serverPort, server) || !ParseIpv4(listenHost, listenPort, a)) {
    error = "not a numeric IPv4 address";
    return;
  }
  front = socket(AF_INET, SOCK_DGRAM, 0);
  if (front < 0 || bind(front, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    error = std::string("cannot bind the proxy port: ") + std::strerror(errno);
    if (front >= 0) close(front);
    // Makes Ok() report failure and keeps the destructor from closing the descriptor a second
    // time.
    front = -1;
    return;
  }
  // With listenPort 0 the kernel picks the port, so the real one is read back here.
  socklen_t len = sizeof a;
  getsockname(front, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  // Started last, because Loop uses front and server without synchronisation.
  thread = std::thread([this] { Loop(); });
}

UdpProxy::~UdpProxy() {
  stop = true;
  // The thread must end before its sockets close. Datagrams still held are discarded.
  if (thread.joinable()) thread.join();
  if (front >= 0) close(front);
  for (auto& [k, c] : clients) close(c.back);
}

void UdpProxy::Enqueue(int sock, const sockaddr_in& to, const char* data, std::size_t n) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  if (cut || u(rng) < impairment.loss) {
    stats.dropped++;
    return;
  }
  auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(impairment.delayMs);
  // Drawn in microseconds: jitterMs 20 adds 0 to 20000 us, so neighbours can swap places even
  // without reorder.
  if (impairment.jitterMs > 0)
    due += std::chrono::microseconds(std::uniform_int_distribution<int>(0, impairment.jitterMs * 1000)(rng));
  if (u(rng) < impairment.reorder) {
    // Held back long enough for the datagrams right behind it to pass.
    due += std::chrono::milliseconds(5 + impairment.delayMs / 2);
    stats.reordered++;
  }
  // The rising order number breaks ties, so datagrams with equal due times leave in arrival order.
  held.push(Held{due, order++, sock, to, std::vector<char>(data, data + n)});
  if (u(rng) < impairment.duplicate) {
    // The copy reuses the jitter and reorder delay already drawn and faces no second loss draw: an
    // original due at 40 ms is followed at 41 ms.
    held.push(Held{due + std::chrono::milliseconds(1), order++, sock, to, std::vector<char>(data, data + n)});
    stats.duplicated++;
  }
}

void UdpProxy::Loop() {
  std::vector<char> buffer(65536);
  std::vector<pollfd> fds;
  std::vector<std::uint64_t> keys;
  while (!stop) {
    fds.clear();
    keys.clear();
    fds.push_back({front, POLLIN, 0});
    for (auto& [k, c] : clients) {
      fds.push_back({c.back, POLLIN, 0});
      keys.push_back(k);
    }
    // The 1 ms timeout lets held datagrams and stop be noticed while no traffic arrives.
    poll(fds.data(), fds.size(), 1);
    if (fds[0].revents & POLLIN) {
      // Drain what is there: a busy link must not grow the kernel queue behind the proxy.
      for (int i = 0; i < 256; ++i) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = recvfrom(front, buffer.data(), buffer.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) break;
        // 32 address bits above 16 port bits, both in network order, give each client endpoint a
        // distinct key.
        const std::uint64_t key = (std::uint64_t(from.sin_addr.s_addr) << 16) | from.sin_port;
        auto it = clients.find(key);
        if (it == clients.end()) {
          Client c;
          c.address = from;
          c.back = socket(AF_INET, SOCK_DGRAM, 0);
          if (c.back < 0) continue;
          it = clients.emplace(key, c).first;
        }
        Enqueue(it->second.back, server, buffer.data(), static_cast<std::size_t>(n));
      }
    }
    // fds[0] is the front socket, so fds[i] belongs to keys[i - 1]. Clients added above are polled
    // from the next pass.
    for (std::size_t i = 1; i < fds.size(); ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      for (int j = 0; j < 256; ++j) {
        const ssize_t n = recv(fds[i].fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n < 0) break;
        Enqueue(front, clients[keys[i - 1]].address, buffer.data(), static_cast<std::size_t>(n));
      }
    }
    const auto now = std::chrono::steady_clock::now();
    while (!held.empty() && held.top().due <= now) {
      // A reference into the queue, valid only until pop().
      const Held& h = held.top();
      sendto(h.socket, h.data.data(), h.data.size(), 0, reinterpret_cast<const sockaddr*>(&h.to), sizeof h.to);
      stats.forwarded++;
      stats.bytes += h.data.size();
      held.pop();
    }
  }
}

}  // namespace mq::netproxy
