// The room service and its client together, on loopback, directly and through a lossy link.
#include <gtest/gtest.h>

#include <set>

#include "TestPlayer.h"

using namespace mqtest;
using mq::net::Properties;
using mq::net::RoomOptions;

namespace {

RoomOptions GameRoom(int tag, bool visible = true) {
  RoomOptions o;
  o.maxPlayers = 3;
  o.isVisible = visible;
  o.customProperties = {{"RoomTag", tag}};
  o.propertiesListedInLobby = {"RoomTag"};
  return o;
}

// How many players are in which client state, and the last event of those not done.
std::string Census(const std::vector<TestPlayer*>& players) {
  std::map<int, int> states;
  std::map<std::string, int> last;
  for (auto* p : players) {
    states[static_cast<int>(p->client.State())]++;
    last[p->events.empty() ? "-" : p->events.back()]++;
  }
  std::string out = "states:";
  for (auto [s, n] : states) out += " " + std::to_string(s) + "=" + std::to_string(n);
  out += "; last events:";
  for (auto& [e, n] : last) out += " " + e + "=" + std::to_string(n);
  return out;
}

struct Link {
  const char* name;
  Impairment impairment;
  bool impaired;
  int threads = 1;  // of the service
};
// Test listings name the link instead of dumping its bytes.
void PrintTo(const Link& link, std::ostream* out) { *out << link.name; }

class RoomFlow : public ::testing::TestWithParam<Link> {
 protected:
  RoomFlow() : server(TestRoomConfig(), GetParam().threads) {}
  void SetUp() override {
    ASSERT_TRUE(server.started) << server.error;
    if (GetParam().impaired) proxy = std::make_unique<UdpProxy>(server.Port(), GetParam().impairment);
  }
  std::uint16_t Port() const { return proxy ? proxy->Port() : server.Port(); }
  std::chrono::milliseconds Patience() const { return GetParam().impaired ? 15000ms : 5000ms; }

  std::unique_ptr<TestPlayer> Player(const std::string& nick) { return std::make_unique<TestPlayer>(Port(), nick); }

  // Pumps until `done`. The limit is the test's own progress, not wall time: it fails only after
  // Patience() in which no player got an event or a call or changed state, so a loaded machine
  // that runs the flow slower still passes while a stalled flow fails as soon as before.
  // `step`, when given, runs before each check (retries). A hard cap ends a flow that churns forever.
  bool Pump(const std::vector<TestPlayer*>& players, const std::function<bool()>& done,
            const std::function<void()>& step = {}) {
    const auto clients = Clients(players);
    auto snapshot = [&] {
      std::vector<std::size_t> s;
      s.reserve(players.size() * 3);
      for (auto* p : players)
        s.insert(s.end(), {p->events.size(), p->calls.size(), static_cast<std::size_t>(p->client.State())});
      return s;
    };
    const auto start = std::chrono::steady_clock::now();
    auto lastChange = start;
    auto last = snapshot();
    while (true) {
      for (auto* c : clients) c->Service();
      if (step) step();
      if (done()) return true;
      const auto now = std::chrono::steady_clock::now();
      if (auto current = snapshot(); current != last) {
        last = std::move(current);
        lastChange = now;
      }
      if (now - lastChange > Patience() || now - start > 8 * Patience()) return done();
      std::this_thread::sleep_for(1ms);
    }
  }

  // Connects and joins the lobby. A handshake that times out (ENet's retries back off
  // exponentially on a lossy link) is tried again, as a player would.
  bool ToLobby(const std::vector<TestPlayer*>& all, TestPlayer& p) {
    for (int attempt = 0; attempt < 3 && !p.client.InLobby(); ++attempt) {
      p.Connect();
      Pump(all, [&] { return p.client.InLobby() || p.client.State() == mq::net::ClientState::Disconnected; });
    }
    return p.client.InLobby();
  }

  // Connects, joins the lobby and then creates or joins the room.
  bool Enter(const std::vector<TestPlayer*>& all, TestPlayer& p, const std::string& room, bool create) {
    if (!ToLobby(all, p)) return false;
    if (create) p.client.CreateRoom(room, GameRoom(0));
    else p.client.JoinRoom(room);
    return Pump(all, [&] { return p.client.InRoom() || p.HasPrefix("joinfailed") || p.HasPrefix("createfailed"); }) &&
           p.client.InRoom();
  }

