#pragma once
// Helpers of the network tests: a real room service on a loopback port in its own thread and the
// impairment proxy between it and the players.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <queue>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "netproxy/UdpProxy.h"
#include "platform/net/RoomClient.h"
#include "server/RoomService.h"
#include "server/ServiceGroup.h"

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

// A room service running on its own thread, or on several (each with its own socket on the one
// port and its own rooms, as the server runs them with --threads).
class ServerThread {
 public:
  explicit ServerThread(mq::server::RoomServiceConfig config = TestRoomConfig(), int threads = 1) {
    threads = std::max(1, threads);
    if (threads > 1) {
      group = std::make_unique<mq::server::ServiceGroup>(threads);
      directory = std::make_unique<mq::server::RoomDirectory>(static_cast<std::size_t>(config.rooms.maxRooms));
    }
    for (int i = 0; i < threads; ++i) {
      mq::server::ServiceMetrics* m = &metrics;
      if (i > 0) m = others.emplace_back(std::make_unique<mq::server::ServiceMetrics>()).get();
      services.push_back(std::make_unique<mq::server::RoomService>(config, *m, directory.get()));
      if (group) services.back()->JoinGroup(*group, i);
      std::string error;
      started = services.back()->Start(error);
      this->error = error;
      if (!started) return;
      config.port = services.back()->Port();
    }
    for (auto& s : services) runners.emplace_back([this, service = s.get()] { service->Run(stop); });
  }
  ~ServerThread() { Stop(); }
  void Stop() {
    stop = true;
    for (auto& t : runners)
      if (t.joinable()) t.join();
    if (!runners.empty()) {
      // Together, as the server does: each thread's goodbyes reach the others' players.
      std::vector<std::thread> closing;
      for (auto& s : services) closing.emplace_back([service = s.get()] { service->Shutdown(300); });
      for (auto& t : closing) t.join();
      runners.clear();
    }
  }
  std::uint16_t Port() const { return services.front()->Port(); }
  // The metrics of thread i (0 is `metrics`).
  const mq::server::ServiceMetrics& ThreadMetrics(std::size_t i) const { return i == 0 ? metrics : *others.at(i - 1); }
  std::size_t Threads() const { return services.size(); }
  // Summed over the threads.
  std::unique_ptr<mq::server::ServiceMetrics> Totals() const {
    auto total = std::make_unique<mq::server::ServiceMetrics>();
    for (std::size_t i = 0; i < services.size(); ++i) mq::server::AddMetrics(*total, ThreadMetrics(i));
    return total;
  }
  std::uint64_t Crossed() const { return group ? group->Crossed() : 0; }
  bool started = false;
  std::string error;
  mq::server::ServiceMetrics metrics;

 private:
  std::vector<std::unique_ptr<mq::server::ServiceMetrics>> others;
  // The directory outlives the group: sessions on their way between threads hold seats in it.
  std::unique_ptr<mq::server::RoomDirectory> directory;
  std::unique_ptr<mq::server::ServiceGroup> group;
  std::vector<std::unique_ptr<mq::server::RoomService>> services;
  std::atomic<bool> stop{false};
  std::vector<std::thread> runners;
};

// A clock the test moves on in steps, for the service and the clients to judge silence by. Every
// thread that reads it takes part: a step is taken only once each of them (the test's own thread
// aside) has read the time since the last one, and so has had its turn at sending and receiving.
// However busy the machine, nobody seems silent because a thread was not scheduled.
class LockstepClock {
 public:
  using Clock = std::chrono::steady_clock;

  std::function<Clock::time_point()> Source() {
    return [state = state] { return Read(state); };
  }
  Clock::time_point Now() const { return Read(state); }

  // Moves the time on by step once every other reader has caught up (false when one has not
  // within the real-time limit, which only a stuck thread explains).
  bool Advance(std::chrono::milliseconds step, std::chrono::milliseconds limit = 30000ms) {
    std::unique_lock<std::mutex> lock(state->mutex);
    const auto me = std::this_thread::get_id();
    const bool caughtUp = state->changed.wait_for(lock, limit, [&] {
      for (const auto& [id, round] : state->readers)
        if (id != me && round != state->round) return false;
      return true;
    });
    state->now += step;
    state->round++;
    return caughtUp;
  }
  // Waits until at least n threads other than the caller read the time.
  bool WaitForReaders(std::size_t n, std::chrono::milliseconds limit = 30000ms) {
    std::unique_lock<std::mutex> lock(state->mutex);
    const auto me = std::this_thread::get_id();
    return state->changed.wait_for(lock, limit, [&] {
      std::size_t others = 0;
      for (const auto& [id, round] : state->readers) others += id != me;
      return others >= n;
    });
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    Clock::time_point now = Clock::now();
    std::uint64_t round = 0;
    std::unordered_map<std::thread::id, std::uint64_t> readers;  // the round each last read in
  };
  // A thread that ends stops taking part.
  struct Membership {
    std::vector<std::shared_ptr<State>> states;
    ~Membership() {
      for (auto& s : states) {
        std::lock_guard<std::mutex> lock(s->mutex);
        s->readers.erase(std::this_thread::get_id());
        s->changed.notify_all();
      }
    }
  };
  static Clock::time_point Read(const std::shared_ptr<State>& s) {
    thread_local Membership membership;
    std::lock_guard<std::mutex> lock(s->mutex);
    auto [it, fresh] = s->readers.try_emplace(std::this_thread::get_id(), s->round);
    if (fresh) membership.states.push_back(s);
    if (it->second != s->round) {
      it->second = s->round;
      s->changed.notify_all();
    }
    if (fresh) s->changed.notify_all();
    return s->now;
  }
  std::shared_ptr<State> state = std::make_shared<State>();
};

// Services the clients and moves the clock on in steps until the condition holds or the clock
// has gone on for timeout.
inline bool PumpUntil(LockstepClock& clock, const std::vector<mq::net::RoomClient*>& clients,
                      const std::function<bool()>& done, std::chrono::milliseconds timeout = 5000ms,
                      std::chrono::milliseconds step = 10ms) {
  const auto end = clock.Now() + timeout;
  while (clock.Now() < end) {
    for (auto* c : clients) c->Service();
    if (done()) return true;
    if (!clock.Advance(step)) return false;
  }
  return done();
}

inline void PumpFor(LockstepClock& clock, const std::vector<mq::net::RoomClient*>& clients,
                    std::chrono::milliseconds time) {
  PumpUntil(clock, clients, [] { return false; }, time);
}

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
