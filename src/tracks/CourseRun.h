#pragma once
// A timed run of one car over a track's course, without the rest of the game: the track scene
// built in the current engine with the game's physics layers, the car with its stock record at
// the garage spawn point as the player's own, the stopwatch wired to the gates, and the driver
// robot at the wheel. The track tests and the telemetry tool use it; the stopwatch's time is
// the run's time.
#include <memory>
#include <string>
#include <vector>

#include "common/Track.h"
#include "vehicle/GVehicleEnums.h"

namespace mq {
class Engine;
}

namespace mirquenta {

struct CourseRunSample {
  float time = 0;
  float x = 0, y = 0, z = 0;
  float speedKmh = 0, targetKmh = 0;
  float throttle = 0, brake = 0, steer = 0;
  float lateral = 0;  // metres right of the centre line
  int gate = 0;       // stopwatch progress
};

struct CourseRunResult {
  bool completed = false;   // the finish gate was passed in order
  float stopwatch = 0;      // the stopwatch's time, s
  std::string shown;        // and its text
  float simulated = 0;      // game time driven, s
  float courseLength = 0;   // m
  float maxLateral = 0;     // m off the centre line at worst
  float topSpeedKmh = 0;
  std::string failure;      // why the run ended early (fell, stuck, time out, not finite)
  std::vector<CourseRunSample> trace;  // one sample per 0.1 s
};

// Runs in `engine`, which must hold no other scene objects. Stops at the finish, after
// `timeLimit` seconds, or when the car leaves the world or stalls.
CourseRunResult RunCourse(mq::Engine& engine, Track track, GVehicleName model, float timeLimit = 600.0f);

// Writes the trace as CSV; false (with `error`) when the file cannot be written.
bool WriteCourseTrace(const std::string& path, const CourseRunResult& run, std::string* error);

}  // namespace mirquenta
