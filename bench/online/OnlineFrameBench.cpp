// What a room costs the game per frame: the game in a room of the in-process server (loopback)
// with range(0) other players, each streaming a car that drives a 12 m circle at 12.5 m/s at
// the game's rate (45 a second). Each iteration is one frame, paced to 1/58 s of wall time so
// that messages arrive as they do in play (about 0.8 per other car per frame). What is timed is
// the game's network work of the frame: the room client's service (receiving, decoding each
// stream message and correcting the remote copy, writing the player's own stream, sending) and,
// for each remote copy, one step of prediction and of input replay.
//   counters: streams_per_frame (stream messages applied), cars (other cars in the room),
//             service_us (the client's service, corrections included) and copies_us (prediction
//             and input replay of the copies), each per frame
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/StartupRun.h"
#include "common/Const.h"
#include "online/GameNetwork.h"
#include "platform/core/Engine.h"
#include "platform/net/RoomClient.h"
#include "platform/prefs/PrefsStore.h"
#include "platform/tween/Tween.h"
#include "platform/ui/EventSystem.h"
#include "server/ServerProcess.h"
#include "storage/Enc.h"
#include "support/TempDir.h"
#include "tracks/TrackSceneManager.h"
#include "vehicle/GVehicle.h"
#include "vehicle/GVehicleInstanceContainer.h"
#include "vehicle/GVehicleRemoteInput.h"
#include "vehicle/GVehicleSettingPreset.h"
#include "vehicle/GVehicleSettingSerializer.h"

