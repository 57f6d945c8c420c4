// The performance worker: only the newest record of a lane is delivered, a new request calls off
// the run under way, closing mid-run is clean, and the figures follow the record the way the
// dynamics say.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "testdrive/CarDrive.h"
#include "testdrive/CourseDrive.h"
#include "testdrive/PerformanceWorker.h"
#include "vehicle/GVehicleSettingPreset.h"

namespace mq::telemetry {
namespace {

using mirquenta::GVehicleName;
using mirquenta::GVehicleSetting;

GVehicleSetting Stock() { return *mirquenta::GVehicleSettingPreset::Get(GVehicleName::tgt86); }

template <class Pred>
bool WaitFor(Pred pred, double seconds = 240.0) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

std::vector<PerformanceResult> TakeWhenIdle(PerformanceWorker& worker, int lane) {
  EXPECT_TRUE(WaitFor([&] { return !worker.Busy(lane); }));
  std::vector<PerformanceResult> all;
  // Take never waits, so it may come back empty while the worker hands over.
  WaitFor([&] {
    for (PerformanceResult& r : worker.Take()) all.push_back(std::move(r));
    return !all.empty();
  }, 5.0);
  return all;
}

TEST(PerformanceWorker, ANewRecordCallsOffTheRunUnderWayAndOnlyTheNewestIsDelivered) {
  PerformanceWorker worker;
  GVehicleSetting first = Stock(), second = Stock(), third = Stock();
  second.Weight += 100;
  third.Weight += 200;
  worker.Request(0, GVehicleName::tgt86, first);
  ASSERT_TRUE(WaitFor([&] { return worker.RunsStarted() == 1; }));
  worker.Request(0, GVehicleName::tgt86, second);  // calls off the first run
  const std::uint64_t newest = worker.Request(0, GVehicleName::tgt86, third);  // replaces the waiting second
  EXPECT_TRUE(worker.Busy(0));
  const std::vector<PerformanceResult> results = TakeWhenIdle(worker, 0);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].request, newest);
  EXPECT_EQ(results[0].record.Weight, third.Weight);
  EXPECT_FALSE(results[0].figures.stopped);
  EXPECT_EQ(worker.RunsCalledOff(), 1);
  EXPECT_EQ(worker.RunsStarted(), 2);  // the second record never ran
  EXPECT_TRUE(worker.Take().empty());  // delivered once
}

TEST(PerformanceWorker, LanesRunIndependentlyAndTheWorkerFiguresEqualADirectMeasurement) {
  PerformanceWorker worker;
  GVehicleSetting tuned = Stock();
  tuned.DifferentialGearRatio *= 1.2f;
  worker.Request(1, GVehicleName::tgt86, Stock());
  worker.Request(0, GVehicleName::tgt86, tuned);
  ASSERT_TRUE(WaitFor([&] { return !worker.Busy(0) && !worker.Busy(1); }));
  std::vector<PerformanceResult> results;
  ASSERT_TRUE(WaitFor([&] {
    for (PerformanceResult& r : worker.Take()) results.push_back(std::move(r));
    return results.size() == 2;
  }, 5.0));
  for (const PerformanceResult& r : results) {
    SCOPED_TRACE(r.lane);
    CarRuns runs;
    MeasureOptions options;
    options.runs = &runs;
    const CarFigures direct = MeasureCar(GVehicleName::tgt86, r.lane == 0 ? tuned : Stock(), options);
    EXPECT_EQ(r.figures.to100, direct.to100);
    EXPECT_EQ(r.figures.topSpeedKmh, direct.topSpeedKmh);
    EXPECT_EQ(r.figures.brake100, direct.brake100);
    EXPECT_EQ(r.figures.skidpadG, direct.skidpadG);
    EXPECT_EQ(r.figures.courseTime, direct.courseTime);
    // The chart samples are steps of the run itself, thinned evenly, ending with its last step.
    const std::pair<const std::vector<Sample>*, const std::vector<Sample>*> pairs[] = {
        {&r.runs.launch, &runs.launch}, {&r.runs.braking, &runs.braking},
        {&r.runs.skidpad, &runs.skidpad}, {&r.runs.course, &runs.course}};
    for (const auto& [thin, full] : pairs) {
      ASSERT_FALSE(thin->empty());
      EXPECT_LE(thin->size(), PerformanceWorker::kMaxChartSamples + 1);
      EXPECT_EQ(thin->back().time, full->back().time);
      std::size_t j = 0;
      for (const Sample& s : *thin) {
        while (j < full->size() && (*full)[j].time != s.time) ++j;
        ASSERT_LT(j, full->size()) << "a chart sample at " << s.time << " s is no step of the run";
        EXPECT_EQ(s.speedKmh, (*full)[j].speedKmh);
        EXPECT_EQ(s.rpm, (*full)[j].rpm);
        EXPECT_EQ(s.load[3], (*full)[j].load[3]);
      }
    }
  }
}

