// Focusing another model in the garage, headless, on the real game scene with the garage open:
// the focus itself (the showroom car destroyed and a new one built, set up in garage mode and
// given its slot's record, the popup and the preview set) plus the frame that follows it, where
// the old car is removed. That is the main-thread time a player's tap on the car list costs.
//   FirstFocusOfEachModel: every model once, the first time in the run (its body and rim meshes
//                          are generated then); counters give the mean and the slowest.
//   FocusAgain:            models already seen, in turn.
//   FrameInGarage:         a frame of the open garage without a focus, for comparison.
//   ListPictureOfEachModel: what the car list's pictures cost, one per frame while the screen
//                          first shows: the model's meshes (generated on first use) and the
//                          picture drawn from them; counters give the means and the slowest.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "app/StartupRun.h"
#include "common/Const.h"
#include "menus/Garage.h"
#include "menus/GarageUI.h"
#include "platform/core/Engine.h"
#include "platform/prefs/PrefsStore.h"
#include "platform/tween/Tween.h"
#include "platform/ui/EventSystem.h"
#include "storage/Enc.h"
#include "support/TempDir.h"
#include "vehicle/GVehicleAssets.h"
#include "vehicle/GVehicleContext.h"

namespace {

constexpr float kFrame = 1.0f / 58.0f;

struct OpenGarage {
  mq::test::TempDir dir{"mq-garage-bench"};
  std::unique_ptr<mq::Engine> engine;
  std::unique_ptr<mq::TweenSystem> tweens;
  std::unique_ptr<mq::EventSystem> events;
  std::unique_ptr<mirquenta::StartupRun> run;
  mirquenta::GarageUI* ui = nullptr;
  std::vector<mirquenta::GVehicleName> models;

  OpenGarage() {
    mq::Prefs::SetDataDirectory(dir.Path());
    mirquenta::Const::App::PASS.clear();
    mirquenta::Const::App::SALT.clear();
    mirquenta::Enc::Reset();
    engine = std::make_unique<mq::Engine>();
    tweens = std::make_unique<mq::TweenSystem>(*engine);
    events = std::make_unique<mq::EventSystem>(*engine);
    engine->SetTargetFrameRate(mirquenta::Const::App::TargetFrameRate);
    mirquenta::StartupRun::Options options;
    options.autoStart = true;
    run = std::make_unique<mirquenta::StartupRun>(*engine, options);
    run->Begin();
    while (!run->Finished() && engine->FrameCount() < 3000) engine->Frame(kFrame);
    auto* garage = mq::FindObjectOfType<mirquenta::Garage>();
    ui = mq::FindObjectOfType<mirquenta::GarageUI>();
    if (!garage || !ui) return;
    garage->ShowGarage();
    for (int i = 0; i < 30; ++i) engine->Frame(kFrame);
    for (const mirquenta::GVehicleData& row : mirquenta::GVehicleContext::gVehicleDataList()) models.push_back(row.GVehicleName);
  }
  ~OpenGarage() {
    run.reset();
    events.reset();
    tweens.reset();
    engine.reset();
    mq::Prefs::Close();
  }
  double FocusSeconds(mirquenta::GVehicleName name) {
    const auto start = std::chrono::steady_clock::now();
    ui->FocusProduct(name);
    engine->Frame(kFrame);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
};

void FirstFocusOfEachModel(benchmark::State& state) {
  OpenGarage garage;
  if (!garage.ui) {
    state.SkipWithError("the game scene has no garage");
    return;
  }
  for (auto _ : state) {
    double total = 0.0, slowest = 0.0;
    for (mirquenta::GVehicleName name : garage.models) {
      const double s = garage.FocusSeconds(name);
      total += s;
      slowest = std::max(slowest, s);
    }
    state.SetIterationTime(total / static_cast<double>(garage.models.size()));
    state.counters["mean_ms"] = 1000.0 * total / static_cast<double>(garage.models.size());
    state.counters["slowest_ms"] = 1000.0 * slowest;
  }
}

void FocusAgain(benchmark::State& state) {
  OpenGarage garage;
  if (!garage.ui) {
    state.SkipWithError("the game scene has no garage");
    return;
  }
  for (mirquenta::GVehicleName name : garage.models) garage.FocusSeconds(name);
  std::size_t next = 0;
  double slowest = 0.0;
  for (auto _ : state) {
    const double s = garage.FocusSeconds(garage.models[next]);
    next = (next + 7) % garage.models.size();
    slowest = std::max(slowest, s);
    state.SetIterationTime(s);
  }
  state.counters["slowest_ms"] = 1000.0 * slowest;
}

void FrameInGarage(benchmark::State& state) {
  OpenGarage garage;
  if (!garage.ui) {
    state.SkipWithError("the game scene has no garage");
    return;
  }
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    garage.engine->Frame(kFrame);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

void ListPictureOfEachModel(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    double meshes = 0.0, pictures = 0.0, slowest = 0.0;
    const auto& rows = mirquenta::GVehicleContext::gVehicleDataList();
    for (const mirquenta::GVehicleData& row : rows) {
      const auto t0 = Clock::now();
      benchmark::DoNotOptimize(mirquenta::GVehicleAssets::Car(row.GVehicleName));
      const auto t1 = Clock::now();
      benchmark::DoNotOptimize(mirquenta::GVehicleAssets::CarPicture(row.GVehicleName));
      const auto t2 = Clock::now();
      meshes += std::chrono::duration<double>(t1 - t0).count();
      pictures += std::chrono::duration<double>(t2 - t1).count();
      slowest = std::max(slowest, std::chrono::duration<double>(t2 - t0).count());
    }
    const double n = static_cast<double>(rows.size());
    state.SetIterationTime((meshes + pictures) / n);
    state.counters["meshes_mean_ms"] = 1000.0 * meshes / n;
    state.counters["picture_mean_ms"] = 1000.0 * pictures / n;
    state.counters["slowest_ms"] = 1000.0 * slowest;
  }
}

}  // namespace

BENCHMARK(ListPictureOfEachModel)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(FirstFocusOfEachModel)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(FocusAgain)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(FrameInGarage)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