  ServerThread server;
  std::unique_ptr<UdpProxy> proxy;
};

TEST_P(RoomFlow, ThreePlayersShareCarsCallsAndStreamsAndAFourthIsRefused) {
  auto a = Player("anna_1"), b = Player("ben_2"), c = Player("cleo_3"), d = Player("dan_4");
  std::vector<TestPlayer*> all{a.get(), b.get(), c.get(), d.get()};
  ASSERT_TRUE(Enter(all, *a, "track", true));
  EXPECT_TRUE(a->Has("created"));
  EXPECT_TRUE(a->client.IsMasterClient());
  ASSERT_TRUE(Enter(all, *b, "track", false));
  ASSERT_TRUE(Enter(all, *c, "track", false));
  EXPECT_FALSE(b->Has("created"));

  const std::string roomFull = "joinfailed:" + std::to_string(mq::net::proto::kErrRoomFull) + ":The room is full.";
  EXPECT_FALSE(Enter(all, *d, "track", false));
  EXPECT_TRUE(d->Has(roomFull));

  ASSERT_TRUE(Pump(all, [&] { return a->Has("entered:ben_2") && a->Has("entered:cleo_3") && b->Has("entered:cleo_3"); }));
  EXPECT_EQ(a->client.PlayerList().size(), 3u);
  EXPECT_EQ(c->client.MasterClient()->nickName, "anna_1");

  const int ca = a->SpawnCar(10), cb = b->SpawnCar(20), cc = c->SpawnCar(30);
  EXPECT_EQ(mq::net::proto::OwnerOfView(ca), a->Actor());
  ASSERT_TRUE(Pump(all, [&] { return a->cars.size() == 3 && b->cars.size() == 3 && c->cars.size() == 3; }));
  EXPECT_EQ(a->World(), b->World());
  EXPECT_EQ(a->World(), c->World());
  EXPECT_EQ(a->cars.at(cb)->model, 20);
  EXPECT_EQ(c->cars.at(ca)->owner, a->Actor());

  b->SetState(cb, 3);
  ASSERT_TRUE(Pump(all, [&] { return a->cars.at(cb)->state == 3 && c->cars.at(cb)->state == 3; }));

  // Each copy of a car follows its owner's stream; the owner never hears its own.
  ASSERT_TRUE(Pump(all, [&] {
    return a->cars.at(cb)->streamsReceived > 5 && a->cars.at(cc)->streamsReceived > 5 &&
           b->cars.at(ca)->streamsReceived > 5 && c->cars.at(ca)->streamsReceived > 5;
  }));
  EXPECT_EQ(a->cars.at(ca)->streamsReceived, 0);
  EXPECT_FLOAT_EQ(b->cars.at(ca)->position.x, float(ca));
  EXPECT_TRUE(a->warnings.empty());
}

TEST_P(RoomFlow, LateJoinerEndsWithExactlyTheStateOfThePlayersPresent) {
  auto a = Player("anna"), b = Player("ben"), c = Player("cleo");
  std::vector<TestPlayer*> all{a.get(), b.get(), c.get()};
  ASSERT_TRUE(Enter(all, *a, "churn", true));
  ASSERT_TRUE(Enter(all, *b, "churn", false));

  // Cars created, replaced and destroyed many times, with state changes in between. States run
  // from 1 so that a missed change never looks like the initial 0.
  int carA = a->SpawnCar(1), carB = b->SpawnCar(2);
  int stateA = 0, stateB = 0;
  for (int round = 0; round < 12; ++round) {
    a->SetState(carA, round % 4 + 1);
    a->DestroyCar(carA);
    carA = a->SpawnCar(100 + round);
    stateA = (round + 1) % 4 + 1;
    a->SetState(carA, stateA);
    if (round % 3 == 0) {
      b->DestroyCar(carB);
      carB = b->SpawnCar(200 + round);
    }
    stateB = round % 4 + 1;
    b->SetState(carB, stateB);
    PumpFor(Clients(all), 5ms);
  }
  const int extra = b->SpawnCar(999);
  b->DestroyCar(extra);
  ASSERT_TRUE(Pump(all, [&] {
    return a->cars.size() == 2 && b->cars.size() == 2 && a->cars.count(carA) && a->cars.count(carB) &&
           b->cars.count(carA) && a->World() == b->World() && a->cars.at(carA)->state == stateA &&
           a->cars.at(carB)->state == stateB;
  })) << a->World() << " / " << b->World();

  ASSERT_TRUE(Enter(all, *c, "churn", false));
  ASSERT_TRUE(Pump(all, [&] { return c->World() == a->World(); })) << c->World() << " vs " << a->World();
  PumpFor(Clients(all), 100ms);
  EXPECT_EQ(c->World(), a->World());
  EXPECT_EQ(c->cars.size(), 2u);
  EXPECT_EQ(c->cars.at(carA)->model, 111);
  // The log was compacted: no stale creations of replaced cars were replayed.
  EXPECT_LE(std::count(c->calls.begin(), c->calls.end(), "Instantiate@" + std::to_string(a->Actor())), 1);

  // A player who leaves takes its cars and its calls along, for those present and for later joiners.
  b->client.LeaveRoom();
  ASSERT_TRUE(Pump(all, [&] { return a->CountOwnedBy(b->Actor()) == 0 && c->cars.size() == 1 && b->Has("left"); }));
  auto late = Player("dora");
  all.push_back(late.get());
  ASSERT_TRUE(Enter(all, *late, "churn", false));
  ASSERT_TRUE(Pump(all, [&] { return late->World() == a->World(); }));
  EXPECT_EQ(late->cars.size(), 1u);
}

TEST_P(RoomFlow, MasterSwitchesToTheOldestRemainingPlayer) {
  auto a = Player("anna"), b = Player("ben"), c = Player("cleo");
  std::vector<TestPlayer*> all{a.get(), b.get(), c.get()};
  ASSERT_TRUE(Enter(all, *a, "m", true));
  ASSERT_TRUE(Enter(all, *b, "m", false));
  ASSERT_TRUE(Enter(all, *c, "m", false));
  ASSERT_TRUE(Pump(all, [&] { return b->Has("entered:cleo"); }));
  a->client.Disconnect();
  // Over a lossy link the leaver's own disconnect completes when its farewell is acknowledged
  // (or its wait runs out), which may come after the others have seen it go.
  ASSERT_TRUE(Pump(all, [&] {
    return b->Has("master:ben") && c->Has("master:ben") && a->Has("disconnected:client request");
  }));
  EXPECT_TRUE(b->client.IsMasterClient());
  EXPECT_FALSE(c->client.IsMasterClient());
  EXPECT_TRUE(a->Has("left"));
  EXPECT_TRUE(a->Has("disconnected:client request"));
  EXPECT_TRUE(c->Has("playerleft:anna"));
  b->client.LeaveRoom();
  ASSERT_TRUE(Pump(all, [&] { return c->Has("master:cleo"); }));
  EXPECT_TRUE(c->client.IsMasterClient());
  EXPECT_EQ(c->client.PlayerList().size(), 1u);
}

TEST_P(RoomFlow, InvisibleRoomIsNotFoundByRandomJoinUntilTheMasterShowsIt) {
  auto a = Player("anna"), b = Player("ben"), c = Player("cleo");
  std::vector<TestPlayer*> all{a.get(), b.get(), c.get()};
  ASSERT_TRUE(ToLobby(all, *a) && ToLobby(all, *b) && ToLobby(all, *c));
  a->client.CreateRoom("hidden", GameRoom(1, true));
  ASSERT_TRUE(Pump(all, [&] { return a->client.InRoom(); }));
  a->client.SetRoomVisible(false);
  ASSERT_TRUE(Pump(all, [&] { return !a->client.CurrentRoom()->isVisible; }));

  const Properties tag{{"RoomTag", 1}};
  b->client.JoinRandomRoom(tag);
  ASSERT_TRUE(Pump(all, [&] { return b->HasPrefix("randomfailed"); }));
  EXPECT_TRUE(b->Has("randomfailed:" + std::to_string(mq::net::proto::kErrNoMatch) + ":No open room was found."));
  EXPECT_TRUE(b->client.InLobby());

  // Another tag never matches; the right tag does once the room is visible.
  c->client.JoinRoom("hidden");  // joining by name works for invisible rooms
  ASSERT_TRUE(Pump(all, [&] { return c->client.InRoom(); }));
  c->client.SetRoomVisible(true);  // not the master: refused
  ASSERT_TRUE(Pump(all, [&] { return c->HasPrefix("refused:"); }));
  EXPECT_FALSE(a->client.CurrentRoom()->isVisible);

  b->client.JoinRandomRoom({{"RoomTag", 2}});
  ASSERT_TRUE(Pump(all, [&] { return std::count_if(b->events.begin(), b->events.end(), [](auto& e) { return e.rfind("randomfailed", 0) == 0; }) == 2; }));
  a->client.SetRoomVisible(true);
  ASSERT_TRUE(Pump(all, [&] { return c->client.CurrentRoom()->isVisible; }));
  b->client.JoinRandomRoom(tag);
  ASSERT_TRUE(Pump(all, [&] { return b->client.InRoom(); }));
  EXPECT_EQ(b->client.CurrentRoom()->name, "hidden");
  EXPECT_EQ(b->client.CurrentRoom()->properties.at("RoomTag").AsInt(), 1);
}

TEST_P(RoomFlow, APlayerWhoDropsLosesItsObjectsForTheOthers) {
  auto a = Player("anna"), c = Player("cleo");
  // The dropping player goes through a link of its own that can be cut.
  UdpProxy ownLink(Port(), {});
  auto b = std::make_unique<TestPlayer>(ownLink.Port(), "ben");
  std::vector<TestPlayer*> all{a.get(), b.get(), c.get()};
  ASSERT_TRUE(Enter(all, *a, "drop", true));
  ASSERT_TRUE(Enter(all, *b, "drop", false));
  a->SpawnCar(1);
  const int bCar = b->SpawnCar(2);
  b->SetState(bCar, 2);
  ASSERT_TRUE(Pump(all, [&] { return a->cars.size() == 2 && b->cars.size() == 2; }));
  const int bActor = b->Actor();
  ownLink.Cut();
  ASSERT_TRUE(PumpUntil(Clients(all), [&] { return a->Has("playerleft:ben") && b->HasPrefix("disconnected"); }, 15000ms));
  EXPECT_EQ(a->CountOwnedBy(bActor), 0);
  // The cut-off player notices the silence too, and is told it left the room.
  EXPECT_TRUE(b->Has("disconnected:connection timed out"));
  EXPECT_TRUE(b->Has("left"));
  EXPECT_EQ(server.Totals()->timeouts.load(), 1u);  // the service noticed the silence itself
  ASSERT_TRUE(Enter(all, *c, "drop", false));
  ASSERT_TRUE(Pump(all, [&] { return c->World() == a->World(); }));
  EXPECT_EQ(c->cars.size(), 1u);
  EXPECT_EQ(c->CountOwnedBy(bActor), 0);
}

// On several threads the joins arrive at every thread at once, and most rooms they find are held
// by another thread: a seat is held for each on its way there, so rooms fill exactly as on one.
TEST_P(RoomFlow, ConcurrentRandomJoinsWithOneTagFillRoomsOfThreeExactly) {
  constexpr int kPlayers = 300;
  std::vector<std::unique_ptr<TestPlayer>> players;
  std::vector<TestPlayer*> all;
  for (int i = 0; i < kPlayers; ++i) {
    // A short connect time-out: a player stuck in a slow handshake gives up and tries again.
    players.push_back(std::make_unique<TestPlayer>(Port(), "p" + std::to_string(i), "mirquenta", 4000));
    all.push_back(players.back().get());
    players.back()->Connect();
  }
  // At 10 % loss a few of 300 ENet handshakes exceed the connect time-out (its retries back off
  // exponentially), and on a loaded machine a player can go silent long enough to be dropped.
  // Such a player connects again, in the lobby phase and in the joining phase alike, as a person
  // would; one back in the lobby without a room asks for a random room again. The room filling
  // is the test.
  int retries = 0, rejoins = 0;
  auto reconnect = [&] {
    for (auto* p : all)
      if (p->client.State() == mq::net::ClientState::Disconnected && retries < 100) {
        retries++;
        p->Connect();
      }
  };
  ASSERT_TRUE(Pump(all, [&] {
    return std::all_of(all.begin(), all.end(), [](TestPlayer* p) { return p->client.InLobby(); });
  }, reconnect)) << Census(all);
  if (!GetParam().impaired) {
    EXPECT_EQ(retries, 0);
  }
  for (auto* p : all) p->client.JoinRandomRoom({{"RoomTag", 2}}, 0, GameRoom(2));
  ASSERT_TRUE(Pump(all, [&] {
    return std::all_of(all.begin(), all.end(), [](TestPlayer* p) { return p->client.InRoom(); });
  }, [&] {
    reconnect();
    for (auto* p : all)
      if (p->client.State() == mq::net::ClientState::InLobby && rejoins < 100 &&
          p->client.JoinRandomRoom({{"RoomTag", 2}}, 0, GameRoom(2)))
        rejoins++;
  })) << Census(all) << "; retries " << retries << ", rejoins " << rejoins;
  if (!GetParam().impaired) {
    EXPECT_EQ(retries, 0);
    EXPECT_EQ(rejoins, 0);
  }
  std::map<std::string, int> sizes;
  for (auto* p : all) sizes[p->client.CurrentRoom()->name]++;
  EXPECT_EQ(sizes.size(), 100u);
  for (const auto& [name, n] : sizes) EXPECT_EQ(n, 3) << name;
  EXPECT_EQ(server.Totals()->rooms.load(), 100);
  EXPECT_EQ(server.Totals()->players.load(), kPlayers);
}

INSTANTIATE_TEST_SUITE_P(Links, RoomFlow,
                         ::testing::Values(Link{"Direct", {}, false}, Link{"Impaired", {.loss = 0.10, .delayMs = 50, .reorder = 0.02}, true},
                                           Link{"DirectFourThreads", {}, false, 4},
                                           Link{"ImpairedFourThreads", {.loss = 0.10, .delayMs = 50, .reorder = 0.02}, true, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

class RoomService : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.started) << server.error; }
  ServerThread server;
};

TEST_F(RoomService, RegionsVersionsAndApplicationsNeverMeet) {
  TestPlayer eu(server.Port(), "eu"), jp(server.Port(), "jp"), old(server.Port(), "old"), other(server.Port(), "x", "otherapp");
  std::vector<TestPlayer*> all{&eu, &jp, &old, &other};
  eu.Connect("eu", "1.0.0");
  jp.Connect("jp", "1.0.0");
  old.Connect("eu", "0.9.0");
  other.Connect("eu", "1.0.0");
  ASSERT_TRUE(PumpUntil(Clients(all), [&] {
    return std::all_of(all.begin(), all.end(), [](TestPlayer* p) { return p->client.InLobby(); });
  }));
  eu.client.CreateRoom("same", GameRoom(0));
  ASSERT_TRUE(PumpUntil(Clients(all), [&] { return eu.client.InRoom(); }));
  for (auto* p : {&jp, &old, &other}) p->client.JoinRoom("same");
  ASSERT_TRUE(PumpUntil(Clients(all), [&] { return jp.HasPrefix("joinfailed") && old.HasPrefix("joinfailed") && other.HasPrefix("joinfailed"); }));
  // The same name is free in every other namespace.
  jp.client.CreateRoom("same", GameRoom(0));
  ASSERT_TRUE(PumpUntil(Clients(all), [&] { return jp.client.InRoom(); }));
  EXPECT_EQ(jp.client.PlayerList().size(), 1u);
}

TEST_F(RoomService, PropertiesAndNickNamesReachEveryone) {
  TestPlayer a(server.Port(), "anna"), b(server.Port(), "ben");
  std::vector<TestPlayer*> all{&a, &b};
  a.Connect();
  b.Connect();
  ASSERT_TRUE(PumpUntil(Clients(all), [&] { return a.client.InLobby() && b.client.InLobby(); }));
  a.client.CreateRoom("props", GameRoom(2));
  ASSERT_TRUE(PumpUntil(Clients(all), [&] { return a.client.InRoom(); }));
  a.client.SetLocalPlayerProperties({{"TrackSceneName", "Autumn hills"}});
  ASSERT_TRUE(PumpUntil(Clients(all), [&] { return a.Has("playerprops:anna"); }));
  b.client.JoinRoom("props");
  ASSERT_TRUE(PumpUntil(Clients(all), [&] { return b.client.InRoom(); }));
  // A joiner sees the properties set before it came.
  const mq::net::Player* annaSeenByBen = b.client.FindPlayer(a.Actor());
  ASSERT_NE(annaSeenByBen, nullptr);
  EXPECT_EQ(annaSeenByBen->properties.at("TrackSceneName").AsString(), "Autumn hills");
  EXPECT_EQ(b.client.CurrentRoom()->properties.at("RoomTag").AsInt(), 2);
  EXPECT_EQ(b.client.CurrentRoom()->propertiesListedInLobby, std::vector<std::string>{"RoomTag"});

  b.client.SetLocalPlayerProperties({{"TrackSceneName", "Harbour"}});
  b.client.SetNickName("benny");
  a.client.SetRoomProperties({{"Weather", "rain"}});
  ASSERT_TRUE(PumpUntil(Clients(all), [&] {
    const auto* ben = a.client.FindPlayer(b.Actor());
    return ben && ben->nickName == "benny" && ben->properties.count("TrackSceneName") &&
           ben->properties.at("TrackSceneName").AsString() == "Harbour" &&
           b.client.CurrentRoom()->properties.count("Weather");
  }));
  a.client.SetLocalPlayerProperties({{"TrackSceneName", nullptr}});  // nil deletes
  ASSERT_TRUE(PumpUntil(Clients(all), [&] { return b.client.FindPlayer(a.Actor())->properties.empty(); }));

  // A name the service would refuse is refused at once and the old one stays; the longest
  // accepted one (a typed name, "_" and a UUID) reaches the others whole.
  EXPECT_FALSE(b.client.SetNickName(std::string(mq::net::proto::kMaxNickBytes + 1, 'n')));
  EXPECT_FALSE(b.client.SetNickName("be\xffn"));
  EXPECT_EQ(b.client.LocalPlayer()->nickName, "benny");
  EXPECT_EQ(b.warnings.size(), 2u);
  const std::string longest = std::string(27, 'n') + "_" + "0f8fad5b-d9cb-469f-a165-70867728950e";
  ASSERT_EQ(longest.size(), mq::net::proto::kMaxNickBytes);
  EXPECT_TRUE(b.client.SetNickName(longest));
  ASSERT_TRUE(PumpUntil(Clients(all), [&] { return a.client.FindPlayer(b.Actor())->nickName == longest; }));
  EXPECT_TRUE(b.client.InRoom());
}

TEST_F(RoomService, PlayerPropertiesSetOutsideARoomGoAlongIntoTheNextRoom) {
  TestPlayer a(server.Port(), "anna"), b(server.Port(), "ben");
  std::vector<TestPlayer*> all{&a, &b};
  // Set before connecting (a track loaded at start-up) and changed in the lobby.
  EXPECT_TRUE(b.client.SetLocalPlayerProperties({{"TrackSceneName", "Autumn hills"}, {"Car", 7}}));
  a.Connect();
  b.Connect();
  ASSERT_TRUE(PumpUntil(Clients(all), [&] { return a.client.InLobby() && b.client.InLobby(); }));
  EXPECT_TRUE(b.client.SetLocalPlayerProperties({{"Car", nullptr}, {"TrackSceneName", "Harbour"}}));
  a.client.CreateRoom("carry", GameRoom(0));
  ASSERT_TRUE(PumpUntil(Clients(all), [&] { return a.client.InRoom(); }));
  mq::net::Properties seenOnJoin;
  b.client.callbacks.onJoinedRoom = [&] { seenOnJoin = b.client.LocalPlayer()->properties; };
  b.client.JoinRoom("carry");
  ASSERT_TRUE(PumpUntil(Clients(all), [&] {
    const auto* ben = a.client.FindPlayer(b.Actor());
    return ben && ben->properties.count("TrackSceneName");
  }));
  EXPECT_EQ(a.client.FindPlayer(b.Actor())->properties.at("TrackSceneName").AsString(), "Harbour");
  EXPECT_EQ(a.client.FindPlayer(b.Actor())->properties.size(), 1u);
  ASSERT_EQ(seenOnJoin.size(), 1u);
  EXPECT_EQ(seenOnJoin.at("TrackSceneName").AsString(), "Harbour");
}

TEST_F(RoomService, ConnectionFailuresEndInDisconnectedWithTheirCause) {
  // Nobody listens on a port of a freshly closed socket.
  std::uint16_t deadPort;
  {
    ServerThread gone;
    deadPort = gone.Port();
  }
  mq::net::RoomClientSettings s = TestPlayer::Settings(deadPort, "mirquenta");
  s.connectTimeoutMs = 500;
  RoomClient nobody(s);
  std::string nobodyCause;
  nobody.callbacks.onDisconnected = [&](mq::net::DisconnectCause c) { nobodyCause = mq::net::ToString(c); };
  nobody.ConnectToRegion("eu", "1.0.0");

  mq::net::RoomClientSettings empty;
  empty.directory = mq::net::RegionDirectory();
  RoomClient lost(empty);
  std::string lostCause;
  lost.callbacks.onDisconnected = [&](mq::net::DisconnectCause c) { lostCause = mq::net::ToString(c); };
  lost.ConnectToRegion("eu", "1.0.0");

  // A host name goes through the resolver off the frame loop.
  mq::net::RoomClientSettings named = TestPlayer::Settings(server.Port(), "mirquenta");
  named.directory = mq::net::RegionDirectory(mq::net::ServerAddress{"localhost", server.Port()});
  RoomClient byName(named);
  bool byNameConnected = false;
  byName.callbacks.onConnected = [&] { byNameConnected = true; };
  byName.ConnectToRegion("eu", "1.0.0");

  auto config = TestRoomConfig();
  config.regions = {"jp"};
  ServerThread jpOnly(config);
  TestPlayer wrongRegion(jpOnly.Port());
  wrongRegion.Connect("eu");

  ASSERT_TRUE(PumpUntil({&nobody, &lost, &wrongRegion.client, &byName}, [&] {
    return !nobodyCause.empty() && !lostCause.empty() && wrongRegion.HasPrefix("disconnected") && byNameConnected;
  }));
  EXPECT_EQ(nobodyCause, "server unreachable");
  EXPECT_EQ(lostCause, "server address not found");
  EXPECT_TRUE(wrongRegion.Has("disconnected:region not served"));
  EXPECT_FALSE(wrongRegion.Has("connected"));
}

TEST_F(RoomService, ShutdownTellsClientsWhy) {
  auto own = std::make_unique<ServerThread>();
  TestPlayer a(own->Port(), "anna");
  a.Connect();
  ASSERT_TRUE(PumpUntil({&a.client}, [&] { return a.client.InLobby(); }));
  a.client.CreateRoom("bye", GameRoom(0));
  ASSERT_TRUE(PumpUntil({&a.client}, [&] { return a.client.InRoom(); }));
  std::thread stopper([&] { own->Stop(); });
  const bool told = PumpUntil({&a.client}, [&] { return a.HasPrefix("disconnected"); });
  stopper.join();
  ASSERT_TRUE(told);
  EXPECT_TRUE(a.Has("left"));
  EXPECT_TRUE(a.Has("disconnected:server shutdown"));
}

TEST_F(RoomService, AFullCallLogRefusesTheCallForEveryone) {
  auto config = TestRoomConfig();
  config.rooms.maxLogEntries = 5;
  ServerThread small(config);
  TestPlayer a(small.Port(), "anna"), b(small.Port(), "ben");
  std::vector<TestPlayer*> all{&a, &b};
  a.Connect();
  b.Connect();
  ASSERT_TRUE(PumpUntil(Clients(all), [&] { return a.client.InLobby() && b.client.InLobby(); }));
  a.client.CreateRoom("log", GameRoom(0));
  ASSERT_TRUE(PumpUntil(Clients(all), [&] { return a.client.InRoom(); }));
  b.client.JoinRoom("log");
  ASSERT_TRUE(PumpUntil(Clients(all), [&] { return b.client.InRoom(); }));
  for (int i = 0; i < 7; ++i) a.SpawnCar(i);
  ASSERT_TRUE(PumpUntil(Clients(all), [&] { return a.HasPrefix("refused:11:"); }));
  PumpFor(Clients(all), 100ms);
  EXPECT_EQ(a.cars.size(), 5u);
  EXPECT_EQ(b.cars.size(), 5u);
  // Unbuffered calls still flow.
  a.client.Rpc(kSceneView, "Ping", RpcTarget::Others, {});
  ASSERT_TRUE(PumpUntil(Clients(all), [&] { return b.pings == 1; }));
}

}  // namespace

