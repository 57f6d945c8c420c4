// The game's own frame, headless: the real game scene on the current track after start-up, the
// player's car and two other cars driving circles at about 45 km/h, each frame 1/58 s of game
// time (so 0 or 1 physics steps of 0.02 s, 0.86 on average). What is timed is the CPU work of a
// frame without drawing: input, the physics world and the cars' dynamics, every component's
// updates, tweens and coroutines.
//   PlayerAndTwoSimulated: the two other cars run their own dynamics (bots).
//   PlayerAndTwoRemote:    the two other cars are other players' copies, moved along their
//                          circles as the network would move them (kinematic).
//   PlayerParkedAlone:     only the player's car, standing: the scene's own cost beside the cars.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/StartupRun.h"
#include "common/Const.h"
#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/prefs/PrefsStore.h"
#include "platform/tween/Tween.h"
#include "platform/ui/EventSystem.h"
#include "storage/Enc.h"
#include "support/TempDir.h"
#include "vehicle/GVehicle.h"
#include "vehicle/GVehicleInput.h"
#include "vehicle/GVehicleInstanceContainer.h"
#include "vehicle/GVehicleSettingPreset.h"
#include "vehicle/GVehicleTemplates.h"

namespace {

constexpr float kFrame = 1.0f / 58.0f;

// Pedals that hold about 45 km/h, and a steady lock for a circle of about 12 m.
struct Driver {
  static float Throttle(double speed) { return static_cast<float>(std::clamp((12.5 - speed) * 0.3, 0.0, 1.0)); }
  static float Brake(double speed) { return speed > 14.0 ? 0.3f : 0.0f; }
};

enum class Others { None, Simulated, Remote };

void RunFrames(benchmark::State& state, Others mode) {
  const bool remoteOthers = mode == Others::Remote;
  const mq::test::TempDir dir("mq-frame-bench");
  mq::Prefs::SetDataDirectory(dir.Path());
  mirquenta::Const::App::PASS.clear();
  mirquenta::Const::App::SALT.clear();
  mirquenta::Enc::Reset();
  {
    mq::Engine engine;
    mq::TweenSystem tweens(engine);
    mq::EventSystem events(engine);
    engine.SetTargetFrameRate(mirquenta::Const::App::TargetFrameRate);
    mirquenta::StartupRun::Options options;
    options.autoStart = true;
    mirquenta::StartupRun run(engine, options);
    run.Begin();
    while (!run.Finished() && engine.FrameCount() < 3000) engine.Frame(kFrame);
    auto* container = mq::FindObjectOfType<mirquenta::GVehicleInstanceContainer>();
    mirquenta::GVehicle* player = container ? container->GetPlayerGVehicle() : nullptr;
    if (!player) {
      state.SkipWithError("the game did not create the player's car");
      return;
    }
    // Out on the straight, away from the garage and the stands, 50 m apart.
    player->GetTransform().SetPosition({0.0f, 0.3f, 150.0f});
    std::vector<mirquenta::GVehicle*> others;
    const mirquenta::GVehicleName models[2] = {mirquenta::GVehicleName::nr35, mirquenta::GVehicleName::ar8};
    for (int i = 0; i < (mode == Others::None ? 0 : 2); ++i) {
      const mq::Vec3 at(0.0f, 0.3f, 200.0f + 50.0f * static_cast<float>(i));
      mirquenta::GVehicle* car = mirquenta::GVehicleTemplates::Build(models[i], at, mq::Quat(1, 0, 0, 0));
      const mirquenta::GVehicleSetting setting = *mirquenta::GVehicleSettingPreset::Get(models[i]);
      if (remoteOthers) {
        container->AddOthersVehicle(car, setting, "bench" + std::to_string(i));
      } else {
        car->InitializeLocalClientMode(setting, nullptr);
        car->vPStandardInput->SetEnabled(false);
        car->gVehicleInput->SetEnabled(true);
      }
      others.push_back(car);
    }
    double remoteAngle = 0;
    auto drive = [&] {
      if (mode == Others::None) return;
      // The player drives as on a desktop: the pedals on the keyboard, the steering on a
      // gamepad's stick, through the driving controls' rate limits.
      const double v = player->vPVehicleController->Dynamics().Speed();
      mq::Input::InjectKey(mq::Key::Up, Driver::Throttle(v) > 0.5f);
      mq::Input::InjectKey(mq::Key::Down, Driver::Brake(v) > 0.0f);
      mq::Input::InjectGamepadConnected(true);
      mq::Input::InjectGamepadAxis(mq::GamepadAxis::LeftX, 0.35f);
      for (int i = 0; i < 2; ++i) {
        mirquenta::GVehicle* car = others[static_cast<std::size_t>(i)];
        if (remoteOthers) {
          // Along a 12 m circle at 12.5 m/s, as the network stream would place it.
          const double a = remoteAngle + i;
          const mq::Vec3 centre(12.0f, 0.0f, 200.0f + 50.0f * static_cast<float>(i));
          const mq::Vec3 p = centre + mq::Vec3(static_cast<float>(-12.0 * std::cos(a)), 0.0f, static_cast<float>(12.0 * std::sin(a)));
          car->rigidBody->MovePosition(p);
          car->rigidBody->MoveRotation(mq::EulerToQuat(mq::Vec3(0.0f, static_cast<float>(a * 57.29578), 0.0f)));
        } else {
          const double speed = car->vPVehicleController->Dynamics().Speed();
          car->gVehicleInput->Throttle = static_cast<std::int32_t>(Driver::Throttle(speed) * 10000);
          car->gVehicleInput->Brake = static_cast<std::int32_t>(Driver::Brake(speed) * 10000);
          car->gVehicleInput->Steer = 3500;
          car->gVehicleInput->ManualGear = 2;
        }
      }
      remoteAngle += 12.5 / 12.0 * kFrame;
    };
    // Up to speed first.
    for (int i = 0; i < 400; ++i) {
      drive();
      engine.Frame(kFrame);
    }
    const std::uint64_t steps0 = player->vPVehicleController->StepCount();
    std::int64_t frames = 0;
    for (auto _ : state) {
      drive();
      engine.Frame(kFrame);
      ++frames;
    }
    const double speedKmh = player->vPVehicleController->Dynamics().Speed() * 3.6;
    state.counters["steps_per_frame"] =
        frames ? static_cast<double>(player->vPVehicleController->StepCount() - steps0) / static_cast<double>(frames) : 0;
    state.counters["player_kmh"] = speedKmh;
    state.counters["cars"] = static_cast<double>(1 + others.size());
  }
  mq::Input::Reset();
  mq::Prefs::Close();
}

void PlayerAndTwoSimulated(benchmark::State& state) { RunFrames(state, Others::Simulated); }
void PlayerAndTwoRemote(benchmark::State& state) { RunFrames(state, Others::Remote); }
void PlayerParkedAlone(benchmark::State& state) { RunFrames(state, Others::None); }
BENCHMARK(PlayerAndTwoSimulated)->Unit(benchmark::kMicrosecond)->MinTime(3.0);
BENCHMARK(PlayerAndTwoRemote)->Unit(benchmark::kMicrosecond)->MinTime(3.0);
BENCHMARK(PlayerParkedAlone)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

}  // namespace
