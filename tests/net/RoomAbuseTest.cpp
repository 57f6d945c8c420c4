// A hostile client speaking the wire protocol directly: everything it tries is refused, and the
// room goes on for the others.
#include <arpa/inet.h>

#include <cstddef>
#include <cstring>

#include <gtest/gtest.h>

#include "TestPlayer.h"
#include "netattack/HostilePeer.h"
#include "platform/net/Enet.h"
#include "platform/net/Message.h"
#include "platform/net/RoomMessages.h"

using namespace mqtest;
using namespace mq::net::proto;
using mq::net::MessageWriter;

namespace {

std::string Hello() {
  MessageWriter w;
  w.P().pack_array(5);
  w.P().pack_int(kHello);
  w.P().pack_int(kProtocolVersion);
  w.Str("mirquenta");
  w.Str("1.0.0");
  w.Str("eu");
  return w.Take();
}

std::string JoinRoomMessage(const std::string& name) {
  MessageWriter w;
  w.P().pack_array(2);
  w.P().pack_int(kJoinRoom);
  w.Str(name);
  return w.Take();
}

std::string RpcMessage(int view, const std::string& method, const mq::net::ValueList& args, int buffer, int subject,
                       int lifecycle) {
  const auto params = mq::net::EncodeList(args, mq::net::TypeRegistry::Default());
  MessageWriter w;
  w.P().pack_array(8);
  w.P().pack_int(kRpc);
  w.P().pack_int(view);
  w.Str(method);
  w.P().pack_int(0);
  w.P().pack_int(buffer);
  w.P().pack_int(subject);
  w.P().pack_int(lifecycle);
  w.Bin(params);
  return w.Take();
}

std::string StreamMessage(int view, std::uint32_t seq, const mq::net::ValueList& items) {
  const auto data = mq::net::EncodeList(items, mq::net::TypeRegistry::Default());
  MessageWriter w;
  w.P().pack_array(2);
  w.P().pack_int(kStream);
  w.P().pack_array(1);
  w.P().pack_array(3);
  w.P().pack_int(view);
  w.P().pack_uint32(seq);
  w.Bin(data);
  return w.Take();
}

class RoomAbuse : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.started) << server.error;
    a.Connect();
    b.Connect();
    ASSERT_TRUE(Pump([&] { return a.client.InLobby() && b.client.InLobby(); }));
    a.client.CreateRoom("abuse", mq::net::RoomOptions{3, true, true, {}, {}});
    ASSERT_TRUE(Pump([&] { return a.client.InRoom(); }));
    b.client.JoinRoom("abuse");
    ASSERT_TRUE(Pump([&] { return b.client.InRoom(); }));
    carA = a.SpawnCar(7);
    a.SetState(carA, 2);
    ASSERT_TRUE(Pump([&] { return b.cars.count(carA) && b.cars.at(carA)->state == 2; }));
  }

  bool Pump(const std::function<bool()>& done, std::chrono::milliseconds t = 5000ms) {
    return PumpUntil({&a.client, &b.client}, [&] {
      if (raw) raw->Service();
      return done();
    }, t);
  }

  void JoinRaw() {
    raw = std::make_unique<RawPeer>(server.Port());
    ASSERT_TRUE(Pump([&] { return raw->connected; }));
    raw->Send(Hello());
    raw->Send(JoinRoomMessage("abuse"));
    ASSERT_TRUE(Pump([&] { return raw->actor != 0 && b.client.PlayerList().size() == 3; }));
  }

  // The room still works: a live call and the car's state reach the other player.
  void ExpectRoomIntact() {
    const int before = b.pings;
    a.client.Rpc(kSceneView, "Ping", RpcTarget::Others, {});
    EXPECT_TRUE(Pump([&] { return b.pings == before + 1; }));
    ASSERT_TRUE(b.cars.count(carA));
    EXPECT_EQ(b.cars.at(carA)->state, 2);
    EXPECT_EQ(b.cars.at(carA)->owner, a.Actor());
  }

  // The room holds three: ben makes way for a peer that keeps what it receives as bytes, and
  // that peer joins.
  void SeatWatcher() {
    b.client.LeaveRoom();
    ASSERT_TRUE(Pump([&] { return a.client.PlayerList().size() == 2; }));
    seated = std::make_unique<RawPeer>(server.Port());
    ASSERT_TRUE(Pump([&] {
      seated->Service();
      return seated->connected;
    }));
    seated->Send(Hello());
    seated->Send(JoinRoomMessage("abuse"));
    ASSERT_TRUE(Pump([&] {
      seated->Service();
      return seated->actor != 0;
    }));
  }

  ServerThread server;
  TestPlayer a{server.Port(), "anna"}, b{server.Port(), "ben"};
  std::unique_ptr<RawPeer> raw, seated;
  int carA = 0;
};

