// mirquenta-netload: drives rooms of three bots at 45 state-stream messages per second each
// and reports the server's CPU use, the latency of a stream message from one bot to another
// (p50, p99), the CPU per relayed message and the bandwidth; then the same traffic through a
// bare ENet relay that forwards datagrams within fixed groups of three and does nothing else, as
// the floor: it sleeps in the service call while nothing arrives, has as many slots as bots
// (ENet walks every slot on each call), and sends each relayed state as a packet of its own.
//
// Both servers run in this process, each on one thread, so their CPU time is measured exactly;
// the bots run on their own threads. Instead, the room service may be a mirquenta-server that
// runs elsewhere (--server-port and --server-pid) or that is started here (--server-exe, once
// per executable given, one after the other with the same bots: before and after in one run);
// then its resident memory is reported per player, over its memory when idle.
//
// A server keeps its default limits per address. Bots spread over several loopback addresses
// (--source-addresses) and connect at a bounded rate (--connects-per-second) to stay within them.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <limits>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <enet/enet.h>

#include "platform/net/Enet.h"
#include "platform/net/Protocol.h"
#include "platform/net/RoomClient.h"
#include "server/RoomService.h"
#include "server/ServerLog.h"
#include "server/ServiceGroup.h"

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

std::int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

double ThreadCpuSeconds(std::thread& t) {
  clockid_t id;
  if (pthread_getcpuclockid(t.native_handle(), &id) != 0) return 0;
  timespec ts{};
  clock_gettime(id, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

struct Options {
  int rooms = 200;
  int seconds = 10;
  int warmup = 2;
  int rate = 45;
  int threads = 4;
  bool relay = true;
  bool room = true;
  int maxPeers = 4000;  // the room service's slots per thread (it walks only those in use)
  int serviceThreads = 1;
  // A server running elsewhere (mirquenta-server): its port, and its process for CPU and memory.
  int serverPort = 0;
  int serverPid = 0;
  int serverCpu = -1;  // the room service's threads on this CPU, the bots on the others
  int sourceAddresses = 1;       // bots bound to 127.0.0.1 and on (1: not bound)
  double connectsPerSecond = 0;  // 0: every bot at once
  int turnIntervalUs = -1;       // the room service's shortest time between busy turns (-1: its default)
  int joinSeconds = 60;          // how long the bots get to reach their rooms
  // Servers started here, one run each, with these service threads and further flags.
  std::vector<std::string> serverExes;
  int serverThreads = 1;
  std::vector<std::string> serverArgs;
};

// The loopback address of bot i when the bots are spread over count addresses: 127.0.0.1,
// 127.0.0.2, ... (the whole of 127/8 reaches this machine), skipping the .0 and .255 of each
// third byte.
std::string SourceAddress(int i, int count) {
  if (count <= 1) return {};
  const int k = i % count;
  return "127.0." + std::to_string(k / 254) + "." + std::to_string(1 + k % 254);
}

// A mirquenta-server started for one run: its room port and its process.
struct SpawnedServer {
  int pid = 0;
  std::uint16_t port = 0;
  std::string readyFile;

  bool Start(const std::string& exe, int threads, const std::vector<std::string>& extra) {
    readyFile = "/tmp/mirquenta-netload-" + std::to_string(getpid()) + ".ready";
    std::remove(readyFile.c_str());
    std::vector<std::string> args = {exe, "--services", "room", "--room-port", "0", "--threads", std::to_string(threads),
                                     "--ready-file", readyFile, "--log-level", "warning"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, exe.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
      std::fprintf(stderr, "netload: cannot start %s\n", exe.c_str());
      return false;
    }
    pid = child;
    const auto deadline = Clock::now() + 10s;
    while (Clock::now() < deadline) {
      std::ifstream f(readyFile);
      std::string line;
      while (std::getline(f, line))
        if (line.rfind("room_port=", 0) == 0) port = static_cast<std::uint16_t>(std::stoi(line.substr(10)));
      if (port) break;
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        std::fprintf(stderr, "netload: %s ended before it listened\n", exe.c_str());
        pid = 0;
        return false;
      }
      std::this_thread::sleep_for(20ms);
    }
    if (!port) std::fprintf(stderr, "netload: %s did not listen within 10 s\n", exe.c_str());
    return port != 0;
  }
  void Stop() {
    if (pid) {
      kill(pid, SIGTERM);
      int status = 0;
      waitpid(pid, &status, 0);
      pid = 0;
    }
    std::remove(readyFile.c_str());
  }
  ~SpawnedServer() { Stop(); }
};

// Keeps a thread on one CPU (cpu >= 0) or on every CPU but one (cpu < 0: all but ~cpu).
void Pin(std::thread& t, int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  const int count = static_cast<int>(std::thread::hardware_concurrency());
  for (int i = 0; i < count; ++i)
    if (cpu >= 0 ? i == cpu : i != ~cpu) CPU_SET(i, &set);
  pthread_setaffinity_np(t.native_handle(), sizeof set, &set);
}

// Resident memory of a process (kB), and its peak.
std::pair<long, long> ResidentKb(int pid) {
  std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
  if (!f) return {0, 0};
  char line[256];
  long rss = 0, hwm = 0;
  while (std::fgets(line, sizeof line, f)) {
    std::sscanf(line, "VmRSS: %ld", &rss);
    std::sscanf(line, "VmHWM: %ld", &hwm);
  }
  std::fclose(f);
  return {rss, hwm};
}

// CPU seconds of a whole process.
double ProcessCpuSeconds(int pid) {
  std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (!f) return 0;
  char buffer[2048];
  const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
  std::fclose(f);
  buffer[n] = 0;
  const char* close = std::strrchr(buffer, ')');
  if (!close) return 0;
  unsigned long utime = 0, stime = 0;
  // Fields after the name: state, then 10 more before utime and stime.
  std::sscanf(close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime);
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// Latency samples of one bot thread, merged at the end.
struct Samples {
  std::vector<std::int32_t> us;
  std::atomic<bool> recording{false};
  void Add(std::int64_t v) {
    if (recording) us.push_back(static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, INT32_MAX)));
  }
};

