// The driver robot takes the stock tgt86 over every track's course; the stopwatch times it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "TrackParams.h"
#include "audio/EngineSoundSetup.h"
#include "audio/GEngineSoundTemplates.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/vehicle/VehicleController.h"
#include "tracks/CourseRun.h"
#include "tracks/TrackBuilder.h"
#include "tracks/TrackContext.h"
#include "tracks/TrackDriver.h"
#include "tracks/TrackScene.h"
#include "tracks/TrackScenes.h"
#include "vehicle/GVehicle.h"
#include "vehicle/GVehicleSettingPreset.h"
#include "vehicle/GVehicleTemplates.h"
#include "vehicle/GWheelTemplates.h"
#include "vehicle/GamePhysics.h"

namespace mirquenta {
namespace {

// Two kinds of driving checks share this file. The parameterized one hands a fresh engine to
// RunCourse and judges only the result that comes back: completion, stopwatch time and shown text.
// The banking test builds its own world, templates and track, then alternates between letting the
// drivers steer and advancing the engine one frame, measuring each car against the course samples
// after every frame.
class EveryCourse : public ::testing::TestWithParam<Track> {};

TEST_P(EveryCourse, TheDriverCompletesItWithTheStockCarAndTheStopwatchTimesIt) {
  mq::Engine engine;
  const CourseRunResult run = RunCourse(engine, GetParam(), GVehicleName::tgt86, 900.0f);
  std::printf("course %-14s %7.0f m  time %8.2f s  shown \"%s\"  top %5.1f km/h  worst %4.1f m off the line  %s\n",
              TrackContext::GetTrackSceneName(GetParam()).c_str(), run.courseLength, run.stopwatch, run.shown.c_str(),
              run.topSpeedKmh, run.maxLateral, run.completed ? "" : run.failure.c_str());
  // ADD_FAILURE records the failure without leaving the test, so the time checks below still run
  // on an incomplete run.
  if (!run.completed) {
    // The trace of a failed run, to see where and how it went wrong.
    const std::string path = ::testing::TempDir() + "course_" + TrackContext::GetTrackSceneName(GetParam()) + ".csv";
    WriteCourseTrace(path, run, nullptr);
    ADD_FAILURE() << run.failure << " (trace in " << path << ")";
  }
  // 80 m/s is 288 km/h, so a 4000 m course must take more than 50 s.
  EXPECT_GT(run.stopwatch, run.courseLength / 80.0f) << "faster than the car could have driven it";
  EXPECT_LT(run.stopwatch, run.simulated) << "the clock starts at the start gate, not at the spawn";
  EXPECT_NE(run.shown, "-- : -- : ---");
}

// Three cars one behind another, each with its robot, into Daytoma's 31 degree turn: each takes
// its own line through the banking's entry, where a car body once caught the road's triangles
// and was thrown off.
TEST(SteepBanking, ThreeCarsInLineDriveIntoDaytomasFirstTurnAndStayOnTheRoad) {
  mq::Engine engine;
  EngineSoundSetup::InstallCarSounds();
  mq::PhysicsWorld world(&engine);
  GamePhysics::SetUpLayers(world);
  mq::GameObject::Create("GWheelTemplates")->AddComponent<GWheelTemplates>();
  mq::GameObject::Create("GEngineSoundTemplates")->AddComponent<GEngineSoundTemplates>();
  const TrackBuildResult built = BuildTrack(*LoadTrackDefinition(Track::Daytoma), Track::Daytoma, {});
  const mq::Transform& spawn = built.scene->GetGarageArea()->GetVehicleInstantiateTransform();
  const GVehicleSetting setting = *GVehicleSettingPreset::Get(GVehicleName::tgt86);
  std::vector<GVehicle*> cars;
  std::vector<std::unique_ptr<TrackDriver>> drivers;
  for (int i = 0; i < 3; ++i) {
    // The offset is turned by the spawn's rotation, so the cars stand 0, 12 and 24 m along its own
    // z axis whichever way the track faces.
    GVehicle* car = GVehicleTemplates::Build(GVehicleName::tgt86, spawn.Position() + spawn.Rotation() * mq::Vec3(0, 0, 12.0f * i), spawn.Rotation());
    car->InitializeLocalClientMode(setting, nullptr);
    cars.push_back(car);
    drivers.push_back(std::make_unique<TrackDriver>(built.course));
  }
  float steepest = 0;
  // 1400 steps of 0.02 s make 28 s of simulated driving.
  for (int step = 0; step < 1400; ++step) {
    // All the drivers act before the shared frame, so none of them sees a car that has already
    // moved on in this step.
    for (std::size_t i = 0; i < cars.size(); ++i) drivers[i]->Drive(*cars[i]);
    engine.Frame(0.02f);
    for (std::size_t i = 0; i < cars.size(); ++i) {
      const mq::Vec3 p = cars[i]->GetTransform().Position();
      const CourseSample& s = built.course.Samples()[static_cast<std::size_t>(drivers[i]->Index())];
      steepest = std::max(steepest, std::fabs(s.bank));
      // Height is taken from the surface at the car's own lateral offset; measured from the centre
      // line, the banking itself would count as height. The absolute value below catches a car
      // sinking through the road as well as one thrown up.
      const float height = p.y - s.Surface(drivers[i]->LateralError()).y;
      ASSERT_LT(std::fabs(height), 0.6f) << "car " << i << " left the road surface at step " << step << " (" << p.x << ", " << p.z << ")";
    }
  }
  // 57.3 turns radians into degrees. Without this check the test could pass with no car ever on
  // the banking.
  EXPECT_GT(steepest * 57.3f, 30.0f) << "the cars reached the steep part of the turn";
  // A car stuck on the road would still pass the height check, so each must end above 140 km/h,
  // about 38.9 m/s.
  for (std::size_t i = 0; i < cars.size(); ++i)
    EXPECT_GT(cars[i]->vPVehicleController->Dynamics().Speed() * 3.6, 140.0) << "car " << i << " lost its speed";
}

INSTANTIATE_TEST_SUITE_P(Tracks, EveryCourse, ::testing::ValuesIn(tracktest::AllTracks()), tracktest::TrackName);

}  // namespace
}  // namespace mirquenta
