// mirquenta-netattack: runs mirquenta-server, plays a well-behaved room of three beside one
// attack, and reports what the room saw (delivery and latency of its calls, without and with the
// attack), the server's resident memory and how long SIGTERM takes to stop it under the attack.
//
//   mirquenta-netattack --attack churn --seconds 10
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <httplib.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "netattack/HostilePeer.h"
#include "platform/net/RoomClient.h"

extern char** environ;

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using namespace mq::net::proto;
using mqtest::RawPeer;
using mqtest::RawSocket;

namespace {

std::int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

std::string Msg(const std::function<void(mq::net::MessageWriter&)>& write) {
  mq::net::MessageWriter w;
  write(w);
  return w.Take();
}
std::string Hello() {
  return Msg([](auto& w) {
    w.P().pack_array(5);
    w.P().pack_int(kHello);
    w.P().pack_int(kProtocolVersion);
    w.Str("mirquenta");
    w.Str("1.0.0");
    w.Str("eu");
  });
}
std::string Bare(int op) {
  return Msg([&](auto& w) {
    w.P().pack_array(1);
    w.P().pack_int(op);
  });
}
std::string Create(const std::string& name, int keys, int value) {
  return Msg([&](auto& w) {
    w.P().pack_array(7);
    w.P().pack_int(kCreateRoom);
    w.Str(name);
    w.P().pack_int(16);
    w.P().pack_true();
    w.P().pack_true();
    w.P().pack_map(keys);
    for (int k = 0; k < keys; ++k) {
      w.Str("k" + std::to_string(k));
      w.P().pack_int(value);
    }
    w.P().pack_array(keys);
    for (int k = 0; k < keys; ++k) w.Str("k" + std::to_string(k));
  });
}
std::string Join(const std::string& name) {
  return Msg([&](auto& w) {
    w.P().pack_array(2);
    w.P().pack_int(kJoinRoom);
    w.Str(name);
  });
}
std::string Buffered(int i) {
  const auto params = mq::net::EncodeList({mq::net::Bytes(4000, static_cast<std::uint8_t>(i))}, mq::net::TypeRegistry::Default());
  return Msg([&](auto& w) {
    w.P().pack_array(8);
    w.P().pack_int(kRpc);
    w.P().pack_int(1);
    w.Str("Blob");
    w.P().pack_int(1);
    w.P().pack_int(1);
    w.P().pack_int(0);
    w.P().pack_int(0);
    w.Bin(params);
  });
}

// Peers connected and greeted (serviced until then; afterwards as the attack decides).
std::vector<std::unique_ptr<RawPeer>> Connected(std::uint16_t port, int n, const std::atomic<bool>& stop) {
  std::vector<std::unique_ptr<RawPeer>> peers;
  for (int i = 0; i < n; ++i) peers.push_back(std::make_unique<RawPeer>(port));
  const auto end = Clock::now() + 20s;
  while (!stop && Clock::now() < end &&
         !std::all_of(peers.begin(), peers.end(), [](auto& p) { return p->connected; })) {
    for (auto& p : peers) p->Service();
    std::this_thread::sleep_for(1ms);
  }
  for (auto& p : peers) p->Send(Hello());
  return peers;
}
void ServiceFor(std::vector<std::unique_ptr<RawPeer>>& peers, std::chrono::milliseconds t, const std::atomic<bool>& stop) {
  const auto end = Clock::now() + t;
  while (!stop && Clock::now() < end) {
    for (auto& p : peers) p->Service();
    std::this_thread::sleep_for(1ms);
  }
}

using Attack = std::function<void(std::uint16_t roomPort, std::uint16_t httpPort, const std::atomic<bool>& stop)>;

std::map<std::string, Attack> Attacks() {
  std::map<std::string, Attack> a;
  a["none"] = [](std::uint16_t, std::uint16_t, const std::atomic<bool>& stop) {
    while (!stop) std::this_thread::sleep_for(10ms);
  };
  // Rooms named like generated names, then nameless creations, over and over.
  a["names"] = [](std::uint16_t port, std::uint16_t, const std::atomic<bool>& stop) {
    auto peers = Connected(port, 40, stop);
    for (int round = 0; !stop; ++round) {
      for (std::size_t i = 0; i < peers.size(); ++i) {
        const bool named = i % 2 == 0;
        peers[i]->Send(Msg([&](auto& w) {
          w.P().pack_array(7);
          w.P().pack_int(kCreateRoom);
          w.Str(named ? "room-" + std::to_string(round * 40 + int(i) + 2) + "-" + std::to_string(i) : "");
          w.P().pack_int(2);
          w.P().pack_true();
          w.P().pack_true();
          w.P().pack_map(0);
          w.P().pack_array(0);
        }));
      }
      ServiceFor(peers, 200ms, stop);
      for (auto& p : peers) p->Send(Bare(kLeaveRoom));
      ServiceFor(peers, 100ms, stop);
    }
  };
  // Four peers that never acknowledge join and leave a room whose buffered log is full.
  a["churn"] = [](std::uint16_t port, std::uint16_t, const std::atomic<bool>& stop) {
    auto filler = Connected(port, 1, stop);
    filler[0]->Send(Create("big", 0, 0));
    for (int i = 0; i < 70 && !stop; ++i) {
      filler[0]->Send(Buffered(i));
      ServiceFor(filler, 30ms, stop);
    }
    while (!stop) {
      auto churners = Connected(port, 4, stop);
      for (int i = 0; i < 2000 && !stop; ++i) {
        for (auto& c : churners) {
          c->Send(Join("big"));
          c->Send(Bare(kLeaveRoom));
        }
        filler[0]->Service();
        std::this_thread::sleep_for(5ms);
        if (std::all_of(churners.begin(), churners.end(), [](auto& c) {
              c->Service();
              return c->disconnected;
            }))
          break;  // all dropped: come back as new peers
      }
    }
  };
  // Eight searchers with 32 expected keys each at 230 requests a second, over 240 rooms with
  // 32 lobby keys each.
  a["random"] = [](std::uint16_t port, std::uint16_t, const std::atomic<bool>& stop) {
    auto owners = Connected(port, 240, stop);
    for (std::size_t i = 0; i < owners.size(); ++i) owners[i]->Send(Create("keyed-" + std::to_string(i), 32, int(i)));
    auto searchers = Connected(port, 8, stop);
    const std::string search = Msg([](auto& w) {
      w.P().pack_array(4);
      w.P().pack_int(kJoinRandom);
      w.P().pack_map(32);
      for (int k = 0; k < 32; ++k) {
        w.Str("k" + std::to_string(k));
        w.P().pack_int(k == 31 ? -1 : 5);
      }
      w.P().pack_int(0);
      w.P().pack_nil();
    });
    while (!stop) {
      for (auto& s : searchers) {
        if (s->disconnected) continue;
        s->Send(search);
        s->Service();
      }
      for (auto& o : owners) o->Service();
      std::this_thread::sleep_for(std::chrono::microseconds(1000000 / 230));
    }
  };
  // Two hundred peers joining and leaving one room as fast as they may.
  a["actors"] = [](std::uint16_t port, std::uint16_t, const std::atomic<bool>& stop) {
    auto anchor = Connected(port, 1, stop);
    anchor[0]->Send(Create("hall", 0, 0));
    auto peers = Connected(port, 200, stop);
    while (!stop) {
      for (auto& p : peers) {
        p->Send(Join("hall"));
        p->Send(Bare(kLeaveRoom));
        p->Service();
      }
      anchor[0]->Service();
    }
  };
  // Property values the clients cannot read, set again and again.
  a["props"] = [](std::uint16_t port, std::uint16_t, const std::atomic<bool>& stop) {
    while (!stop) {
      auto peers = Connected(port, 4, stop);
      for (auto& p : peers) p->Send(Create("poison-" + std::to_string(reinterpret_cast<std::uintptr_t>(p.get())), 0, 0));
      for (int i = 0; i < 1000 && !stop; ++i) {
        for (auto& p : peers)
          p->Send(Msg([](auto& w) {
            w.P().pack_array(2);
            w.P().pack_int(kSetRoomProps);
            w.P().pack_map(1);
            w.Str("bad");
            w.P().pack_uint64(UINT64_MAX);
          }));
        ServiceFor(peers, 2ms, stop);
        if (std::all_of(peers.begin(), peers.end(), [](auto& p) { return p->disconnected; })) break;
      }
    }
  };
  // Connection requests with fresh ids from one address, 20,000 a second.
  a["connect"] = [](std::uint16_t port, std::uint16_t, const std::atomic<bool>& stop) {
    RawSocket s("127.0.0.7");
    while (!stop) {
      for (int i = 0; i < 20; ++i) s.SendConnect(port);
      s.Drain();
      std::this_thread::sleep_for(1ms);
    }
    std::printf("connect: %zu bytes sent, %zu bytes answered\n", s.bytesSent, s.bytesReceived);
  };
  // ENet pings inside a session, 50,000 a second; a new session when kicked.
  a["pings"] = [](std::uint16_t port, std::uint16_t, const std::atomic<bool>& stop) {
    while (!stop) {
      auto peers = Connected(port, 1, stop);
      ServiceFor(peers, 100ms, stop);
      while (!stop && !peers[0]->disconnected) {
        peers[0]->SendPings(50);
        peers[0]->Service();
        std::this_thread::sleep_for(1ms);
      }
    }
  };
  // Empty datagrams as fast as one socket sends them.
  a["empty"] = [](std::uint16_t port, std::uint16_t, const std::atomic<bool>& stop) {
    RawSocket s("127.0.0.9");
    const auto start = Clock::now();
    while (!stop)
      for (int i = 0; i < 256; ++i) s.SendEmpty(port);
    std::printf("empty: %.0f datagrams/s\n", double(s.datagramsSent) / std::chrono::duration<double>(Clock::now() - start).count());
  };
  // Sixteen HTTP connections from two addresses sending a header byte every 100 ms.
  a["trickle"] = [](std::uint16_t, std::uint16_t httpPort, const std::atomic<bool>& stop) {
    std::vector<int> fds;
    auto open = [&](int i) {
      const int fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in from{};
      from.sin_family = AF_INET;
      from.sin_addr.s_addr = htonl(0x7F000005 + i % 2);
      bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_port = htons(httpPort);
      to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
      return fd;
    };
    for (int i = 0; i < 16; ++i) fds.push_back(open(i));
    while (!stop) {
      for (std::size_t i = 0; i < fds.size(); ++i)
        if (send(fds[i], "a", 1, MSG_NOSIGNAL) != 1) {
          close(fds[i]);
          fds[i] = open(int(i));
        }
      std::this_thread::sleep_for(100ms);
    }
    for (int fd : fds) close(fd);
  };
  return a;
}

// The well-behaved room: three players, each sending a timed call to the others 45 times a second.
struct Player : mq::net::NetworkViewHandler {
  explicit Player(std::uint16_t port) : client(Settings(port)) { client.RegisterView(1, this); }
  static mq::net::RoomClientSettings Settings(std::uint16_t port) {
    mq::net::RoomClientSettings s;
    s.directory = mq::net::RegionDirectory(mq::net::ServerAddress{"127.0.0.1", port});
    s.connectTimeoutMs = 20000;
    return s;
  }
  void OnRpc(const std::string&, const mq::net::ValueList& args, const mq::net::RpcInfo&) override {
    if (args.size() != 2) return;
    const int phase = args[0].AsInt32();
    if (phase >= 0 && phase < 2) {
      received[phase]++;
      latencyUs[phase].push_back(NowUs() - args[1].AsInt());
    }
  }
  mq::net::RoomClient client;
  std::uint64_t received[2] = {0, 0};
  std::vector<std::int64_t> latencyUs[2];
};

long RssKb(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Runs the server, a well-behaved room of three and one attack beside it, and reports what the room saw"};
  std::string server = MQ_SERVER_EXE, attack = "none";
  int seconds = 8, baseline = 4;
  app.add_option("--server", server, "the mirquenta-server executable")->capture_default_str();
  app.add_option("--attack", attack, "none, names, churn, random, actors, props, connect, pings, empty or trickle")->capture_default_str();
  app.add_option("--seconds", seconds, "length of the attack phase")->capture_default_str();
  app.add_option("--baseline", baseline, "length of the phase before it")->capture_default_str();
  CLI11_PARSE(app, argc, argv);
  const auto attacks = Attacks();
  if (!attacks.count(attack)) {
    std::fprintf(stderr, "netattack: unknown attack '%s'\n", attack.c_str());
    return 2;
  }

  const std::string ready = "/tmp/mq-netattack-ready-" + std::to_string(getpid());
  std::remove(ready.c_str());
  std::vector<std::string> args = {server, "--services", "room,http", "--room-port", "0", "--http-port", "0",
                                   "--ready-file", ready, "--log-level", "error"};
  // The attacks that need many sessions open them all from this machine's one address; only the
  // connection-request flood is about the per-address limits, and it comes from an address of
  // its own anyway.
  if (attack != "connect")
    for (const char* a : {"--max-peers-per-ip", "4000", "--max-half-open-per-ip", "2000"}) args.push_back(a);
  std::vector<char*> argvServer;
  for (auto& a : args) argvServer.push_back(a.data());
  argvServer.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, server.c_str(), nullptr, nullptr, argvServer.data(), environ) != 0) {
    std::fprintf(stderr, "netattack: cannot start %s\n", server.c_str());
    return 1;
  }
  std::map<std::string, int> ports;
  for (int i = 0; i < 500 && ports.size() < 2; ++i) {
    std::this_thread::sleep_for(10ms);
    std::ifstream f(ready);
    std::string line;
    while (std::getline(f, line))
      if (auto eq = line.find('='); eq != std::string::npos && std::stoi(line.substr(eq + 1)) > 0)
        ports[line.substr(0, eq)] = std::stoi(line.substr(eq + 1));
  }
  const auto roomPort = static_cast<std::uint16_t>(ports["room_port"]);
  const auto httpPort = static_cast<std::uint16_t>(ports["http_port"]);

  std::vector<std::unique_ptr<Player>> room;
  for (int i = 0; i < 3; ++i) room.push_back(std::make_unique<Player>(roomPort));
  for (auto& p : room) {
    p->client.callbacks.onConnected = [c = &p->client] { c->JoinLobby(); };
    p->client.ConnectToRegion("eu", "1.0.0");
  }
  auto pump = [&](const std::function<bool()>& done, std::chrono::milliseconds t) {
    const auto end = Clock::now() + t;
    while (Clock::now() < end && !done()) {
      for (auto& p : room) p->client.Service();
      std::this_thread::sleep_for(1ms);
    }
    return done();
  };
  bool ok = pump([&] { return std::all_of(room.begin(), room.end(), [](auto& p) { return p->client.InLobby(); }); }, 10s);
  room[0]->client.CreateRoom("legit", mq::net::RoomOptions{3, true, true, {}, {}});
  ok = ok && pump([&] { return room[0]->client.InRoom(); }, 5s);
  room[1]->client.JoinRoom("legit");
  room[2]->client.JoinRoom("legit");
  ok = ok && pump([&] { return room[1]->client.InRoom() && room[2]->client.InRoom(); }, 5s);
  if (!ok) {
    std::fprintf(stderr, "netattack: the room of three did not come together\n");
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return 1;
  }

  std::uint64_t sent[2] = {0, 0};
  long rssBefore = RssKb(pid), rssMax = 0;
  int versionAsked = 0, versionAnswered = 0;
  auto play = [&](int phase, std::chrono::seconds length) {
    const auto end = Clock::now() + length;
    auto next = Clock::now();
    auto nextSample = Clock::now();
    while (Clock::now() < end) {
      if (Clock::now() >= next) {
        next += std::chrono::microseconds(1000000 / 45);
        for (auto& p : room)
          if (p->client.Rpc(1, "T", mq::net::RpcTarget::Others, {phase, static_cast<std::int64_t>(NowUs())})) sent[phase]++;
      }
      if (Clock::now() >= nextSample) {
        nextSample += 100ms;
        if (phase == 1) rssMax = std::max(rssMax, RssKb(pid));
      }
      for (auto& p : room) p->client.Service();
      std::this_thread::sleep_for(1ms);
    }
  };
  play(0, std::chrono::seconds(baseline));
  std::atomic<bool> stop{false};
  std::thread attacker([&] { attacks.at(attack)(roomPort, httpPort, stop); });
  std::atomic<bool> stopAsking{false};
  std::thread asker([&] {
    httplib::Client c("127.0.0.1", httpPort);
    c.set_connection_timeout(5s);
    c.set_read_timeout(5s);
    while (!stopAsking) {
      ++versionAsked;
      if (auto r = c.Get("/version"); r && r->status == 200) ++versionAnswered;
      std::this_thread::sleep_for(200ms);
    }
  });
  play(1, std::chrono::seconds(seconds));
  pump([] { return false; }, 1000ms);  // calls still on their way
  stopAsking = true;
  asker.join();
  std::string counters;
  {
    httplib::Client c("127.0.0.1", httpPort);
    c.set_read_timeout(5s);
    if (auto r = c.Get("/metrics"); r && r->status == 200) {
      std::istringstream lines(r->body);
      std::string line;
      while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        const bool wanted = line.find("_dropped_total{") != std::string::npos || line.find("_kicked_total{") != std::string::npos ||
                            line.find("random_join_examined") != std::string::npos ||
                            line.find("_bytes_out_total") != std::string::npos || line.find("_bytes_in_total") != std::string::npos;
        if (wanted && line.substr(line.rfind(' ') + 1) != "0") counters += "    " + line + "\n";
      }
    }
  }

  const auto termAt = Clock::now();
  kill(pid, SIGTERM);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0 && Clock::now() - termAt < 10s) {
    for (auto& p : room) p->client.Service();
    std::this_thread::sleep_for(1ms);
  }
  const double termMs = std::chrono::duration<double, std::milli>(Clock::now() - termAt).count();
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  stop = true;
  attacker.join();
  std::remove(ready.c_str());

  std::printf("attack %s\n", attack.c_str());
  const char* names[2] = {"unloaded", "attacked"};
  for (int phase = 0; phase < 2; ++phase) {
    std::vector<std::int64_t> all;
    std::uint64_t got = 0;
    for (auto& p : room) {
      got += p->received[phase];
      all.insert(all.end(), p->latencyUs[phase].begin(), p->latencyUs[phase].end());
    }
    std::sort(all.begin(), all.end());
    const double p50 = all.empty() ? 0 : all[all.size() / 2] / 1000.0;
    const double p99 = all.empty() ? 0 : all[std::min(all.size() - 1, all.size() * 99 / 100)] / 1000.0;
    std::printf("  %s: delivery %.3f %% (%llu of %llu), p50 %.2f ms, p99 %.2f ms\n", names[phase],
                sent[phase] ? 100.0 * double(got) / double(2 * sent[phase]) : 0.0, static_cast<unsigned long long>(got),
                static_cast<unsigned long long>(2 * sent[phase]), p50, p99);
  }
  std::printf("  server resident: %.1f MB before, %.1f MB at most under attack\n", rssBefore / 1024.0, rssMax / 1024.0);
  std::printf("  /version under attack: %d of %d answered\n", versionAnswered, versionAsked);
  std::printf("  server counters (non-zero):\n%s", counters.c_str());
  std::printf("  SIGTERM to exit: %.0f ms (%s)\n", termMs,
              WIFEXITED(status) ? ("exit status " + std::to_string(WEXITSTATUS(status))).c_str() : "killed");
  return 0;
}