struct Result {
  std::string name;
  int players = 0;
  double cpu = 0;  // share of one core
  double cpuSeconds = 0;  // in the window
  double p50 = 0, p99 = 0, max = 0;
  double inMbit = 0, outMbit = 0;
  std::size_t samples = 0;
  double expected = 0;  // messages that should have arrived in the window
  double inServerP50 = 0, inServerP99 = 0;  // upper bounds, from the server's histogram
  double relayed = 0;                       // messages the server sent in the window
  double datagramsOut = 0;                  // datagrams it sent in the window (0: not known)
  double seconds = 0;                       // the window
  long rssIdleKb = 0, rssLoadedKb = 0, rssPeakKb = 0, rssLeftKb = 0;  // a server elsewhere
  int playersAtRss = 0;                                                // in rooms when rssLoadedKb was read
};

using Counts = std::array<std::uint64_t, mq::server::LatencyHistogram::kBoundsUs.size() + 1>;

double QuantileBound(const Counts& before, const Counts& after, double q) {
  const double total = double(after.back() - before.back());
  if (total <= 0) return 0;
  for (std::size_t i = 0; i < mq::server::LatencyHistogram::kBoundsUs.size(); ++i)
    if (double(after[i] - before[i]) >= q * total) return mq::server::LatencyHistogram::kBoundsUs[i] / 1000.0;
  return std::numeric_limits<double>::infinity();
}

void Summarise(Result& r, std::vector<Samples>& all, double windowSeconds) {
  std::vector<std::int32_t> us;
  for (auto& s : all) us.insert(us.end(), s.us.begin(), s.us.end());
  std::sort(us.begin(), us.end());
  r.samples = us.size();
  if (!us.empty()) {
    r.p50 = us[us.size() / 2] / 1000.0;
    r.p99 = us[std::min(us.size() - 1, us.size() * 99 / 100)] / 1000.0;
    r.max = us.back() / 1000.0;
  }
  (void)windowSeconds;
}

// ---- room service bots -------------------------------------------------------------------

