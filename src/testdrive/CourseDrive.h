#pragma once
// The reference course of the test drives: the proving ground's circuit (TestTrack1, flat), its
// centre line sampled from the track file and its four gates. The track tests' driver robot
// (TrackDriver) takes a TestDrive round it from a standing start at the garage's spawn point,
// and the time from the start gate to the finish gate is the course time, as the stopwatch
// would show it. No scene or physics world is built: the car runs on the drive's own flat ground.
#include <optional>
#include <string>

#include "testdrive/TestDrive.h"
#include "tracks/TrackCourse.h"

namespace mq::telemetry {

struct ReferenceCourse {
  std::string name;
  mirquenta::TrackCourse course;
  float spawnDistance = 0;   // m along the line: the garage's spawn point
  float gateDistance[4] = {0, 0, 0, 0};  // start, two intermediates, finish
};

// The proving ground's course, read once for the process (safe from any thread); empty
// (nullopt) when its track file is missing or broken.
const std::optional<ReferenceCourse>& TheReferenceCourse();

struct CourseDriveResult {
  bool completed = false;
  double time = -1;  // s from the start gate to the finish gate
  double topSpeedKmh = 0;
  double maxLateral = 0;  // m off the centre line at worst
  std::string failure;
};

// How the robot drives: the lateral grip and braking it plans with, from the car's measured
// skidpad and braking figures when they are known (a grippier car is driven faster), else the
// robot's own defaults.
struct CourseDriverPlan {
  double skidpadG = 0;         // 0: unknown
  double brakingDistance = 0;  // m from 100 km/h, 0: unknown
};

CourseDriveResult RunCourseDrive(TestDrive& drive, const ReferenceCourse& course, const CourseDriverPlan& plan = {},
                                 double timeLimit = 300.0);

}  // namespace mq::telemetry
