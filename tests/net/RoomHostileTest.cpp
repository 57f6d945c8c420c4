// Hostile load on the room service: each test runs one attack while a well-behaved room of three
// plays beside it, and checks that the attack is contained and the room goes on.
#include <gtest/gtest.h>

#include <array>
#include <set>

#include "netattack/HostilePeer.h"
#include "platform/net/RoomMessages.h"
#include "TestPlayer.h"

using namespace mqtest;
using namespace mq::net::proto;

namespace {

// Puts a room of three ordinary players beside each hostile load. A test calls StartServer first,
// with its own limits if needed, then builds its extra peers and waits through Pump, which runs
// the load and the clients in one loop. Raw peers are not in that loop's client list, so a test
// has to call their Service itself, in the condition or in during. ExpectLegitRoomIntact closes
// the tests by measuring whether calls still cross the room.
class HostileLoad : public ::testing::Test {
 protected:
  // Brings the room up in steps that depend on each other: server, three connections, lobby, room,
  // joins. It returns void because the ASSERT macros leave a function with a plain return.
  void StartServer(mq::server::RoomServiceConfig config = TestRoomConfig()) {
    server = std::make_unique<ServerThread>(config);
    ASSERT_TRUE(server->started) << server->error;
    for (const char* nick : {"anna", "ben", "cleo"}) legit.push_back(std::make_unique<TestPlayer>(server->Port(), nick));
    for (auto& p : legit) p->Connect();
    ASSERT_TRUE(Pump([&] { return std::all_of(legit.begin(), legit.end(), [](auto& p) { return p->client.InLobby(); }); }));
    // The room must exist before the others ask for it by name, so the creator's entry is awaited
    // first.
    legit[0]->client.CreateRoom("legit", mq::net::RoomOptions{3, true, true, {}, {}});
    ASSERT_TRUE(Pump([&] { return legit[0]->client.InRoom(); }));
    for (int i = 1; i < 3; ++i) legit[i]->client.JoinRoom("legit");
    // Both joiners must list three players. InRoom alone could be true for the first joiner while
    // the second is still on its way, and calls counted then would miss a receiver.
    ASSERT_TRUE(Pump([&] { return legit[1]->client.PlayerList().size() == 3 && legit[2]->client.PlayerList().size() == 3; }));
  }

  // The players of the legit room come along in every wait; a TestPlayer a test adds must be
  // passed in others, or that wait does not include its client.
  std::vector<mq::net::RoomClient*> All(const std::vector<TestPlayer*>& others = {}) {
    std::vector<mq::net::RoomClient*> c;
    for (auto& p : legit) c.push_back(&p->client);
    for (auto* p : others) c.push_back(&p->client);
    return c;
  }
  // Waits until done holds or the time is up, and returns the result of PumpUntil. The load in
  // during runs before each check of done, so a condition sees counters that include the latest
  // burst.
  bool Pump(const std::function<bool()>& done, std::chrono::milliseconds t = 8000ms,
            const std::vector<TestPlayer*>& others = {}) {
    return PumpUntil(All(others), [&] {
      if (during) during();
      return done();
    }, t);
  }

  // Every call of the legit room reaches both other players, and nobody of it was disconnected.
  void ExpectLegitRoomIntact(int calls = 20) {
    // The counters run on over the whole test, so each check starts from its own baseline. With 20
    // pings already seen and 20 calls sent, both receivers must reach exactly 40. The sender is
    // left out because its calls go to RpcTarget::Others.
    const int before1 = legit[1]->pings, before2 = legit[2]->pings;
    for (int i = 0; i < calls; ++i) legit[0]->client.Rpc(kSceneView, "Ping", RpcTarget::Others, {});
    EXPECT_TRUE(Pump([&] { return legit[1]->pings == before1 + calls && legit[2]->pings == before2 + calls; }))
        << legit[1]->pings - before1 << " and " << legit[2]->pings - before2 << " of " << calls;
    for (auto& p : legit) {
      EXPECT_TRUE(p->client.InRoom()) << p->nick;
      EXPECT_FALSE(p->HasPrefix("disconnected")) << p->nick;
    }
  }