struct Bot : mq::net::NetworkViewHandler {
  Bot(std::uint16_t port, std::string localAddress) : client(Settings(port, std::move(localAddress))) {}
  static mq::net::RoomClientSettings Settings(std::uint16_t port, std::string localAddress) {
    mq::net::RoomClientSettings s;
    s.directory = mq::net::RegionDirectory(mq::net::ServerAddress{"127.0.0.1", port});
    s.connectTimeoutMs = 20000;
    s.localAddress = std::move(localAddress);
    return s;
  }
  bool OnStreamWrite(mq::net::StreamWriter& s) override {
    // The car's own stream (Part of the game's sync): position, rotation, velocities, ten
    // input channels; then the send time for the measurement.
    s.Write(glm::vec3(1.0f, 2.0f, 3.0f));
    s.Write(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    s.Write(glm::vec3(10.0f, 0.0f, 0.5f));
    s.Write(glm::vec3(0.0f, 0.1f, 0.0f));
    for (int i = 0; i < 10; ++i) s.Write(i * 100);
    s.Write(static_cast<std::int64_t>(NowUs()));
    return true;
  }
  void OnStreamRead(mq::net::StreamReader& s, const mq::net::StreamInfo&) override {
    mq::net::Value v;
    while (s.Remaining() > 1) s.Read(v);
    if (s.Read(v) && v.IsInt() && samples) samples->Add(NowUs() - v.AsInt());
  }
  // The scene's identity: creations of the other bots' cars arrive here.
  struct Scene : mq::net::NetworkViewHandler {
    Bot* bot = nullptr;
    void OnRpc(const std::string& method, const mq::net::ValueList& args, const mq::net::RpcInfo&) override {
      if (method == "Instantiate" && args.size() == 2) bot->client.RegisterView(args[1].AsInt32(), bot);
    }
  };
  mq::net::RoomClient client;
  Scene scene;
  Samples* samples = nullptr;
  int car = 0;
  bool joined = false;
  Clock::time_point retryAt{};  // a connection that failed is tried again from then
};

// serverExe: the executable started for this run, if any (then o.serverPort and o.serverPid
// are its own).
Result RunRoomService(const Options& o, const std::string& serverExe = {}) {
  Result r;
  r.name = !serverExe.empty() ? serverExe.substr(serverExe.rfind('/') + 1) : o.serverPort ? "server" : "room service";
  const int threadCount = std::max(1, o.serviceThreads);
  std::vector<std::unique_ptr<mq::server::ServiceMetrics>> metricsOf;
  // The directory outlives the group: sessions on their way between threads hold seats in it.
  std::unique_ptr<mq::server::RoomDirectory> directory;
  std::unique_ptr<mq::server::ServiceGroup> group;
  std::vector<std::unique_ptr<mq::server::RoomService>> services;
  std::atomic<bool> stop{false};
  std::vector<std::thread> serverThreads;
  std::uint16_t port = static_cast<std::uint16_t>(o.serverPort);
  if (!o.serverPort) {
    mq::server::RoomServiceConfig config;
    config.port = 0;
    config.service.maxPeers = o.maxPeers;
    config.service.duplicatePeers = 1 << 20;
    if (o.turnIntervalUs >= 0) config.service.turnIntervalUs = o.turnIntervalUs;
    // Every bot connects from the one loopback address, all at once.
    config.service.halfOpenPerAddress = 4095;
    config.service.unverifiedPerSecond = config.service.unverifiedBurst = 1e6;
    if (threadCount > 1) {
      group = std::make_unique<mq::server::ServiceGroup>(threadCount);
      directory = std::make_unique<mq::server::RoomDirectory>(static_cast<std::size_t>(config.rooms.maxRooms));
    }
    for (int i = 0; i < threadCount; ++i) {
      metricsOf.push_back(std::make_unique<mq::server::ServiceMetrics>());
      services.push_back(std::make_unique<mq::server::RoomService>(config, *metricsOf.back(), directory.get()));
      if (group) services.back()->JoinGroup(*group, i);
      std::string error;
      if (!services.back()->Start(error)) {
        std::fprintf(stderr, "netload: %s\n", error.c_str());
        return r;
      }
      config.port = services.back()->Port();
    }
    port = services.front()->Port();
    for (auto& service : services) {
      serverThreads.emplace_back([&stop, s = service.get()] { s->Run(stop); });
      if (o.serverCpu >= 0) Pin(serverThreads.back(), o.serverCpu);
    }
  }
  auto serverCpu = [&] {
    if (o.serverPort) return ProcessCpuSeconds(o.serverPid);
    double sum = 0;
    for (auto& t : serverThreads) sum += ThreadCpuSeconds(t);
    return sum;
  };
  auto total = [&](auto field) {
    std::uint64_t sum = 0;
    for (auto& m : metricsOf) sum += field(*m);
    return sum;
  };
  auto turnCounts = [&] {
    Counts c{};
    for (auto& m : metricsOf) {
      const Counts one = m->turnLatency.Counts();
      for (std::size_t i = 0; i < c.size(); ++i) c[i] += one[i];
    }
    return c;
  };
  if (o.serverPid) r.rssIdleKb = ResidentKb(o.serverPid).first;

  const int players = o.rooms * 3;
  std::vector<std::unique_ptr<Bot>> bots;
  for (int i = 0; i < players; ++i) bots.push_back(std::make_unique<Bot>(port, SourceAddress(i, o.sourceAddresses)));
  std::vector<Samples> samples(o.threads);
  std::atomic<int> inRoom{0}, ready{0}, retries{0};
  std::atomic<bool> botsStop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < o.threads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<Bot*> mine;
      for (int i = t; i < players; i += o.threads) mine.push_back(bots[i].get());
      mq::net::RoomOptions room;
      room.maxPlayers = 3;
      room.customProperties = {{"RoomTag", 0}};
      room.propertiesListedInLobby = {"RoomTag"};
      for (Bot* b : mine) {
        b->samples = &samples[t];
        b->scene.bot = b;
        b->client.RegisterView(1, &b->scene);
        b->client.SetSendRate(o.rate);
        b->client.SetSerializationRate(o.rate);
        b->client.SetNickName("bot_" + std::to_string(t));
        b->client.callbacks.onConnected = [b] { b->client.JoinLobby(); };
        b->client.callbacks.onJoinedLobby = [b, room] { b->client.JoinRandomRoom({{"RoomTag", 0}}, 0, room); };
        b->client.callbacks.onJoinedRoom = [b, &inRoom] {
          b->car = b->client.AllocateViewId();
          b->client.RegisterView(b->car, b);
          b->client.Rpc(1, "Instantiate", mq::net::RpcTarget::All, {1, b->car},
                        mq::net::RpcOptions{mq::net::RpcBuffer::Buffered, b->car, mq::net::ViewLifecycle::Create});
          b->joined = true;
          inRoom++;
        };
        // A bot turned away on its way in (an address's handshakes over its limit, say) tries
        // again a second later; one that was in its room stays out, so the count stays true.
        b->client.callbacks.onDisconnected = [b, &botsStop, &retries](mq::net::DisconnectCause) {
          if (b->joined || botsStop) return;
          b->retryAt = Clock::now() + 1s;
          retries++;
        };
      }
      // Connections start at this thread's share of the rate (all at once without one).
      const double perThread = o.connectsPerSecond / o.threads;
      const auto start = Clock::now();
      std::size_t started = 0;
      ready++;
      while (!botsStop) {
        const auto now = Clock::now();
        const std::size_t due =
            perThread > 0 ? std::min(mine.size(), std::size_t(std::chrono::duration<double>(now - start).count() * perThread) + 1)
                          : mine.size();
        for (; started < due; ++started) mine[started]->client.ConnectToRegion("eu", "1.0.0");
        for (std::size_t i = 0; i < started; ++i) {
          Bot* b = mine[i];
          if (b->retryAt != Clock::time_point{} && now >= b->retryAt &&
              b->client.State() == mq::net::ClientState::Disconnected) {
            b->retryAt = {};
            b->client.ConnectToRegion("eu", "1.0.0");
          }
          b->client.Service();
        }
        std::this_thread::sleep_for(100us);
      }
      for (Bot* b : mine) b->client.Disconnect();
      const auto end = Clock::now() + 1s;
      while (Clock::now() < end &&
             std::any_of(mine.begin(), mine.end(), [](Bot* b) { return b->client.State() != mq::net::ClientState::Disconnected; })) {
        for (Bot* b : mine) b->client.Service();
        std::this_thread::sleep_for(1ms);
      }
    });
  }
  if (o.serverCpu >= 0)
    for (auto& t : threads) Pin(t, ~o.serverCpu);
  const auto joinStart = Clock::now();
  const auto joinDeadline = joinStart + std::chrono::seconds(o.joinSeconds);
  while (inRoom < players && Clock::now() < joinDeadline) std::this_thread::sleep_for(10ms);
  if (inRoom < players) std::fprintf(stderr, "netload: only %d of %d bots reached a room\n", inRoom.load(), players);
  std::printf("%-16s %d bots in rooms after %.1f s, %d connections tried again\n", r.name.c_str(), inRoom.load(),
              std::chrono::duration<double>(Clock::now() - joinStart).count(), retries.load());
  std::this_thread::sleep_for(std::chrono::seconds(o.warmup));

  using M = mq::server::ServiceMetrics;
  for (auto& s : samples) s.recording = true;
  const double cpu0 = serverCpu();
  const std::uint64_t in0 = total([](M& m) { return m.bytesIn.load(); }), out0 = total([](M& m) { return m.bytesOut.load(); }),
                      sent0 = total([](M& m) { return m.messagesOut.load(); }),
                      datagrams0 = total([](M& m) { return m.datagramsOut.load(); });
  const Counts turn0 = turnCounts();
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(o.seconds));
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  const double cpu1 = serverCpu();
  const std::uint64_t in1 = total([](M& m) { return m.bytesIn.load(); }), out1 = total([](M& m) { return m.bytesOut.load(); }),
                      sent1 = total([](M& m) { return m.messagesOut.load(); }),
                      datagrams1 = total([](M& m) { return m.datagramsOut.load(); });
  const Counts turn1 = turnCounts();
  r.datagramsOut = double(datagrams1 - datagrams0);
  if (o.serverPid) {
    const auto [rss, hwm] = ResidentKb(o.serverPid);
    r.rssLoadedKb = rss;
    r.rssPeakKb = hwm;
    r.playersAtRss = inRoom;
  }
  r.relayed = double(sent1 - sent0);
  r.inServerP50 = QuantileBound(turn0, turn1, 0.5);
  r.inServerP99 = QuantileBound(turn0, turn1, 0.99);
  for (auto& s : samples) s.recording = false;

  botsStop = true;
  for (auto& t : threads) t.join();
  if (o.serverPid) {
    // What the server keeps once every bot has said goodbye: after its grace for closing
    // connections (3 s) and a round of giving freed memory back (every 5 s).
    std::this_thread::sleep_for(6s);
    r.rssLeftKb = ResidentKb(o.serverPid).first;
  }
  stop = true;
  for (auto& t : serverThreads) t.join();
  {
    std::vector<std::thread> closing;
    for (auto& service : services) closing.emplace_back([s = service.get()] { s->Shutdown(200); });
    for (auto& t : closing) t.join();
  }
  if (o.serverPort) r.relayed = 0;  // not seen from here

  r.players = inRoom;
  r.cpuSeconds = cpu1 - cpu0;
  r.cpu = r.cpuSeconds / wall;
  r.seconds = wall;
  r.inMbit = double(in1 - in0) * 8 / wall / 1e6;
  r.outMbit = double(out1 - out0) * 8 / wall / 1e6;
  r.expected = double(r.players) * 2 * o.rate * wall;
  Summarise(r, samples, wall);
  return r;
}

