/*
 * Drives one car round a track with no player and records how it went. RunCourse sets up the
 * physics world, the templates and the timer text, builds the track, puts the car at the garage's
 * spawn point and hooks the stopwatch up to it. It then steps the engine by its fixed time step,
 * asking TrackDriver for the controls before a frame and checking the car's state after it. The
 * outcome ends up in the completed flag or in the failure text, and WriteCourseTrace turns the
 * samples gathered on the way into CSV.
 */
#include "tracks/CourseRun.h"

#include <cmath>
#include <cstdio>

#include "audio/EngineSoundSetup.h"
#include "audio/GEngineSoundTemplates.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/ui/Graphic.h"
#include "platform/vehicle/VehicleController.h"
#include "tracks/TimeChacker.h"
#include "tracks/TrackBuilder.h"
#include "tracks/TrackDriver.h"
#include "tracks/TrackScene.h"
#include "tracks/TrackScenes.h"
#include "vehicle/GVehicle.h"
#include "vehicle/GVehicleInstanceContainer.h"
#include "vehicle/GVehicleSettingPreset.h"
#include "vehicle/GVehicleTemplates.h"
#include "vehicle/GWheelTemplates.h"
#include "vehicle/GamePhysics.h"

namespace mirquenta {

CourseRunResult RunCourse(mq::Engine& engine, Track track, GVehicleName model, float timeLimit) {
  CourseRunResult run;
  const std::optional<TrackDefinition> definition = LoadTrackDefinition(track);
  if (!definition) {
    run.failure = "the track file is missing or broken";
    return run;
  }
  EngineSoundSetup::InstallCarSounds();
  auto world = std::make_unique<mq::PhysicsWorld>(&engine);
  GamePhysics::SetUpLayers(*world);
  mq::GameObject::Create("GWheelTemplates")->AddComponent<GWheelTemplates>();
  mq::GameObject::Create("GEngineSoundTemplates")->AddComponent<GEngineSoundTemplates>();
  auto* container = mq::GameObject::Create("GVehicleInstanceContainer")->AddComponent<GVehicleInstanceContainer>();
  auto* text = mq::GameObject::Create("TimerText")->AddComponent<mq::Text>();
  text->text = "-- : -- : ---";

  TrackBuildResult built = BuildTrack(*definition, track, {});
  run.courseLength = built.course.Length();
  TimeChacker* stopwatch = built.scene->GetTimeChecker();
  const mq::Transform& spawn = built.scene->GetGarageArea()->GetVehicleInstantiateTransform();
  // A model without a preset drives on a default-constructed setting instead of ending the run.
  const GVehicleSetting setting = GVehicleSettingPreset::Get(model).value_or(GVehicleSetting{});
  GVehicle* car = GVehicleTemplates::Build(model, spawn.Position(), spawn.Rotation());
  if (!car) {
    run.failure = "no car of that model";
    return run;
  }
  container->SetPlayerGVehicle(car, setting);
  // A track without gates has no stopwatch. The loop's condition is then false from the start, so
  // no frame is driven and this failure text is the one returned.
  if (stopwatch) stopwatch->Initialize(text, container);
  else run.failure = "the track has no course";

  TrackDriver driver(built.course);
  const float dt = engine.FixedDeltaTime();
  float sinceProgress = 0, progressMark = 0, nextSample = 0;
  for (int frame = 0; stopwatch && run.simulated < timeLimit; ++frame) {
    const DriverDemand demand = frame < 25 ? DriverDemand{} : driver.Drive(*car);  // settle on the springs first
    engine.Frame(dt);
    run.simulated += dt;
    const mq::Vec3 p = car->GetTransform().Position();
    const float speed = static_cast<float>(car->vPVehicleController->Dynamics().Speed());
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) || !std::isfinite(speed)) {
      run.failure = "the car's state is not finite";
      break;
    }
    run.topSpeedKmh = std::max(run.topSpeedKmh, speed * 3.6f);
    if (frame >= 25) run.maxLateral = std::max(run.maxLateral, std::fabs(driver.LateralError()));
    if (run.simulated >= nextSample) {
      // The mark advances from its own last value and not from the current time, so samples taken
      // a little late do not add up to a drift. It starts at 0, which makes the first frame a
      // sample.
      nextSample += 0.1f;
      run.trace.push_back({run.simulated, p.x, p.y, p.z, speed * 3.6f, driver.TargetSpeed() * 3.6f, demand.throttle,
                           demand.brake, demand.steer, driver.LateralError(), static_cast<int>(stopwatch->GetPassFlag())});
    }
    if (stopwatch->GetPassFlag() == TimeChacker::PassFlag::End) {
      run.completed = true;
      break;
    }
    if (p.y < built.lowest - 5.0f) {
      run.failure = "the car fell out of the world";
      break;
    }
    sinceProgress += dt;
    // Progress counts in steps of more than 5 m, so a car creeping forward goes on as long as it
    // gains one such step within 15 s.
    if (driver.Travelled() > progressMark + 5.0f) {
      progressMark = driver.Travelled();
      sinceProgress = 0;
    }
    if (sinceProgress > 15.0f) {
      run.failure = "the car made no progress for 15 s";
      break;
    }
  }
  // Leaving the loop through its own condition sets no text, so an empty failure here means that
  // the time ran out.
  if (!run.completed && run.failure.empty()) run.failure = "time out";
  if (stopwatch) {
    run.stopwatch = stopwatch->Timer();
    run.shown = text->text;
  }
  // Leave the engine as it was given: every object of this run goes, then the world.
  if (mq::Scene* scene = engine.ActiveScene())
    for (mq::GameObject* root : scene->GetRootGameObjects()) mq::Destroy(root);
  engine.Frame(dt);
  world.reset();
  return run;
}

bool WriteCourseTrace(const std::string& path, const CourseRunResult& run, std::string* error) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  std::fprintf(f, "time_s,x,y,z,speed_kmh,target_kmh,throttle,brake,steer,lateral_m,gate\n");
  for (const CourseRunSample& s : run.trace)
    std::fprintf(f, "%.2f,%.2f,%.2f,%.2f,%.1f,%.1f,%.2f,%.2f,%.3f,%.2f,%d\n", s.time, s.x, s.y, s.z, s.speedKmh, s.targetKmh,
                 s.throttle, s.brake, s.steer, s.lateral, s.gate);
  // Buffered rows may reach the file only when it is closed, so the close can fail although the
  // open succeeded.
  const bool ok = std::fclose(f) == 0;
  if (!ok && error) *error = "cannot write " + path;
  return ok;
}

}  // namespace mirquenta