TEST_F(RoomAbuse, ForgedCallsAndStreamsAreRefusedAndTheRoomGoesOn) {
  JoinRaw();
  const int r = raw->actor;
  const int ownId = r * kViewBlockSize + 1;
  const std::uint64_t dropsBefore = server.metrics.drops;
  // A creation that names another player as its sender.
  raw->Send(RpcMessage(kSceneView, "Instantiate", {1, glm::vec3(0.0f), glm::quat(1, 0, 0, 0), ownId, mq::net::PlayerRef{a.Actor()}}, 1, ownId, 1));
  // Destroying another player's car.
  raw->Send(RpcMessage(kSceneView, "Destroy", {carA}, 1, carA, 2));
  // Creating with an identity outside its own block.
  raw->Send(RpcMessage(kSceneView, "Instantiate", {1, glm::vec3(0.0f), glm::quat(1, 0, 0, 0), carA + 1, mq::net::PlayerRef{r}}, 1, carA + 1, 1));
  // A state call on another player's car, buffered for later joiners.
  raw->Send(RpcMessage(carA, "SetState", {0}, 2, 0, 0));
  // Streaming another player's identity, far ahead in sequence.
  mq::net::ValueList fake{glm::vec3(-999.0f), glm::quat(1, 0, 0, 0)};
  for (int i = 0; i < 10; ++i) fake.push_back(0);
  raw->Send(StreamMessage(carA, 0x7fffffffu, fake), kChannelStream);
  ASSERT_TRUE(Pump([&] { return server.metrics.drops >= dropsBefore + 5; }));
  PumpFor({&a.client, &b.client}, 200ms);

  for (const auto& call : a.calls) EXPECT_EQ(call.find("@" + std::to_string(r)), std::string::npos) << call;
  for (const auto& call : b.calls) EXPECT_EQ(call.find("@" + std::to_string(r)), std::string::npos) << call;
  EXPECT_EQ(a.spoofSeen + b.spoofSeen, 0);
  ASSERT_TRUE(b.cars.count(carA));
  EXPECT_NE(b.cars.at(carA)->position.x, -999.0f);
  // The real owner's stream still gets through.
  const int seen = b.cars.at(carA)->streamsReceived;
  EXPECT_TRUE(Pump([&] { return b.cars.at(carA)->streamsReceived > seen + 3; }));
  ExpectRoomIntact();

  // Its own, honest creation is accepted.
  raw->Send(RpcMessage(kSceneView, "Instantiate", {5, glm::vec3(0.0f), glm::quat(1, 0, 0, 0), ownId, mq::net::PlayerRef{r}}, 1, ownId, 1));
  EXPECT_TRUE(Pump([&] { return b.cars.count(ownId) == 1; }));
  EXPECT_FALSE(raw->disconnected);
}