// ---- bare relay ----------------------------------------------------------------------------

// Forwards every packet of a peer to the other two peers of its group of three, unchanged.
class BareRelay {
 public:
  bool Start(int maxPeers) {
    ENetAddress a{};
    enet_address_set_host_ip(&a, "127.0.0.1");
    a.port = 0;
    host = enet_host_create(&a, static_cast<std::size_t>(maxPeers), mq::net::proto::kChannelCount, 0, 0);
    if (!host) return false;
    host->duplicatePeers = static_cast<std::size_t>(maxPeers);
    mq::net::ApplyHostLimits(host, mq::server::ServiceLimits::ServerEnetLimits());  // as the room service
    port = mq::net::BoundPort(host);
    return true;
  }
  void Run(const std::atomic<bool>& stop) {
    while (!stop) {
      ENetEvent ev;
      int rc = enet_host_service(host, &ev, 2);
      const auto firstRead = Clock::now();
      std::uint64_t events = 0;
      // The same turn as the room service: one read, hand out what it read, flush.
      while (rc > 0) {
        ++events;
        if (ev.type == ENET_EVENT_TYPE_CONNECT) {
          mq::net::ApplyPeerLimits(ev.peer, mq::net::EnetLimits{});
          const std::size_t index = joined++;
          ev.peer->data = reinterpret_cast<void*>(index);
          if (groups.size() <= index / 3) groups.resize(index / 3 + 1);
          groups[index / 3].push_back(ev.peer);
        } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
          bytesIn += ev.packet->dataLength;
          const auto index = reinterpret_cast<std::size_t>(ev.peer->data);
          for (ENetPeer* other : groups[index / 3]) {
            if (other == ev.peer) continue;
            ENetPacket* p = enet_packet_create(ev.packet->data, ev.packet->dataLength, ev.packet->flags & ENET_PACKET_FLAG_RELIABLE);
            if (enet_peer_send(other, ev.channelID, p) != 0) enet_packet_destroy(p);
            bytesOut += ev.packet->dataLength;
            relayed++;
          }
          enet_packet_destroy(ev.packet);
        }
        if (events >= 512) break;
        rc = enet_host_check_events(host, &ev);
      }
      enet_host_flush(host);
      if (events > 0) turnLatency.Observe(std::chrono::duration<double, std::micro>(Clock::now() - firstRead).count(), events);
    }
  }
  ~BareRelay() {
    if (host) enet_host_destroy(host);
  }
  ENetHost* host = nullptr;
  std::uint16_t port = 0;
  std::atomic<std::uint64_t> bytesIn{0}, bytesOut{0}, relayed{0};
  mq::server::LatencyHistogram turnLatency;

 private:
  std::size_t joined = 0;
  std::vector<std::vector<ENetPeer*>> groups;
};

