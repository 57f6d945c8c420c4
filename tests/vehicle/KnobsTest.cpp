// Every tuning knob is felt: changing it moves a measured figure the way it does on a real car.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "TestDrive.h"

namespace mq::telemetry {
namespace {

// Roll angle of the body, degrees either way.
double RollDegrees(const TestDrive& d) {
  const DVec3 right = d.chassis.rotation * DVec3(1, 0, 0);
  return std::abs(std::asin(std::clamp(right.y, -1.0, 1.0))) * 57.29578;
}
double PitchDegrees(const TestDrive& d) {
  const DVec3 forward = d.chassis.rotation * DVec3(0, 0, 1);
  return std::asin(std::clamp(forward.y, -1.0, 1.0)) * 57.29578;
}

// Steady right-hand circle at 50 km/h with a fixed steering input; mean roll over the last 3 s.
double SteadyRoll(const VehicleSettings& s) {
  TestDrive d(s);
  d.SetRollingStart(50 / 3.6);
  d.steer = 0.25;
  double roll = 0;
  int n = 0;
  while (d.time < 8) {
    d.HoldSpeed(50 / 3.6);
    d.Step();
    if (d.time > 5) roll += RollDegrees(d), ++n;
  }
  return roll / n;
}

// Largest roll (degrees) in the first 0.2 s after a step of steering at 50 km/h, with stiff
// anti-roll bars: how fast the body rolls before it settles.
double EarlyRoll(const VehicleSettings& base) {
  VehicleSettings s = base;
  for (auto& bar : s.antiRollBars) bar.stiffness = 1.0;
  TestDrive d(s);
  d.SetRollingStart(50 / 3.6);
  for (int i = 0; i < 25; ++i) {
    d.HoldSpeed(50 / 3.6);
    d.Step();
  }
  d.steer = 0.3;
  double roll = 0;
  for (int i = 0; i < 10; ++i) {
    d.HoldSpeed(50 / 3.6);
    d.Step();
    roll = std::max(roll, RollDegrees(d));
  }
  return roll;
}

// Nose dive (degrees, positive nose down) at its largest while braking from 80 km/h.
double BrakeDive(const VehicleSettings& s) {
  TestDrive d(s);
  d.SetRollingStart(80 / 3.6);
  d.brake = 0.7;
  d.throttle = 0;
  double dive = 0;
  for (int i = 0; i < 60; ++i) {
    d.Step();
    dive = std::max(dive, -PitchDegrees(d));
  }
  return dive;
}

// Mean slip ratio of the front and rear wheels under hard braking without ABS.
std::pair<double, double> BrakeSlip(const VehicleSettings& base) {
  VehicleSettings s = base;
  s.abs.enabled = false;
  TestDrive d(s);
  d.SetRollingStart(80 / 3.6);
  d.brake = 1;
  d.throttle = 0;
  d.clutch = 1;
  double front = 0, rear = 0;
  for (int i = 0; i < 40; ++i) {
    d.Step();
    front += d.dynamics.Wheel(0).slipRatio + d.dynamics.Wheel(1).slipRatio;
    rear += d.dynamics.Wheel(2).slipRatio + d.dynamics.Wheel(3).slipRatio;
  }
  return {front / 80, rear / 80};
}

// Total wheel load at a steady 180 km/h.
double LoadAtSpeed(const VehicleSettings& s) {
  TestDrive d(s);
  d.SetRollingStart(50);
  for (int i = 0; i < 50; ++i) {
    d.HoldSpeed(50);
    d.Step();
  }
  double load = 0;
  for (int i = 0; i < 4; ++i) load += d.dynamics.Wheel(i).load;
  return load;
}

// Acceleration (m/s²) in third at full throttle, measured over a second once the clutch has
// taken up the drive from a rolling 60 km/h.
double PullInThird(const VehicleSettings& base) {
  VehicleSettings s = base;
  s.gearbox.automatic = false;
  TestDrive d(s);
  d.gear = 3;
  d.SetRollingStart(60 / 3.6);
  d.throttle = 1;
  d.brake = 0;
  for (int i = 0; i < 50; ++i) d.Step();
  const double v0 = d.Speed();
  for (int i = 0; i < 50; ++i) d.Step();
  return d.Speed() - v0;
}

// Heading change (degrees) after 1.5 s at full lock from a rolling 10 km/h (slow enough for the
// tires to follow the lock).
double TurnIn(const VehicleSettings& s) {
  TestDrive d(s);
  d.SetRollingStart(10 / 3.6);
  const double h0 = d.Heading();
  d.steer = 1;
  for (int i = 0; i < 75; ++i) {
    d.HoldSpeed(10 / 3.6);
    d.Step();
  }
  return d.Heading() - h0;
}

// Mean |slip ratio| of all wheels while braking hard from 80 km/h with ABS on.
double AbsSlip(const VehicleSettings& base) {
  VehicleSettings s = base;
  s.brakes.maxBrakeTorque = 6000;
  TestDrive d(s);
  d.SetRollingStart(80 / 3.6);
  d.brake = 1;
  d.throttle = 0;
  d.clutch = 1;
  double slip = 0;
  int n = 0;
  while (d.Speed() > 4 && n < 4000) {
    d.Step();
    for (int i = 0; i < 4; ++i) slip += std::abs(d.dynamics.Wheel(i).slipRatio), ++n;
  }
  return slip / std::max(n, 1);
}

// Engine speed over gearbox speed in fourth at full throttle from 70 km/h (manual gearbox):
// 1 with the clutch holding, more while it slips.
double ClutchSlip(const VehicleSettings& base) {
  VehicleSettings s = base;
  s.gearbox.automatic = false;
  TestDrive d(s);
  d.gear = 4;
  d.SetRollingStart(70 / 3.6);
  d.throttle = 1;
  d.brake = 0;
  for (int i = 0; i < 75; ++i) d.Step();
  const WheelState& w = d.dynamics.Wheel(2);
  const double gearboxRpm = w.angularVelocity * s.gearbox.forwardRatios[3] * s.driveline.finalDriveRatio / kRpmToRadPerSec;
  return d.dynamics.EngineRpm() / gearboxRpm;
}

// 0-100 km/h time.
double ZeroToHundred(const VehicleSettings& s) {
  TestDrive d(s);
  return RunLaunch(d, 20).timeTo100;
}

// Lateral g held on the skidpad.
double SkidpadG(const VehicleSettings& s) {
  TestDrive d(s);
  return RunSkidpad(d).maxLateralG;
}

// Speed (m/s) lost in 3 s rolling in neutral from 150 km/h: aerodynamic and tire drag.
double CoastLoss(const VehicleSettings& base) {
  VehicleSettings s = base;
  s.gearbox.automatic = false;
  TestDrive d(s);
  d.gear = 0;
  d.SetRollingStart(150 / 3.6);
  d.throttle = 0;
  d.brake = 0;
  const double v0 = d.Speed();
  for (int i = 0; i < 150; ++i) d.Step();
  return v0 - d.Speed();
}

// Speed (m/s) lost in 2 s off throttle in third from 80 km/h: engine braking plus drag.
double EngineBraking(const VehicleSettings& base) {
  VehicleSettings s = base;
  s.gearbox.automatic = false;
  TestDrive d(s);
  d.gear = 3;
  d.SetRollingStart(80 / 3.6);
  d.throttle = 0;
  d.brake = 0;
  for (int i = 0; i < 25; ++i) d.Step();
  const double v0 = d.Speed();
  for (int i = 0; i < 100; ++i) d.Step();
  return v0 - d.Speed();
}

struct Knob {
  const char* name;
  std::function<void(VehicleSettings&)> change;
  std::function<double(const VehicleSettings&)> measure;
  double factor;  // the changed figure must exceed baseline x factor (factor < 1: stay below)
};
// The knob's name, not its bytes, in test listings.
void PrintTo(const Knob& k, std::ostream* out) { *out << k.name; }

class KnobIsFelt : public ::testing::TestWithParam<Knob> {};

TEST_P(KnobIsFelt, MovesItsFigure) {
  const Knob& k = GetParam();
  const VehicleSettings base = VehicleSettings::Default();
  VehicleSettings changed = base;
  k.change(changed);
  const double before = k.measure(base), after = k.measure(changed);
  ASSERT_TRUE(std::isfinite(before) && std::isfinite(after));
  if (k.factor >= 1)
    EXPECT_GT(after, before * k.factor) << k.name << ": " << before << " -> " << after;
  else
    EXPECT_LT(after, before * k.factor) << k.name << ": " << before << " -> " << after;
}

INSTANTIATE_TEST_SUITE_P(
    Tuning, KnobIsFelt,
    ::testing::Values(
        Knob{"stiffer anti-roll bars roll less",
             [](VehicleSettings& s) { s.antiRollBars = {AntiRollBarSettings{1.0, 0.5}, AntiRollBarSettings{1.0, 0.5}}; },
             SteadyRoll, 0.8},
        Knob{"softer springs roll more",
             [](VehicleSettings& s) { for (auto& w : s.wheels) w.springRate = 20000; }, SteadyRoll, 1.2},
        Knob{"stiffer springs dive less",
             [](VehicleSettings& s) { for (auto& w : s.wheels) w.springRate = 100000; }, BrakeDive, 0.7},
        Knob{"downforce presses the car down",
             [](VehicleSettings& s) { for (auto& a : s.aeroSurfaces) a.downforceCoefficient = 0.5; }, LoadAtSpeed, 1.1},
        Knob{"a shorter final drive pulls harder",
             [](VehicleSettings& s) { s.driveline.finalDriveRatio = 5.0; }, PullInThird, 1.1},
        Knob{"a bigger engine pulls harder",
             [](VehicleSettings& s) { s.engine.peakRpmTorque = 320; s.engine.idleRpmTorque = 200; }, PullInThird, 1.03},
        Knob{"more steering lock turns in sharper",
             [](VehicleSettings& s) { s.steering.maxSteerAngle = 45; }, TurnIn, 1.1},
        Knob{"brake bias to the front locks the fronts",
             [](VehicleSettings& s) { s.brakes.brakeBias = 0.95; s.brakes.maxBrakeTorque = 4000; },
             [](const VehicleSettings& s) { return -BrakeSlip(s).first; }, 1.5},
        // Forces acting higher up, nearer the centre of mass, lever the body less (a higher roll
        // centre).
        Knob{"tire forces at the wheel centre roll less",
             [](VehicleSettings& s) { for (auto& w : s.wheels) w.suspensionAnchor = 0; }, SteadyRoll, 0.7},
        Knob{"a larger ABS slip offset lets the wheels slip more",
             [](VehicleSettings& s) { s.abs.minSlipOffset = 0.6; }, AbsSlip, 1.3},
        Knob{"a weak clutch slips under full throttle",
             [](VehicleSettings& s) { s.clutch.maxTorqueTransfer = 120; }, ClutchSlip, 1.05},
        Knob{"a long shift time slows the sprint",
             [](VehicleSettings& s) { s.gearbox.shiftTime = 1.0; }, ZeroToHundred, 1.1},
        Knob{"more tire load sensitivity grips less",
             [](VehicleSettings& s) { s.tireLoadSensitivity = 0.6; }, SkidpadG, 0.97},
        Knob{"brake bias to the rear locks the rears",
             [](VehicleSettings& s) { s.brakes.brakeBias = 0.2; s.brakes.maxBrakeTorque = 4000; },
             [](const VehicleSettings& s) { return -BrakeSlip(s).second; }, 1.5},
        Knob{"more drag slows the coast-down",
             [](VehicleSettings& s) { for (auto& a : s.aeroSurfaces) a.dragCoefficient = 0.4; }, CoastLoss, 1.3},
        Knob{"rear toe-in scrubs speed",
             [](VehicleSettings& s) { s.wheels[2].localYaw = 3; s.wheels[3].localYaw = -3; }, CoastLoss, 1.1},
        // Damping near critical takes out the overshoot of the dive; the dive it settles at is
        // the springs' alone.
        Knob{"firmer dampers dive less",
             [](VehicleSettings& s) { for (auto& w : s.wheels) w.damperRate = 8000; }, BrakeDive, 0.95},
        Knob{"short travel dives onto the bump stops less",
             [](VehicleSettings& s) { for (auto& w : s.wheels) w.suspensionDistance = 0.03; }, BrakeDive, 0.85},
        Knob{"more rigid anti-roll bars roll in slower",
             [](VehicleSettings& s) { for (auto& bar : s.antiRollBars) bar.rigidity = 2.0; }, EarlyRoll, 0.9},
        Knob{"contact patches further out roll less",
             [](VehicleSettings& s) { for (int i = 0; i < 4; ++i) s.wheels[i].contactCenter.x += i % 2 ? 0.15 : -0.15; },
             EarlyRoll, 0.9},
        Knob{"a wider track rolls less",
             [](VehicleSettings& s) { for (auto& w : s.wheels) w.localPosition.x *= 1.25; }, SteadyRoll, 0.9},
        Knob{"bigger wheels pull less",
             [](VehicleSettings& s) { for (auto& w : s.wheels) w.radius = 0.37; }, PullInThird, 0.95},
        Knob{"heavier wheels pull less",
             [](VehicleSettings& s) { for (auto& w : s.wheels) w.mass = 60; }, PullInThird, 0.98},
        Knob{"a heavier flywheel slows the sprint",
             [](VehicleSettings& s) { s.engine.inertia = 2.0; }, ZeroToHundred, 1.05},
        Knob{"more engine friction brakes harder",
             [](VehicleSettings& s) { s.engine.frictionTorque = 60; }, EngineBraking, 1.15},
        Knob{"more rotational friction brakes harder",
             [](VehicleSettings& s) { s.engine.rotationalFriction = 0.4; }, EngineBraking, 1.15},
        Knob{"viscous friction costs pull",
             [](VehicleSettings& s) { s.engine.viscousFriction = 0.1; }, PullInThird, 0.9}),
    [](const ::testing::TestParamInfo<Knob>& info) {
      std::string n;
      for (const char* c = info.param.name; *c; ++c) n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return n;
    });

// Under steady braking the body settles at the dive its springs give, whatever the dampers:
// they act only while the body moves.
TEST(VehicleSuspension, SteadyDiveIsTheSpringsAlone) {
  auto settledDive = [](double damperRate) {
    VehicleSettings s = VehicleSettings::Default();
    for (auto& w : s.wheels) w.damperRate = damperRate;
    TestDrive d(s);
    d.SetRollingStart(80 / 3.6);
    d.brake = 0.7;
    d.throttle = 0;
    for (int i = 0; i < 60; ++i) d.Step();
    return -PitchDegrees(d);
  };
  const double normal = settledDive(2200), firm = settledDive(8000);
  EXPECT_GT(normal, 0.3);
  EXPECT_NEAR(firm, normal, 0.1 * normal);
}

// Each axle runs on its own curve: a poor front compound makes the fronts work at larger slip
// angles than the rears on a steady circle (understeer), a poor rear one the other way round.
TEST(VehicleTires, EachAxleRunsOnItsOwnCurve) {
  auto balance = [](int frontCompound, int rearCompound) {
    VehicleSettings s = VehicleSettings::Default();
    s.tires = {TireCompound(frontCompound), TireCompound(rearCompound)};
    TestDrive d(s);
    d.SetRollingStart(50 / 3.6);
    d.steer = 0.25;
    double diff = 0;
    int n = 0;
    while (d.time < 6) {
      d.HoldSpeed(50 / 3.6);
      d.Step();
      if (d.time > 4) {
        diff += std::abs(d.dynamics.Wheel(0).slipAngle) + std::abs(d.dynamics.Wheel(1).slipAngle) -
                std::abs(d.dynamics.Wheel(2).slipAngle) - std::abs(d.dynamics.Wheel(3).slipAngle);
        ++n;
      }
    }
    return diff / (2 * n);  // degrees, front minus rear
  };
  const double even = balance(3, 3);
  EXPECT_GT(balance(0, 3), even + 0.3);
  EXPECT_LT(balance(3, 0), even - 0.3);
}

// Ackermann steers the inner wheel more than the outer; toe adds to both.
TEST(VehicleSteering, AckermannAndToe) {
  auto angles = [](bool ackermann, double toe) {
    VehicleSettings s = VehicleSettings::Default();
    s.steering.useAckermann = ackermann;
    s.steering.toeAngle = toe;
    TestDrive d(s);
    d.steer = 1;  // right
    d.Step();
    return std::pair{d.dynamics.Wheel(0).steerAngle, d.dynamics.Wheel(1).steerAngle};
  };
  const auto [lOff, rOff] = angles(false, 0);
  EXPECT_NEAR(lOff, 35, 1e-9);
  EXPECT_NEAR(rOff, 35, 1e-9);
  const auto [lOn, rOn] = angles(true, 0);
  EXPECT_GT(rOn, lOn + 3);  // the right wheel is on the inside
  const auto [lToe, rToe] = angles(false, 1.5);
  EXPECT_NEAR(lToe, 36.5, 1e-9);  // toe-in turns the left wheel right
  EXPECT_NEAR(rToe, 33.5, 1e-9);
  // Moving the reference point forward, toward the front axle, shortens the arm the geometry
  // works on: the inner wheel turns still more than the outer.
  VehicleSettings s = VehicleSettings::Default();
  s.steering.ackermannReference.z = 0.3;
  TestDrive d(s);
  d.steer = 1;
  d.Step();
  EXPECT_GT(d.dynamics.Wheel(1).steerAngle - d.dynamics.Wheel(0).steerAngle, (rOn - lOn) + 3);
}

}  // namespace
}  // namespace mq::telemetry

namespace mq::telemetry {
namespace {

// Pulling the handbrake in a turn locks the rear wheels and swings the tail out: the car
// rotates faster than on the steering alone.
TEST(VehicleBrakes, HandbrakeTurnRotatesTheCar) {
  auto yawAfter = [](double handbrake) {
    VehicleSettings s = VehicleSettings::Default();
    TestDrive d(s);
    d.SetRollingStart(50 / 3.6);
    d.steer = 0.4;
    d.throttle = 0;
    d.handbrake = handbrake;
    for (int i = 0; i < 40; ++i) d.Step();
    return std::pair{std::abs(d.chassis.angularVelocity.y), d.dynamics.Wheel(2).slipRatio};
  };
  const auto [yawPlain, slipPlain] = yawAfter(0);
  const auto [yawHandbrake, slipHandbrake] = yawAfter(1);
  EXPECT_GT(yawHandbrake, yawPlain * 1.2);
  EXPECT_LT(slipHandbrake, -0.8);  // rear wheels locked
  EXPECT_GT(slipPlain, -0.1);
}

}  // namespace
}  // namespace mq::telemetry
