#pragma once
// TrackDriver: a driver robot for a track's course. Every physics step it looks at where the
// car is on the centre line, steers at a point ahead on the line (pure pursuit), and picks the
// speed it can carry through the curvature ahead, braking in time for it. It works the car
// through the driver-input component's external values, the same ones the driving controls
// write, and changes gear itself when the car has a manual gearbox. Used by the track tests and
// the telemetry tool.
#include <vector>

#include "platform/core/Math.h"
#include "tracks/TrackCourse.h"

namespace mq {
class VehicleDynamics;
}

namespace mirquenta {

class GVehicle;

struct DriverDemand {
  float throttle = 0, brake = 0, steer = 0, handbrake = 0;
};

class TrackDriver {
 public:
  struct Options {
    float lateralGrip = 6.0f;    // m/s^2 the robot is willing to ask of the tires in a corner
    float braking = 5.5f;        // m/s^2 it plans to brake with
    float topSpeed = 75.0f;      // m/s
    float wheelbase = 2.6f;      // m
    float maxSteerDegrees = 32;  // the car's lock at full steer
  };

  explicit TrackDriver(const TrackCourse& course);
  TrackDriver(const TrackCourse& course, Options options);

  // Pedals and steering for a car at `position`, heading `forward`, moving at `speed` m/s.
  // When the car stands still against something while the robot asks for throttle, it backs
  // away for a moment with the wheel turned the other way, then drives on.
  DriverDemand Decide(const mq::Vec3& position, const mq::Vec3& forward, float speed, float dt = 0.02f);
  // Decides and writes the demand into the car's external inputs (and its gear if manual).
  DriverDemand Drive(GVehicle& car);
  // How much of the throttle asked for the car can take now (0..1): less while its wheels spin
  // or it slides. Whoever drives the robot's demand scales the throttle by it.
  static float TractionEase(const mq::VehicleDynamics& dynamics);

  // Distance driven along the line since the start (keeps counting over a loop's laps).
  float Travelled() const { return travelled; }
  int Index() const { return index; }
  // Metres from the centre line at the last decision.
  float LateralError() const { return lateral; }
  // The speed the robot wanted at the last decision.
  float TargetSpeed() const { return targetSpeed; }

 private:
  float SpeedAllowedAhead(float speed) const;

  const TrackCourse& course;
  Options options;
  std::vector<float> cornerSpeed;  // per sample: the speed its curvature allows
  int index = -1;
  float travelled = 0, lateral = 0, targetSpeed = 0;
  float lastShift = -10, clock = 0;
  float stuckTime = 0, reverseLeft = 0;
};

}  // namespace mirquenta