struct RelayBot {
  ENetHost* host = nullptr;
  ENetPeer* peer = nullptr;
  bool connected = false;
  std::int64_t nextSend = 0;
};

Result RunRelay(const Options& o, std::size_t payloadBytes) {
  Result r;
  r.name = "bare ENet relay";
  BareRelay relay;
  // Slots for the bots and a few to spare: no idle slots for ENet to walk.
  if (!relay.Start(o.rooms * 3 + 16)) {
    std::fprintf(stderr, "netload: cannot start the relay\n");
    return r;
  }
  std::atomic<bool> stop{false};
  std::thread server([&] { relay.Run(stop); });
  if (o.serverCpu >= 0) Pin(server, o.serverCpu);
  const int players = o.rooms * 3;
  std::vector<Samples> samples(o.threads);
  std::atomic<int> connected{0};
  std::atomic<bool> botsStop{false};
  std::vector<std::thread> threads;
  std::mutex connectOrder;  // groups of three are formed in connection order
  for (int t = 0; t < o.threads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<RelayBot> mine;
      for (int i = t; i < players; i += o.threads) mine.emplace_back();
      ENetAddress a{};
      enet_address_set_host_ip(&a, "127.0.0.1");
      a.port = relay.port;
      for (auto& b : mine) {
        b.host = enet_host_create(nullptr, 1, mq::net::proto::kChannelCount, 0, 0);
        b.peer = enet_host_connect(b.host, &a, mq::net::proto::kChannelCount, 0);
      }
      std::vector<std::uint8_t> payload(std::max<std::size_t>(payloadBytes, 8), 0x42);
      const std::int64_t period = 1'000'000 / o.rate;
      while (!botsStop) {
        const std::int64_t now = NowUs();
        for (auto& b : mine) {
          ENetEvent ev;
          while (enet_host_service(b.host, &ev, 0) > 0) {
            if (ev.type == ENET_EVENT_TYPE_CONNECT) {
              mq::net::ApplyPeerLimits(b.peer, mq::net::EnetLimits{});
              b.connected = true;
              b.nextSend = now + (std::int64_t(&b - mine.data()) * 997) % period;
              connected++;
            } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
              std::int64_t sent;
              std::memcpy(&sent, ev.packet->data, sizeof sent);
              samples[t].Add(NowUs() - sent);
              enet_packet_destroy(ev.packet);
            }
          }
          if (b.connected && now >= b.nextSend) {
            b.nextSend += period;
            const std::int64_t ts = NowUs();
            std::memcpy(payload.data(), &ts, sizeof ts);
            ENetPacket* p = enet_packet_create(payload.data(), payload.size(), 0);
            if (enet_peer_send(b.peer, mq::net::proto::kChannelStream, p) != 0) enet_packet_destroy(p);
            enet_host_flush(b.host);
          }
        }
        std::this_thread::sleep_for(100us);
      }
      for (auto& b : mine) {
        enet_peer_disconnect_now(b.peer, 0);
        enet_host_destroy(b.host);
      }
    });
  }
  (void)connectOrder;
  if (o.serverCpu >= 0)
    for (auto& t : threads) Pin(t, ~o.serverCpu);
  const auto deadline = Clock::now() + 60s;
  while (connected < players && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
  std::this_thread::sleep_for(std::chrono::seconds(o.warmup));
  for (auto& s : samples) s.recording = true;
  const double cpu0 = ThreadCpuSeconds(server);
  const std::uint64_t in0 = relay.bytesIn, out0 = relay.bytesOut, sent0 = relay.relayed;
  const Counts turn0 = relay.turnLatency.Counts();
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(o.seconds));
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  const double cpu1 = ThreadCpuSeconds(server);
  const std::uint64_t in1 = relay.bytesIn, out1 = relay.bytesOut, sent1 = relay.relayed;
  const Counts turn1 = relay.turnLatency.Counts();
  r.relayed = double(sent1 - sent0);
  r.inServerP50 = QuantileBound(turn0, turn1, 0.5);
  r.inServerP99 = QuantileBound(turn0, turn1, 0.99);
  for (auto& s : samples) s.recording = false;
  botsStop = true;
  for (auto& t : threads) t.join();
  stop = true;
  server.join();

  r.players = connected;
  r.cpuSeconds = cpu1 - cpu0;
  r.cpu = r.cpuSeconds / wall;
  r.inMbit = double(in1 - in0) * 8 / wall / 1e6;
  r.outMbit = double(out1 - out0) * 8 / wall / 1e6;
  r.expected = double(r.players) * 2 * o.rate * wall;
  Summarise(r, samples, wall);
  return r;
}

// ---- the kernel's floor -------------------------------------------------------------------

// The same traffic over plain UDP sockets with no protocol at all: the service reads with
// recvmmsg and writes with sendmmsg, in batches, and does nothing else. It shows what the
// kernel alone costs on this machine for the datagrams a server must move.
// Relaying: each state goes to the two room-mates, a datagram each. Ideal: one datagram per
// state received, of two states' size, as if every datagram a server sends carried the states
// of both room-mates (the fewest any server can send while each player sends its own); it is
// handed to the room-mates in turn, so each state reaches one of them.
// A non-blocking UDP socket on a free loopback port, with these kernel buffers: its descriptor
// and address, or -1.
int LoopbackSocket(int bufferBytes, sockaddr_in& bound) {
  const int s = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  if (s < 0) return -1;
  setsockopt(s, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
  setsockopt(s, SOL_SOCKET, SO_SNDBUF, &bufferBytes, sizeof bufferBytes);
  bound = {};
  bound.sin_family = AF_INET;
  bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof bound;
  if (bind(s, reinterpret_cast<sockaddr*>(&bound), sizeof bound) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&bound), &size) != 0) {
    close(s);
    return -1;
  }
  return s;
}

