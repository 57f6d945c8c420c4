// The performance card's cost. Run pinned to one core (taskset -c N) for the one-core figures.
//   MeasureSlot:          one record's five figures with every drive's steps (what the card
//                         waits for after the last change).
//   MeasureCard:          the card when it opens: the slot and the stock record, one after
//                         the other on one thread.
//   CardFrameWhileMeasuring: the main thread's share: one engine frame of a tuning screen whose
//                         record changes every 30th frame while the worker measures; counters give
//                         the card's own Update at its slowest and the slowest whole frame.
//   DrawChartPanel:       one panel of the telemetry sheet (the most the sheet draws in a frame).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "support/TuningScene.h"
#include "testdrive/CarDrive.h"
#include "tuning/PerformanceCard.h"
#include "tuning/PerformanceChart.h"
#include "vehicle/GVehicleSettingPreset.h"

namespace {

using namespace mirquenta;
using Clock = std::chrono::steady_clock;

GVehicleSetting Tuned() {
  GVehicleSetting s = *GVehicleSettingPreset::Get(GVehicleName::tgt86);
  s.DifferentialGearRatio *= 1.2f;
  s.AntiRollBarRear *= 2.0f;
  return s;
}

void MeasureSlot(benchmark::State& state) {
  const GVehicleSetting record = Tuned();
  for (auto _ : state) {
    mq::telemetry::CarRuns runs;
    mq::telemetry::MeasureOptions options;
    options.runs = &runs;
    benchmark::DoNotOptimize(mq::telemetry::MeasureCar(GVehicleName::tgt86, record, options));
  }
}
BENCHMARK(MeasureSlot)->Unit(benchmark::kMillisecond)->Iterations(5);

void MeasureCard(benchmark::State& state) {
  const GVehicleSetting record = Tuned(), stock = *GVehicleSettingPreset::Get(GVehicleName::tgt86);
  for (auto _ : state) {
    for (const GVehicleSetting* r : {&record, &stock}) {
      mq::telemetry::CarRuns runs;
      mq::telemetry::MeasureOptions options;
      options.runs = &runs;
      benchmark::DoNotOptimize(mq::telemetry::MeasureCar(GVehicleName::tgt86, *r, options));
    }
  }
}
BENCHMARK(MeasureCard)->Unit(benchmark::kMillisecond)->Iterations(3);

void CardFrameWhileMeasuring(benchmark::State& state) {
  TuningScene screen("mq-card-bench");
  if (!screen.Start()) {
    state.SkipWithError("no data directory for the tuning scene");
    return;
  }
  screen.Run(0.1f);
  PerformanceCard* card = mq::FindObjectOfType<PerformanceCard>();
  const float stockRatio = screen.garage->CurrentSetting().DifferentialGearRatio;
  double slowestUpdate = 0, slowestFrame = 0, updates = 0, updateTime = 0;
  int frame = 0;
  for (auto _ : state) {
    if (++frame % 30 == 0)
      screen.garage->CurrentSetting().DifferentialGearRatio = stockRatio * (1.0f + 0.01f * static_cast<float>(frame % 600) / 30.0f);
    const auto a = Clock::now();
    card->Update();  // the card's own work, timed alone (the frame below runs it again)
    const auto b = Clock::now();
    screen.engine.Frame(1.0f / 58.0f);
    const auto c = Clock::now();
    const double u = std::chrono::duration<double, std::micro>(b - a).count();
    slowestUpdate = std::max(slowestUpdate, u);
    slowestFrame = std::max(slowestFrame, std::chrono::duration<double, std::micro>(c - b).count());
    updateTime += u;
    ++updates;
  }
  state.counters["card_update_max_us"] = slowestUpdate;
  state.counters["card_update_mean_us"] = updates ? updateTime / updates : 0;
  state.counters["frame_max_us"] = slowestFrame;
  state.counters["runs_started"] = card->Worker() ? card->Worker()->RunsStarted() : 0;
}
BENCHMARK(CardFrameWhileMeasuring)->Unit(benchmark::kMicrosecond)->Iterations(3000);

void DrawChartPanel(benchmark::State& state) {
  mq::telemetry::CarRuns slot, stock;
  mq::telemetry::MeasureOptions options;
  options.runs = &slot;
  mq::telemetry::MeasureCar(GVehicleName::tgt86, Tuned(), options);
  options.runs = &stock;
  mq::telemetry::MeasureCar(GVehicleName::tgt86, *GVehicleSettingPreset::Get(GVehicleName::tgt86), options);
  // Thinned as the worker hands them over.
  auto thin = [](std::vector<mq::telemetry::Sample>& v) {
    std::vector<mq::telemetry::Sample> kept;
    const std::size_t k = (v.size() + 598) / 599;
    for (std::size_t i = 0; i < v.size(); i += k) kept.push_back(v[i]);
    v = kept;
  };
  thin(slot.course);
  thin(stock.course);
  const auto panels = BuildRunPanels(&slot.course, &stock.course);
  const int p = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(mirquenta::DrawChartPanel(panels[static_cast<std::size_t>(p)], 1700, 120));
}
BENCHMARK(DrawChartPanel)->Arg(0)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