namespace {

TEST_F(RoomService, RefusedRequestsCarryTheirCodeAndTextAndLeaveThePlayerInTheLobby) {
  TestPlayer a(server.Port(), "anna"), b(server.Port(), "ben");
  std::vector<TestPlayer*> all{&a, &b};
  a.Connect();
  b.Connect();
  ASSERT_TRUE(PumpUntil(Clients(all), [&] { return a.client.InLobby() && b.client.InLobby(); }));
  a.client.CreateRoom("taken", GameRoom(1));
  ASSERT_TRUE(PumpUntil(Clients(all), [&] { return a.client.InRoom(); }));

  // A closed room keeps its name but takes nobody, by name or at random; the event tells the
  // players inside.
  a.client.SetRoomOpen(false);
  ASSERT_TRUE(PumpUntil(Clients(all), [&] { return a.Has("roomprops") && !a.client.CurrentRoom()->isOpen; }));
  EXPECT_TRUE(a.client.CurrentRoom()->isVisible);

  using mq::net::proto::ErrorCode;
  const struct {
    std::function<void()> request;
    std::string expected;
  } cases[] = {
      {[&] { b.client.CreateRoom("taken", GameRoom(1)); },
       "createfailed:" + std::to_string(ErrorCode::kErrRoomExists) + ":A room with that name already exists."},
      {[&] { b.client.JoinRoom("nowhere"); },
       "joinfailed:" + std::to_string(ErrorCode::kErrRoomNotFound) + ":There is no room with that name."},
      {[&] { b.client.JoinRoom("taken"); },
       "joinfailed:" + std::to_string(ErrorCode::kErrRoomClosed) + ":The room is closed."},
      {[&] { b.client.JoinRandomRoom({{"RoomTag", 1}}); },
       "randomfailed:" + std::to_string(ErrorCode::kErrNoMatch) + ":No open room was found."},
  };
  for (const auto& c : cases) {
    b.events.clear();
    c.request();
    ASSERT_TRUE(PumpUntil(Clients(all), [&] { return !b.events.empty(); })) << c.expected;
    EXPECT_EQ(b.events, std::vector<std::string>{c.expected});
    EXPECT_TRUE(b.client.InLobby()) << c.expected;
  }

  a.client.SetRoomOpen(true);
  b.client.JoinRandomRoom({{"RoomTag", 1}});
  ASSERT_TRUE(PumpUntil(Clients(all), [&] { return b.client.InRoom(); })) << b.events.back();
  EXPECT_TRUE(b.client.CurrentRoom()->isOpen);
  EXPECT_EQ(b.client.CurrentRoom()->name, "taken");
}

// What one identity hears: method, the sender's nick name as the service stamped it, arguments.
struct CallRecorder : mq::net::NetworkViewHandler {
  std::vector<std::string> seen;
  void OnRpc(const std::string& method, const ValueList& args, const mq::net::RpcInfo& info) override {
    std::string line = method + ":" + (info.sender ? info.sender->nickName : "?");
    for (const auto& v : args)
      line += ":" + (v.IsBool()     ? std::string(v.AsBool() ? "true" : "false")
                     : v.IsPlayer() ? "player" + std::to_string(v.AsPlayer().actorNumber)
                                    : std::to_string(v.AsInt32()));
    seen.push_back(line);
  }
};

// A joiner announces its existing car to the others only, then sets its state and pause flag;
// all of it is kept for later joiners, each call at its latest value.
TEST_F(RoomService, AnAnnouncementToTheOthersAndLatestStateCallsReachALateJoinerOnly) {
  constexpr int kManager = 2;  // a scene identity besides the test world's own
  TestPlayer a(server.Port(), "anna_x"), b(server.Port(), "ben_y"), c(server.Port(), "cleo_z");
  std::vector<TestPlayer*> all{&a, &b, &c};
  CallRecorder aManager, bManager, cManager, cCar;
  a.client.RegisterView(kManager, &aManager);
  b.client.RegisterView(kManager, &bManager);
  c.client.RegisterView(kManager, &cManager);
  for (auto* p : all) p->Connect();
  ASSERT_TRUE(PumpUntil(Clients(all), [&] { return a.client.InLobby() && b.client.InLobby() && c.client.InLobby(); }));
  a.client.CreateRoom("late", GameRoom(0));
  ASSERT_TRUE(PumpUntil(Clients(all), [&] { return a.client.InRoom(); }));
  b.client.JoinRoom("late");
  ASSERT_TRUE(PumpUntil(Clients(all), [&] { return b.client.InRoom() && a.Has("entered:ben_y"); }));

  const int car = b.client.AllocateViewId();
  ASSERT_NE(car, 0);
  EXPECT_TRUE(b.client.IsMine(car));
  EXPECT_FALSE(a.client.IsMine(car));
  EXPECT_TRUE(a.client.IsMine(kManager));  // the master answers for the scene's identities
  EXPECT_FALSE(b.client.IsMine(kManager));
  ASSERT_TRUE(b.client.Rpc(kManager, "InstantiateOnJoinRoom", RpcTarget::Others, {7, car, PlayerRef{b.Actor()}},
                           RpcOptions{RpcBuffer::Buffered, car, ViewLifecycle::Create}));
  for (int state : {1, 2, 3}) b.client.Rpc(car, "SetState", RpcTarget::All, {state}, RpcOptions{RpcBuffer::BufferedLatest});
  for (bool pause : {true, false, true}) b.client.Rpc(car, "SetIsAppPause", RpcTarget::All, {pause}, RpcOptions{RpcBuffer::BufferedLatest});
  ASSERT_TRUE(PumpUntil(Clients(all), [&] { return !aManager.seen.empty(); }));
  PumpFor(Clients(all), 100ms);
  const std::string announce = "InstantiateOnJoinRoom:ben_y:7:" + std::to_string(car) + ":player" + std::to_string(b.Actor());
  EXPECT_EQ(aManager.seen, std::vector<std::string>{announce});
  EXPECT_TRUE(bManager.seen.empty());  // the others only

  // The joiner's copy of the car exists before the replay comes, as the announcement would make it.
  c.client.RegisterView(car, &cCar);
  c.client.JoinRoom("late");
  ASSERT_TRUE(PumpUntil(Clients(all), [&] { return c.client.InRoom() && cCar.seen.size() >= 2; }));
  PumpFor(Clients(all), 100ms);
  EXPECT_EQ(cManager.seen, std::vector<std::string>{announce});
  EXPECT_EQ(cCar.seen, (std::vector<std::string>{"SetState:ben_y:3", "SetIsAppPause:ben_y:true"}));
  c.client.UnregisterView(car, &cCar);
  for (auto* p : all) p->client.UnregisterView(kManager);
}

}  // namespace