TEST_F(RoomAbuse, MalformedOversizedAndUnknownMessagesAreDropped) {
  JoinRaw();
  const std::uint64_t dropsBefore = server.metrics.drops;
  raw->Send(std::string("\xc1\xc1\xc1", 3));                             // bytes MessagePack never uses
  raw->Send(std::string("\x93\x0b", 2));                                  // a truncated array
  raw->Send(std::string("\xdd\xff\xff\xff\xff", 5));                      // an array claiming 4 billion items
  {
    MessageWriter w;
    w.P().pack_array(1);
    w.P().pack_int(999);
    raw->Send(w.Take());                                                 // an unknown operation
  }
  {
    MessageWriter w;
    w.P().pack_array(2);
    w.P().pack_int(kJoinRoom);
    w.P().pack_int(5);
    raw->Send(w.Take());                                                 // a field of the wrong type
  }
  raw->Send(RpcMessage(kSceneView, "Ping", {mq::net::Bytes(16 * 1024, 0x55)}, 0, 0, 0));  // oversized
  {
    std::string deep;
    for (int i = 0; i < 200; ++i) deep += '\x91';
    deep += '\xc0';
    raw->Send(deep);                                                     // nested too deeply
  }
  ASSERT_TRUE(Pump([&] { return server.metrics.drops >= dropsBefore + 7; }));
  EXPECT_EQ(b.pings, 0);
  EXPECT_FALSE(raw->disconnected);
  ExpectRoomIntact();

  // A datagram larger than ENet's receive buffer, straight at the port.
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(server.Port());
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::vector<char> big(9000, 'x');
  for (int i = 0; i < 20; ++i) sendto(s, big.data(), big.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  close(s);
  ExpectRoomIntact();
}

TEST_F(RoomAbuse, AFloodingClientIsKickedAndItsObjectsGo) {
  JoinRaw();
  const int r = raw->actor;
  const int ownId = r * kViewBlockSize + 1;
  raw->Send(RpcMessage(kSceneView, "Instantiate", {5, glm::vec3(0.0f), glm::quat(1, 0, 0, 0), ownId, mq::net::PlayerRef{r}}, 1, ownId, 1));
  ASSERT_TRUE(Pump([&] { return b.cars.count(ownId) == 1; }));
  const std::string ping = RpcMessage(kSceneView, "Ping", {}, 0, 0, 0);
  std::string burst;
  for (int i = 0; i < 400; ++i) burst += ping;
  for (int i = 0; i < 10 && !raw->disconnected; ++i) {
    raw->Send(burst);
    Pump([&] { return raw->disconnected; }, 50ms);
  }
  ASSERT_TRUE(Pump([&] { return raw->disconnected && b.Has("playerleft:"); }));
  EXPECT_EQ(raw->disconnectReason, kReasonKicked);
  EXPECT_TRUE(raw->Saw(kBye));
  EXPECT_GE(server.metrics.kicks.load(), 1u);
  EXPECT_EQ(b.cars.count(ownId), 0u);
  EXPECT_LT(b.pings, 1000);  // the rate limit held most of it back
  ExpectRoomIntact();
}

// Stream items go out in one form whichever way the sender wrote its numbers and sizes; a batch
// with a bad item relays what came before it and nothing after; a stale item is not relayed.
TEST_F(RoomAbuse, StreamItemsAreRelayedInOneFormAndABadItemStopsItsBatch) {
  JoinRaw();
  ASSERT_NO_FATAL_FAILURE(SeatWatcher());
  RawPeer& watcher = *seated;
  const int r = raw->actor;
  const int view = r * kViewBlockSize + 1;
  const mq::net::Bytes data(40, 0x5a);
  // What the watcher must receive for a sequence number: [sender, view, seq, data].
  auto relayed = [&](std::uint32_t seq) {
    MessageWriter w;
    w.P().pack_array(4);
    w.P().pack_int(r);
    w.P().pack_int(view);
    w.P().pack_uint32(seq);
    w.Bin(data);
    return w.Take();
  };
  struct Form {
    bool longView, longSeq, longBin;
  };
  // [op, [item, ...]] with each item's numbers and data written in the shortest or a longer form.
  auto stream = [&](const std::vector<std::pair<std::uint32_t, Form>>& items, bool longList) {
    MessageWriter w;
    w.P().pack_array(2);
    w.P().pack_int(kStream);
    if (longList) w.Raw(std::string{'\xdc', '\0', static_cast<char>(items.size())});
    else w.P().pack_array(static_cast<std::uint32_t>(items.size()));
    for (const auto& [seq, form] : items) {
      w.P().pack_array(3);
      if (form.longView) w.P().pack_fix_uint32(static_cast<std::uint32_t>(view));
      else w.P().pack_int(view);
      if (form.longSeq) w.P().pack_fix_uint64(seq);
      else w.P().pack_uint32(seq);
      if (form.longBin) {
        w.Raw(std::string{'\xc5', '\0', static_cast<char>(data.size())});
        w.Raw(data.data(), data.size());
      } else {
        w.Bin(data);
      }
    }
    return w.Take();
  };
  const Form shortest{false, false, false};
  raw->Send(stream({{1000, shortest}}, false), kChannelStream);
  raw->Send(stream({{1001, {true, false, false}}}, false), kChannelStream);
  raw->Send(stream({{1002, {false, true, false}}}, false), kChannelStream);
  raw->Send(stream({{1003, {false, false, true}}}, false), kChannelStream);
  raw->Send(stream({{1004, shortest}}, true), kChannelStream);
  raw->Send(stream({{1005, shortest}, {1006, shortest}}, false), kChannelStream);
  raw->Send(stream({{900, shortest}}, false), kChannelStream);  // older than what was relayed
  {
    // A good item, one whose identity is text, and another good one.
    MessageWriter w;
    w.P().pack_array(2);
    w.P().pack_int(kStream);
    w.P().pack_array(3);
    w.Raw(stream({{1010, shortest}}, false).substr(3));
    w.P().pack_array(3);
    w.Str("car");
    w.P().pack_uint32(1011);
    w.Bin(data);
    w.Raw(stream({{1012, shortest}}, false).substr(3));
    const std::uint64_t dropsBefore = server.metrics.drops;
    raw->Send(w.Take(), kChannelStream);
    ASSERT_TRUE(Pump([&] {
      watcher.Service();
      return watcher.Received(relayed(1010)) && server.metrics.drops > dropsBefore;
    }));
  }
  for (std::uint32_t seq = 1000; seq <= 1006; ++seq) EXPECT_TRUE(watcher.Received(relayed(seq))) << seq;
  PumpFor({&a.client, &b.client}, 200ms);
  watcher.Service();
  EXPECT_FALSE(watcher.Received(relayed(900)));
  EXPECT_FALSE(watcher.Received(relayed(1012)));
  // Items of one batch travel together, in their order.
  EXPECT_TRUE(watcher.Received(relayed(1005) + relayed(1006)));
  EXPECT_FALSE(raw->disconnected);
  EXPECT_FALSE(watcher.disconnected);
}

// Each identity a player streams has its own last sequence, however many identities there are:
// an item older than its own identity's last is not relayed, whatever the others' numbers.
TEST_F(RoomAbuse, EachStreamedIdentityKeepsItsOwnSequence) {
  JoinRaw();
  ASSERT_NO_FATAL_FAILURE(SeatWatcher());
  RawPeer& watcher = *seated;
  const int r = raw->actor;
  const mq::net::Bytes data(24, 0x3c);
  auto item = [&](int view, std::uint32_t seq) {
    MessageWriter w;
    w.P().pack_array(3);
    w.P().pack_int(view);
    w.P().pack_uint32(seq);
    w.Bin(data);
    return w.Take();
  };
  auto relayed = [&](int view, std::uint32_t seq) {
    MessageWriter w;
    w.P().pack_array(4);
    w.P().pack_int(r);
    w.Raw(item(view, seq).substr(1));
    return w.Take();
  };
  auto send = [&](const std::vector<std::pair<int, std::uint32_t>>& items) {
    MessageWriter w;
    w.P().pack_array(2);
    w.P().pack_int(kStream);
    w.P().pack_array(static_cast<std::uint32_t>(items.size()));
    for (const auto& [view, seq] : items) w.Raw(item(view, seq));
    raw->Send(w.Take(), kChannelStream);
  };
  // More identities than a small room usually streams, each at its own numbers.
  std::vector<int> views;
  for (int i = 1; i <= 7; ++i) views.push_back(r * kViewBlockSize + i);
  std::vector<std::pair<int, std::uint32_t>> first, stale, next;
  for (std::size_t i = 0; i < views.size(); ++i) {
    const std::uint32_t base = 100 * static_cast<std::uint32_t>(i + 1);
    first.push_back({views[i], base});
    stale.push_back({views[i], base - 1});
    next.push_back({views[i], base + 1});
  }
  send(first);
  send(stale);
  send(next);
  ASSERT_TRUE(Pump([&] {
    watcher.Service();
    return watcher.Received(relayed(views.back(), next.back().second));
  }));
  for (std::size_t i = 0; i < views.size(); ++i) {
    EXPECT_TRUE(watcher.Received(relayed(views[i], first[i].second))) << views[i];
    EXPECT_TRUE(watcher.Received(relayed(views[i], next[i].second))) << views[i];
    EXPECT_FALSE(watcher.Received(relayed(views[i], stale[i].second))) << views[i];
  }
  EXPECT_FALSE(raw->disconnected);
  EXPECT_FALSE(watcher.disconnected);
}

// Many items due to two receivers in one turn lie interleaved in the service's stream buffer:
// each receiver still gets all of its own, whole and in their order, in stream messages of at
// most 1200 bytes of items.
TEST_F(RoomAbuse, ManyItemsInOneTurnReachEachReceiverWholeInOrderAndInBoundedMessages) {
  JoinRaw();
  ASSERT_NO_FATAL_FAILURE(SeatWatcher());
  RawPeer& watcher = *seated;
  const int r = raw->actor;
  const int view = r * kViewBlockSize + 1;
  constexpr std::uint32_t kFirst = 3000, kItems = 24;
  auto payload = [](std::uint32_t seq) { return mq::net::Bytes(100, static_cast<std::uint8_t>(seq)); };
  auto relayed = [&](std::uint32_t seq) {
    MessageWriter w;
    w.P().pack_array(4);
    w.P().pack_int(r);
    w.P().pack_int(view);
    w.P().pack_uint32(seq);
    w.Bin(payload(seq));
    return w.Take();
  };
  // One stream message of them all: the service relays each item to both receivers in turn.
  MessageWriter w;
  w.P().pack_array(2);
  w.P().pack_int(kStream);
  w.P().pack_array(kItems);
  for (std::uint32_t seq = kFirst; seq < kFirst + kItems; ++seq) {
    w.P().pack_array(3);
    w.P().pack_int(view);
    w.P().pack_uint32(seq);
    w.Bin(payload(seq));
  }
  raw->Send(w.Take(), kChannelStream);
  ASSERT_TRUE(Pump([&] {
    watcher.Service();
    return watcher.Received(relayed(kFirst + kItems - 1));
  }));
  // Where each item is found: in which packet, at which place; in order over the packets.
  std::size_t lastPacket = 0, lastAt = 0, packetsUsed = 0;
  for (std::uint32_t seq = kFirst; seq < kFirst + kItems; ++seq) {
    const std::string item = relayed(seq);
    bool found = false;
    for (std::size_t i = lastPacket; i < watcher.streamPackets.size() && !found; ++i) {
      const std::size_t at = watcher.streamPackets[i].find(item, i == lastPacket ? lastAt : 0);
      if (at == std::string::npos) continue;
      if (i != lastPacket || packetsUsed == 0) packetsUsed++;
      lastPacket = i;
      lastAt = at + item.size();
      found = true;
    }
    EXPECT_TRUE(found) << "item " << seq << " missing, cut or out of order";
  }
  for (const std::string& packet : watcher.streamPackets) EXPECT_LE(packet.size(), 1200u + 16u);
  EXPECT_GE(packetsUsed, 3u);
  EXPECT_FALSE(raw->disconnected);
  EXPECT_FALSE(watcher.disconnected);
}

// The service's network layer has as many connection slots as are in use and some to spare:
// more as connections come, fewer once they have gone, and every connection gets one.
TEST(RoomSlots, SlotsFollowTheConnectionsInUse) {
  auto config = TestRoomConfig();
  // All from one address, at once.
  config.service.duplicatePeers = 1000;
  config.service.halfOpenPerAddress = 500;
  config.service.unverifiedPerSecond = config.service.unverifiedBurst = 1e6;
  ServerThread server(config);
  const std::int64_t initial = server.metrics.slots;
  std::vector<std::unique_ptr<RawPeer>> peers;
  for (int i = 0; i < 200; ++i) peers.push_back(std::make_unique<RawPeer>(server.Port()));
  auto serviceAll = [&] {
    for (auto& p : peers) p->Service();
  };
  ASSERT_TRUE(PumpUntil({}, [&] {
    serviceAll();
    return std::all_of(peers.begin(), peers.end(), [](const auto& p) { return p->connected; });
  }, 20000ms));
  for (auto& p : peers) p->Send(Hello());
  EXPECT_GE(server.metrics.slots, 200);
  EXPECT_LT(initial, 200);
  for (auto& p : peers) {
    enet_peer_disconnect(p->peer, 0);
    enet_host_flush(p->host);
  }
  EXPECT_TRUE(PumpUntil({}, [&] {
    serviceAll();
    return server.metrics.connections == 0 && server.metrics.slots <= initial;
  }, 10000ms)) << server.metrics.slots << " slots for " << server.metrics.connections << " connections";
}

// ENet commands of one kind in the datagrams a client host receives, counted before ENet reads
// them (its intercept hook has no user data: one counter per test).
int bandwidthCommandsSeen = 0;
int CountBandwidthCommands(ENetHost* host, ENetEvent*) {
  const std::uint8_t* data = host->receivedData;
  const std::size_t size = host->receivedDataLength;
  if (size < 2) return 0;
  std::uint16_t header;
  std::memcpy(&header, data, 2);
  std::size_t at = (ntohs(header) & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? 4 : 2;
  while (at + sizeof(ENetProtocolCommandHeader) <= size) {
    const int command = data[at] & ENET_PROTOCOL_COMMAND_MASK;
    const std::size_t fixed = enet_protocol_command_size(static_cast<enet_uint8>(command));
    if (fixed == 0 || at + fixed > size) break;
    if (command == ENET_PROTOCOL_COMMAND_BANDWIDTH_LIMIT) ++bandwidthCommandsSeen;
    std::size_t payload = 0;
    const auto length = [&](std::size_t offset) {
      std::uint16_t v;
      std::memcpy(&v, data + at + offset, 2);
      return static_cast<std::size_t>(ntohs(v));
    };
    if (command == ENET_PROTOCOL_COMMAND_SEND_RELIABLE) payload = length(offsetof(ENetProtocolSendReliable, dataLength));
    if (command == ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE) payload = length(offsetof(ENetProtocolSendUnreliable, dataLength));
    if (command == ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED) payload = length(offsetof(ENetProtocolSendUnsequenced, dataLength));
    if (command == ENET_PROTOCOL_COMMAND_SEND_FRAGMENT || command == ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT)
      payload = length(offsetof(ENetProtocolSendFragment, dataLength));
    at += fixed + payload;
  }
  return 0;
}

// The service's bandwidth is unlimited, as its connections learn in the handshake. ENet would
// tell every connected peer so again, with a reliable command each, in every second in which
// someone connected: on a busy server that is a command and its acknowledgement per player per
// second for nothing.
TEST(RoomSlots, ConnectionsArrivingDoNotMakeTheServiceRepeatItsBandwidthToEveryone) {
  auto config = TestRoomConfig();
  config.service.duplicatePeers = 1000;
  ServerThread server(config);
  RawPeer watcher(server.Port());
  ASSERT_TRUE(PumpUntil({}, [&] {
    watcher.Service();
    return watcher.connected;
  }));
  bandwidthCommandsSeen = 0;
  watcher.host->intercept = &CountBandwidthCommands;
  std::vector<std::unique_ptr<RawPeer>> newcomers;
  const auto end = std::chrono::steady_clock::now() + 2600ms;
  auto next = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < end) {
    if (std::chrono::steady_clock::now() >= next) {
      newcomers.push_back(std::make_unique<RawPeer>(server.Port()));
      next += 250ms;
    }
    watcher.Service();
    for (auto& p : newcomers) p->Service();
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_TRUE(std::all_of(newcomers.begin(), newcomers.end(), [](const auto& p) { return p->connected; }));
  EXPECT_FALSE(watcher.disconnected);
  EXPECT_EQ(bandwidthCommandsSeen, 0);
  watcher.host->intercept = nullptr;
}

TEST(RoomGreeting, ASilentConnectionIsDroppedAndAWrongProtocolIsRefused) {
  auto config = TestRoomConfig();
  config.service.helloTimeoutMs = 300;
  ServerThread server(config);
  RawPeer silent(server.Port()), wrong(server.Port());
  ASSERT_TRUE(PumpUntil({}, [&] {
    silent.Service();
    wrong.Service();
    return silent.connected && wrong.connected;
  }));
  MessageWriter w;
  w.P().pack_array(5);
  w.P().pack_int(kHello);
  w.P().pack_int(kProtocolVersion + 100);
  w.Str("mirquenta");
  w.Str("1.0.0");
  w.Str("eu");
  wrong.Send(w.Take());
  ASSERT_TRUE(PumpUntil({}, [&] {
    silent.Service();
    wrong.Service();
    return silent.disconnected && wrong.disconnected;
  }));
  EXPECT_EQ(silent.disconnectReason, kReasonBadHello);
  EXPECT_EQ(wrong.disconnectReason, kReasonProtocolMismatch);
}

// The stream channel's datagram numbers run out after 65,535 datagrams and start over (ENet
// sends the datagram at the end of the range reliably): state items keep arriving past that
// point, both from the sender to the service and from the service to the receiver.
TEST(RoomStream, ItemsKeepArrivingPastTheEndOfTheChannelsDatagramNumbers) {
  auto config = TestRoomConfig();
  config.service.messagesPerSecond = config.service.messageBurst = 1e9;
  config.service.bytesPerSecond = config.service.byteBurst = 1e12;
  config.service.commandsPerSecond = config.service.commandBurst = 1e9;
  ServerThread server(config);
  RawPeer sender(server.Port()), watcher(server.Port());
  auto pump = [&](const std::function<bool()>& done) {
    return PumpUntil({}, [&] {
      sender.Service();
      watcher.Service();
      return done();
    }, 10000ms);
  };
  ASSERT_TRUE(pump([&] { return sender.connected && watcher.connected; }));
  sender.Send(Hello());
  sender.Send(mq::net::msg::Encode(mq::net::msg::CreateRoom{"numbers", mq::net::msg::RoomSpec{3, true, true, {}, {}}}));
  ASSERT_TRUE(pump([&] { return sender.actor != 0; }));
  watcher.Send(Hello());
  watcher.Send(JoinRoomMessage("numbers"));
  ASSERT_TRUE(pump([&] { return watcher.actor != 0; }));
  const int view = sender.actor * kViewBlockSize + 1;
  // Large enough that each relayed item is a stream message (and takes a number) of its own.
  const mq::net::Bytes data(700, 0x33);
  auto item = [&](std::uint32_t seq, bool relayed) {
    MessageWriter w;
    if (relayed) {
      w.P().pack_array(4);
      w.P().pack_int(sender.actor);
    } else {
      w.P().pack_array(2);
      w.P().pack_int(kStream);
      w.P().pack_array(1);
      w.P().pack_array(3);
    }
    w.P().pack_int(view);
    w.P().pack_uint32(seq);
    w.Bin(data);
    return w.Take();
  };
  // One datagram per item; in steps, so that no socket queue overflows on the way.
  constexpr std::uint32_t kItems = 66000, kStep = 200;
  for (std::uint32_t seq = 1; seq <= kItems;) {
    for (std::uint32_t k = 0; k < kStep; ++k, ++seq) sender.Send(item(seq, false), kChannelStream);
    const std::string last = item(seq - 1, true);
    ASSERT_TRUE(pump([&] { return !watcher.streamPackets.empty() && watcher.streamPackets.back().find(last) != std::string::npos; }))
        << "item " << seq - 1 << " did not arrive";
    watcher.streamPackets.clear();
  }
  EXPECT_FALSE(sender.disconnected);
  EXPECT_FALSE(watcher.disconnected);
  EXPECT_EQ(server.metrics.Dropped(mq::server::DropKind::BadInput), 0u);
}

}  // namespace
