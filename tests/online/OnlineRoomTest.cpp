// The game in a room of the real server: mirquenta-server runs on loopback (ports chosen by the
// system), the game process is player A, and a second player B speaks the game's own room
// protocol from the test (its car's creation call with a tuning record, its state stream), so
// both sides of every exchange are checked.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "support/ChildProcess.h"
#include "netproxy/UdpProxy.h"
#include "common/Const.h"
#include "online/GameNetwork.h"
#include "online/NetworkUI.h"
#include "platform/ui/Graphic.h"
#include "storage/PlayerPrefsEx.h"
#include "online/PlayerText.h"
#include "platform/core/GameObject.h"
#include "platform/net/Protocol.h"
#include "platform/net/RoomClient.h"
#include "tracks/TrackContext.h"
#include "tracks/TrackSceneManager.h"
#include "vehicle/GVehicle.h"
#include "vehicle/GVehicleInstanceContainer.h"
#include "vehicle/GVehicleSettingPreset.h"
#include "vehicle/GVehicleSettingSerializer.h"

namespace mirquenta {
namespace {

using namespace std::chrono_literals;
using testing_support::DataDirTest;
using testing_support::GameProcess;
namespace net = mq::net;

GVehicleInstanceContainer* Container() { return mq::FindObjectOfType<GVehicleInstanceContainer>(); }
GVehicle* PlayerCar() {
  GVehicleInstanceContainer* c = Container();
  return c ? c->GetPlayerGVehicle() : nullptr;
}
GameNetwork* Network() { return mq::FindObjectOfType<GameNetwork>(); }

// mirquenta-server as its own process, stopped when the test ends.
class ServerProcess {
 public:
  explicit ServerProcess(const std::string& latestVersion) {
    ready = ::testing::TempDir() + "mq_online_ready_" + std::to_string(getpid()) + "_" + std::to_string(++count);
    std::remove(ready.c_str());
    std::vector<std::string> args = {MQ_SERVER_EXE,  "--services",  "room,http", "--room-port",      "0",
                                     "--http-port",  "0",           "--latest-version", latestVersion, "--ready-file",
                                     ready,          "--log-level", "warning"};
    pid = mq::test::SpawnTiedToTest(args);
    for (int i = 0; pid && i < 500 && (roomPort == 0 || httpPort == 0); ++i) {
      std::this_thread::sleep_for(10ms);
      std::ifstream in(ready);
      std::string line;
      while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const int v = std::atoi(line.c_str() + eq + 1);
        if (line.compare(0, eq, "room_port") == 0) roomPort = v;
        if (line.compare(0, eq, "http_port") == 0) httpPort = v;
      }
    }
  }
  ~ServerProcess() { Kill(); }
  void Kill() {
    if (pid == 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = 0;
    std::remove(ready.c_str());
  }
  // Points the game's endpoint settings at this server.
  void UseFromGame() const {
    Const::Net::RoomServers = "*=127.0.0.1:" + std::to_string(roomPort);
    Const::App::LatestVersionURL = "http://127.0.0.1:" + std::to_string(httpPort) + "/version";
  }
  pid_t pid = 0;
  int roomPort = 0, httpPort = 0;

 private:
  std::string ready;
  static inline int count = 0;
};

// Player B: the game's room protocol spoken by hand.
struct PeerCar : net::NetworkViewHandler {
  int viewId = 0, model = 0;
  GVehicleSetting setting{};
  std::string owner;
  mq::Vec3 streamPos{0.0f};
  int streams = 0;
  int states = 0;
  void OnRpc(const std::string& method, const net::ValueList&, const net::RpcInfo&) override {
    if (method == "SetState") ++states;
  }
  void OnStreamRead(net::StreamReader& s, const net::StreamInfo&) override {
    if (s.Read(streamPos)) ++streams;
  }
};

class Peer : public net::NetworkViewHandler {
 public:
  explicit Peer(int port, std::string nick) : client(Settings(port)), nick(std::move(nick)) {
    client.RegisterView(GameNetwork::SceneViewId, this);
    auto& cb = client.callbacks;
    cb.onConnected = [this] { client.JoinLobby(); };
    cb.onJoinedLobby = [this] { lobby = true; };
    cb.onJoinedRoom = [this] { joined = true; };
    cb.onJoinRoomFailed = [this](int, const std::string& m) { failed = m; };
    cb.onJoinRandomFailed = [this](int, const std::string& m) { failed = m; };
  }
  ~Peer() override {
    for (auto& [id, car] : cars) client.UnregisterView(id, car.get());
    client.UnregisterView(GameNetwork::SceneViewId, this);
  }
  static net::RoomClientSettings Settings(int port) {
    net::RoomClientSettings s;
    s.directory = net::RegionDirectory(net::ServerAddress{"127.0.0.1", static_cast<std::uint16_t>(port)});
    return s;
  }
  void Connect(const std::string& region = "jp") {
    client.SetNickName(nick + "_0f8fad5b-d9cb-469f-a165-70867728950e");
    client.ConnectToRegion(region, Const::App::Version);
  }
  int Actor() const { return client.LocalPlayer() ? client.LocalPlayer()->actorNumber : 0; }

  // B's own car, announced as the game announces a car.
  void SpawnCar(GVehicleName model, const GVehicleSetting& setting, int id = 0, int claimedActor = 0) {
    if (id == 0) id = client.AllocateViewId();
    myCar = id;
    client.Rpc(GameNetwork::SceneViewId, "Instantiate", net::RpcTarget::All,
               {static_cast<int>(model), mq::Vec3(5.0f, 0.5f, 0.0f), mq::Quat(1, 0, 0, 0),
                net::Value::Custom(GVehicleSettingSerializer::TypeCode, setting), id,
                net::PlayerRef{claimedActor ? claimedActor : Actor()}},
               net::RpcOptions{net::RpcBuffer::Buffered, id, net::ViewLifecycle::Create});
  }

