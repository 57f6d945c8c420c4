/*
 * Times a car over the course by letting a driver robot and the simulated car take turns. The
 * line, spawn point and gate distances come from the track definition once, and later runs share
 * them unchanged. A run turns the car's measured grip and braking into the robot's limits, then
 * places the car on the line and lets it settle. Each pass reads the pose, asks the robot for its
 * demand, checks the gates against the progress made so far, and only then applies the demand and
 * steps the car.
 */
#include "testdrive/CourseDrive.h"

#include <algorithm>
#include <cmath>

#include "tracks/TrackDriver.h"
#include "tracks/TrackScenes.h"

namespace mq::telemetry {

namespace {
constexpr double kHundredKmh = 100.0 / 3.6;

std::optional<ReferenceCourse> ReadReferenceCourse() {
  const std::optional<mirquenta::TrackDefinition> def = mirquenta::LoadTrackDefinition(mirquenta::Track::TestTrack1);
  // Exactly four gates, because gateDistance has four slots and the run uses the first and last as
  // start and finish.
  if (!def || !def->gates || def->gates->size() != 4) return std::nullopt;
  ReferenceCourse c;
  c.name = def->name;
  c.course = mirquenta::TrackCourse(*def);
  if (c.course.Samples().size() < 2) return std::nullopt;
  const float length = c.course.Length();
  // The file gives places as fractions of the line: 0.25 on a 2,000 m line is 500 m.
  c.spawnDistance = def->garageAt * length;
  for (int g = 0; g < 4; ++g) c.gateDistance[g] = (*def->gates)[static_cast<std::size_t>(g)] * length;
  return c;
}

// Distance along the line of a point near sample `index`: the sample's distance plus the
// point's offset along the sample's heading, so it grows smoothly between samples.
double AlongAt(const mirquenta::TrackCourse& course, int index, const DVec3& p) {
  // Height is ignored: the offset is a dot product in the ground plane, negative for a point
  // behind the sample.
  const mirquenta::CourseSample& s = course.Samples()[static_cast<std::size_t>(index)];
  return s.distance + (p.x - s.position.x) * s.forward.x + (p.z - s.position.z) * s.forward.z;
}
}  // namespace

const std::optional<ReferenceCourse>& TheReferenceCourse() {
  // A failed read is kept as well, so the file is not tried again in this process.
  static const std::optional<ReferenceCourse> course = ReadReferenceCourse();
  return course;
}

CourseDriveResult RunCourseDrive(TestDrive& drive, const ReferenceCourse& ref, const CourseDriverPlan& plan,
                                 double timeLimit) {
  CourseDriveResult r;
  const mirquenta::TrackCourse& course = ref.course;
  const VehicleSettings& settings = drive.dynamics.Settings();
  mirquenta::TrackDriver::Options options;
  options.wheelbase = static_cast<float>(std::abs(settings.wheels[0].localPosition.z - settings.wheels[2].localPosition.z));
  options.maxSteerDegrees = static_cast<float>(std::max(1.0, settings.steering.maxSteerAngle));
  // The robot keeps a margin below what the car has shown it can do.
  if (plan.skidpadG > 0.3) options.lateralGrip = static_cast<float>(0.8 * plan.skidpadG * 9.81);
  // v²/(2d) is the mean deceleration of the measured stop: 40 m from 100 km/h gives 9.6 m/s², of
  // which 70% (6.8) is planned with. The 5 m threshold also rejects 0 and the -1 of a failed
  // braking run.
  if (plan.brakingDistance > 5.0)
    options.braking = static_cast<float>(std::min(12.0, 0.7 * kHundredKmh * kHundredKmh / (2.0 * plan.brakingDistance)));
  mirquenta::TrackDriver driver(course, options);

  // A standing start at the spawn point, along the line.
  const int spawn = course.IndexAtDistance(ref.spawnDistance);
  const mirquenta::CourseSample& at = course.Samples()[static_cast<std::size_t>(spawn)];
  drive.chassis.PlaceOnGround(at.position.x, at.position.z, at.YawDegrees());
  drive.chassis.position.y += settings.wheels[0].radius - settings.wheels[0].localPosition.y;
  drive.Settle(0.5);

  // Both count from the spawn point, as progress does. The start gate has to lie ahead of it,
  // since the clock starts only on a crossing from below.
  const double startAt = ref.gateDistance[0] - ref.spawnDistance;
  const double finishAt = ref.gateDistance[3] - ref.spawnDistance;
  double base = -1;  // progress offset at the first decision
  double previous = 0, startTime = -1, sinceProgress = 0, mark = 0;
  const double t0 = drive.time;
  while (drive.time - t0 < timeLimit && !drive.Stopped()) {
    const DVec3 p = drive.Position();
    const DVec3 f = drive.chassis.rotation * DVec3(0, 0, 1);
    const mirquenta::DriverDemand demand =
        driver.Decide(mq::Vec3(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)),
                      mq::Vec3(static_cast<float>(f.x), static_cast<float>(f.y), static_cast<float>(f.z)),
                      static_cast<float>(drive.Speed()), static_cast<float>(TestDrive::kStep));
    const double projected = AlongAt(course, driver.Index(), p) - course.Samples()[static_cast<std::size_t>(driver.Index())].distance;
    if (base < 0) base = projected;
    const double progress = driver.Travelled() + projected - base;
    // Gate crossings between two decisions, placed by the progress made in the step.
    auto crossing = [&](double gate) {
      // The pose belongs to drive.time and the previous one to a step earlier. Going from 29.7 to
      // 30.3 m past a gate at 30 m gives k = 0.5, so the crossing is 0.01 s before drive.time.
      const double span = progress - previous;
      const double k = span > 1e-9 ? (gate - previous) / span : 1.0;
      return drive.time - TestDrive::kStep + std::clamp(k, 0.0, 1.0) * TestDrive::kStep;
    };
    if (startTime < 0 && progress >= startAt && previous < startAt) startTime = crossing(startAt);
    if (startTime >= 0 && progress >= finishAt) {
      r.time = crossing(finishAt) - startTime;
      r.completed = true;
      break;
    }
    previous = progress;
    r.maxLateral = std::max(r.maxLateral, static_cast<double>(std::fabs(driver.LateralError())));
    drive.throttle = demand.throttle * mirquenta::TrackDriver::TractionEase(drive.dynamics);
    drive.brake = demand.brake;
    drive.steer = demand.steer;
    drive.handbrake = demand.handbrake;
    drive.Step();
    r.topSpeedKmh = std::max(r.topSpeedKmh, drive.Speed() * 3.6);
    if (!drive.Finite()) {
      r.failure = "the car's state is not finite";
      return r;
    }
    sinceProgress += TestDrive::kStep;
    // Only a gain of more than 5 m resets the timer, so a car creeping or rocking on the spot
    // still runs into the 15 s limit.
    if (progress > mark + 5.0) {
      mark = progress;
      sinceProgress = 0;
    }
    if (sinceProgress > 15.0) {
      r.failure = "the car made no progress for 15 s";
      return r;
    }
  }
  if (!r.completed) r.failure = drive.Stopped() ? "stopped" : "time out";
  return r;
}

}  // namespace mq::telemetry
