// Costs of the room service's hot paths without the network: encoding a car's state stream,
// relaying stream items and buffered calls inside a room, and replaying the log to a joiner;
// and one service turn with ENet and the kernel's sockets on loopback.
#include <benchmark/benchmark.h>
#include <enet/enet.h>
#include <time.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/net/Enet.h"
#include "platform/net/Message.h"
#include "platform/net/Protocol.h"
#include "platform/net/RoomMessages.h"
#include "platform/net/WireMsgpack.h"
#include "server/RoomService.h"
#include "server/ServerLog.h"

using namespace mq::net;
using namespace mq::net::proto;

namespace {

ValueList CarStream() {
  ValueList items{glm::vec3(1.0f, 2.0f, 3.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f), glm::vec3(10.0f, 0.0f, 0.5f),
                  glm::vec3(0.0f, 0.1f, 0.0f)};
  for (int i = 0; i < 10; ++i) items.push_back(i * 100);
  return items;
}

void BM_EncodeCarStream(benchmark::State& state) {
  const ValueList items = CarStream();
  for (auto _ : state) benchmark::DoNotOptimize(EncodeList(items, TypeRegistry::Default()));
}
BENCHMARK(BM_EncodeCarStream);

void BM_DecodeCarStream(benchmark::State& state) {
  const Bytes bytes = EncodeList(CarStream(), TypeRegistry::Default());
  for (auto _ : state) {
    ValueList out;
    std::string error;
    benchmark::DoNotOptimize(DecodeList(bytes, out, &TypeRegistry::Default(), error));
  }
}
BENCHMARK(BM_DecodeCarStream);

// A room service with a room of three in-process players.
struct Room {
  Room() : service(Config(), metrics) {
    mq::server::SetLogLevel(mq::server::LogLevel::Error);
    for (auto& p : peers) {
      p = service.AttachLocalPeer();
      Feed(p, msg::Encode(msg::Hello{kProtocolVersion, "mirquenta", "1.0.0", "eu"}));
    }
    Feed(peers[0], msg::Encode(msg::CreateRoom{"bench", msg::RoomSpec{3, true, true, {}, {}}}));
    for (int i = 1; i < 3; ++i) Feed(peers[i], JoinMessage());
  }
  static mq::server::RoomServiceConfig Config() {
    mq::server::RoomServiceConfig c;
    c.service.messagesPerSecond = 1e12;  // the benchmark is the only sender
    c.service.messageBurst = 1e12;
    c.service.bytesPerSecond = 1e15;
    c.service.byteBurst = 1e15;
    c.rooms.maxLogEntries = 100000;
    c.rooms.maxLogEntriesPerPlayer = 100000;
    c.rooms.maxLogBytes = 1 << 30;
    c.rooms.joinsPerSecond = c.rooms.joinBurst = 1e12;  // joining again and again is the point
    c.rooms.roomEntriesPerSecond = c.rooms.roomEntryBurst = 1e12;
    c.rooms.joinBytesPerSecond = c.rooms.joinByteBurst = 1e15;
    return c;
  }
  static std::string JoinMessage() { return msg::Encode(msg::JoinRoom{"bench"}); }
  void Feed(std::uint64_t peer, const std::string& m, std::uint8_t channel = kChannelReliable) {
    service.FeedLocalPeer(peer, reinterpret_cast<const std::uint8_t*>(m.data()), m.size(), channel);
    service.FlushForLocal();
  }
  mq::server::ServiceMetrics metrics;
  mq::server::RoomService service;
  std::uint64_t peers[3];
};

void BM_RelayStreamItem(benchmark::State& state) {
  Room room;
  const Bytes data = EncodeList(CarStream(), TypeRegistry::Default());
  std::uint32_t seq = 0;
  for (auto _ : state) {
    MessageWriter w;
    w.P().pack_array(2);
    w.P().pack_int(kStream);
    w.P().pack_array(1);
    msg::StreamItem{kViewBlockSize + 1, ++seq, data}.Encode(w);
    const std::string m = w.Take();
    room.Feed(room.peers[0], m, kChannelStream);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RelayStreamItem);

std::string Call(int view, const char* method, int buffer, const ValueList& args) {
  const Bytes params = EncodeList(args, TypeRegistry::Default());
  return msg::Encode(msg::Rpc{view, method, RpcTarget::All, static_cast<RpcBuffer>(buffer), 0, ViewLifecycle::None, params});
}

// A state call that replaces the previous one in a log of range(0) other entries.
void BM_BufferedLatestCall(benchmark::State& state) {
  Room room;
  for (int i = 0; i < state.range(0); ++i) room.Feed(room.peers[1], Call(2 * kViewBlockSize + 1 + i % 998, "Other", 1, {i}));
  const std::string call = Call(kViewBlockSize + 1, "SetState", 2, {3});
  for (auto _ : state) room.Feed(room.peers[0], call);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BufferedLatestCall)->Arg(16)->Arg(256);

// A player joining a room whose log holds range(0) calls, and leaving again.
void BM_JoinReplaysLog(benchmark::State& state) {
  Room room;
  const std::string leave = msg::Encode(msg::LeaveRoom{});
  room.Feed(room.peers[2], leave);
  for (int i = 0; i < state.range(0); ++i)
    room.Feed(room.peers[0], Call(kViewBlockSize + 1 + i % 998, "SetState", 1, {i, glm::vec3(1.0f)}));
  const std::string join = Room::JoinMessage();
  for (auto _ : state) {
    room.Feed(room.peers[2], join);
    room.Feed(room.peers[2], leave);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_JoinReplaysLog)->Arg(32)->Arg(256);

// One service turn without the network: each of range(0) rooms of three players sends its
// car's state once, then everything due goes out. Items are relayed state items (two per sender).
void BM_ServiceTurn(benchmark::State& state) {
  mq::server::SetLogLevel(mq::server::LogLevel::Error);
  mq::server::ServiceMetrics metrics;
  mq::server::RoomService service(Room::Config(), metrics);
  const int rooms = static_cast<int>(state.range(0));
  std::vector<std::uint64_t> peers;
  std::vector<int> views;
  auto feed = [&](std::uint64_t peer, const std::string& m, std::uint8_t channel) {
    service.FeedLocalPeer(peer, reinterpret_cast<const std::uint8_t*>(m.data()), m.size(), channel);
  };
  for (int r = 0; r < rooms; ++r) {
    const std::string name = "turn-" + std::to_string(r);
    for (int i = 0; i < 3; ++i) {
      const std::uint64_t p = service.AttachLocalPeer();
      feed(p, msg::Encode(msg::Hello{kProtocolVersion, "mirquenta", "1.0.0", "eu"}), kChannelReliable);
      if (i == 0) feed(p, msg::Encode(msg::CreateRoom{name, msg::RoomSpec{3, true, true, {}, {}}}), kChannelReliable);
      else feed(p, msg::Encode(msg::JoinRoom{name}), kChannelReliable);
      peers.push_back(p);
      views.push_back((i + 1) * kViewBlockSize + 1);  // actors 1, 2, 3 in join order
    }
    service.FlushForLocal();
  }
  const Bytes data = EncodeList(CarStream(), TypeRegistry::Default());
  // Each player's message, re-encoded per turn for the next sequence number (outside the timing).
  std::vector<std::string> messages(peers.size());
  std::uint32_t seq = 0;
  const std::uint64_t out0 = metrics.messagesOut;
  for (auto _ : state) {
    state.PauseTiming();
    ++seq;
    for (std::size_t i = 0; i < peers.size(); ++i) {
      MessageWriter w;
      w.P().pack_array(2);
      w.P().pack_int(kStream);
      w.P().pack_array(1);
      msg::StreamItem{views[i], seq, data}.Encode(w);
      messages[i] = w.Take();
    }
    state.ResumeTiming();
    for (std::size_t i = 0; i < peers.size(); ++i) feed(peers[i], messages[i], kChannelStream);
    service.FlushForLocal();
  }
  const double relayed = double(metrics.messagesOut - out0);
  if (relayed < double(state.iterations()) * rooms * 6) state.SkipWithError("not every state item was relayed");
  state.SetItemsProcessed(static_cast<std::int64_t>(relayed));
}
BENCHMARK(BM_ServiceTurn)->Arg(1)->Arg(100)->Arg(1000);

// CPU time of the calling thread.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The service turn with the network layer: range(0) rooms of three players, each player an ENet
// connection on loopback (three client hosts, one per seat), all sending the car's state once
// per iteration. The time is the service thread's CPU time in its turns only (reading, handling,
// writing and the kernel's work of sending to the players' sockets); the players' side runs in
// between, untimed. One seat sends at a time, so every relayed item travels in a datagram of its
// own, as when players' send times do not line up.
class LoopbackRooms {
 public:
  explicit LoopbackRooms(int rooms) : n(rooms), service(Config(), metrics) {
    mq::server::SetLogLevel(mq::server::LogLevel::Error);
    std::string error;
    if (!service.Start(error)) throw std::runtime_error(error);
    ENetAddress to{};
    enet_address_set_host_ip(&to, "127.0.0.1");
    to.port = service.Port();
    for (int seat = 0; seat < 3; ++seat) {
      ENetHost* h = enet_host_create(nullptr, static_cast<std::size_t>(n), kChannelCount, 0, 0);
      if (!h) throw std::runtime_error("no client host");
      enet_socket_set_option(h->socket, ENET_SOCKOPT_RCVBUF, 4 << 20);
      enet_socket_set_option(h->socket, ENET_SOCKOPT_SNDBUF, 4 << 20);
      clients[seat] = h;
      for (int r = 0; r < n; r += 100) {
        // In steps, within the service's limit on unfinished connections.
        for (int i = r; i < std::min(n, r + 100); ++i) peers[seat].push_back(enet_host_connect(h, &to, kChannelCount, 0));
        Pump([&] { return Connected(seat) >= std::min(n, r + 100); });
      }
      const std::string hello = msg::Encode(msg::Hello{kProtocolVersion, "mirquenta", "1.0.0", "eu"});
      for (int r = 0; r < n; ++r) {
        Send(peers[seat][r], kChannelReliable, hello, true);
        const std::string name = "turn-" + std::to_string(r);
        Send(peers[seat][r], kChannelReliable,
             seat == 0 ? msg::Encode(msg::CreateRoom{name, msg::RoomSpec{3, true, true, {}, {}}})
                       : msg::Encode(msg::JoinRoom{name}),
             true);
      }
      enet_host_flush(h);
      Pump([&] { return metrics.players.load() >= std::int64_t(n) * (seat + 1); });
    }
    data = EncodeList(CarStream(), TypeRegistry::Default());
  }
  ~LoopbackRooms() {
    for (ENetHost* h : clients)
      if (h) enet_host_destroy(h);
  }
  static mq::server::RoomServiceConfig Config() {
    mq::server::RoomServiceConfig c = Room::Config();
    c.port = 0;
    c.service.duplicatePeers = 4095;
    c.service.halfOpenPerAddress = 4095;
    c.service.unverifiedPerSecond = c.service.unverifiedBurst = 1e9;
    return c;
  }
  // One state item from every player; the service's CPU seconds for relaying them.
  double Turn() {
    ++seq;
    double cpu = 0;
    for (int seat = 0; seat < 3; ++seat) {
      const int view = (seat + 1) * kViewBlockSize + 1;
      for (ENetPeer* p : peers[seat]) {
        MessageWriter w;
        w.P().pack_array(2);
        w.P().pack_int(kStream);
        w.P().pack_array(1);
        msg::StreamItem{view, seq, data}.Encode(w);
        Send(p, kChannelStream, w.Take(), false);
      }
      enet_host_flush(clients[seat]);
      const std::uint64_t goal = metrics.messagesOut + 2 * std::uint64_t(n);
      for (int turns = 0; metrics.messagesOut < goal; ++turns) {
        if (turns > 100000) throw std::runtime_error("the state items were not all relayed");
        const double t0 = ThreadSeconds();
        service.RunOnce(0);
        cpu += ThreadSeconds() - t0;
        Drain();
      }
      Drain();
    }
    return cpu;
  }
  std::uint64_t Relayed() const { return metrics.messagesOut; }
  // A turn with nothing arrived: what every turn costs whatever it carries.
  double IdleTurn() {
    const double t0 = ThreadSeconds();
    service.RunOnce(0);
    return ThreadSeconds() - t0;
  }

 private:
  static void Send(ENetPeer* p, std::uint8_t channel, const std::string& m, bool reliable) {
    enet_peer_send(p, channel, enet_packet_create(m.data(), m.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0));
  }
  int Connected(int seat) const {
    int c = 0;
    for (ENetPeer* p : peers[seat]) c += p->state == ENET_PEER_STATE_CONNECTED;
    return c;
  }
  void Drain() {
    for (ENetHost* h : clients) {
      if (!h) continue;
      ENetEvent ev;
      while (enet_host_service(h, &ev, 0) > 0)
        if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
    }
  }
  template <typename Done>
  void Pump(Done done) {
    for (int i = 0; i < 20000 && !done(); ++i) {
      service.RunOnce(1);
      Drain();
    }
    if (!done()) throw std::runtime_error("the players did not get into their rooms");
  }
  int n;
  mq::server::ServiceMetrics metrics;
  mq::server::RoomService service;
  ENetHost* clients[3] = {};
  std::vector<ENetPeer*> peers[3];
  Bytes data;
  std::uint32_t seq = 0;
};

// range(0) rooms on loopback; nullptr, with the benchmark skipped, when they cannot be set up.
std::unique_ptr<LoopbackRooms> MakeLoopbackRooms(benchmark::State& state) {
  EnsureEnetInitialized();
  try {
    return std::make_unique<LoopbackRooms>(static_cast<int>(state.range(0)));
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return nullptr;
  }
}

void BM_ServiceTurnLoopback(benchmark::State& state) {
  std::unique_ptr<LoopbackRooms> rooms = MakeLoopbackRooms(state);
  if (!rooms) return;
  rooms->Turn();  // warm
  const std::uint64_t out0 = rooms->Relayed();
  for (auto _ : state) {
    try {
      state.SetIterationTime(rooms->Turn());
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      return;
    }
  }
  const double relayed = double(rooms->Relayed() - out0);
  state.SetItemsProcessed(static_cast<std::int64_t>(relayed));
}
BENCHMARK(BM_ServiceTurnLoopback)->Arg(100)->Arg(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The same service with nothing arriving: the fixed cost of one turn over range(0) rooms' connections.
void BM_IdleTurnLoopback(benchmark::State& state) {
  std::unique_ptr<LoopbackRooms> rooms = MakeLoopbackRooms(state);
  if (!rooms) return;
  for (auto _ : state) state.SetIterationTime(rooms->IdleTurn());
}
BENCHMARK(BM_IdleTurnLoopback)->Arg(100)->Arg(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