class UdpFloor {
 public:
  bool Start(bool idealCoalescing) {
    ideal = idealCoalescing;
    // Its socket buffers as the room service's.
    sock = LoopbackSocket(mq::server::ServiceLimits::ServerEnetLimits().socketBufferBytes, address);
    return sock >= 0;
  }
  // Player i is in room i / 3; its socket's port, before Run.
  void AddPlayer(const sockaddr_in& player) {
    playerByPort[ntohs(player.sin_port)] = static_cast<int>(players.size());
    players.push_back(player);
  }
  void Run(const std::atomic<bool>& stop) {
    constexpr int kBatch = 64;
    std::array<mmsghdr, kBatch> in{};
    std::array<iovec, kBatch> inVec{};
    std::array<sockaddr_in, kBatch> from{};
    std::vector<std::array<char, 2048>> inBytes(kBatch);
    std::array<mmsghdr, kBatch * 2> out{};
    std::array<iovec, kBatch * 2> outVec{};
    std::vector<std::array<char, 4096>> outBytes(kBatch * 2);
    while (!stop) {
      for (int i = 0; i < kBatch; ++i) {
        inVec[i] = {inBytes[i].data(), inBytes[i].size()};
        in[i].msg_hdr = {};
        in[i].msg_hdr.msg_name = &from[i];
        in[i].msg_hdr.msg_namelen = sizeof from[i];
        in[i].msg_hdr.msg_iov = &inVec[i];
        in[i].msg_hdr.msg_iovlen = 1;
      }
      const int n = recvmmsg(sock, in.data(), kBatch, MSG_DONTWAIT, nullptr);
      if (n <= 0) {
        pollfd wait{sock, POLLIN, 0};
        poll(&wait, 1, 2);
        continue;
      }
      const auto firstRead = Clock::now();
      unsigned m = 0;
      for (int i = 0; i < n; ++i) {
        const int p = playerByPort[ntohs(from[i].sin_port)];
        if (p < 0 || from[i].sin_addr.s_addr != htonl(INADDR_LOOPBACK)) continue;
        const std::size_t size = in[i].msg_len;
        bytesIn += size;
        const int room = p / 3, seat = p % 3;
        const int copies = ideal ? 1 : 2;
        for (int c = 0; c < copies; ++c) {
          const int to = room * 3 + (seat + 1 + (ideal ? int(turn++ % 2) : c)) % 3;
          if (static_cast<std::size_t>(to) >= players.size()) continue;
          const std::size_t outSize = ideal ? 2 * size : size;
          std::memcpy(outBytes[m].data(), inBytes[i].data(), size);
          if (ideal) std::memcpy(outBytes[m].data() + size, inBytes[i].data(), size);
          outVec[m] = {outBytes[m].data(), outSize};
          out[m].msg_hdr = {};
          out[m].msg_hdr.msg_name = &players[static_cast<std::size_t>(to)];
          out[m].msg_hdr.msg_namelen = sizeof(sockaddr_in);
          out[m].msg_hdr.msg_iov = &outVec[m];
          out[m].msg_hdr.msg_iovlen = 1;
          bytesOut += outSize;
          ++m;
        }
      }
      for (unsigned sent = 0; sent < m;) {
        const int k = sendmmsg(sock, out.data() + sent, m - sent, 0);
        if (k <= 0) break;  // a full buffer: the rest is dropped, as the room service does
        sent += static_cast<unsigned>(k);
        datagramsOut += static_cast<std::uint64_t>(k);
        relayed += static_cast<std::uint64_t>(k) * (ideal ? 2 : 1);
      }
      turnLatency.Observe(std::chrono::duration<double, std::micro>(Clock::now() - firstRead).count(),
                          static_cast<std::uint64_t>(n));
    }
  }
  ~UdpFloor() {
    if (sock >= 0) close(sock);
  }
  int sock = -1;
  sockaddr_in address{};
  std::atomic<std::uint64_t> bytesIn{0}, bytesOut{0}, relayed{0}, datagramsOut{0};
  mq::server::LatencyHistogram turnLatency;

 private:
  bool ideal = false;
  std::uint64_t turn = 0;
  std::vector<sockaddr_in> players;
  std::vector<int> playerByPort = std::vector<int>(65536, -1);
};

