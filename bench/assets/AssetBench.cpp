// Generation time of the car and rim models: every body and every rim once (the whole
// catalogue on one core), one body alone (lazy building per model), and the pictures.
#include <benchmark/benchmark.h>

#include "platform/assets/CarBody.h"
#include "platform/assets/Pictures.h"
#include "platform/assets/Rim.h"
#include "vehicle/GVehicleAssets.h"
#include "vehicle/GVehicleBodyTable.h"
#include "vehicle/GVehicleContext.h"
#include "vehicle/GVehicleEngineData.h"
#include "vehicle/GVehicleSettingPreset.h"

using namespace mirquenta;

namespace {

// Looks up the input figures first and then times only the calls that turn them into meshes or
// pictures, so lookup cost stays out of the results. The mesh benchmarks use up each model by
// counting its triangles and report that count beside the time, which shows whether a change in
// speed came with a change in mesh size. The picture benchmarks have no such count and hand their
// result to DoNotOptimize instead.
void BM_AllBodiesAndRims(benchmark::State& state) {
  std::vector<mq::assets::BodyFigures> bodies;
  for (const GVehicleData& d : GVehicleContext::gVehicleDataList()) bodies.push_back(*GVehicleBodyFigures(d.GVehicleName));
  std::vector<mq::assets::RimFigures> rims;
  for (GWheelName w : AllGWheelNames()) rims.push_back(*GWheelFigures(w));
  std::size_t triangles = 0;
  for (auto _ : state) {
    // Starts again at zero each pass, so the counter holds one catalogue's triangles however many
    // iterations the library runs.
    triangles = 0;
    for (const auto& f : bodies) triangles += mq::assets::BuildCarModel(f).TriangleCount();
    for (const auto& f : rims) triangles += mq::assets::BuildRim(f).TriangleCount();
  }
  state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_AllBodiesAndRims)->Unit(benchmark::kMillisecond);

void BM_OneBody(benchmark::State& state) {
  const auto name = static_cast<GVehicleName>(state.range(0));
  const mq::assets::BodyFigures f = *GVehicleBodyFigures(name);
  std::size_t triangles = 0;
  // Assigned, not summed: the counter reports a single build of this body.
  for (auto _ : state) triangles = mq::assets::BuildCarModel(f).TriangleCount();
  state.SetLabel(std::string(ToString(name)));
  state.counters["triangles"] = static_cast<double>(triangles);
}
// The arguments are numeric values of GVehicleName, so renumbering that enum changes which bodies
// are measured; the label shows the name actually used.
BENCHMARK(BM_OneBody)->Arg(8)->Arg(35)->Arg(18)->Unit(benchmark::kMillisecond);

void BM_OneRim(benchmark::State& state) {
  const mq::assets::RimFigures f = *GWheelFigures(static_cast<GWheelName>(state.range(0)));
  std::size_t triangles = 0;
  for (auto _ : state) triangles = mq::assets::BuildRim(f).TriangleCount();
  state.SetLabel(f.name);
  state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_OneRim)->Arg(1)->Arg(44)->Arg(19)->Unit(benchmark::kMillisecond);

void BM_RimPicture(benchmark::State& state) {
  // Built once before the loop, which leaves mesh generation out of the picture's time.
  const mq::assets::RimModel rim = mq::assets::BuildRim(*GWheelFigures(GWheelName::Car_Wheel_1));
  for (auto _ : state) benchmark::DoNotOptimize(mq::assets::RenderRimPicture(rim, 256));
}
BENCHMARK(BM_RimPicture)->Unit(benchmark::kMillisecond);

void BM_EngineCurvePicture(benchmark::State& state) {
  const auto data = *BuildEngineData(GVehicleEngine::b4_200hp_tgt86);
  // EngineSettingsOf runs inside the loop, so its conversion is timed together with the drawing,
  // unlike BuildEngineData above.
  for (auto _ : state) benchmark::DoNotOptimize(mq::assets::DrawEngineCurve(EngineSettingsOf(data), data.ShowName));
}
BENCHMARK(BM_EngineCurvePicture)->Unit(benchmark::kMillisecond);

}  // namespace
