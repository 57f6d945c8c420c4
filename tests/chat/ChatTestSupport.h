#pragma once
// A real server process on loopback ports and chat users that record what they see.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <queue>
#include <random>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/chat/ChatClient.h"
#include "server/ServerProcess.h"

namespace chattest {

using namespace std::chrono_literals;

inline mq::server::ServerOptions ChatOnlyOptions() {
  mq::server::ServerOptions o;
  o.runRoom = false;
  o.runHttp = false;
  o.chat.bindHost = "127.0.0.1";
  o.chat.port = 0;
  o.chat.service.enet.peerTimeoutMinMs = 1000;
  o.chat.service.enet.peerTimeoutMaxMs = 2000;
  o.shutdownGraceMs = 300;
  return o;
}

struct Entry {
  std::string channel, sender, message;
  bool operator==(const Entry&) const = default;
};

// Records every callback; optionally destroys its own client when told it is disconnected.
struct User : mq::chat::ChatListener {
  explicit User(std::uint16_t port, std::string userId, mq::chat::ChatClientSettings settings = {})
      : id(std::move(userId)) {
    settings.address = {"127.0.0.1", port};
    settings.connectTimeoutMs = std::min(settings.connectTimeoutMs, 2000);
    client = std::make_unique<mq::chat::ChatClient>(*this, settings);
  }
  bool Connect(const std::string& appVersion = "0.1.0", const std::string& appId = "mirquenta") {
    return client->Connect(appId, appVersion, mq::chat::AuthenticationValues{id});
  }
  void Service() {
    if (client) client->Service();
  }

  void OnConnected() override {
    connected++;
    threads.push_back(std::this_thread::get_id());
    if (!channelOnConnect.empty()) client->Subscribe({channelOnConnect});
  }
  void OnDisconnected(mq::chat::ChatDisconnectCause cause) override {
    disconnected++;
    lastCause = cause;
    threads.push_back(std::this_thread::get_id());
    if (dropClientOnDisconnect) client.reset();
  }
  void OnGetMessages(const std::string& channel, const std::vector<std::string>& senders,
                     const std::vector<std::string>& messages) override {
    batches.push_back(messages.size());
    threads.push_back(std::this_thread::get_id());
    for (std::size_t i = 0; i < senders.size() && i < messages.size(); ++i) received.push_back({channel, senders[i], messages[i]});
  }
  void OnSubscribed(const std::vector<std::string>& channels, const std::vector<bool>& results) override {
    subscribeAnswers++;
    for (std::size_t i = 0; i < channels.size(); ++i)
      if (results[i]) subscribed.push_back(channels[i]);
  }
  void OnChatStateChange(mq::chat::ChatState s) override { states.push_back(s); }
  void DebugReturn(mq::chat::ChatDebugLevel level, const std::string& message) override {
    if (level == mq::chat::ChatDebugLevel::Error) errors.push_back(message);
  }
  std::size_t Callbacks() const { return threads.size() + states.size(); }

  std::string id;
  std::unique_ptr<mq::chat::ChatClient> client;
  std::string channelOnConnect;
  bool dropClientOnDisconnect = false;
  int connected = 0, disconnected = 0, subscribeAnswers = 0;
  mq::chat::ChatDisconnectCause lastCause = mq::chat::ChatDisconnectCause::None;
  std::vector<Entry> received;
  std::vector<std::size_t> batches;
  std::vector<std::string> subscribed, errors;
  std::vector<mq::chat::ChatState> states;
  std::vector<std::thread::id> threads;
};

// Relays UDP between clients and one loopback server, losing and delaying datagrams.
class LossyLink {
 public:
  LossyLink(std::uint16_t serverPort, double loss, int delayMs, unsigned seed = 11)
      : loss(loss), delay(delayMs), rng(seed) {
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
  ~LossyLink() {
    stop = true;
    thread.join();
    close(front);
    for (auto& [key, back] : backs) close(back.second);
  }
  std::uint16_t port = 0;
  std::atomic<int> dropped{0};

 private:
  struct Held {
    std::chrono::steady_clock::time_point due;
    int fd;
    sockaddr_in to;
    std::string data;
    bool operator>(const Held& o) const { return due > o.due; }
  };
  void Hold(int fd, const sockaddr_in& to, const char* data, std::size_t n) {
    if (std::uniform_real_distribution<double>(0, 1)(rng) < loss) {
      dropped++;
      return;
    }
    held.push({std::chrono::steady_clock::now() + std::chrono::milliseconds(delay), fd, to, std::string(data, n)});
  }
  void Loop() {
    char buffer[65536];
    while (!stop) {
      std::vector<pollfd> fds{{front, POLLIN, 0}};
      std::vector<std::uint64_t> keys;
      for (auto& [key, back] : backs) {
        fds.push_back({back.second, POLLIN, 0});
        keys.push_back(key);
      }
      poll(fds.data(), fds.size(), 1);
      if (fds[0].revents & POLLIN) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = recvfrom(front, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
        const std::uint64_t key = (std::uint64_t(from.sin_addr.s_addr) << 16) | from.sin_port;
        if (n > 0) {
          auto it = backs.find(key);
          if (it == backs.end()) it = backs.emplace(key, std::make_pair(from, socket(AF_INET, SOCK_DGRAM, 0))).first;
          Hold(it->second.second, server, buffer, static_cast<std::size_t>(n));
        }
      }
      for (std::size_t i = 1; i < fds.size(); ++i) {
        if (!(fds[i].revents & POLLIN)) continue;
        const ssize_t n = recv(fds[i].fd, buffer, sizeof buffer, 0);
        if (n > 0) Hold(front, backs[keys[i - 1]].first, buffer, static_cast<std::size_t>(n));
      }
      const auto now = std::chrono::steady_clock::now();
      while (!held.empty() && held.top().due <= now) {
        const Held& h = held.top();
        sendto(h.fd, h.data.data(), h.data.size(), 0, reinterpret_cast<const sockaddr*>(&h.to), sizeof h.to);
        held.pop();
      }
    }
  }
  double loss;
  int delay;
  std::mt19937 rng;
  sockaddr_in server{};
  int front = -1;
  std::map<std::uint64_t, std::pair<sockaddr_in, int>> backs;
  std::priority_queue<Held, std::vector<Held>, std::greater<Held>> held;
  std::atomic<bool> stop{false};
  std::thread thread;
};

inline bool PumpUntil(const std::vector<User*>& users, const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = 5000ms) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    for (User* u : users) u->Service();
    if (done()) return true;
    std::this_thread::sleep_for(2ms);
  }
  return done();
}

inline void PumpFor(const std::vector<User*>& users, std::chrono::milliseconds time) {
  PumpUntil(users, [] { return false; }, time);
}

}  // namespace chattest