Result RunUdpFloor(const Options& o, std::size_t payloadBytes, bool ideal) {
  Result r;
  r.name = ideal ? "UDP floor, ideal" : "UDP floor";
  UdpFloor floor;
  if (!floor.Start(ideal)) {
    std::fprintf(stderr, "netload: cannot start the UDP floor\n");
    return r;
  }
  const int players = o.rooms * 3;
  // Each bot has a socket of its own, connected to the server, with ENet's default buffers.
  std::vector<int> sockets;
  for (int i = 0; i < players; ++i) {
    sockaddr_in a{};
    const int s = LoopbackSocket(256 * 1024, a);
    if (s < 0 || connect(s, reinterpret_cast<const sockaddr*>(&floor.address), sizeof floor.address) != 0) {
      std::fprintf(stderr, "netload: cannot open the UDP floor's bot sockets\n");
      if (s >= 0) close(s);
      for (int other : sockets) close(other);
      return r;
    }
    sockets.push_back(s);
    floor.AddPlayer(a);
  }
  std::atomic<bool> stop{false};
  std::thread server([&] { floor.Run(stop); });
  if (o.serverCpu >= 0) Pin(server, o.serverCpu);
  std::vector<Samples> samples(o.threads);
  std::atomic<bool> botsStop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < o.threads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<int> mine;
      for (int i = t; i < players; i += o.threads) mine.push_back(sockets[static_cast<std::size_t>(i)]);
      const std::int64_t period = 1'000'000 / o.rate;
      const std::int64_t start = NowUs();
      std::vector<std::int64_t> nextSend(mine.size());
      for (std::size_t k = 0; k < mine.size(); ++k) nextSend[k] = start + (std::int64_t(k) * 997) % period;
      std::vector<char> payload(std::max<std::size_t>(payloadBytes, 8), 0x42);
      char buffer[4096];
      while (!botsStop) {
        const std::int64_t now = NowUs();
        for (std::size_t k = 0; k < mine.size(); ++k) {
          for (;;) {
            const ssize_t n = recv(mine[k], buffer, sizeof buffer, 0);
            if (n < 8) break;
            std::int64_t sent;
            std::memcpy(&sent, buffer, sizeof sent);
            samples[t].Add(NowUs() - sent);
          }
          if (now >= nextSend[k]) {
            nextSend[k] += period;
            const std::int64_t ts = NowUs();
            std::memcpy(payload.data(), &ts, sizeof ts);
            if (send(mine[k], payload.data(), payload.size(), 0) < 0) {
              // the server's buffer is full: the state is lost, as it would be on the network
            }
          }
        }
        std::this_thread::sleep_for(100us);
      }
    });
  }
  if (o.serverCpu >= 0)
    for (auto& t : threads) Pin(t, ~o.serverCpu);
  std::this_thread::sleep_for(std::chrono::seconds(o.warmup));
  for (auto& s : samples) s.recording = true;
  const double cpu0 = ThreadCpuSeconds(server);
  const std::uint64_t in0 = floor.bytesIn, out0 = floor.bytesOut, sent0 = floor.relayed, datagrams0 = floor.datagramsOut;
  const Counts turn0 = floor.turnLatency.Counts();
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(o.seconds));
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  const double cpu1 = ThreadCpuSeconds(server);
  const std::uint64_t in1 = floor.bytesIn, out1 = floor.bytesOut, sent1 = floor.relayed, datagrams1 = floor.datagramsOut;
  const Counts turn1 = floor.turnLatency.Counts();
  for (auto& s : samples) s.recording = false;
  botsStop = true;
  for (auto& t : threads) t.join();
  stop = true;
  server.join();
  for (int s : sockets) close(s);

  r.players = players;
  r.relayed = double(sent1 - sent0);
  r.datagramsOut = double(datagrams1 - datagrams0);
  r.inServerP50 = QuantileBound(turn0, turn1, 0.5);
  r.inServerP99 = QuantileBound(turn0, turn1, 0.99);
  r.cpuSeconds = cpu1 - cpu0;
  r.cpu = r.cpuSeconds / wall;
  r.seconds = wall;
  r.inMbit = double(in1 - in0) * 8 / wall / 1e6;
  r.outMbit = double(out1 - out0) * 8 / wall / 1e6;
  // The ideal floor hands each state to one room-mate only.
  r.expected = double(players) * (ideal ? 1 : 2) * o.rate * wall;
  Summarise(r, samples, wall);
  return r;
}