TEST(PerformanceWorker, ClosingMidRunCallsItOffAndCancelForgetsTheLane) {
  {
    auto worker = std::make_unique<PerformanceWorker>();
    worker->Request(0, GVehicleName::tgt86, Stock());
    worker->Request(1, GVehicleName::tgt86, Stock());
    ASSERT_TRUE(WaitFor([&] { return worker->RunsStarted() == 1; }));
    const auto before = std::chrono::steady_clock::now();
    worker.reset();  // joins: the run stops at its next step
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(20));
  }
  PerformanceWorker worker;
  worker.Request(0, GVehicleName::tgt86, Stock());
  ASSERT_TRUE(WaitFor([&] { return worker.RunsStarted() == 1; }));
  worker.Cancel(0);
  EXPECT_FALSE(worker.Busy(0));  // called off at once, though the run takes a step to stop
  ASSERT_TRUE(WaitFor([&] { return worker.RunsCalledOff() == 1; }));
  EXPECT_TRUE(worker.Take().empty());
}

// How each change moves the figures, as the dynamics have it.
struct Change {
  std::string name;
  void (*apply)(GVehicleSetting&);
  // -1: the figure must fall, +1: rise, 0: not checked.
  int to100, top, brake, skidpad;
};

void PrintTo(const Change& change, std::ostream* out) { *out << change.name; }

class FiguresFollowTheRecord : public ::testing::TestWithParam<Change> {};

TEST_P(FiguresFollowTheRecord, AsTheDynamicsSay) {
  const Change& change = GetParam();
  GVehicleSetting tuned = Stock();
  change.apply(tuned);
  MeasureOptions options;
  options.course = false;
  const CarFigures stock = MeasureCar(GVehicleName::tgt86, Stock(), options);
  const CarFigures after = MeasureCar(GVehicleName::tgt86, tuned, options);
  auto check = [](const char* what, int sign, double before, double now) {
    if (sign < 0) {
      EXPECT_LT(now, before) << what;
    } else if (sign > 0) {
      EXPECT_GT(now, before) << what;
    }
  };
  check("0-100 km/h", change.to100, stock.to100, after.to100);
  check("top speed", change.top, stock.topSpeedKmh, after.topSpeedKmh);
  check("100-0 km/h", change.brake, stock.brake100, after.brake100);
  check("skidpad g", change.skidpad, stock.skidpadG, after.skidpadG);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FiguresFollowTheRecord,
    ::testing::Values(
        // A shorter final drive: quicker off the line, the limiter sooner.
        Change{"ShorterFinalDrive", [](GVehicleSetting& s) { s.DifferentialGearRatio *= 1.3f; }, -1, -1, 0, 0},
        // A harder compound grips less: longer stops, less lateral grip.
        Change{"HarderCompound",
               [](GVehicleSetting& s) { s.GVehicleTireFront = s.GVehicleTireRear = mirquenta::GVehicleTire::Waste; }, 0, 0,
               +1, -1},
        // A stiffer rear bar loads the outer rear tire more: the rear lets go sooner.
        Change{"StifferRearAntiRollBar", [](GVehicleSetting& s) { s.AntiRollBarRear *= 4.0f; }, 0, 0, 0, -1},
        // A stronger engine.
        Change{"StrongerEngine", [](GVehicleSetting& s) { s.GVehicleEngine = mirquenta::GVehicleEngine::v8_650hp_cc6; },
               -1, +1, 0, 0}),
    [](const ::testing::TestParamInfo<Change>& info) { return info.param.name; });

struct CourseCar {
  const char* name;
  GVehicleName model;
};
void PrintTo(const CourseCar& car, std::ostream* os) { *os << car.name; }
class ReferenceCourse : public ::testing::TestWithParam<CourseCar> {};

TEST_P(ReferenceCourse, TheStockCarCompletesItFromTheSpawnPointBetweenTheGates) {
  const auto& course = TheReferenceCourse();
  ASSERT_TRUE(course.has_value());
  EXPECT_LT(course->gateDistance[0], course->gateDistance[3]);
  auto drive = MakeCarDrive(GetParam().model);
  const CourseDriveResult r = RunCourseDrive(*drive, *course);
  ASSERT_TRUE(r.completed) << r.failure;
  // Start to finish gate is most of the 2.5 km lap: at well under the top speed on average.
  const double gates = course->gateDistance[3] - course->gateDistance[0];
  EXPECT_GT(r.time, gates / (r.topSpeedKmh / 3.6));
  EXPECT_LT(r.time, gates / (40.0 / 3.6));
  EXPECT_LT(r.maxLateral, 4.0);
}

INSTANTIATE_TEST_SUITE_P(
    Cars, ReferenceCourse,
    ::testing::Values(CourseCar{"tgt86", GVehicleName::tgt86},
                      // 420 hp to the rear wheels with traction control off: the robot feeds
                      // the throttle in as the tires take it, or it spins at the first exit.
                      CourseCar{"mfd_han", GVehicleName::mfd_han},
                      // Light and slow.
                      CourseCar{"tae86", GVehicleName::tae86}),
    [](const ::testing::TestParamInfo<CourseCar>& info) { return info.param.name; });

}  // namespace
}  // namespace mq::telemetry
