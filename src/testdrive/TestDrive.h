#pragma once
// Scripted test drives of one car on a test ground: a driver robot steers along a path and
// works the pedals, the car runs on the vehicle dynamics at the 0.02 s physics step, and every
// step is recorded. Shared by the telemetry tool, the tuning screen's performance card and the
// vehicle tests. A drive owns its dynamics, body and ground and touches nothing global, so
// drives may run on any thread, one drive per thread.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vehicle/FreeChassis.h"
#include "platform/vehicle/VehicleDynamics.h"

namespace mq::telemetry {

struct Sample {
  double time = 0;
  double x = 0, z = 0;
  double speedKmh = 0;
  double rpm = 0;
  int gear = 0;
  double throttle = 0, brake = 0, steer = 0, handbrake = 0;
  double longitudinalG = 0, lateralG = 0;
  double slipRatio[4] = {0, 0, 0, 0};
  double slipAngle[4] = {0, 0, 0, 0};
  double load[4] = {0, 0, 0, 0};
  double yawRate = 0;  // degrees per second
  bool absActive = false, tcsActive = false;
};

// The 10 tire compounds' coefficients from the game's preset table, worst to best.
TireCurve TireCompound(int index);
const char* TireCompoundName(int index);
constexpr int kTireCompoundCount = 10;

class TestDrive {
 public:
  explicit TestDrive(const VehicleSettings& settings, std::shared_ptr<TestGround> ground = nullptr);

  VehicleDynamics dynamics;
  FreeChassis chassis;
  std::vector<Sample> samples;
  double time = 0;
  static constexpr double kStep = 0.02;

  // Driver inputs for the next step: throttle, brake, handbrake, clutch 0..1, steer -1..1;
  // gear: requested gear (manual gearbox) or 1 for drive.
  double throttle = 0, brake = 0, handbrake = 0, clutch = 0, steer = 0;
  int gear = 1;
  // With a manual gearbox the robot changes gear itself, like a driver on a test run: up at the
  // engine's upshift rpm on throttle, down below the downshift rpm. Off: `gear` alone counts.
  bool robotShifts = false;
  // The robot judges its upshifts by the road speed (the rpm the engine would turn with the
  // driven wheels rolling, not spinning), so that wheelspin does not run it up through the gears.
  bool shiftOnRoadSpeed = false;
  double lastShiftTime = -10;
  // When set and true, the runs below stop at their next step (a measurement called off); the
  // flag belongs to whoever runs the drive and must outlive it.
  const std::atomic<bool>* stop = nullptr;
  bool Stopped() const { return stop && stop->load(std::memory_order_relaxed); }

  void Step();
  // Lets the car settle on its springs at rest.
  void Settle(double seconds = 1.0);
  // Starts at `speed` m/s along the car's heading, wheels rolling, in the matching gear.
  void SetRollingStart(double speed);
  double Speed() const { return dynamics.Speed(); }
  DVec3 Position() const { return chassis.position; }
  double Heading() const;  // degrees, 0 along +z, positive toward +x
  bool Finite() const;

  // Steering command that points the car at (tx, tz) (pure pursuit), -1..1.
  double SteerToward(double tx, double tz) const;
  // Throttle and brake that hold `target` m/s.
  void HoldSpeed(double target, double gain = 0.5);
};

struct LaunchResult {
  double timeTo100 = -1;  // s, -1 if not reached
  double timeTo60mph = -1;
  double quarterMileTime = -1;
  double speedAt10s = 0;
};
LaunchResult RunLaunch(TestDrive& drive, double maxTime = 30.0);

struct TopSpeedResult {
  double topSpeedKmh = 0;
  int gear = 0;
  double rpm = 0;
};
TopSpeedResult RunTopSpeed(TestDrive& drive, double maxTime = 150.0);

struct BrakingResult {
  double distance = -1;  // m from 100 km/h to rest
  double time = -1;
  double maxSlip = 0;    // largest |slip ratio| of any wheel while braking above 10 km/h
  double meanSlip = 0;
};
BrakingResult RunBraking(TestDrive& drive, double fromKmh = 100.0);

struct SkidpadResult {
  double maxLateralG = 0;  // highest lateral acceleration held for 2 s on the circle
  double speedKmh = 0;
};
SkidpadResult RunSkidpad(TestDrive& drive, double radius = 45.72, double maxTime = 90.0);

struct SlalomResult {
  double meanSpeedKmh = 0;
  double maxDeviation = 0;  // m from the cone line's sinusoid
  bool completed = false;
};
SlalomResult RunSlalom(TestDrive& drive, double speedKmh = 60.0, double spacing = 18.0, int cones = 8);

// Writes samples as CSV (header line, one row per step).
bool WriteCsv(const std::string& path, const std::vector<Sample>& samples, std::string* error = nullptr);

}  // namespace mq::telemetry