  // Declared before the players, so it is destroyed after them: members go in reverse order, and
  // the clients end while their server still exists. It is a pointer because the config is known
  // only in StartServer.
  std::unique_ptr<ServerThread> server;
  // The order matters: index 0 creates the room and sends the calls, 1 and 2 join it and count
  // them.
  std::vector<std::unique_ptr<TestPlayer>> legit;
  // Usually captures a test's locals by reference, so it is cleared before the test goes on to
  // checks that should run without the load.
  std::function<void()> during;  // the attack's own work while the test waits
};

TEST_F(HostileLoad, RoomsNamedLikeGeneratedNamesDoNotStopNamelessRooms) {
  StartServer();
  // Two players take the names the service would give the next nameless room, under either
  // way of numbering; then a nameless creation and a random join that creates must still work.
  TestPlayer h1(server->Port(), "h1"), h2(server->Port(), "h2"), maker(server->Port(), "maker"),
      seeker(server->Port(), "seeker");
  std::vector<TestPlayer*> extra{&h1, &h2, &maker, &seeker};
  for (auto* p : extra) p->Connect();
  ASSERT_TRUE(Pump([&] { return std::all_of(extra.begin(), extra.end(), [](auto* p) { return p->client.InLobby(); }); },
                   8000ms, extra));
  // Each creation is awaited before the next step, so both names are taken by the time the service
  // has to make one up.
  h1.client.CreateRoom("room-4-3", mq::net::RoomOptions{2, true, true, {}, {}});
  ASSERT_TRUE(Pump([&] { return h1.client.InRoom(); }, 8000ms, extra));
  h2.client.CreateRoom("room-4", mq::net::RoomOptions{2, true, true, {}, {}});
  ASSERT_TRUE(Pump([&] { return h2.client.InRoom(); }, 8000ms, extra));

  // The empty name asks the service to choose. The two inequality checks below show that the
  // choice avoided both occupied names.
  maker.client.CreateRoom("", mq::net::RoomOptions{2, false, true, {}, {}});
  ASSERT_TRUE(Pump([&] { return maker.client.InRoom(); }, 8000ms, extra));
  const std::string made = maker.client.CurrentRoom()->name;
  EXPECT_NE(made, "room-4");
  EXPECT_NE(made, "room-4-3");
  // No room here has a "mode" property, so the search finds nothing and falls back to creating a
  // room from the options given. Landing in the maker's room would mean the filter was ignored.
  seeker.client.JoinRandomRoom({{"mode", std::string("drift")}}, 0, mq::net::RoomOptions{2, true, true, {}, {"mode"}});
  ASSERT_TRUE(Pump([&] { return seeker.client.InRoom(); }, 8000ms, extra));
  EXPECT_NE(seeker.client.CurrentRoom()->name, made);
  ExpectLegitRoomIntact();
}

// Hello and a room of its own, so the peer is a full player of the service.
void Greet(RawPeer& raw, const std::function<bool(const std::function<bool()>&)>& pump, const std::string& room) {
  // The pump passed in has to call raw.Service(), since nothing else drives this peer; without it
  // neither connected nor actor would change.
  ASSERT_TRUE(pump([&] { return raw.connected; }));
  mq::net::MessageWriter hello;
  hello.P().pack_array(5);
  hello.P().pack_int(kHello);
  hello.P().pack_int(kProtocolVersion);
  hello.Str("mirquenta");
  hello.Str("1.0.0");
  hello.Str("eu");
  raw.Send(hello.Take());
  // Sent straight after the hello, without waiting for an answer; the order of the two messages is
  // what makes the creation acceptable.
  mq::net::MessageWriter create;
  create.P().pack_array(7);
  create.P().pack_int(kCreateRoom);
  create.Str(room);
  create.P().pack_int(2);
  create.P().pack_true();
  create.P().pack_true();
  create.P().pack_map(0);
  create.P().pack_array(0);
  raw.Send(create.Take());
  // actor stays 0 until the service has put the peer in a room, so a nonzero value confirms both
  // hello and creation.
  ASSERT_TRUE(pump([&] { return raw.actor != 0; }));
}

TEST_F(HostileLoad, ConnectionRequestsFromOneAddressGetFewSlotsAndNoMoreBytesThanTheySent) {
  auto config = TestRoomConfig();
  // These three limits are set to the service's defaults whatever TestRoomConfig gives, because
  // the test is about the values a real service would start with.
  const mq::server::ServiceLimits defaults;
  config.service.halfOpenPerAddress = defaults.halfOpenPerAddress;
  config.service.unverifiedPerSecond = defaults.unverifiedPerSecond;
  config.service.unverifiedBurst = defaults.unverifiedBurst;
  // Short enough for the unfinished slots to expire well within the 8 second wait below.
  config.service.halfOpenTimeoutMs = 400;
  StartServer(config);
  RawSocket attacker;
  const int requests = 300;
  for (int i = 0; i < requests; ++i) attacker.SendConnect(server->Port());
  // The subtraction below is unsigned, so requests must stay larger than this cap. With a cap of
  // 4, for example, 296 of the 300 requests would have to be dropped.
  const auto cap = static_cast<std::uint64_t>(config.service.halfOpenPerAddress);
  // Past the cap, or past the rate for datagrams outside a session: refused before ENet sees them.
  ASSERT_TRUE(Pump([&] {
    return server->metrics.Dropped(mq::server::DropKind::HalfOpenRefused) +
               server->metrics.Dropped(mq::server::DropKind::AddressFlood) >= requests - cap;
  })) << server->metrics.Dropped(mq::server::DropKind::HalfOpenRefused) << " refused, "
      << server->metrics.Dropped(mq::server::DropKind::AddressFlood) << " over the rate, " << attacker.datagramsSent << " sent";
  // The sum above could be reached by the rate limit alone; this shows that the slot cap did some
  // of the refusing.
  EXPECT_GT(server->metrics.Dropped(mq::server::DropKind::HalfOpenRefused), 0u);
  EXPECT_LE(server->metrics.halfOpen.load(), cap);
  // A player from another address still gets in while the slots are held.
  TestPlayer late(server->Port(), "late");
  late.Connect();
  ASSERT_TRUE(Pump([&] { return late.client.InLobby(); }, 8000ms, {&late}));
  // The unfinished slots are released without further answers.
  ASSERT_TRUE(Pump([&] {
    attacker.Drain();
    // Both halves are needed: zero open slots says they were given back, and the expired count
    // says that at least cap of them were really taken and ended by timeout.
    return server->metrics.halfOpen.load() == 0 && server->metrics.Dropped(mq::server::DropKind::HalfOpenExpired) >= cap;
  }, 8000ms, {&late}));
  // Leaves time for any further answer to arrive before the datagrams are counted.
  PumpFor(All({&late}), 300ms);
  attacker.Drain();
  EXPECT_GT(attacker.datagramsReceived, 0u);
  // At most one answer per slot, so a request that got no slot drew no reply. The byte comparison
  // below adds that the service never sends such an address more than it received from it.
  EXPECT_LE(attacker.datagramsReceived, cap);
  EXPECT_LE(attacker.bytesReceived, attacker.bytesSent);
  // Its address is free again.
  const std::size_t before = attacker.datagramsReceived;
  // With all slots expired, one new request must again get exactly one answer, counted from the
  // baseline taken after the last drain.
  attacker.SendConnect(server->Port());
  EXPECT_TRUE(Pump([&] {
    attacker.Drain();
    return attacker.datagramsReceived == before + 1;
  }));
  ExpectLegitRoomIntact();
}

TEST_F(HostileLoad, APeerFloodingPingsInsideItsSessionIsKickedAndTheRoomGoesOn) {
  StartServer();
  RawPeer raw(server->Port());
  // Greet knows only a condition to wait for; this wrapper adds the peer's own Service to each
  // turn of the loop.
  Greet(raw, [&](const std::function<bool()>& done) { return Pump([&] {
    raw.Service();
    return done();
  }); }, "pinger");
  during = [&] {
    // A burst of 500 on each turn until the peer is cut off. Service still runs afterwards, since
    // that is how the peer finds out that its session has ended.
    if (!raw.disconnected) raw.SendPings(500);
    raw.Service();
  };
  // Its own flood drowns the acknowledgements of the notice, so it may only hear silence.
  EXPECT_TRUE(Pump([&] { return raw.disconnected; }, 15000ms));
  during = nullptr;
  // The peer may have seen nothing but a timeout, so its own state does not prove why it ended.
  // The service's counters do: a kick for flooding, with datagrams dropped before it.
  EXPECT_GE(server->metrics.Kicked(mq::server::KickKind::Flood), 1u);
  EXPECT_GT(server->metrics.Dropped(mq::server::DropKind::PeerFlood), 0u);
  ExpectLegitRoomIntact();
}

TEST_F(HostileLoad, EmptyDatagramsAreCountedAndDroppedWhileTheRoomGoesOn) {
  auto config = TestRoomConfig();
  const mq::server::ServiceLimits defaults;
  config.service.unverifiedPerSecond = defaults.unverifiedPerSecond;
  config.service.unverifiedBurst = defaults.unverifiedBurst;
  StartServer(config);
  RawSocket attacker("127.0.0.9");
  int sent = 0;
  during = [&] {
    // Spreads 20000 datagrams over at least 100 turns of 200, so the players' traffic is mixed in
    // between rather than waiting behind a single burst.
    for (int i = 0; i < 200 && sent < 20000; ++i, ++sent) attacker.SendEmpty(server->Port());
  };
  // Runs while during is still set, so these 50 calls cross the room under load. The call at the
  // end of the test repeats the check in quiet.
  ExpectLegitRoomIntact(50);
  EXPECT_TRUE(Pump([&] { return sent >= 20000; }, 30000ms));
  during = nullptr;
  // The kernel may drop some when its queue is full; most arrive and each is counted.
  EXPECT_TRUE(Pump([&] { return server->metrics.Dropped(mq::server::DropKind::EmptyDatagram) >= 10000; }));
  ExpectLegitRoomIntact();
}

// A message without arguments is still an array, here of one element holding the operation.
std::string Bare(int op) {
  mq::net::MessageWriter w;
  w.P().pack_array(1);
  w.P().pack_int(op);
  return w.Take();
}

std::string JoinMessage(const std::string& room) {
  mq::net::MessageWriter w;
  w.P().pack_array(2);
  w.P().pack_int(kJoinRoom);
  w.Str(room);
  return w.Take();
}

TEST_F(HostileLoad, JoinersThatNeverTakeTheLogAreDroppedAndMemoryStaysBounded) {
  StartServer();
  // A room whose buffered log is full.
  TestPlayer filler(server->Port(), "filler");
  filler.Connect();
  ASSERT_TRUE(Pump([&] { return filler.client.InLobby(); }, 8000ms, {&filler}));
  filler.client.CreateRoom("big", mq::net::RoomOptions{16, true, true, {}, {}});
  ASSERT_TRUE(Pump([&] { return filler.client.InRoom(); }, 8000ms, {&filler}));
  // Within the filler's byte rate: a few calls at a time.
  for (int i = 0; i < 80 && !filler.HasPrefix("refused:"); ++i) {
    filler.client.Rpc(kSceneView, "Blob", RpcTarget::Others, {mq::net::Bytes(4000, static_cast<std::uint8_t>(i))},
                      RpcOptions{RpcBuffer::Buffered});
    PumpFor(All({&filler}), 40ms);
  }
  // The loop stops on any refusal; this accepts only the one for an RPC with the log-full code, so
  // a rate refusal cannot pass for a full log.
  ASSERT_TRUE(Pump([&] { return filler.HasPrefix("refused:" + std::to_string(kRpc) + ":" + std::to_string(kErrLogFull)); },
                   15000ms, {&filler}));

  // Four peers join and leave it over and over and never acknowledge what they are sent.
  std::vector<std::unique_ptr<RawPeer>> churners;
  for (int i = 0; i < 4; ++i) {
    churners.push_back(std::make_unique<RawPeer>(server->Port()));
    RawPeer& c = *churners.back();
    Greet(c, [&](const std::function<bool()>& done) { return Pump([&] {
      c.Service();
      return done();
    }, 8000ms, {&filler}); }, "own-" + std::to_string(i));
    // Greet leaves the peer inside a room of its own, which it has to leave before it can join the
    // big one.
    c.Send(Bare(kLeaveRoom));
  }
  std::uint64_t maxQueued = 0;
  // The bound checked below comes from the default limits, not from the running config, so it
  // holds only while TestRoomConfig does not raise maxQueuedBytesPerPeer.
  const auto limits = mq::server::ServiceLimits{};
  during = [&] {
    // Service is deliberately not called here. Calling it would let ENet acknowledge what arrived,
    // the queues would drain, and no churner would count as a slow receiver.
    for (auto& c : churners) {
      c->Send(JoinMessage("big"));
      c->Send(Bare(kLeaveRoom));
    }
    // The metric covers the whole service and is sampled once per turn, hence the limit of four
    // peers' bounds added together.
    maxQueued = std::max<std::uint64_t>(maxQueued, server->metrics.queuedBytesOut.load());
  };
  EXPECT_TRUE(Pump([&] { return server->metrics.Kicked(mq::server::KickKind::SlowReceiver) >= 4; }, 20000ms, {&filler}));
  during = nullptr;
  // Each churner got at most its own bound (and one join's worth on top) before it was dropped.
  EXPECT_LE(maxQueued, 4 * (limits.maxQueuedBytesPerPeer + 300 * 1024));
  // Dropping the peers must also release what was queued for them: under 65,536 bytes may remain,
  // far less than four joins' worth of log.
  EXPECT_TRUE(Pump([&] { return server->metrics.queuedBytesOut.load() < 64 * 1024; }, 8000ms, {&filler}));
  ExpectLegitRoomIntact();
  EXPECT_TRUE(filler.client.InRoom());
}

TEST_F(HostileLoad, JoinAndLeaveChurnIsRefusedBeforeItFloodsTheRoom) {
  StartServer();
  // Sits in the room as the witness: its "entered:" events count the joins that really got
  // through.
  TestPlayer anchor(server->Port(), "anchor");
  anchor.Connect();
  ASSERT_TRUE(Pump([&] { return anchor.client.InLobby(); }, 8000ms, {&anchor}));
  anchor.client.CreateRoom("hall", mq::net::RoomOptions{8, true, true, {}, {}});
  ASSERT_TRUE(Pump([&] { return anchor.client.InRoom(); }, 8000ms, {&anchor}));
  RawPeer churner(server->Port());
  Greet(churner, [&](const std::function<bool()>& done) { return Pump([&] {
    churner.Service();
    return done();
  }, 8000ms, {&anchor}); }, "own");
  churner.Send(Bare(kLeaveRoom));
  const int cycles = 200;
  // All 400 messages are sent without waiting for answers, so the joins arrive much faster than a
  // person could cause them.
  for (int i = 0; i < cycles; ++i) {
    churner.Send(JoinMessage("hall"));
    churner.Send(Bare(kLeaveRoom));
  }
  ASSERT_TRUE(Pump([&] {
    churner.Service();
    // At least 100 of the 200 joins must come back as busy. Service is needed here because the
    // answers reach errors only through it.
    return std::count(churner.errors.begin(), churner.errors.end(), kErrBusy) >= cycles / 2;
  }, 8000ms, {&anchor}));
  // Gives entries already under way time to reach the anchor, so that the count below does not
  // come out too low.
  PumpFor(All({&anchor}), 200ms);
  const auto entered = std::count_if(anchor.events.begin(), anchor.events.end(),
                                     [](const std::string& e) { return e.rfind("entered:", 0) == 0; });
  // Some joins must get in, or the limit would be blocking ordinary use; fewer than 100 may, or
  // the room would be flooded after all.
  EXPECT_GT(entered, 0);
  EXPECT_LT(entered, cycles / 2);
  EXPECT_GT(server->metrics.Dropped(mq::server::DropKind::JoinChurn), 0u);
  // Churn costs the peer its joins but not its session.
  EXPECT_FALSE(churner.disconnected);
  ExpectLegitRoomIntact();
}

TEST_F(HostileLoad, ActorNumbersOfPlayersWhoLeftAreUsedAgain) {
  auto config = TestRoomConfig();
  config.rooms.maxPlayersPerRoom = 4;
  // Six numbers for thirteen entries: the anchor holds one, so twelve visits have to share the
  // other five and cannot succeed without reuse.
  config.rooms.maxActorNumber = 6;
  // Raised so that twelve quick visits are not refused as churn, which would hide what is tested
  // here.
  config.rooms.joinsPerSecond = config.rooms.joinBurst = 1000;
  config.rooms.roomEntriesPerSecond = config.rooms.roomEntryBurst = 1000;
  StartServer(config);
  TestPlayer anchor(server->Port(), "anchor"), visitor(server->Port(), "visitor"), seeker(server->Port(), "seeker");
  std::vector<TestPlayer*> extra{&anchor, &visitor, &seeker};
  for (auto* p : extra) p->Connect();
  ASSERT_TRUE(Pump([&] { return std::all_of(extra.begin(), extra.end(), [](auto* p) { return p->client.InLobby(); }); },
                   8000ms, extra));
  anchor.client.CreateRoom("reuse", mq::net::RoomOptions{4, true, true, {{"mode", std::string("race")}}, {"mode"}});
  ASSERT_TRUE(Pump([&] { return anchor.client.InRoom(); }, 8000ms, extra));
  std::set<int> seen;
  for (int i = 0; i < 12; ++i) {
    visitor.client.JoinRoom("reuse");
    ASSERT_TRUE(Pump([&] { return visitor.client.InRoom(); }, 8000ms, extra)) << "join " << i;
    const int actor = visitor.Actor();
    EXPECT_GE(actor, 1);
    EXPECT_LE(actor, 6);
    EXPECT_NE(actor, anchor.Actor());
    seen.insert(actor);
    visitor.client.LeaveRoom();
    // Waits for both sides. The anchor's list shrinking to one shows that the service has
    // processed the departure, so the next join does not meet a number still in use.
    ASSERT_TRUE(Pump([&] { return !visitor.client.InRoom() && anchor.client.PlayerList().size() == 1; }, 8000ms, extra));
  }
  // Handing the same number straight back on every visit would give a set of one; at least two
  // different numbers must turn up.
  EXPECT_GE(seen.size(), 2u);
  // The room still takes random joins.
  seeker.client.JoinRandomRoom({{"mode", std::string("race")}}, 0, std::nullopt);
  ASSERT_TRUE(Pump([&] { return seeker.client.InRoom(); }, 8000ms, extra));
  EXPECT_EQ(seeker.client.CurrentRoom()->name, "reuse");
  ExpectLegitRoomIntact();
}

// Values MessagePack can carry and the clients' reader refuses.
const std::vector<std::pair<std::string, std::function<void(mq::net::MessageWriter&)>>>& UnreadableValues() {
  // Built once and returned by reference. Each writer must add exactly one complete value, because
  // callers place it behind a key in a map whose size is already written.
  static const std::vector<std::pair<std::string, std::function<void(mq::net::MessageWriter&)>>> values = {
      {"uint64 max", [](mq::net::MessageWriter& w) { w.P().pack_uint64(UINT64_MAX); }},
      {"short vector ext", [](mq::net::MessageWriter& w) {
         // Five bytes cannot hold three four-byte floats. The length is passed explicitly to the
         // body as well, since the bytes are all zero and would end a C string at once.
         w.P().pack_ext(5, mq::net::kExtVector3);
         w.P().pack_ext_body("\0\0\0\0\0", 5);
       }},
      {"ten nested arrays", [](mq::net::MessageWriter& w) {
         // Each array holds the next one and the innermost holds the integer, so the message is
         // well formed and only its depth is unusual.
         for (int i = 0; i < 10; ++i) w.P().pack_array(1);
         w.P().pack_int(1);
       }},
      {"integer map key", [](mq::net::MessageWriter& w) {
         // Valid MessagePack, but properties are looked up by string keys.
         w.P().pack_map(1);
         w.P().pack_int(7);
         w.P().pack_int(1);
       }},
  };
  return values;
}

TEST_F(HostileLoad, PropertyValuesTheClientsCannotReadAreRefusedAndTheRoomStaysJoinable) {
  StartServer();
  RawPeer raw(server->Port());
  auto pump = [&](const std::function<bool()>& done) {
    return Pump([&] {
      raw.Service();
      return done();
    });
  };
  Greet(raw, pump, "poisoned");
  for (const auto& [name, write] : UnreadableValues()) {
    // Taken anew for each value: the room and the player message must each add a drop, so a single
    // refusal for the pair is not enough.
    const std::uint64_t drops = server->metrics.drops;
    mq::net::MessageWriter w;
    w.P().pack_array(2);
    w.P().pack_int(kSetRoomProps);
    w.P().pack_map(2);
    w.Str("fine");
    w.P().pack_int(1);
    w.Str("bad");
    write(w);
    raw.Send(w.Take());
    mq::net::MessageWriter p;
    p.P().pack_array(2);
    p.P().pack_int(kSetPlayerProps);
    p.P().pack_map(1);
    p.Str("bad");
    write(p);
    raw.Send(p.Take());
    EXPECT_TRUE(pump([&] { return server->metrics.drops >= drops + 2; })) << name;
    // A creation carrying it is refused as well.
    RawPeer maker(server->Port());
    ASSERT_TRUE(pump([&] {
      maker.Service();
      return maker.connected;
    }));
    mq::net::MessageWriter hello;
    hello.P().pack_array(5);
    hello.P().pack_int(kHello);
    hello.P().pack_int(kProtocolVersion);
    hello.Str("mirquenta");
    hello.Str("1.0.0");
    hello.Str("eu");
    maker.Send(hello.Take());
    mq::net::MessageWriter create;
    create.P().pack_array(7);
    create.P().pack_int(kCreateRoom);
    create.Str("made-" + name);
    create.P().pack_int(4);
    create.P().pack_true();
    create.P().pack_true();
    create.P().pack_map(1);
    create.Str("bad");
    write(create);
    create.P().pack_array(0);
    // Read after the hello is sent and just before the creation, so drops from the earlier
    // property messages do not count.
    const std::uint64_t before = server->metrics.drops;
    maker.Send(create.Take());
    EXPECT_TRUE(pump([&] {
      maker.Service();
      return server->metrics.drops > before;
    })) << name;
    // A drop alone could go with a room made without the bad value; an actor of 0 shows that no
    // room was entered.
    EXPECT_EQ(maker.actor, 0) << name;
  }
  // A player joining the room it tried to poison gets in and reads it.
  TestPlayer joiner(server->Port(), "joiner");
  joiner.Connect();
  ASSERT_TRUE(Pump([&] { return joiner.client.InLobby(); }, 8000ms, {&joiner}));
  joiner.client.JoinRoom("poisoned");
  ASSERT_TRUE(Pump([&] {
    raw.Service();
    return joiner.client.InRoom();
  }, 8000ms, {&joiner}));
  // The streamed front() is evaluated only when the check fails, that is, when there is a warning
  // to show.
  EXPECT_TRUE(joiner.warnings.empty()) << joiner.warnings.front();
  EXPECT_EQ(joiner.client.CurrentRoom()->properties.count("bad"), 0u);
  ExpectLegitRoomIntact();
}

TEST(RoomMessages, AnUnreadablePropertyIsLeftOutAndTheOthersAreKept) {
  for (const auto& [name, write] : UnreadableValues()) {
    mq::net::MessageWriter w;
    w.P().pack_map(3);
    w.Str("a");
    w.P().pack_int(1);
    // The bad entry stands between two good ones, so keeping "z" proves that reading goes on
    // behind it.
    w.Str("bad");
    write(w);
    w.Str("z");
    w.Str("last");
    msgpack::object_handle h;
    std::size_t offset = 0;
    std::string error;
    // Unpacking and Decode succeed for all four values; the refusal comes only when the entries
    // are turned into values.
    ASSERT_TRUE(mq::net::UnpackBounded(w.Data(), w.Size(), offset, h, error)) << name;
    mq::net::msg::PropsField field;
    ASSERT_TRUE(field.Decode(&h.get(), error));
    mq::net::Properties strict;
    // The two conversions differ on the same input: the strict one fails as a whole, the skipping
    // one succeeds with two of three entries and reports the key it left out.
    EXPECT_FALSE(field.ToValues(strict, error)) << name;
    mq::net::Properties values;
    std::vector<std::string> skipped;
    ASSERT_TRUE(field.ToValuesSkipping(values, skipped)) << name;
    EXPECT_EQ(values.size(), 2u) << name;
    EXPECT_EQ(values.at("a").AsInt32(), 1) << name;
    EXPECT_EQ(skipped, std::vector<std::string>{"bad"}) << name;
  }
}

TEST_F(HostileLoad, RandomJoinLooksOnlyAtRoomsThatCanMatch) {
  StartServer();
  // Sixty rooms, each listing eight keys in the lobby, with values of its own.
  constexpr int kRooms = 60, kKeys = 8;
  std::vector<std::unique_ptr<RawPeer>> owners;
  auto pumpAll = [&](const std::function<bool()>& done) {
    return Pump([&] {
      for (auto& o : owners) o->Service();
      return done();
    });
  };
  for (int i = 0; i < kRooms; ++i) owners.push_back(std::make_unique<RawPeer>(server->Port()));
  // All connections are awaited together before any hello is sent, so the sixty handshakes overlap
  // instead of adding up.
  ASSERT_TRUE(pumpAll([&] { return std::all_of(owners.begin(), owners.end(), [](auto& o) { return o->connected; }); }));
  for (int i = 0; i < kRooms; ++i) {
    mq::net::MessageWriter hello;
    hello.P().pack_array(5);
    hello.P().pack_int(kHello);
    hello.P().pack_int(kProtocolVersion);
    hello.Str("mirquenta");
    hello.Str("1.0.0");
    hello.Str("eu");
    owners[i]->Send(hello.Take());
    mq::net::MessageWriter create;
    create.P().pack_array(7);
    create.P().pack_int(kCreateRoom);
    create.Str("keyed-" + std::to_string(i));
    create.P().pack_int(2);
    create.P().pack_true();
    create.P().pack_true();
    create.P().pack_map(kKeys);
    // Room i has the value i under all its keys, so keyed-7 holds k0 = 7 to k7 = 7 and each key
    // and value pair belongs to one room.
    for (int k = 0; k < kKeys; ++k) {
      create.Str("k" + std::to_string(k));
      create.P().pack_int(i);
    }
    create.P().pack_array(kKeys);
    for (int k = 0; k < kKeys; ++k) create.Str("k" + std::to_string(k));
    owners[i]->Send(create.Take());
  }
  ASSERT_TRUE(pumpAll([&] { return std::all_of(owners.begin(), owners.end(), [](auto& o) { return o->actor != 0; }); }));

  TestPlayer seeker(server->Port(), "seeker");
  seeker.Connect();
  ASSERT_TRUE(Pump([&] { return seeker.client.InLobby(); }, 8000ms, {&seeker}));
  const std::uint64_t before = server->metrics.randomJoinExamined;
  constexpr int kSearches = 100;
  for (int i = 0; i < kSearches; ++i) {
    // One at a time, as the client allows.
    seeker.client.JoinRandomRoom({{"k0", 1000 + i}, {"k5", 7}}, 0, std::nullopt);
    ASSERT_TRUE(Pump([&] {
      return std::count_if(seeker.events.begin(), seeker.events.end(),
                           [](const std::string& e) { return e.rfind("randomfailed:", 0) == 0; }) == i + 1;
    }, 8000ms, {&seeker}));
  }
  // Both keys point to keyed-59, the last room made, which a walk through the rooms in order of
  // creation would reach last.
  seeker.client.JoinRandomRoom({{"k3", kRooms - 1}, {"k6", kRooms - 1}}, 2, std::nullopt);
  ASSERT_TRUE(Pump([&] { return seeker.client.InRoom(); }, 8000ms, {&seeker}));
  EXPECT_EQ(seeker.client.CurrentRoom()->name, "keyed-" + std::to_string(kRooms - 1));
  // A scan would have looked at every room for every search.
  EXPECT_LE(server->metrics.randomJoinExamined - before, 2u);
  ExpectLegitRoomIntact();
}

TEST_F(HostileLoad, PacketsOverTheSizeLimitAreRefusedByTheClientAndStruckByTheService) {
  StartServer();
  // The client checks the size itself: the call returns false and leaves a warning, so the service
  // has nothing to count for it.
  const bool sent = legit[0]->client.Rpc(kSceneView, "Ping", RpcTarget::Others, {mq::net::Bytes(40000, 0x11)});
  EXPECT_FALSE(sent);
  ASSERT_FALSE(legit[0]->warnings.empty());
  EXPECT_NE(legit[0]->warnings.back().find("not sent"), std::string::npos) << legit[0]->warnings.back();

  // A raw peer sends without the client's check, which is the only way to bring an oversized
  // packet to the service here.
  RawPeer raw(server->Port());
  auto pump = [&](const std::function<bool()>& done) {
    return Pump([&] {
      raw.Service();
      return done();
    });
  };
  Greet(raw, pump, "big-sender");
  const std::uint64_t drops = server->metrics.drops;
  // Each 0x90 is a complete empty array in MessagePack, so the bytes are readable one by one and
  // the packet stands out by its length.
  raw.Send(std::string(40000, '\x90'));
  EXPECT_TRUE(pump([&] { return server->metrics.drops > drops; }));
  // One such packet is counted against the peer but does not end its session.
  EXPECT_FALSE(raw.disconnected);
  ExpectLegitRoomIntact();
}

TEST_F(HostileLoad, GreetingsWithControlCharactersInTheNamespaceAreRefused) {
  StartServer();
  // The control characters are 0x1F in the first two greetings and 0x01 in the third; the fourth
  // ends in the UTF-8 form of U+202E, which reverses text direction. Literals are split after \x1f
  // because a hex escape takes in all hex digits that follow, such as the 1 of "1.0.0" or the e of
  // "eu".
  const std::vector<std::array<std::string, 3>> greetings = {
      {"mirquenta\x1f" "1.0.0", "", "eu"}, {"mirquenta", "1.0.0\x1f" "eu", "eu"}, {"mirquenta", "1.0.0", "e\x01u"},
      {"mirquenta", "1.0.0\xE2\x80\xAE", "eu"}};
  for (const auto& [app, version, region] : greetings) {
    // A new peer for each greeting, since a refused one loses its connection.
    RawPeer raw(server->Port());
    ASSERT_TRUE(Pump([&] {
      raw.Service();
      return raw.connected;
    }));
    mq::net::MessageWriter w;
    w.P().pack_array(5);
    w.P().pack_int(kHello);
    w.P().pack_int(kProtocolVersion);
    w.Str(app);
    w.Str(version);
    w.Str(region);
    raw.Send(w.Take());
    EXPECT_TRUE(Pump([&] {
      raw.Service();
      return raw.disconnected;
    })) << app << "|" << version << "|" << region;
    // A timeout would disconnect the peer too; the reason shows that the greeting itself was
    // refused.
    EXPECT_EQ(raw.disconnectReason, kReasonBadHello);
  }
  ExpectLegitRoomIntact();
}

}  // namespace