void Print(const Result& r) {
  std::printf("%-16s players %4d  server CPU %5.1f %% of one core  %5.2f us per relayed message  bot to bot p50 %6.2f ms  "
              "p99 %6.2f ms  max %7.2f ms  inside the server p50 <= %.3g ms  p99 <= %.3g ms  in %6.2f Mbit/s  "
              "out %6.2f Mbit/s  delivered %5.1f %%\n",
              r.name.c_str(), r.players, r.cpu * 100, r.relayed > 0 ? r.cpuSeconds * 1e6 / r.relayed : 0.0,
              r.p50, r.p99, r.max, r.inServerP50, r.inServerP99, r.inMbit,
              r.outMbit, r.expected > 0 ? 100.0 * double(r.samples) / r.expected : 0.0);
  if (r.datagramsOut > 0)
    std::printf("%-16s %.0f datagrams out per second, %.2f relayed messages per datagram\n", r.name.c_str(),
                r.datagramsOut / r.seconds, r.relayed / r.datagramsOut);
  if (r.rssLoadedKb > 0)
    std::printf("%-16s resident memory idle %ld kB, with %d players in rooms %ld kB (peak %ld kB): %.0f bytes per player; "
                "%ld kB once they left\n",
                r.name.c_str(), r.rssIdleKb, r.playersAtRss, r.rssLoadedKb, r.rssPeakKb,
                r.playersAtRss > 0 ? double(r.rssLoadedKb - r.rssIdleKb) * 1024.0 / r.playersAtRss : 0.0, r.rssLeftKb);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Room service load: rooms of three bots streaming at the game's rate"};
  Options o;
  app.add_option("--rooms", o.rooms, "rooms of three bots")->check(CLI::Range(1, 20000))->capture_default_str();
  app.add_option("--service-threads", o.serviceThreads, "threads of the room service run here")->check(CLI::Range(1, 256))->capture_default_str();
  app.add_option("--server-port", o.serverPort, "drive a room service running elsewhere on this loopback port instead")
      ->check(CLI::Range(1, 65535));
  app.add_option("--server-cpu", o.serverCpu, "keep the room service on this CPU and the bots off it")
      ->check(CLI::Range(0, 1023));
  app.add_option("--server-pid", o.serverPid, "its process, for its CPU time and resident memory")->check(CLI::Range(1, 1 << 30));
  app.add_option("--seconds", o.seconds, "measured seconds per server")->check(CLI::Range(1, 3600))->capture_default_str();
  app.add_option("--warmup", o.warmup, "seconds before measuring")->check(CLI::Range(0, 60))->capture_default_str();
  app.add_option("--rate", o.rate, "stream messages per bot and second")->check(CLI::Range(1, 240))->capture_default_str();
  app.add_option("--threads", o.threads, "bot threads")->check(CLI::Range(1, 64))->capture_default_str();
  app.add_option("--max-peers", o.maxPeers, "connection slots of each server")->check(CLI::Range(3, 4095))->capture_default_str();
  app.add_option("--source-addresses", o.sourceAddresses, "loopback addresses the bots are spread over (127.0.0.1 and on)")
      ->check(CLI::Range(1, 60000))->capture_default_str();
  app.add_option("--connects-per-second", o.connectsPerSecond, "bots that start connecting per second (0: all at once)")
      ->check(CLI::Range(0.0, 1e6))->capture_default_str();
  app.add_option("--join-seconds", o.joinSeconds, "time the bots get to reach their rooms")->check(CLI::Range(1, 3600))->capture_default_str();
  app.add_option("--server-exe", o.serverExes, "start this mirquenta-server and drive it (repeat: one run each, in turn)");
  app.add_option("--server-threads", o.serverThreads, "--threads of the servers started here (0: one per core)")
      ->check(CLI::Range(0, 256))->capture_default_str();
  app.add_option("--server-arg", o.serverArgs, "a further flag for the servers started here (repeat for more)")->allow_extra_args(false);
  bool noRelay = false, noRoom = false, floor = false;
  app.add_option("--turn-interval-us", o.turnIntervalUs, "the shortest time between two turns of the room service run "
                 "here while busy (default: its own)")->check(CLI::Range(0, 100000));
  app.add_flag("--no-relay", noRelay, "skip the bare relay");
  app.add_flag("--no-room", noRoom, "skip the room service");
  app.add_flag("--floor", floor, "also the kernel's floor: the same traffic relayed over plain UDP with batched system calls, "
               "one datagram per relayed state and (ideal) one per state received");
  CLI11_PARSE(app, argc, argv);
  o.relay = !noRelay;
  o.room = !noRoom;
  mq::server::SetLogLevel(mq::server::LogLevel::Warning);
  mq::net::EnsureEnetInitialized();

  if (!o.serverPort && o.serverExes.empty() && o.maxPeers * o.serviceThreads < o.rooms * 3) {
    std::fprintf(stderr, "netload: --max-peers times --service-threads must be at least three per room\n");
    return 2;
  }
  if (o.serverPort || !o.serverExes.empty()) o.relay = false;
  std::printf("netload: %d rooms of 3 bots, %d messages/s each, %d s measured, %d bot threads, %d slots per server thread, "
              "%d room service threads\n",
              o.rooms, o.rate, o.seconds, o.threads, o.maxPeers,
              !o.serverExes.empty() ? o.serverThreads : o.serverPort ? 0 : o.serviceThreads);
  std::vector<Result> results;
  // The relay's datagrams carry as many bytes as a room-service stream message of one car.
  constexpr std::size_t kCarStreamBytes = 110;
  if (!o.serverExes.empty()) {
    for (const std::string& exe : o.serverExes) {
      SpawnedServer server;
      if (!server.Start(exe, o.serverThreads, o.serverArgs)) return 1;
      Options one = o;
      one.serverPort = server.port;
      one.serverPid = server.pid;
      std::this_thread::sleep_for(500ms);  // settled before its idle memory is read
      results.push_back(RunRoomService(one, exe));
      server.Stop();
    }
  } else if (o.room) {
    results.push_back(RunRoomService(o));
  }
  if (o.relay) results.push_back(RunRelay(o, kCarStreamBytes));
  const std::size_t compared = results.size();
  if (floor) {
    results.push_back(RunUdpFloor(o, kCarStreamBytes, false));
    results.push_back(RunUdpFloor(o, kCarStreamBytes, true));
  }
  for (const auto& r : results) Print(r);
  if (compared == 2 && o.room && o.relay)
    std::printf("added by the room service over the relay: p50 %+.2f ms, p99 %+.2f ms, CPU %+.1f %% of one core; "
                "CPU per relayed message %.2fx the relay's\n",
                results[0].p50 - results[1].p50, results[0].p99 - results[1].p99, (results[0].cpu - results[1].cpu) * 100,
                results[1].relayed > 0 && results[0].relayed > 0
                    ? (results[0].cpuSeconds / results[0].relayed) / (results[1].cpuSeconds / results[1].relayed)
                    : 0.0);
  if (floor && o.room && !results.empty() && results[0].relayed > 0) {
    auto perMessage = [](const Result& r) { return r.relayed > 0 ? r.cpuSeconds / r.relayed : 0.0; };
    const Result& ideal = results.back();
    const Result& plain = results[results.size() - 2];
    std::printf("the room service over the UDP floor: CPU %+.1f %% of one core (%+.1f %% over the ideal); CPU per relayed "
                "message %.2fx the floor's, %.2fx the ideal's\n",
                (results[0].cpu - plain.cpu) * 100, (results[0].cpu - ideal.cpu) * 100,
                perMessage(plain) > 0 ? perMessage(results[0]) / perMessage(plain) : 0.0,
                perMessage(ideal) > 0 ? perMessage(results[0]) / perMessage(ideal) : 0.0);
  }
  return 0;
}
