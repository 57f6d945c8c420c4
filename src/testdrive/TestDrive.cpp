/*
 * Drives a car through standard manoeuvres and reduces each one to a few figures. Step does the
 * work: it picks a gear if asked to, passes the driver inputs to the dynamics over the bus,
 * advances the body by one fixed step and appends a sample. Each manoeuvre settles the car, then
 * loops, steering from the current position before Step and reading the results after it. Paths
 * are fixed in world coordinates, so a manoeuvre expects a fresh drive, at the origin facing +z.
 * Settling also adds to time and samples.
 */
#include "testdrive/TestDrive.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "vehicle/GVehicleTirePreset.h"

namespace mq::telemetry {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kG = 9.81;

// Indexed by the same number that TireCompound casts to the game's tire enum, so the order here
// has to follow that enum.
const char* kCompoundNames[kTireCompoundCount] = {"Waste",       "Normal Hard", "Normal Mid", "Normal Soft",
                                                   "Sports Hard", "Sports Mid",  "Sports Soft", "Racing Hard",
                                                   "Racing Mid",  "Racing Soft"};
}  // namespace

TireCurve TireCompound(int index) {
  const auto data = mirquenta::GVehicleTirePreset::GetTireData(
      static_cast<mirquenta::GVehicleTire>(std::clamp(index, 0, kTireCompoundCount - 1)));
  // A compound without preset data gets the default curve; an index out of range was already
  // clamped to the nearest end.
  if (!data) return TireCurve{};
  return TireCurve{data->A, data->B, data->C, data->D, data->E};
}
const char* TireCompoundName(int index) { return kCompoundNames[std::clamp(index, 0, kTireCompoundCount - 1)]; }

TestDrive::TestDrive(const VehicleSettings& settings, std::shared_ptr<TestGround> ground)
    : dynamics(settings), chassis(ground ? ground : std::make_shared<PlaneGround>()) {
  chassis.PlaceOnGround(0, 0);
  // Start with the body at its ride height so the settle is short.
  chassis.position.y += settings.wheels[0].radius - settings.wheels[0].localPosition.y;
}

double TestDrive::Heading() const {
  const DVec3 f = chassis.rotation * DVec3(0, 0, 1);
  return std::atan2(f.x, f.z) * 180.0 / kPi;
}