  void OnRpc(const std::string& method, const net::ValueList& args, const net::RpcInfo& info) override {
    calls.push_back(method);
    if (info.senderActor != Actor() && !args.empty() && args.back().IsInt() && method == "Destroy")
      othersCars.erase(args.back().AsInt32());
    if (info.senderActor != Actor() && args.size() == 6 && args[4].IsInt() && method.rfind("Instantiate", 0) == 0)
      othersCars.insert(args[4].AsInt32());
    // B's own cars come back to it too; the test drives those itself.
    if ((method == "Instantiate" || method == "InstantiateOnJoinRoom") && args.size() == 6 && info.senderActor != Actor()) {
      auto car = std::make_unique<PeerCar>();
      car->model = args[0].AsInt32();
      car->viewId = args[4].AsInt32();
      if (const GVehicleSetting* s = args[3].As<GVehicleSetting>()) car->setting = *s;
      car->owner = info.sender ? PlayerText::DisplayName(info.sender->nickName) : "";
      client.RegisterView(car->viewId, car.get());
      cars[car->viewId] = std::move(car);
    }
  }

  net::RoomClient client;
  std::string nick;
  bool lobby = false, joined = false;
  std::string failed;
  std::vector<std::string> calls;
  std::map<int, std::unique_ptr<PeerCar>> cars;
  // The other players' cars that exist for this peer: made and not yet destroyed.
  std::set<int> othersCars;
  int myCar = 0;
};

// B's car as its owner drives it: a straight line along x at `speed`, streamed as the game does.
struct DrivenCar : net::NetworkViewHandler {
  mq::Vec3 pos{5.0f, 0.5f, 0.0f};
  mq::Vec3 vel{0.0f};
  bool poison = false;
  int writes = 0;
  bool OnStreamWrite(net::StreamWriter& s) override {
    ++writes;
    s.Write(poison ? mq::Vec3(std::nanf(""), 0.0f, 0.0f) : pos);
    s.Write(mq::Quat(1, 0, 0, 0));
    s.Write(vel);
    s.Write(mq::Vec3(0.0f));
    for (int i = 0; i < 10; ++i) s.Write(i == 1 ? 8000 : 0);  // throttle held
    return true;
  }
};

class OnlineRoomTest : public DataDirTest {
 protected:
  void TearDown() override {
    Const::Net::RoomServers = savedRooms;
    Const::App::LatestVersionURL = savedVersion;
    DataDirTest::TearDown();
  }
  // Steps the game and the peers together (one game frame, then each peer's service).
  // Frames are paced at the game's frame rate, so the game's clock and the network's agree.
  static bool Pump(GameProcess& game, std::vector<Peer*> peers, const std::function<bool()>& done, int frames = 600) {
    for (int i = 0; i < frames; ++i) {
      if (done()) return true;
      Step(game, peers);
    }
    return done();
  }
  static void Step(GameProcess& game, const std::vector<Peer*>& peers) {
    const auto next = std::chrono::steady_clock::now() + std::chrono::microseconds(1'000'000 / 58);
    game.Frames(1);
    for (Peer* p : peers) p->client.Service();
    std::this_thread::sleep_until(next);
  }
  // Player A opens the game and creates (or joins) a room.
  static bool StartAndConnect(GameProcess& game, const std::string& room, GameNetwork::ConnectMode mode) {
    if (!game.Until([&] { return game.run->Finished() && PlayerCar() != nullptr; })) return false;
    Network()->ConnectMasterServer(room, 3, RoomTag::Drift, mode, "ann");
    return true;
  }
  std::string savedRooms = Const::Net::RoomServers;
  std::string savedVersion = Const::App::LatestVersionURL;
};

TEST_F(OnlineRoomTest, TwoPlayersSeeEachOthersTunedCarsMoveAndTheLeaverIsGone) {
  ServerProcess server(Const::App::Version);
  ASSERT_GT(server.roomPort, 0);
  server.UseFromGame();
  GameProcess game(/*autoStart=*/true);
  ASSERT_TRUE(StartAndConnect(game, "alpha", GameNetwork::ConnectMode::Create));
  GameNetwork* network = Network();
  ASSERT_TRUE(Pump(game, {}, [&] { return network->InRoom(); })) << "A's room is made";
  EXPECT_EQ(network->Messages().back(), "join room alpha");
  GVehicle* mine = PlayerCar();
  ASSERT_NE(mine, nullptr);
  EXPECT_NE(mine->ViewId(), 0) << "joining gives the car an identity";
  EXPECT_EQ(net::proto::OwnerOfView(mine->ViewId()), network->Client().LocalPlayer()->actorNumber);
  const GVehicleSetting aSetting = mine->GetSettings();
  EXPECT_FALSE(network->Client().CurrentRoom()->isVisible) << "created invisible";

  // A random joiner with the same tag does not find the invisible room.
  Peer rover(server.roomPort, "rover");
  rover.Connect();
  ASSERT_TRUE(Pump(game, {&rover}, [&] { return rover.lobby; }));
  rover.client.JoinRandomRoom({{Const::Net::PropertyKey::RoomTag, net::Value(static_cast<int>(RoomTag::Drift))}});
  ASSERT_TRUE(Pump(game, {&rover}, [&] { return !rover.failed.empty() || rover.joined; }));
  EXPECT_FALSE(rover.joined);

  // B joins by name and sees A's car announced with A's tuning and name.
  Peer bob(server.roomPort, "bob");
  bob.Connect();
  ASSERT_TRUE(Pump(game, {&bob}, [&] { return bob.lobby; }));
  bob.client.JoinRoom("alpha");
  ASSERT_TRUE(Pump(game, {&bob}, [&] { return bob.joined && bob.cars.count(mine->ViewId()) == 1; }));
  const PeerCar& aOnB = *bob.cars[mine->ViewId()];
  EXPECT_EQ(aOnB.owner, "ann");
  EXPECT_EQ(aOnB.model, static_cast<int>(mine->gVehicleName));
  EXPECT_EQ(aOnB.setting.BodyColor, aSetting.BodyColor);
  EXPECT_EQ(aOnB.setting.GWheelName, aSetting.GWheelName);
  EXPECT_EQ(aOnB.setting.GVehicleEngine, aSetting.GVehicleEngine);
  // A hears of B in its own time: B's view of the room can be complete a frame before A's.
  EXPECT_TRUE(Pump(game, {&bob}, [&] {
    return std::find(network->Messages().begin(), network->Messages().end(), "joined bob") != network->Messages().end();
  }));
  // A's stream reaches B with A's position.
  ASSERT_TRUE(Pump(game, {&bob}, [&] { return aOnB.streams > 20; }));
  EXPECT_NEAR(glm::distance(aOnB.streamPos, mine->rigidBody->Position()), 0.0f, 0.5f);

  // B's car with its own tuning appears on A's side, hidden until placed, then moving with B.
  GVehicleSetting bSetting = *GVehicleSettingPreset::Get(GVehicleName::ar8);
  bSetting.BodyColor = mq::Color(0.1f, 0.8f, 0.3f, 1.0f);
  bSetting.GWheelName = static_cast<GWheelName>(7);
  bSetting.CurrentTrack = aSetting.CurrentTrack;
  DrivenCar driven;
  bob.SpawnCar(GVehicleName::ar8, bSetting);
  ASSERT_TRUE(Pump(game, {&bob}, [&] { return Container()->GetOthersVehicles().size() == 1; }));
  GVehicle* bOnA = Container()->GetOthersVehicles()[0];
  mq::Ref<GVehicle> bOnARef(bOnA);
  EXPECT_EQ(bOnA->ViewId(), bob.myCar);
  EXPECT_EQ(bOnA->gVehicleName, GVehicleName::ar8);
  EXPECT_EQ(bOnA->NickName(), "bob");
  EXPECT_EQ(bOnA->GetSettings().BodyColor, bSetting.BodyColor);
  EXPECT_EQ(bOnA->BodyColor(), bSetting.BodyColor) << "painted as B tuned it";
  EXPECT_EQ(bOnA->GetSettings().GWheelName, bSetting.GWheelName);
  EXPECT_TRUE(bOnA->IsRemoteClientTeleport()) << "hidden until the first message places it";
  EXPECT_FALSE(bOnA->model->ActiveSelf());
  EXPECT_FALSE(bOnA->stealthModel->ActiveSelf());
  // B's first message places the car at once, without sliding there.
  driven.pos = mq::Vec3(40.0f, 0.5f, -12.0f);
  bob.client.RegisterView(bob.myCar, &driven);
  ASSERT_TRUE(Pump(game, {&bob}, [&] { return !bOnA->IsRemoteClientTeleport(); }));
  game.Frames(1);
  EXPECT_LT(glm::distance(bOnA->GetTransform().Position(), driven.pos), 0.02f);
  driven.pos = mq::Vec3(5.0f, 0.5f, 0.0f);
  bOnA->SetIsRemoteClientTeleport(true);  // as after a resume: the next message jumps back
  ASSERT_TRUE(Pump(game, {&bob}, [&] { return !bOnA->IsRemoteClientTeleport(); }));

  // B drives along x at 10 m/s. A's copy runs behind by what is in flight (a message every
  // 22 ms, one frame of delivery) and no further.
  driven.vel = mq::Vec3(10.0f, 0.0f, 0.0f);
  float worst = 0.0f, sum = 0.0f;
  int samples = 0;
  for (int i = 0; i < 180; ++i) {
    driven.pos = mq::Vec3(5.0f + 10.0f * static_cast<float>(i) / 58.0f, 0.5f, 0.0f);
    Step(game, {&bob});
    if (i > 90) {
      const float gap = glm::distance(bOnA->GetTransform().Position(), driven.pos);
      worst = std::max(worst, gap);
      sum += gap;
      ++samples;
    }
  }
  std::printf("copy behind the owner at 10 m/s: mean %.3f m, worst %.3f m over %d frames\n", sum / samples, worst,
              samples);
  EXPECT_FALSE(bOnA->IsRemoteClientTeleport());
  EXPECT_GT(bOnA->GetTransform().Position().x, 20.0f) << "the car moved on A's screen";
  EXPECT_LT(worst, 0.8f) << "the copy keeps up with the messages";
  EXPECT_NEAR(bOnA->CorrectVel().x, 10.0f, 3.0f);

  // B stops: within a second the copy comes to rest where the owner stopped.
  driven.vel = mq::Vec3(0.0f);
  const mq::Vec3 stoppedAt = driven.pos;
  ASSERT_TRUE(Pump(game, {&bob}, [&] { return glm::distance(bOnA->GetTransform().Position(), stoppedAt) < 0.03f; }, 90))
      << "settled " << glm::distance(bOnA->GetTransform().Position(), stoppedAt) << " m away";

  // B leaves: A sees its car go and the notice.
  bob.client.LeaveRoom();
  ASSERT_TRUE(Pump(game, {&bob}, [&] { return !bOnARef; }));
  EXPECT_TRUE(Container()->GetOthersVehicles().empty());
  EXPECT_EQ(network->Messages().back(), "leave bob");
}

TEST_F(OnlineRoomTest, OtherCarsShowOnlyOnTheirTrackAndJumpInWhenEitherPlayerArrives) {
  ServerProcess server(Const::App::Version);
  ASSERT_GT(server.roomPort, 0);
  server.UseFromGame();
  GameProcess game(/*autoStart=*/true);
  ASSERT_TRUE(StartAndConnect(game, "epsilon", GameNetwork::ConnectMode::Create));
  GameNetwork* network = Network();
  ASSERT_TRUE(Pump(game, {}, [&] { return network->InRoom(); }));
  TrackSceneManager* tracks = mq::FindObjectOfType<TrackSceneManager>();
  const Track here = tracks->CurrentTrack;
  const Track there = here == Track::DriftRink ? Track::Curl : Track::DriftRink;

  Peer bob(server.roomPort, "bob");
  bob.Connect();
  ASSERT_TRUE(Pump(game, {&bob}, [&] { return bob.lobby; }));
  bob.client.JoinRoom("epsilon");
  ASSERT_TRUE(Pump(game, {&bob}, [&] { return bob.joined; }));
  GVehicleSetting bSetting = *GVehicleSettingPreset::Get(GVehicleName::ar8);
  bSetting.CurrentTrack = here;
  DrivenCar driven;
  driven.pos = mq::Vec3(40.0f, 0.5f, -12.0f);
  bob.SpawnCar(GVehicleName::ar8, bSetting);
  bob.client.RegisterView(bob.myCar, &driven);
  auto bOnA = [] {
    auto others = Container()->GetOthersVehicles();
    return others.size() == 1 ? others[0] : nullptr;
  };
  auto shown = [&] {
    GVehicle* car = bOnA();
    return car && !car->IsRemoteClientOffset && !car->IsRemoteClientTeleport() &&
           glm::distance(car->GetTransform().Position(), driven.pos) < 0.02f;
  };
  auto parked = [&] {
    GVehicle* car = bOnA();
    return car && car->IsRemoteClientOffset && car->IsRemoteClientTeleport() &&
           glm::distance(car->GetTransform().Position(), GVehicle::OffsetPosition()) < 0.01f;
  };
  ASSERT_TRUE(Pump(game, {&bob}, shown)) << "B's car on A's track shows where B drives it";

  // A goes to another track: B's car is parked out of sight, both bodies hidden.
  tracks->ChangeTrackScene(there);
  ASSERT_TRUE(Pump(game, {&bob}, [&] { return !tracks->IsChanging(); }, 1800));
  ASSERT_TRUE(Pump(game, {&bob}, parked, 60));
  EXPECT_FALSE(bOnA()->model->ActiveSelf());
  EXPECT_FALSE(bOnA()->stealthModel->ActiveSelf());

  // A comes back: the next message puts B's car where B is at once, not gliding in from the
  // parking place (the first frame after the change already has it there).
  tracks->ChangeTrackScene(here);
  ASSERT_TRUE(Pump(game, {&bob}, [&] { return !tracks->IsChanging(); }, 1800));
  EXPECT_FALSE(bOnA()->IsRemoteClientOffset);
  ASSERT_TRUE(Pump(game, {&bob}, [&] { return !bOnA()->IsRemoteClientTeleport(); }, 60));
  game.Frames(1);
  EXPECT_LT(glm::distance(bOnA()->GetTransform().Position(), driven.pos), 0.02f);
  EXPECT_TRUE(bOnA()->model->ActiveSelf() || bOnA()->stealthModel->ActiveSelf()) << "shown in its state";

  // B changes track (its car removed and made anew with the new track): parked on A's side.
  // Then B comes back to A's track: shown again.
  for (const Track bTrack : {there, here}) {
    bob.client.Rpc(GameNetwork::SceneViewId, "Destroy", net::RpcTarget::All, {bob.myCar},
                   net::RpcOptions{net::RpcBuffer::Buffered, bob.myCar, net::ViewLifecycle::Destroy});
    bob.client.UnregisterView(bob.myCar, &driven);
    bSetting.CurrentTrack = bTrack;
    bob.SpawnCar(GVehicleName::ar8, bSetting);
    bob.client.RegisterView(bob.myCar, &driven);
    ASSERT_TRUE(Pump(game, {&bob}, [&] { return bOnA() && bOnA()->ViewId() == bob.myCar; }));
    if (bTrack == there)
      EXPECT_TRUE(Pump(game, {&bob}, parked, 60)) << "B on another track is parked";
    else
      EXPECT_TRUE(Pump(game, {&bob}, shown, 60)) << "B back on A's track shows";
  }
  bob.client.UnregisterView(bob.myCar, &driven);
}

TEST_F(OnlineRoomTest, ATrackChangeThatHoldsTheFrameLoopUpPastTheSilenceLimitKeepsThePlayerInTheRoom) {
  ServerProcess server(Const::App::Version);
  ASSERT_GT(server.roomPort, 0);
  server.UseFromGame();
  GameProcess game(/*autoStart=*/true);
  ASSERT_TRUE(StartAndConnect(game, "eta", GameNetwork::ConnectMode::Create));
  GameNetwork* network = Network();
  ASSERT_TRUE(Pump(game, {}, [&] { return network->InRoom(); }));
  Peer bob(server.roomPort, "bob");
  bob.Connect();
  ASSERT_TRUE(Pump(game, {&bob}, [&] { return bob.lobby; }));
  bob.client.JoinRoom("eta");
  ASSERT_TRUE(Pump(game, {&bob}, [&] { return bob.joined && bob.othersCars.size() == 1; }));
  int left = 0;
  bob.client.callbacks.onPlayerLeft = [&](const net::Player&) { ++left; };

  // The new track takes longer to come than the service waits for a silent player, as a build
  // on a busy machine can. bob keeps being serviced meanwhile, as another machine would be.
  TrackSceneManager* tracks = mq::FindObjectOfType<TrackSceneManager>();
  const Track there = tracks->CurrentTrack == Track::DriftRink ? Track::Curl : Track::DriftRink;
  const std::string thereName = TrackContext::GetTrackSceneName(there);
  bool stalled = false;
  const int listener = mq::SceneManager::AddSceneLoaded([&](mq::Scene& scene) {
    if (scene.Name() != thereName) return;
    stalled = true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(net::kSilenceTimeoutMs + 1500);
    while (std::chrono::steady_clock::now() < until) {
      bob.client.Service();
      std::this_thread::sleep_for(10ms);
    }
  });
  tracks->ChangeTrackScene(there);
  for (int i = 0; i < 1800 && (tracks->IsChanging() || !stalled); ++i) Step(game, {&bob});
  mq::SceneManager::RemoveSceneLoaded(listener);
  EXPECT_TRUE(stalled);
  EXPECT_FALSE(tracks->IsChanging());
  EXPECT_TRUE(network->InRoom()) << "the connection outlived the stall";
  ASSERT_TRUE(Pump(game, {&bob}, [&] {
    GVehicle* mine = PlayerCar();
    return mine && mine->ViewId() != 0 && bob.othersCars == std::set<int>{mine->ViewId()};
  })) << "bob sees ann's car on the new track";
  EXPECT_EQ(left, 0) << "bob never saw ann leave";
}

TEST_F(OnlineRoomTest, NewCarsAskedForBeforeTheFirstComesBackLeaveOneCarForEveryone) {
  ServerProcess server(Const::App::Version);
  ASSERT_GT(server.roomPort, 0);
  server.UseFromGame();
  GameProcess game(/*autoStart=*/true);
  ASSERT_TRUE(StartAndConnect(game, "zeta", GameNetwork::ConnectMode::Create));
  GameNetwork* network = Network();
  ASSERT_TRUE(Pump(game, {}, [&] { return network->InRoom(); }));
  Peer bob(server.roomPort, "bob");
  bob.Connect();
  ASSERT_TRUE(Pump(game, {&bob}, [&] { return bob.lobby; }));
  bob.client.JoinRoom("zeta");
  ASSERT_TRUE(Pump(game, {&bob}, [&] { return bob.joined && bob.othersCars.size() == 1; }));

  // Two respawns within one frame, as a second tap or a respawn right after a track change
  // does: both ask for a car before the room's calls for the first have come back.
  TrackSceneManager* tracks = mq::FindObjectOfType<TrackSceneManager>();
  const mq::Ref<GVehicle> first(PlayerCar());
  tracks->ReInstantiateCurrentGarage();
  tracks->ReInstantiateCurrentGarage();
  auto settled = [&] {
    GVehicle* mine = PlayerCar();
    return !first && mine && bob.othersCars == std::set<int>{mine->ViewId()};
  };
  Pump(game, {&bob}, settled);
  ASSERT_NE(PlayerCar(), nullptr);
  const int current = PlayerCar()->ViewId();
  EXPECT_TRUE(settled()) << "bob sees " << bob.othersCars.size() << " cars of ann's";

  // A later joiner gets from the room's log the current car's creation only.
  Peer carl(server.roomPort, "carl");
  carl.Connect();
  ASSERT_TRUE(Pump(game, {&bob, &carl}, [&] { return carl.lobby; }));
  carl.client.JoinRoom("zeta");
  ASSERT_TRUE(Pump(game, {&bob, &carl}, [&] { return carl.joined && !carl.calls.empty(); }));
  Pump(game, {&bob, &carl}, [] { return false; }, 30);
  EXPECT_EQ(carl.calls, std::vector<std::string>{"Instantiate"});
  EXPECT_EQ(carl.othersCars, std::set<int>{current});
}

TEST_F(OnlineRoomTest, PeersCannotActForOthersNorPoisonACar) {
  ServerProcess server(Const::App::Version);
  ASSERT_GT(server.roomPort, 0);
  server.UseFromGame();
  GameProcess game(/*autoStart=*/true);
  ASSERT_TRUE(StartAndConnect(game, "beta", GameNetwork::ConnectMode::Create));
  GameNetwork* network = Network();
  ASSERT_TRUE(Pump(game, {}, [&] { return network->InRoom(); }));
  GVehicle* mine = PlayerCar();
  const int aActor = network->Client().LocalPlayer()->actorNumber;
  mq::Ref<GVehicle> mineRef(mine);

  Peer bob(server.roomPort, "bob");
  bob.Connect();
  ASSERT_TRUE(Pump(game, {&bob}, [&] { return bob.lobby; }));
  bob.client.JoinRoom("beta");
  ASSERT_TRUE(Pump(game, {&bob}, [&] { return bob.joined && !bob.cars.empty(); }));

  // A car claimed in A's name, a removal of A's car and a state call on A's car, all from B.
  GVehicleSetting s = *GVehicleSettingPreset::Get(GVehicleName::tgt86);
  bob.SpawnCar(GVehicleName::tgt86, s, /*id=*/bob.client.AllocateViewId(), /*claimedActor=*/aActor);
  bob.client.Rpc(GameNetwork::SceneViewId, "Destroy", net::RpcTarget::All, {mine->ViewId()});
  bob.client.Rpc(mine->ViewId(), "SetState", net::RpcTarget::All, {static_cast<int>(GVehicleState::Hide)});
  // A record that does not decode.
  bob.client.Rpc(GameNetwork::SceneViewId, "Instantiate", net::RpcTarget::All,
                 {0, mq::Vec3(0.0f), mq::Quat(1, 0, 0, 0), net::Value(std::string("not a record")),
                  bob.client.AllocateViewId(), net::PlayerRef{bob.Actor()}});
  game.Frames(30);
  for (int i = 0; i < 60; ++i) {
    bob.client.Service();
    game.Frames(1);
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(mineRef) << "B cannot remove A's car";
  EXPECT_NE(mine->GetState(), GVehicleState::Hide) << "B cannot change A's car";
  EXPECT_TRUE(Container()->GetOthersVehicles().empty()) << "neither a car in A's name nor a broken record made a car";

  // B's own car with a stream of non-finite values: refused, nothing non-finite reaches it.
  DrivenCar driven;
  driven.poison = true;
  bob.SpawnCar(GVehicleName::tgt86, s);
  bob.client.RegisterView(bob.myCar, &driven);
  ASSERT_TRUE(Pump(game, {&bob}, [&] { return Container()->GetOthersVehicles().size() == 1; }));
  GVehicle* bOnA = Container()->GetOthersVehicles()[0];
  ASSERT_TRUE(Pump(game, {&bob}, [&] { return bOnA->RefusedStreams() > 5; }));
  EXPECT_TRUE(bOnA->IsRemoteClientTeleport()) << "never placed by a poisoned message";
  const mq::Vec3 p = bOnA->GetTransform().Position();
  EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
  EXPECT_TRUE(std::isfinite(bOnA->PredictedPos().x));
  bob.client.UnregisterView(bob.myCar, &driven);
}

TEST_F(OnlineRoomTest, LosingTheServerLeavesThePlayerDrivingOfflineWithTheirCar) {
  auto server = std::make_unique<ServerProcess>(Const::App::Version);
  ASSERT_GT(server->roomPort, 0);
  server->UseFromGame();
  GameProcess game(/*autoStart=*/true);
  ASSERT_TRUE(StartAndConnect(game, "gamma", GameNetwork::ConnectMode::Create));
  GameNetwork* network = Network();
  ASSERT_TRUE(Pump(game, {}, [&] { return network->InRoom(); }));
  Peer bob(server->roomPort, "bob");
  bob.Connect();
  ASSERT_TRUE(Pump(game, {&bob}, [&] { return bob.lobby; }));
  bob.client.JoinRoom("gamma");
  ASSERT_TRUE(Pump(game, {&bob}, [&] { return bob.joined; }));
  DrivenCar driven;
  bob.SpawnCar(GVehicleName::tgt86, *GVehicleSettingPreset::Get(GVehicleName::tgt86));
  bob.client.RegisterView(bob.myCar, &driven);
  ASSERT_TRUE(Pump(game, {&bob}, [&] { return Container()->GetOthersVehicles().size() == 1; }));
  mq::Ref<GVehicle> mine(PlayerCar());

  server->Kill();
  bob.client.UnregisterView(bob.myCar, &driven);
  ASSERT_TRUE(Pump(game, {}, [&] { return !network->InRoom() && !network->IsConnecting(); }, 58 * 10));
  game.Frames(2);
  ASSERT_TRUE(mine) << "the player keeps their car";
  EXPECT_EQ(PlayerCar(), mine.Get());
  EXPECT_EQ(mine->ViewId(), 0) << "driving offline";
  EXPECT_TRUE(Container()->GetOthersVehicles().empty());
  EXPECT_EQ(network->Messages().back(), "leave room gamma");

  // A server back on the same ports takes the player again.
  ServerProcess again(Const::App::Version);
  ASSERT_GT(again.roomPort, 0);
  again.UseFromGame();
  network->ConnectMasterServer("gamma", 3, RoomTag::Drive, GameNetwork::ConnectMode::Create, "ann");
  ASSERT_TRUE(Pump(game, {}, [&] { return network->InRoom(); }));
  EXPECT_NE(PlayerCar()->ViewId(), 0);
}

TEST_F(OnlineRoomTest, ATrackChangeCutOffByTheLostServerEndsOfflineWithOneCarOnTheNewTrack) {
  auto server = std::make_unique<ServerProcess>(Const::App::Version);
  ASSERT_GT(server->roomPort, 0);
  server->UseFromGame();
  GameProcess game(/*autoStart=*/true);
  ASSERT_TRUE(StartAndConnect(game, "theta", GameNetwork::ConnectMode::Create));
  GameNetwork* network = Network();
  ASSERT_TRUE(Pump(game, {}, [&] { return network->InRoom() && PlayerCar() && PlayerCar()->ViewId() != 0; }));
  mq::Ref<GVehicle> before(PlayerCar());

  // The server goes just as the player changes track: the room never answers the change's
  // "Destroy" of the old car nor its "Instantiate" of the new one.
  server->Kill();
  TrackSceneManager* tracks = mq::FindObjectOfType<TrackSceneManager>();
  const Track there = tracks->CurrentTrack == Track::DriftRink ? Track::Curl : Track::DriftRink;
  tracks->ChangeTrackScene(there);
  ASSERT_TRUE(Pump(game, {}, [&] { return !tracks->IsChanging(); }, 1200));
  ASSERT_TRUE(Pump(game, {}, [&] { return !network->InRoom() && !network->IsConnecting(); }, 58 * 10));
  game.Frames(2);
  EXPECT_FALSE(before) << "the old car went with the change";
  GVehicle* car = PlayerCar();
  ASSERT_NE(car, nullptr) << "the change's new car was made offline";
  EXPECT_EQ(car->ViewId(), 0);
  EXPECT_EQ(car->GetSettings().CurrentTrack, there);
  EXPECT_LT(glm::distance(car->GetTransform().Position(), tracks->GetGarageAreaInstantiatePos()->Position()), 0.6f);
  EXPECT_EQ(mq::FindObjectsOfType<GVehicle>().size(), 1u) << "one car in the world";
}

TEST_F(OnlineRoomTest, AConnectionHandshakeLostOnTheWayIsTriedAgain) {
  ServerProcess server(Const::App::Version);
  ASSERT_GT(server.roomPort, 0);
  server.UseFromGame();
  // Nothing gets through the link until the first attempt has given up (10 s).
  mq::netproxy::UdpProxy link(static_cast<std::uint16_t>(server.roomPort), mq::netproxy::Impairment{});
  ASSERT_TRUE(link.Ok()) << link.Error();
  link.Cut();
  Const::Net::RoomServers = "*=127.0.0.1:" + std::to_string(link.Port());
  GameProcess game(/*autoStart=*/true);
  ASSERT_TRUE(StartAndConnect(game, "zeta", GameNetwork::ConnectMode::Create));
  GameNetwork* network = Network();
  const auto cutUntil = std::chrono::steady_clock::now() + 11s;
  ASSERT_TRUE(Pump(game, {}, [&] { return std::chrono::steady_clock::now() > cutUntil; }, 58 * 14));
  EXPECT_TRUE(network->IsConnecting()) << "still trying after the first attempt gave up";
  link.Restore();
  ASSERT_TRUE(Pump(game, {}, [&] { return network->InRoom(); }, 58 * 15)) << "the next attempt gets through";
  for (const std::string& m : network->Messages()) EXPECT_EQ(m.rfind("Failed", 0), std::string::npos) << m;
}

TEST_F(OnlineRoomTest, AnOlderBuildIsAskedToUpdateAndDoesNotConnect) {
  ServerProcess server("999.0.0");
  ASSERT_GT(server.roomPort, 0);
  server.UseFromGame();
  GameProcess game(/*autoStart=*/true);
  ASSERT_TRUE(StartAndConnect(game, "delta", GameNetwork::ConnectMode::Create));
  GameNetwork* network = Network();
  ASSERT_TRUE(Pump(game, {}, [&] { return !network->IsConnecting(); }));
  EXPECT_FALSE(network->InRoom());
  EXPECT_EQ(network->Client().State(), net::ClientState::Disconnected) << "no connection is made";
  EXPECT_EQ(network->Messages().back(), "App version: please update app version");
}

TEST_F(OnlineRoomTest, AFullRoomRefusesTheNextJoinerWithTheServicesMessage) {
  ServerProcess server(Const::App::Version);
  ASSERT_GT(server.roomPort, 0);
  server.UseFromGame();
  Peer host(server.roomPort, "host"), two(server.roomPort, "two"), three(server.roomPort, "three");
  GameProcess game(/*autoStart=*/true);
  ASSERT_TRUE(game.Until([&] { return game.run->Finished() && PlayerCar() != nullptr; }));
  for (Peer* p : {&host, &two, &three}) p->Connect();
  ASSERT_TRUE(Pump(game, {&host, &two, &three}, [&] { return host.lobby && two.lobby && three.lobby; }));
  net::RoomOptions options;
  options.maxPlayers = Const::Net::MaxPlayers;
  host.client.CreateRoom("full", options);
  ASSERT_TRUE(Pump(game, {&host, &two, &three}, [&] { return host.joined; }));
  two.client.JoinRoom("full");
  three.client.JoinRoom("full");
  ASSERT_TRUE(Pump(game, {&host, &two, &three}, [&] { return two.joined && three.joined; }));
  GameNetwork* network = Network();
  network->ConnectMasterServer("full", 3, RoomTag::Drive, GameNetwork::ConnectMode::Join, "ann");
  ASSERT_TRUE(Pump(game, {&host, &two, &three}, [&] {
    return !network->IsConnecting() && !network->Messages().empty();
  }));
  EXPECT_FALSE(network->InRoom());
  EXPECT_EQ(network->Messages().front().rfind("Failed: ", 0), 0u) << network->Messages().front();
  ASSERT_TRUE(PlayerCar());
  EXPECT_EQ(PlayerCar()->ViewId(), 0);
}

NetworkUI* Screen() { return mq::FindObjectOfType<NetworkUI>(); }

TEST_F(OnlineRoomTest, TheOnlineScreenChecksItsInputsStoresThemAndShowsTheRoom) {
  ServerProcess server(Const::App::Version);
  ASSERT_GT(server.roomPort, 0);
  server.UseFromGame();
  GameProcess game(/*autoStart=*/true);
  ASSERT_TRUE(game.Until([&] { return game.run->Finished() && PlayerCar() != nullptr; }));
  NetworkUI* screen = Screen();
  ASSERT_NE(screen, nullptr);
  GameNetwork* network = Network();

  // The way to start: Left three times comes back to create; each shows one start button.
  EXPECT_EQ(screen->outGameButtonValue, 0);
  const int seen[] = {1, 2, 0};
  for (int expected : seen) {
    screen->LeftButton();
    EXPECT_EQ(screen->outGameButtonValue, expected);
    EXPECT_EQ(screen->CreateButton->alpha, expected == 0 ? 1.0f : 0.0f);
    EXPECT_EQ(screen->JoinButton->alpha, expected == 1 ? 1.0f : 0.0f);
    EXPECT_EQ(screen->RandomJoinButton->alpha, expected == 2 ? 1.0f : 0.0f);
    EXPECT_EQ(screen->roomNameInputField->Interactable(), expected != 2);
    EXPECT_EQ(screen->tagDropdown->Interactable(), expected != 1);
  }
  screen->RightButton();
  EXPECT_EQ(screen->outGameButtonValue, 2);
  screen->RightButton();

  // Refused inputs: nothing starts and nothing is stored.
  struct Refusal {
    const char* nick;
    const char* room;
  };
  const std::string tooLong(28, 'n');
  for (const Refusal& r : {Refusal{"", "harbour"}, Refusal{"a_b", "harbour"}, Refusal{"ann", ""},
                           Refusal{tooLong.c_str(), "harbour"}}) {
    screen->nickNameInputField->SetText(r.nick);
    screen->roomNameInputField->SetText(r.room);
    screen->CreateWorld();
    EXPECT_EQ(screen->GetState(), NetworkUIState::OutRoomUI) << r.nick << " / " << r.room;
    EXPECT_FALSE(network->IsConnecting());
  }
  EXPECT_EQ(PlayerPrefsEx::GetObject(Const::PrefsKey::NetworkUISetting, NetworkUISetting::GetDefault()),
            NetworkUISetting::GetDefault());

  // A stored region "none" shows as eu and is stored as eu by the next connect.
  NetworkUISetting stored = NetworkUISetting::GetDefault();
  stored.regionCode = 4;
  screen->LoadNetworkUISetting(stored);
  EXPECT_EQ(screen->regionDropdown->Value(), 0);

  // Valid inputs: stored, the wheel spins, the room is joined and shown.
  screen->nickNameInputField->SetText("ann");
  screen->roomNameInputField->SetText("harbour");
  screen->tagDropdown->SetValue(2);
  screen->CreateWorld();
  EXPECT_EQ(screen->GetState(), NetworkUIState::ConnectingUI);
  EXPECT_TRUE(screen->isRotateWheelImage);
  const NetworkUISetting saved = PlayerPrefsEx::GetObject(Const::PrefsKey::NetworkUISetting, NetworkUISetting::GetDefault());
  EXPECT_EQ(saved.NickName, "ann");
  EXPECT_EQ(saved.RoomName, "harbour");
  EXPECT_EQ(saved.regionCode, 0);
  EXPECT_EQ(saved.roomTag, RoomTag::Grip);
  ASSERT_TRUE(Pump(game, {}, [&] { return screen->GetState() == NetworkUIState::InRoomUI; }));
  EXPECT_FALSE(screen->isRotateWheelImage);
  EXPECT_EQ(screen->roomNameText->text, "harbour");
  EXPECT_EQ(screen->roomTagText->text, "Grip");
  EXPECT_EQ(screen->masterClientNameText->text, "ann");
  EXPECT_FALSE(screen->masterClientTrackText->text.empty()) << "the owner's track";
  EXPECT_FALSE(screen->canJoinRandomToggle->IsOn()) << "created invisible";
  EXPECT_TRUE(screen->canJoinRandomToggle->Interactable()) << "the owner may open it";

  // A second player with mark-up in their name: shown as typed, in the first seat.
  Peer bob(server.roomPort, "<color=#00FF00>bob</color>");
  bob.Connect("eu");
  ASSERT_TRUE(Pump(game, {&bob}, [&] { return bob.lobby; }));
  bob.client.JoinRoom("harbour");
  ASSERT_TRUE(Pump(game, {&bob}, [&] { return bob.joined && screen->clientNameTexts[0]->text != NetworkUI::EmptySeat; }))
      << bob.joined << " " << bob.failed << " " << screen->clientNameTexts[0]->text << " lobby " << bob.lobby;
  EXPECT_EQ(mq::StripRichText(screen->clientNameTexts[0]->text), screen->clientNameTexts[0]->text)
      << "no mark-up of a player's takes effect";
  EXPECT_EQ(screen->clientNameTexts[1]->text, NetworkUI::EmptySeat);
  EXPECT_EQ(screen->clientTrackTexts[1]->text, "");

  // The owner's choice on the switch holds while the service has not yet said it has it: a room
  // event in between (any player's property change refreshes the face) does not flip it back,
  // and a refusal gives the switch back to the service's state.
  screen->canJoinRandomToggle->SetIsOn(true);
  ASSERT_FALSE(network->Client().CurrentRoom()->isVisible) << "the service has not been told yet";
  screen->UpdateRoomInfo();
  EXPECT_TRUE(screen->canJoinRandomToggle->IsOn()) << "a room event before the service's echo";
  screen->OnRoomVisibilityRefused();
  EXPECT_FALSE(screen->canJoinRandomToggle->IsOn()) << "refused: the service's state again";
  screen->canJoinRandomToggle->SetIsOn(true);

  // Opening the room to random joins: a random joiner with the tag gets in.
  ASSERT_TRUE(Pump(game, {&bob}, [&] { return network->Client().CurrentRoom()->isVisible; }));
  EXPECT_TRUE(screen->canJoinRandomToggle->IsOn());
  Peer rover(server.roomPort, "rover");
  rover.Connect("eu");
  ASSERT_TRUE(Pump(game, {&bob, &rover}, [&] { return rover.lobby; }));
  rover.client.JoinRandomRoom({{Const::Net::PropertyKey::RoomTag, net::Value(static_cast<int>(RoomTag::Grip))}});
  ASSERT_TRUE(Pump(game, {&bob, &rover}, [&] { return rover.joined || !rover.failed.empty(); }));
  EXPECT_TRUE(rover.joined) << rover.failed;

  // Leaving: back out of the room, the player's car kept.
  screen->LeaveWorld();
  ASSERT_TRUE(Pump(game, {&bob, &rover}, [&] { return screen->GetState() == NetworkUIState::OutRoomUI; }));
  ASSERT_NE(PlayerCar(), nullptr);
  EXPECT_EQ(PlayerCar()->ViewId(), 0);
}

}  // namespace
}  // namespace mirquenta