namespace {

// A paused application keeps its seat for a while: the others see no departure, and what they
// sent meanwhile arrives in order on the return. Past the keep-alive limit the player is let go.
// The service and the players judge silence by a clock the test moves on only once every thread
// reading it has had its turn, so a busy machine cannot make anyone seem silent.
TEST_F(RoomService, APausedPlayerStaysInTheRoomUntilItsKeepAliveEnds) {
  LockstepClock clock;
  auto config = TestRoomConfig();
  config.service.silenceTimeoutMs = 400;
  config.service.heartbeatIntervalMs = 100;
  config.service.clock = clock.Source();
  ServerThread quick(config);
  ASSERT_TRUE(clock.WaitForReaders(1));  // the service's thread
  auto settings = [&](int keepAliveMs) {
    auto s = TestPlayer::Settings(quick.Port(), "mirquenta");
    s.peerTimeoutMs = 400;
    s.heartbeatIntervalMs = 100;
    s.pausedKeepAliveMs = keepAliveMs;
    s.clock = clock.Source();
    return s;
  };
  TestPlayer a(settings(60000), "anna"), b(settings(60000), "ben"), c(settings(300), "cleo");
  std::vector<TestPlayer*> all{&a, &b, &c};
  for (auto* p : all) p->Connect();
  ASSERT_TRUE(PumpUntil(clock, Clients(all), [&] { return a.client.InLobby() && b.client.InLobby() && c.client.InLobby(); }));
  a.client.CreateRoom("pause", GameRoom(0));
  ASSERT_TRUE(PumpUntil(clock, Clients(all), [&] { return a.client.InRoom(); }));
  b.client.JoinRoom("pause");
  c.client.JoinRoom("pause");
  ASSERT_TRUE(PumpUntil(clock, Clients(all), [&] { return a.Has("entered:ben") && a.Has("entered:cleo"); }));
  const int bCar = b.SpawnCar(5);
  ASSERT_TRUE(PumpUntil(clock, Clients(all), [&] { return a.cars.count(bCar) && b.cars.count(bCar); }));

  // The pause call said on the way out reaches the others although the frame loop stops.
  b.SetState(bCar, 4);
  b.client.SetPaused(true);
  c.client.SetPaused(true);
  for (int i = 0; i < 3; ++i) a.client.Rpc(kSceneView, "Ping", RpcTarget::Others, {});
  ASSERT_TRUE(PumpUntil(clock, {&a.client}, [&] { return a.Has("playerleft:cleo"); }));
  PumpFor(clock, {&a.client}, 1200ms);  // three times the silence that ends a connection
  ASSERT_FALSE(a.Has("playerleft:ben"));
  EXPECT_EQ(a.cars.at(bCar)->state, 4);
  EXPECT_EQ(b.pings, 0);

  b.client.SetPaused(false);
  c.client.SetPaused(false);
  ASSERT_TRUE(PumpUntil(clock, Clients(all), [&] { return b.pings == 3 && c.HasPrefix("disconnected"); }));
  EXPECT_TRUE(b.client.InRoom());
  EXPECT_FALSE(b.HasPrefix("disconnected"));
  EXPECT_TRUE(b.Has("playerleft:cleo"));
  EXPECT_TRUE(c.Has("left"));
  b.SetState(bCar, 2);
  ASSERT_TRUE(PumpUntil(clock, Clients(all), [&] { return a.cars.at(bCar)->state == 2; }));
}

}  // namespace