bool TestDrive::Finite() const {
  auto ok = [](const DVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
  // The launch, top speed, skidpad and slalom runs ask this after each step, because comparisons
  // with NaN are false and their figures would just stop changing.
  return ok(chassis.position) && ok(chassis.velocity) && ok(chassis.angularVelocity) &&
         std::isfinite(dynamics.EngineRpm()) && std::isfinite(chassis.rotation.w);
}

void TestDrive::Step() {
  DataBus& bus = dynamics.Bus();
  // With a shiftTime of 0.3 s, changes are at least 0.7 s apart. lastShiftTime starts at -10, so
  // the first change is not held back.
  const GearboxSettings& box = dynamics.Settings().gearbox;
  // The robot waits for each change to take hold (clutch closed again) before the next.
  if (robotShifts && !box.automatic && gear >= 1 && !dynamics.IsShifting() && time - lastShiftTime > box.shiftTime + 0.4) {
    const int n = dynamics.GearCount();
    const double rpm = dynamics.EngineRpm();
    const int before = gear;
    if (shiftOnRoadSpeed) {
      // Road-speed rpm in the current gear; at the limiter the gear is used up whatever the
      // wheels do. Cruising (part throttle) the robot changes up earlier, as a driver holding a
      // speed would.
      const DrivelineSettings& line = dynamics.Settings().driveline;
      // Wheels are stored in pairs, front then rear, so 0 and 2 stand for the two axles.
      const int axle = line.firstDrivenAxle == 0 ? 0 : 2;
      const double radius = std::max(0.05, dynamics.Settings().wheels[axle].radius);
      const double ratio = box.forwardRatios[static_cast<std::size_t>(std::min(gear, n) - 1)] * line.finalDriveRatio;
      // Wheel speed times the overall ratio: 20 m/s on a 0.3 m radius is 66.7 rad/s, and a ratio
      // of 8 makes that 533 rad/s, about 5,090 rpm.
      double road = std::max(0.0, dynamics.Speed()) / radius * ratio / kRpmToRadPerSec;
      if (rpm > dynamics.Settings().engine.maxRpm * 0.985) road = rpm;
      // Cruising scales both thresholds by 0.7: with 6000 up and 3000 down the changes come at
      // 4200 and 2100. When braking with the throttle closed neither downshift condition holds, so
      // the robot does not change down.
      const bool cruising = throttle < 0.5 && brake <= 0;
      if (gear < n && (road > box.gearUpRpm || (cruising && road > 0.7 * box.gearUpRpm))) ++gear;
      else if (gear > 1 && road < (cruising ? 0.7 : 1.0) * box.gearDownRpm && (cruising || throttle > 0.5)) --gear;
    } else {
      // Here the engine's own rpm decides, wheelspin included. The throttle splits the cases, so
      // the robot does not change down under power or up while coasting.
      if (rpm > box.gearUpRpm && gear < n && throttle > 0.5) ++gear;
      else if (rpm < box.gearDownRpm && gear > 1 && throttle < 0.5) --gear;
    }
    if (gear != before) lastShiftTime = time;
  }
  // The bus takes integers, with 10000 for full travel: a steer of -0.5 is sent as -5000. Values
  // beyond ±1 are clamped first.
  auto ch = [](double v) { return static_cast<std::int32_t>(std::lround(std::clamp(v, -1.0, 1.0) * 10000.0)); };
  bus.SetInput(InputChannel::Steering, ch(steer));
  bus.SetInput(InputChannel::Throttle, ch(throttle));
  bus.SetInput(InputChannel::Brake, ch(brake));
  bus.SetInput(InputChannel::Handbrake, ch(handbrake));
  bus.SetInput(InputChannel::Clutch, ch(clutch));
  bus.SetInput(InputChannel::ManualGear, gear);
  // Kept from before the step, since the recorded g figures come from the change in velocity
  // across it.
  const DVec3 v0 = chassis.velocity;
  dynamics.Step(chassis, kStep);
  chassis.Integrate(kStep);
  time += kStep;

  Sample s;
  s.time = time;
  s.x = chassis.position.x;
  s.z = chassis.position.z;
  s.speedKmh = dynamics.Speed() * 3.6;
  s.rpm = dynamics.EngineRpm();
  s.gear = dynamics.Gear();
  s.throttle = throttle;
  s.brake = brake;
  s.steer = steer;
  s.handbrake = handbrake;
  // The matrix columns are the body's axes in the world: 0 sideways, 1 up, 2 forward. Projecting
  // on them gives the g figures and yaw rate as felt in the car.
  const glm::dmat3 rot = glm::mat3_cast(chassis.rotation);
  // A gain of 0.1 m/s in one step is 5 m/s², or 0.51 g.
  const DVec3 a = (chassis.velocity - v0) / kStep;
  s.longitudinalG = glm::dot(a, rot[2]) / kG;
  s.lateralG = glm::dot(a, rot[0]) / kG;
  for (int i = 0; i < 4; ++i) {
    const WheelState& w = dynamics.Wheel(i);
    s.slipRatio[i] = w.slipRatio;
    s.slipAngle[i] = w.slipAngle;
    s.load[i] = w.load;
  }
  s.yawRate = glm::dot(chassis.angularVelocity, rot[1]) * 180.0 / kPi;
  s.absActive = dynamics.AbsActive();
  s.tcsActive = dynamics.TcsActive();
  samples.push_back(s);
}

void TestDrive::Settle(double seconds) {
  // Only throttle and brake are saved and put back; steer, clutch, handbrake and gear act during
  // the settle as the caller left them.
  const double t0 = throttle, b0 = brake;
  throttle = 0;
  brake = 1;
  const int steps = static_cast<int>(seconds / kStep);
  for (int i = 0; i < steps && !Stopped(); ++i) Step();
  throttle = t0;
  brake = b0;
}

void TestDrive::SetRollingStart(double speed) {
  // The wheels keep their own spin: a few steps with the body held at speed and the clutch
  // open line them up with the road.
  const DVec3 f = chassis.rotation * DVec3(0, 0, 1);
  const double c0 = clutch;
  clutch = 1;
  for (int i = 0; i < 10; ++i) {
    // Set again before each step, because the step itself changes the speed. The vertical part is
    // kept so that the springs go on working.
    chassis.velocity = f * speed + DVec3(0, chassis.velocity.y, 0);
    Step();
  }
  clutch = c0;
}

double TestDrive::SteerToward(double tx, double tz) const {
  const DVec3 p = chassis.position;
  const double heading = Heading() * kPi / 180.0;
  const double dx = tx - p.x, dz = tz - p.z;
  const double target = std::atan2(dx, dz);
  // Wrapped to ±180 degrees so the car turns the short way: heading 170 and target -170 differ by
  // -340, which becomes +20.
  double err = target - heading;
  while (err > kPi) err -= 2 * kPi;
  while (err < -kPi) err += 2 * kPi;
  // At least 1 m, so a target right at the car cannot divide by zero.
  const double lookahead = std::max(1.0, std::hypot(dx, dz));
  const double wheelbase = std::abs(dynamics.Settings().wheels[0].localPosition.z - dynamics.Settings().wheels[2].localPosition.z);
  // Steering angle of the arc through the target: with a 2.5 m wheelbase and a point 30 m away,
  // 0.1 rad off the nose, it is about 0.95 degrees. Divided by a 35 degree lock that is a command
  // of 0.027.
  const double delta = std::atan(2.0 * wheelbase * std::sin(err) / lookahead) * 180.0 / kPi;
  const double maxSteer = std::max(1.0, dynamics.Settings().steering.maxSteerAngle);
  return std::clamp(delta / maxSteer, -1.0, 1.0);
}

void TestDrive::HoldSpeed(double target, double gain) {
  const double err = target - Speed();
  if (err >= 0) {
    // The 0.15 is a base throttle that keeps the car from sagging below the target. At gain 0.6,
    // being 1 m/s slow gives 0.75.
    throttle = std::clamp(gain * err + 0.15, 0.0, 1.0);
    brake = 0;
  } else {
    throttle = std::clamp(0.15 + gain * err, 0.0, 1.0);
    // Up to 1.5 m/s too fast the car only eases off or coasts; beyond that the brake comes in, 0.2
    // at 2 m/s over. The gap keeps the pedals from alternating around the target.
    brake = err < -1.5 ? std::clamp(-0.1 * err, 0.0, 1.0) : 0.0;
  }
}

LaunchResult RunLaunch(TestDrive& drive, double maxTime) {
  LaunchResult r;
  drive.Settle(1.0);
  // Taken after settling, so the times count from the moment the throttle opens.
  const double t0 = drive.time;
  const DVec3 start = drive.Position();
  drive.throttle = 1;
  drive.brake = 0;
  while (drive.time - t0 < maxTime && !drive.Stopped()) {
    // The aim point moves along x = 0, 30 m ahead, which brings the car back to the line if it
    // drifts.
    drive.steer = drive.SteerToward(0, drive.Position().z + 30);
    drive.Step();
    const double t = drive.time - t0;
    const double kmh = drive.Speed() * 3.6;
    if (r.timeTo60mph < 0 && kmh >= 96.56) r.timeTo60mph = t;
    if (r.timeTo100 < 0 && kmh >= 100) r.timeTo100 = t;
    // The tolerance is just over half a step, so rounding in the summed time cannot make the 10 s
    // sample slip through.
    if (std::abs(t - 10.0) < 0.011) r.speedAt10s = kmh;
    if (r.quarterMileTime < 0 && glm::length(drive.Position() - start) >= 402.3) r.quarterMileTime = t;
    // The extra t > 10 keeps a quick car running until its 10 s speed has been taken.
    if (r.timeTo100 > 0 && r.quarterMileTime > 0 && t > 10.0) break;
    if (!drive.Finite()) break;
  }
  return r;
}

TopSpeedResult RunTopSpeed(TestDrive& drive, double maxTime) {
  TopSpeedResult r;
  drive.Settle(0.5);
  const double t0 = drive.time;
  drive.throttle = 1;
  drive.brake = 0;
  double lastCheck = 0, lastSpeed = 0;
  while (drive.time - t0 < maxTime && !drive.Stopped()) {
    drive.steer = drive.SteerToward(0, drive.Position().z + 60);
    drive.Step();
    const double kmh = drive.Speed() * 3.6;
    if (kmh > r.topSpeedKmh) {
      r.topSpeedKmh = kmh;
      r.gear = drive.dynamics.Gear();
      r.rpm = drive.dynamics.EngineRpm();
    }
    if (drive.time - lastCheck > 5.0) {
      // Less than 0.2 km/h gained between checks at least 5 s apart counts as level. The first 30
      // s are exempt, so a slow gear change is not taken for top speed.
      if (drive.time - t0 > 30 && kmh - lastSpeed < 0.2) break;  // levelled off
      lastCheck = drive.time;
      lastSpeed = kmh;
    }
    if (!drive.Finite()) break;
  }
  return r;
}

BrakingResult RunBraking(TestDrive& drive, double fromKmh) {
  BrakingResult r;
  drive.Settle(0.5);
  drive.brake = 0;
  drive.throttle = 1;
  // Accelerate to the start speed, then brake fully with the clutch pressed.
  double guard = 0;
  while (drive.Speed() * 3.6 < fromKmh && guard < 60 && !drive.Stopped()) {
    drive.steer = drive.SteerToward(0, drive.Position().z + 30);
    drive.Step();
    guard += TestDrive::kStep;
  }
  // Too slow within 60 s, or called off: distance and time stay at -1.
  if (drive.Speed() * 3.6 < fromKmh || drive.Stopped()) return r;
  // Distance from the moment the speed crosses the start value (interpolated in the step).
  const DVec3 start = drive.Position();
  const double overshoot = (drive.Speed() - fromKmh / 3.6) * TestDrive::kStep;
  drive.throttle = 0;
  drive.brake = 1;
  drive.clutch = 1;
  const double t0 = drive.time;
  double slipSum = 0;
  int slipCount = 0;
  while (drive.Speed() > 0.05 && drive.time - t0 < 20 && !drive.Stopped()) {
    drive.steer = drive.SteerToward(0, drive.Position().z + 30);
    drive.Step();
    // Slip ratio is relative to road speed and grows without meaning near rest, so the last 10
    // km/h are left out of both slip figures.
    if (drive.Speed() * 3.6 > 10) {
      for (int i = 0; i < 4; ++i) {
        const double s = std::abs(drive.dynamics.Wheel(i).slipRatio);
        r.maxSlip = std::max(r.maxSlip, s);
        slipSum += s;
        ++slipCount;
      }
    }
  }
  r.distance = glm::length(drive.Position() - start) + overshoot;
  r.time = drive.time - t0;
  r.meanSlip = slipCount ? slipSum / slipCount : 0;
  // Released again so that the drive can be used further with the engine connected.
  drive.clutch = 0;
  return r;
}

SkidpadResult RunSkidpad(TestDrive& drive, double radius, double maxTime) {
  SkidpadResult r;
  drive.Settle(0.5);
  // Circle centred at (radius, 0): the car starts at its left edge heading +z, turning right.
  const double cx = radius, cz = 0;
  const double t0 = drive.time;
  // 8 m/s is only about 0.14 g on the default circle. From there the target rises by at most 0.3
  // m/s each second, slow enough for the figure to count as steady.
  double target = 8.0;
  double lineError = 0;
  std::vector<std::pair<double, double>> window;  // time, lateral g
  double lastGain = t0;
  while (drive.time - t0 < maxTime && !drive.Stopped()) {
    // The grip is found: the held figure has not risen for 15 s (the speed target hunts at the
    // limit by then).
    if (drive.time - t0 > 30.0 && r.maxLateralG > 0 && drive.time - lastGain > 15.0) break;
    const DVec3 p = drive.Position();
    const double angle = std::atan2(p.z - cz, p.x - cx);  // position angle around the centre
    // Aims 12 m of arc ahead, 0.26 rad on the default circle. At the start the angle is pi, and
    // the aim point comes out near (1.6, 11.9): forward and to the right.
    const double ahead = angle - 12.0 / radius;            // clockwise seen from above
    const double tx = cx + radius * std::cos(ahead), tz = cz + radius * std::sin(ahead);
    const double dist = std::hypot(p.x - cx, p.z - cz);
    const double deviation = dist - radius;
    // Pure pursuit plus a correction for running wide: the tires' slip angles need more lock
    // than the geometry alone asks for.
    lineError = std::clamp(lineError + deviation * TestDrive::kStep, -20.0, 20.0);
    // Running 1 m wide adds 0.08 of full lock at once. The summed error is limited to ±20, so its
    // share cannot exceed 0.4 after a long slide.
    drive.steer = std::clamp(drive.SteerToward(tx, tz) + 0.08 * deviation + 0.02 * lineError, -1.0, 1.0);
    // Raise the speed slowly while the car holds the line; back off when it runs wide.
    if (std::abs(deviation) < 1.0) target += 0.3 * TestDrive::kStep;
    else if (deviation > 1.5) target -= 1.0 * TestDrive::kStep;
    drive.HoldSpeed(target, 0.6);
    drive.Step();
    if (!drive.Finite()) break;
    const double v = drive.Speed();
    // Uses the nominal radius, which is why only steps within 1 m of the line count. 20 m/s on
    // 45.72 m is 0.89 g.
    const double g = v * v / radius / kG;
    if (std::abs(deviation) < 1.0 && drive.time - t0 > 5) {
      window.push_back({drive.time, g});
      while (!window.empty() && window.front().first < drive.time - 2.0) window.erase(window.begin());
      // Two seconds hold about 100 steps; 99 allows for rounding at the window's edge. Leaving the
      // line clears the window, so these steps are consecutive.
      if (window.size() >= 99) {
        double minG = 1e9;
        for (auto& w : window) minG = std::min(minG, w.second);
        // The lowest value in the window is what was held throughout, so a short peak does not
        // raise the figure.
        if (minG > r.maxLateralG) {
          r.maxLateralG = minG;
          r.speedKmh = v * 3.6;
          lastGain = drive.time;
        }
      }
    } else {
      window.clear();
    }
  }
  return r;
}

SlalomResult RunSlalom(TestDrive& drive, double speedKmh, double spacing, int cones) {
  SlalomResult r;
  drive.Settle(0.5);
  // Run up to speed on the straight, then weave through cones at z = 50 + k * spacing,
  // alternating 1.5 m either side of x = 0.
  const double amplitude = 1.5, z0 = 50.0;
  const double zEnd = z0 + spacing * cones;
  double speedSum = 0;
  int count = 0;
  double guard = 0;
  while (drive.Position().z < zEnd + 20 && guard < 60 && !drive.Stopped()) {
    const DVec3 p = drive.Position();
    const double la = 8.0;
    const double tz = p.z + la;
    auto path = [&](double z) {
      if (z < z0 || z > zEnd) return 0.0;
      // The phase puts the peaks at the cones, and the ramp lets the weave start from the straight
      // without a jump. With 18 m spacing the path is 0 at z = 50 and 59, -1.5 at 68 and +1.5 at
      // 86.
      return amplitude * std::sin(kPi * (z - z0) / spacing + kPi / 2) * ((z - z0) < spacing * 0.5 ? (z - z0) / (spacing * 0.5) : 1.0);
    };
    drive.steer = drive.SteerToward(path(tz), tz);
    drive.HoldSpeed(speedKmh / 3.6, 0.6);
    drive.Step();
    guard += TestDrive::kStep;
    if (!drive.Finite()) return r;
    // p is the position before this step, the one the steering was worked out from. The run-up and
    // the 20 m run-out are left out of the figures.
    if (p.z >= z0 && p.z <= zEnd) {
      r.maxDeviation = std::max(r.maxDeviation, std::abs(p.x - path(p.z)));
      speedSum += drive.Speed() * 3.6;
      ++count;
    }
  }
  // Judged by position, as the loop also ends on the 60 s guard or when called off.
  r.completed = drive.Position().z >= zEnd;
  r.meanSpeedKmh = count ? speedSum / count : 0;
  return r;
}

bool WriteCsv(const std::string& path, const std::vector<Sample>& samples, std::string* error) {
  std::ofstream out(path);
  if (!out) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  out << "time,x,z,speed_kmh,rpm,gear,throttle,brake,steer,handbrake,long_g,lat_g,yaw_rate";
  // Wheel columns come in groups of four, in the order of the sample arrays; the row code below
  // has to keep the same group order.
  for (const char* w : {"fl", "fr", "rl", "rr"}) out << ",slip_" << w;
  for (const char* w : {"fl", "fr", "rl", "rr"}) out << ",slip_angle_" << w;
  for (const char* w : {"fl", "fr", "rl", "rr"}) out << ",load_" << w;
  out << ",abs,tcs\n";
  char buf[64];
  auto num = [&](double v) {
    // snprintf cuts an overlong number at the buffer's size instead of writing past it.
    std::snprintf(buf, sizeof buf, "%.4f", v);
    return std::string(buf);
  };
  for (const Sample& s : samples) {
    out << num(s.time) << ',' << num(s.x) << ',' << num(s.z) << ',' << num(s.speedKmh) << ',' << num(s.rpm) << ','
        << s.gear << ',' << num(s.throttle) << ',' << num(s.brake) << ',' << num(s.steer) << ',' << num(s.handbrake)
        << ',' << num(s.longitudinalG) << ',' << num(s.lateralG) << ',' << num(s.yawRate);
    for (double v : s.slipRatio) out << ',' << num(v);
    for (double v : s.slipAngle) out << ',' << num(v);
    for (double v : s.load) out << ',' << num(v);
    out << ',' << (s.absActive ? 1 : 0) << ',' << (s.tcsActive ? 1 : 0) << '\n';
  }
  if (!out) {
    if (error) *error = "write failed: " + path;
    return false;
  }
  return true;
}

}  // namespace mq::telemetry