namespace {

namespace net = mq::net;
using namespace mirquenta;
using Clock = std::chrono::steady_clock;
constexpr float kFrame = 1.0f / 58.0f;

// Another player: joins the room, announces a car as the game does and streams it driving a
// circle, its pose a function of the wall clock.
class OtherPlayer : public net::NetworkViewHandler {
 public:
  OtherPlayer(int port, int index) : index(index) {
    net::RoomClientSettings s;
    s.directory = net::RegionDirectory(net::ServerAddress{"127.0.0.1", static_cast<std::uint16_t>(port)});
    client = std::make_unique<net::RoomClient>(std::move(s));
    client->callbacks.onConnected = [this] { client->JoinLobby(); };
    client->callbacks.onJoinedLobby = [this] { client->JoinRoom("bench"); };
    client->callbacks.onJoinedRoom = [this] { joined = true; };
    client->SetNickName("other" + std::to_string(index) + "_0f8fad5b-d9cb-469f-a165-70867728950e");
    client->ConnectToRegion("eu", Const::App::Version);
  }
  ~OtherPlayer() override {
    if (view) client->UnregisterView(view, this);
  }
  void SpawnCar(Track track) {
    view = client->AllocateViewId();
    GVehicleSetting setting = *GVehicleSettingPreset::Get(GVehicleName::nr35);
    setting.CurrentTrack = track;
    client->Rpc(GameNetwork::SceneViewId, "Instantiate", net::RpcTarget::All,
                {static_cast<int>(GVehicleName::nr35), Pose().first, mq::Quat(1, 0, 0, 0),
                 net::Value::Custom(GVehicleSettingSerializer::TypeCode, setting), view,
                 net::PlayerRef{client->LocalPlayer()->actorNumber}},
                net::RpcOptions{net::RpcBuffer::Buffered, view, net::ViewLifecycle::Create});
    client->RegisterView(view, this);
  }
  std::pair<mq::Vec3, double> Pose() const {
    const double a = std::chrono::duration<double>(Clock::now() - start).count() * 12.5 / 12.0 + index;
    const mq::Vec3 centre(12.0f, 0.3f, 200.0f + 50.0f * static_cast<float>(index));
    return {centre + mq::Vec3(static_cast<float>(-12.0 * std::cos(a)), 0.0f, static_cast<float>(12.0 * std::sin(a))), a};
  }
  bool OnStreamWrite(net::StreamWriter& w) override {
    const auto [p, a] = Pose();
    w.Write(p);
    w.Write(mq::EulerToQuat(mq::Vec3(0.0f, static_cast<float>(a * 57.29578), 0.0f)));
    w.Write(mq::Vec3(static_cast<float>(12.5 * std::sin(a)), 0.0f, static_cast<float>(12.5 * std::cos(a))));
    w.Write(mq::Vec3(0.0f, 1.04f, 0.0f));
    const std::int32_t inputs[10] = {3500, 6000, 0, 0, 0, 2, 1, 0, 0, 1};
    for (std::int32_t v : inputs) w.Write(v);
    return true;
  }
  std::unique_ptr<net::RoomClient> client;
  bool joined = false;
  int index = 0;
  int view = 0;
  Clock::time_point start = Clock::now();
};

void RoomFrame(benchmark::State& state) {
  const int otherCount = static_cast<int>(state.range(0));
  mq::server::ServerOptions options;
  options.room.bindHost = options.chat.bindHost = options.http.bindHost = "127.0.0.1";
  options.room.port = options.chat.port = options.http.port = 0;
  options.http.latestVersion = Const::App::Version;
  options.shutdownGraceMs = 200;
  mq::server::ServerProcess server(options);
  std::string error;
  if (!server.Start(error)) {
    state.SkipWithError(("the server did not start: " + error).c_str());
    return;
  }
  Const::Net::RoomServers = "*=127.0.0.1:" + std::to_string(server.RoomPort());
  Const::Net::ChatServer = "127.0.0.1:" + std::to_string(server.ChatPort());
  Const::App::LatestVersionURL = "http://127.0.0.1:" + std::to_string(server.HttpPort()) + "/version";

  const mq::test::TempDir dir("mq-online-bench");
  mq::Prefs::SetDataDirectory(dir.Path());
  Const::App::PASS.clear();
  Const::App::SALT.clear();
  Enc::Reset();
  {
    mq::Engine engine;
    mq::TweenSystem tweens(engine);
    mq::EventSystem events(engine);
    engine.SetTargetFrameRate(Const::App::TargetFrameRate);
    StartupRun::Options startup;
    startup.autoStart = true;
    StartupRun run(engine, startup);
    run.Begin();
    GVehicleInstanceContainer* container = nullptr;
    std::vector<std::unique_ptr<OtherPlayer>> others;
    // Frames at the game's pace, the other players serviced beside them.
    auto frame = [&] {
      const Clock::time_point next = Clock::now() + std::chrono::microseconds(1'000'000 / 58);
      engine.Frame(kFrame);
      for (auto& o : others) o->client->Service();
      std::this_thread::sleep_until(next);
    };
    auto until = [&](auto done, int frames) {
      for (int i = 0; i < frames && !done(); ++i) frame();
      return done();
    };
    if (!until([&] {
          container = mq::FindObjectOfType<GVehicleInstanceContainer>();
          return run.Finished() && container && container->GetPlayerGVehicle();
        }, 3000)) {
      state.SkipWithError("the game did not create the player's car");
      return;
    }
    auto* network = mq::FindObjectOfType<GameNetwork>();
    network->ConnectMasterServer("bench", 0, RoomTag::Drive, GameNetwork::ConnectMode::Create, "host");
    if (!until([&] { return network->InRoom(); }, 600)) {
      state.SkipWithError("the game did not get into its room");
      return;
    }
    for (int i = 0; i < otherCount; ++i) others.push_back(std::make_unique<OtherPlayer>(server.RoomPort(), i));
    if (!until([&] { for (auto& o : others) if (!o->joined) return false; return true; }, 600)) {
      state.SkipWithError("the other players did not join");
      return;
    }
    const Track track = mq::FindObjectOfType<TrackSceneManager>()->CurrentTrack;
    for (auto& o : others) o->SpawnCar(track);
    auto placed = [&] {
      const auto cars = container->GetOthersVehicles();
      if (static_cast<int>(cars.size()) != otherCount) return false;
      for (GVehicle* car : cars)
        if (car->IsRemoteClientTeleport()) return false;
      return true;
    };
    if (!until(placed, 600)) {
      state.SkipWithError("the other players' cars were not placed");
      return;
    }
    const std::vector<GVehicle*> cars = container->GetOthersVehicles();
    // From here the frames are run by hand: the engine would run the same work once more.
    network->SetEnabled(false);
    std::int64_t frames = 0, streams = 0;
    double serviceSeconds = 0, copySeconds = 0;
    for (auto _ : state) {
      const Clock::time_point next = Clock::now() + std::chrono::microseconds(1'000'000 / 58);
      for (auto& o : others) o->client->Service();
      std::vector<mq::Vec3> before;
      for (GVehicle* car : cars) before.push_back(car->CorrectPos());
      std::this_thread::sleep_until(next);

      const Clock::time_point t0 = Clock::now();
      network->Update();
      const Clock::time_point tService = Clock::now();
      for (GVehicle* car : cars) {
        car->FixedUpdate();
        if (GVehicleRemoteInput* replay = car->gVehicleRemoteInput.Get()) replay->UpdateVehicle();
      }
      const Clock::time_point t1 = Clock::now();
      state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
      serviceSeconds += std::chrono::duration<double>(tService - t0).count();
      copySeconds += std::chrono::duration<double>(t1 - tService).count();

      for (std::size_t i = 0; i < cars.size(); ++i) streams += cars[i]->CorrectPos() != before[i] ? 1 : 0;
      ++frames;
    }
    state.counters["streams_per_frame"] = frames ? static_cast<double>(streams) / static_cast<double>(frames) : 0;
    state.counters["cars"] = static_cast<double>(cars.size());
    // The two parts of the timed work, in microseconds per frame.
    state.counters["service_us"] = frames ? serviceSeconds * 1e6 / static_cast<double>(frames) : 0;
    state.counters["copies_us"] = frames ? copySeconds * 1e6 / static_cast<double>(frames) : 0;
    network->SetEnabled(true);
    others.clear();
    network->DisconnectMasterServer();
    for (int i = 0; i < 30; ++i) engine.Frame(kFrame);
  }
  mq::Prefs::Close();
}
BENCHMARK(RoomFrame)->Arg(0)->Arg(2)->UseManualTime()->Iterations(580)->Unit(benchmark::kMicrosecond);

}  // namespace
