// Tracks: loading each one (parse, meshes, colliders, ready for the first physics step), what a
// frame at the spawn point draws (draw calls after batching and culling, headless and with GL),
// what the track list's pictures cost the main thread, and the physics cost of three cars on
// the largest track against the same three on a flat slab.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "audio/EngineSoundSetup.h"
#include "audio/GEngineSoundTemplates.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/Components.h"
#include "platform/render/RenderSystem.h"
#include "platform/vehicle/VehicleController.h"
#include "tracks/TrackBuilder.h"
#include "tracks/TrackContext.h"
#include "tracks/TrackDriver.h"
#include "tracks/TrackPictures.h"
#include "tracks/TrackScene.h"
#include "tracks/TrackScenes.h"
#include "tracks/TrackScenery.h"
#include "vehicle/GVehicle.h"
#include "vehicle/GVehicleInstanceContainer.h"
#include "vehicle/GVehicleSettingPreset.h"
#include "vehicle/GVehicleTemplates.h"
#include "vehicle/GWheelTemplates.h"
#include "vehicle/GamePhysics.h"

namespace mirquenta {
namespace {

void TrackLoad(benchmark::State& state) {
  const Track track = TrackContext::Rows()[static_cast<std::size_t>(state.range(0))].Track;
  state.SetLabel(TrackContext::GetTrackSceneName(track));
  TrackBuildResult built;
  for (auto _ : state) {
    mq::Engine engine;
    mq::PhysicsWorld world(&engine);
    GamePhysics::SetUpLayers(world);
    built = BuildTrack(*LoadTrackDefinition(track), track, {});
    engine.Frame(0.02f);  // the world builds its shapes before the first step
  }
  state.counters["road_triangles"] = built.roadTriangles;
  state.counters["renderers"] = built.renderers;
  state.counters["colliders"] = built.colliders;
  state.counters["terrain_cells"] = static_cast<double>(built.terrain.columns) * built.terrain.rows;
}
BENCHMARK(TrackLoad)->DenseRange(0, 15)->Iterations(3)->Unit(benchmark::kMillisecond);

// One frame from behind the spawn point as the game camera sees it, with the stock car standing
// there and the game's sun (shadows on): draw calls after batching and culling, and the frame's
// time. Headless the renderer only culls (its draw-call count is 0); with a window (a hidden one,
// under Xvfb for instance: the GL renderer draws everything) it counts what it draws, shadow
// passes and the sky included. Range 1: 1 with the game camera's cull distances per scenery layer,
// 0 without (every layer to the far plane), to compare the two in one run.
void SpawnFrame(benchmark::State& state, bool window) {
  const Track track = TrackContext::Rows()[static_cast<std::size_t>(state.range(0))].Track;
  state.SetLabel(TrackContext::GetTrackSceneName(track) + (state.range(1) != 0 ? "" : " (no cull distances)"));
  mq::Engine engine;
  mq::RenderOptions options;
  options.headless = !window;
  options.hidden = window;
  options.width = 1280;
  options.height = 720;
  options.pauseOnFocusLoss = false;
  std::string error;
  auto render = mq::RenderSystem::Create(engine, options, &error, window);
  if (!render) {
    state.SkipWithError(("no GL window: " + error).c_str());
    return;
  }
  EngineSoundSetup::InstallCarSounds();
  mq::PhysicsWorld world(&engine);
  GamePhysics::SetUpLayers(world);
  mq::GameObject::Create("GWheelTemplates")->AddComponent<GWheelTemplates>();
  mq::GameObject::Create("GEngineSoundTemplates")->AddComponent<GEngineSoundTemplates>();
  TrackBuildResult built = BuildTrack(*LoadTrackDefinition(track), track, {});
  const mq::Transform& spawn = built.scene->GetGarageArea()->GetVehicleInstantiateTransform();
  GVehicle* car = GVehicleTemplates::Build(GVehicleName::tgt86, spawn.Position(), spawn.Rotation());
  car->InitializeLocalClientMode(*GVehicleSettingPreset::Get(GVehicleName::tgt86), nullptr);
  mq::GameObject* eye = mq::GameObject::Create("Camera");
  eye->GetTransform().SetPositionAndRotation(spawn.Position() + spawn.Rotation() * mq::Vec3(0, 3.2f, -8.5f),
                                             spawn.Rotation() * mq::EulerToQuat(mq::Vec3(12.0f, 0, 0)));
  auto* camera = eye->AddComponent<mq::Camera>();
  camera->fieldOfView = 55.0f;
  camera->farClipPlane = 2000.0f;
  // The game camera's distances per scenery layer; range 1 = 0 draws every layer to the far plane.
  const bool culled = state.range(1) != 0;
  if (culled) SetTrackCullDistances(*camera);
  mq::GameObject* sun = mq::GameObject::Create("Sun");
  sun->GetTransform().SetLocalEulerAngles(mq::Vec3(48.0f, -35.0f, 0.0f));
  sun->AddComponent<mq::Light>();
  for (int i = 0; i < 5; ++i) engine.Frame(0.02f);  // uploads and the car settling
  double seconds = 0;
  int frames = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    engine.Frame(0.02f);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++frames;
  }
  state.counters["draw_calls"] = render->Stats().drawCalls;
  state.counters["visible"] = render->Stats().objectsVisible;
  state.counters["triangles"] = render->Stats().triangles;
  state.counters["shadow_casters"] = render->Stats().shadowCasters;
  state.counters["frame_ms"] = frames ? seconds / frames * 1000.0 : 0.0;
}
void SpawnFrameDrawCalls(benchmark::State& state) { SpawnFrame(state, false); }
void SpawnFrameGl(benchmark::State& state) { SpawnFrame(state, true); }
BENCHMARK(SpawnFrameDrawCalls)->ArgsProduct({benchmark::CreateDenseRange(0, 15, 1), {1}})->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(SpawnFrameGl)->ArgsProduct({benchmark::CreateDenseRange(0, 15, 1), {0, 1}})->Iterations(20)->Unit(benchmark::kMillisecond);

// What the track list's pictures cost the main thread: every frame it takes what the worker
// finished and makes textures of it. Range 0: an empty folder (every picture drawn); 1: the
// folder the first pass filled (every picture read back). Counters: the longest and the summed
// main-thread time of those frames, and the time until all sixteen tracks had their pictures.
void TrackListPictures(benchmark::State& state) {
  const bool kept = state.range(0) == 1;
  state.SetLabel(kept ? "kept in the folder" : "drawn");
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "mq-bench-track-pictures";
  using Clock = std::chrono::steady_clock;
  double longest = 0, total = 0, all = 0;
  int drawn = 0, read = 0;
  for (auto _ : state) {
    std::error_code ec;
    if (!kept) std::filesystem::remove_all(folder, ec);
    const auto start = Clock::now();
    TrackPictures pictures(folder);
    for (const TrackData& row : TrackContext::Rows()) pictures.Request(row.Track);
    std::size_t arrived = 0;
    std::vector<std::shared_ptr<mq::Texture2D>> textures;
    while (arrived < TrackContext::Rows().size()) {
      const auto t0 = Clock::now();
      for (auto& [track, set] : pictures.TakeFinished()) {
        textures.push_back(mq::Texture2D::FromBitmap(std::move(set.picture)));
        textures.push_back(mq::Texture2D::FromBitmap(std::move(set.map)));
        ++arrived;
      }
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      longest = std::max(longest, ms);
      total += ms;
      std::this_thread::sleep_for(std::chrono::milliseconds(16));  // a frame
    }
    all = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    drawn = pictures.Drawn();
    read = pictures.Read();
  }
  state.counters["main_longest_ms"] = longest;
  state.counters["main_total_ms"] = total;
  state.counters["all_arrived_ms"] = all;
  state.counters["drawn"] = drawn;
  state.counters["read"] = read;
}
BENCHMARK(TrackListPictures)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// Three robot-driven tgt86 on a track (range 1: track row) or on a flat slab: range -1 at half
// throttle from a standstill (about 50 km/h over the run), -2 held at 125 km/h from a running
// start, like the cars on the speedways. On a track the cars follow one line 12 m apart and
// may catch and bump one another; the counters say how often.
void ThreeCars(benchmark::State& state, float spacing) {
  mq::Engine engine;
  EngineSoundSetup::InstallCarSounds();
  auto world = std::make_unique<mq::PhysicsWorld>(&engine);
  GamePhysics::SetUpLayers(*world);
  mq::GameObject::Create("GWheelTemplates")->AddComponent<GWheelTemplates>();
  mq::GameObject::Create("GEngineSoundTemplates")->AddComponent<GEngineSoundTemplates>();
  const bool flat = state.range(0) < 0;
  TrackDefinition definition;
  TrackBuildResult built;
  mq::Vec3 start(0, 0.5f, 0);
  mq::Quat heading(1, 0, 0, 0);
  if (flat) {
    state.SetLabel(state.range(0) == -2 ? "flat slab, 125 km/h" : "flat slab");
    mq::GameObject* ground = mq::GameObject::Create("Ground");
    ground->GetTransform().SetPosition({0, -1.0f, 0});
    ground->AddComponent<mq::BoxCollider>()->SetSize({4000, 2, 4000});
  } else {
    const Track track = TrackContext::Rows()[static_cast<std::size_t>(state.range(0))].Track;
    state.SetLabel(TrackContext::GetTrackSceneName(track));
    definition = *LoadTrackDefinition(track);
    built = BuildTrack(definition, track, {});
    start = built.scene->GetGarageArea()->GetVehicleInstantiateTransform().Position();
    heading = built.scene->GetGarageArea()->GetVehicleInstantiateTransform().Rotation();
  }
  std::vector<GVehicle*> cars;
  std::vector<std::unique_ptr<TrackDriver>> drivers;
  const GVehicleSetting setting = *GVehicleSettingPreset::Get(GVehicleName::tgt86);
  for (int i = 0; i < 3; ++i) {
    const mq::Vec3 at = start + heading * mq::Vec3(0, 0, spacing * i);
    GVehicle* car = GVehicleTemplates::Build(GVehicleName::tgt86, at, heading);
    car->InitializeLocalClientMode(setting, nullptr);
    cars.push_back(car);
    if (!flat) drivers.push_back(std::make_unique<TrackDriver>(built.course));
  }
  constexpr float kHeldSpeed = 125.0f / 3.6f;
  const bool held = state.range(0) == -2;
  auto hold = [&] {
    for (GVehicle* car : cars) {
      const float v = static_cast<float>(car->vPVehicleController->Dynamics().Speed());
      car->vPStandardInput->externalThrottle = std::clamp(0.4f + 0.3f * (kHeldSpeed - v), 0.0f, 1.0f);
    }
  };
  for (int i = 0; i < (held ? 900 : 50); ++i) {
    if (held) hold();
    engine.Frame(0.02f);
  }
  double seconds = 0, kmh = 0;
  std::int64_t steps = 0, closeSteps = 0;
  float closest = 1e9f;
  for (auto _ : state) {
    for (std::size_t i = 0; i < cars.size(); ++i) {
      if (held) hold();
      else if (flat) cars[i]->vPStandardInput->externalThrottle = 0.5f;
      else drivers[i]->Drive(*cars[i]);
    }
    const auto t0 = std::chrono::steady_clock::now();
    engine.Frame(0.02f);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++steps;
    // Cars bumping into one another cost far more than cars driving apart: how often they were
    // close enough to touch.
    float nearest = 1e9f;
    for (std::size_t i = 0; i < cars.size(); ++i)
      for (std::size_t j = i + 1; j < cars.size(); ++j)
        nearest = std::min(nearest, glm::distance(cars[i]->GetTransform().Position(), cars[j]->GetTransform().Position()));
    closest = std::min(closest, nearest);
    if (nearest < 5.0f) ++closeSteps;
    for (GVehicle* car : cars) kmh += car->vPVehicleController->Dynamics().Speed() * 3.6 / 3.0;
  }
  state.counters["ms_per_step"] = steps ? seconds / steps * 1000.0 : 0.0;
  double speed = 0;
  for (GVehicle* car : cars) speed += car->vPVehicleController->Dynamics().Speed();
  state.counters["mean_kmh"] = speed / 3.0 * 3.6;  // at the end
  state.counters["run_kmh"] = steps ? kmh / static_cast<double>(steps) : 0.0;  // over the run
  state.counters["closest_m"] = closest;  // centre to centre
  state.counters["close_steps"] = static_cast<double>(closeSteps);  // under 5 m apart
}
void ThreeCarsPhysics(benchmark::State& state) { ThreeCars(state, 12.0f); }
BENCHMARK(ThreeCarsPhysics)->Arg(-1)->Arg(-2)->Arg(12)->Arg(5)->Iterations(1500)->Unit(benchmark::kMillisecond);
// The same with the cars starting 60 m apart (along the spawn's heading, as above), so that they
// mostly keep clear of one another: the track's own cost without that of cars rubbing.
void ThreeCarsPhysicsApart(benchmark::State& state) { ThreeCars(state, 60.0f); }
BENCHMARK(ThreeCarsPhysicsApart)->Arg(12)->Arg(5)->Iterations(1500)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mirquenta
