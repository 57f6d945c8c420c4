// Engine, gearbox, differentials, brakes and driving aids, each measured on the running car.
#include <gtest/gtest.h>

#include <cmath>

#include "TestDrive.h"
#include "platform/vehicle/Engine.h"
#include "platform/vehicle/TireCurve.h"

namespace mq::telemetry {
namespace {

// Left half of the road (x < 0) slippery, right half grippy.
class SplitGround : public PlaneGround {
 public:
  SplitGround(double left, double right) : left(left), right(right) {}
  double Friction(double x, double) const override { return x < 0 ? left : right; }
  double left, right;
};

// ---- curves ------------------------------------------------------------------------------------

TEST(VehicleCurves, EngineCurvePassesThroughItsPoints) {
  EngineSettings e;
  e.idleRpm = 800, e.idleRpmTorque = 135, e.peakRpm = 6500, e.peakRpmTorque = 210, e.maxRpm = 8000;
  for (double bias : {0.0, 0.5, 1.0}) {
    e.idleRpmCurveBias = bias;
    EXPECT_NEAR(EngineCurve::FullLoadTorque(e, 800), 135, 1e-6);
    EXPECT_NEAR(EngineCurve::FullLoadTorque(e, 6500), 210, 1e-6);
    // Constant power from the peak to the limit when no end torque is given.
    EXPECT_NEAR(EngineCurve::FullLoadTorque(e, 8000), 210 * 6500 / 8000.0, 1e-6);
    EXPECT_EQ(EngineCurve::FullLoadTorque(e, 8001), 0);
  }
  // A larger idle bias fattens the low end.
  e.idleRpmCurveBias = 0;
  const double flat = EngineCurve::FullLoadTorque(e, 2500);
  e.idleRpmCurveBias = 1;
  EXPECT_GT(EngineCurve::FullLoadTorque(e, 2500), flat + 5);
  // A larger peak bias rounds the curve into the peak: more torque just below it.
  e.peakRpmCurveBias = 0;
  const double sharp = EngineCurve::FullLoadTorque(e, 5500);
  e.peakRpmCurveBias = 1;
  EXPECT_GT(EngineCurve::FullLoadTorque(e, 5500), sharp + 2);
  e.peakRpmCurveBias = 0.075;
  // Off throttle the losses brake the engine; at full throttle only the viscous part remains.
  EXPECT_LT(EngineCurve::NetTorque(e, 4000, 0), -20);
  EXPECT_NEAR(EngineCurve::NetTorque(e, 4000, 1), EngineCurve::FullLoadTorque(e, 4000) - 0.01 * 4000 * kRpmToRadPerSec, 1e-6);
  // The default engine makes about 200 hp.
  EXPECT_NEAR(EngineCurve::PeakPower(e) / 745.7, 200, 15);
}

TEST(VehicleCurves, TireCurvePeaksAtDAndSlidesAtA) {
  for (int c = 0; c < kTireCompoundCount; ++c) {
    const TireCurve t = TireCompound(c);
    const double peak = t.PeakSlip();
    EXPECT_NEAR(t.Evaluate(peak), t.d, 1e-3) << TireCompoundName(c);
    EXPECT_EQ(t.Evaluate(0), 0);
    // Past the peak it falls but never below the sliding floor.
    EXPECT_LE(t.Evaluate(peak * 3), t.d + 1e-9);
    EXPECT_GE(t.Evaluate(30), std::min(t.a, t.d) - 1e-9);
    for (double s = 0; s + peak / 10 <= peak; s += peak / 10) EXPECT_LE(t.Evaluate(s), t.Evaluate(s + peak / 10) + 1e-9);
  }
  // A larger B peaks sooner.
  TireCurve soft = TireCompound(3), quick = soft;
  quick.b *= 2;
  EXPECT_LT(quick.PeakSlip(), soft.PeakSlip());
}

// Idle control holds idle with nothing pressed; without it the engine stalls and the throttle
// cranks it back. The rev limiter holds the engine at its limit in first at full throttle.
TEST(VehicleEngine, IdleControlAndRevLimiter) {
  for (bool idleControl : {true, false}) {
    VehicleSettings s = VehicleSettings::Default();
    s.engine.idleControl = idleControl;
    s.gearbox.automatic = false;
    TestDrive drive(s);
    drive.gear = 0;
    for (int i = 0; i < 150; ++i) drive.Step();
    if (idleControl) {
      EXPECT_NEAR(drive.dynamics.EngineRpm(), s.engine.idleRpm, 40);
      EXPECT_FALSE(drive.dynamics.IsStalled());
    } else {
      EXPECT_LT(drive.dynamics.EngineRpm(), 0.3 * s.engine.idleRpm);
      EXPECT_EQ(drive.dynamics.Bus().Vehicle(VehicleChannel::EngineStalled), 1);
      drive.throttle = 0.6;
      for (int i = 0; i < 50; ++i) drive.Step();
      EXPECT_GT(drive.dynamics.EngineRpm(), s.engine.idleRpm);
      EXPECT_EQ(drive.dynamics.Bus().Vehicle(VehicleChannel::EngineStalled), 0);
    }
  }
  VehicleSettings s = VehicleSettings::Default();
  s.gearbox.automatic = false;
  TestDrive drive(s);
  drive.gear = 1;
  drive.throttle = 1;
  double highest = 0;
  for (int i = 0; i < 400; ++i) {
    drive.Step();
    if (drive.time > 6) highest = std::max(highest, drive.dynamics.EngineRpm());
  }
  EXPECT_GT(highest, s.engine.maxRpm - 300);
  EXPECT_LT(highest, s.engine.maxRpm + 100);
  EXPECT_NEAR(drive.Speed(), drive.dynamics.MaxSpeedInGear(1), 0.06 * drive.Speed());
}

// ---- gearbox -----------------------------------------------------------------------------------

struct ShiftCase {
  double up, down;
};
void PrintTo(const ShiftCase& c, std::ostream* out) { *out << "up " << c.up << ", down " << c.down << " rpm"; }
class AutomaticShift : public ::testing::TestWithParam<ShiftCase> {};

// The automatic changes up when the engine reaches the upshift rpm (within the rpm the engine
// gains in one 0.02 s step) and down when it falls below the downshift rpm. Where the two points
// lie closer than a ratio step, the gearbox waits until the new gear lands on the right side of
// the other point: up at max(up, down x r(k) / r(k+1)), down at min(down, up x r(k) / r(k-1)).
TEST_P(AutomaticShift, ShiftsAtTheGivenRpm) {
  VehicleSettings s = VehicleSettings::Default();
  s.gearbox.gearUpRpm = GetParam().up;
  s.gearbox.gearDownRpm = GetParam().down;
  const std::vector<double>& r = s.gearbox.forwardRatios;
  auto upAt = [&](int g) { return std::max(GetParam().up, GetParam().down * r[g - 1] / r[g]); };
  auto downAt = [&](int g) { return std::min(GetParam().down, GetParam().up * r[g - 1] / r[g - 2]); };
  TestDrive drive(s);
  drive.Settle(0.5);
  drive.throttle = 1;
  drive.brake = 0;
  int upshifts = 0;
  double lastRpm = drive.dynamics.EngineRpm();
  int lastGear = drive.dynamics.Gear();
  while (drive.time < 40 && drive.dynamics.Gear() < 5) {
    drive.Step();
    const int g = drive.dynamics.Gear();
    if (g > lastGear && lastGear >= 1) {
      ++upshifts;
      EXPECT_NEAR(lastRpm, upAt(lastGear), 150) << "upshift " << lastGear << " to " << g;
    }
    lastGear = g;
    lastRpm = drive.dynamics.EngineRpm();
  }
  EXPECT_GE(upshifts, 3);
  // Now coast down with light braking.
  drive.throttle = 0;
  drive.brake = 0.25;
  int downshifts = 0;
  while (drive.Speed() > 3 && drive.time < 80) {
    drive.Step();
    const int g = drive.dynamics.Gear();
    if (g < lastGear && g >= 1) {
      ++downshifts;
      EXPECT_LT(lastRpm, downAt(lastGear) + 50) << "downshift " << lastGear << " to " << g;
      EXPECT_GT(lastRpm, downAt(lastGear) - 400) << "downshift " << lastGear << " to " << g;
    }
    lastGear = g;
    lastRpm = drive.dynamics.EngineRpm();
  }
  EXPECT_GE(downshifts, 2);
}
INSTANTIATE_TEST_SUITE_P(Points, AutomaticShift,
                         ::testing::Values(ShiftCase{7500, 2500}, ShiftCase{6000, 3000}, ShiftCase{5000, 3500}),
                         [](const ::testing::TestParamInfo<ShiftCase>& info) {
                           return "Up" + std::to_string(static_cast<int>(info.param.up)) + "Down" +
                                  std::to_string(static_cast<int>(info.param.down));
                         });

// Stall test of the automatic's torque converter: full throttle against the brakes holds the
// engine at the converter's stall speed, and the turbine side gets up to the stall torque ratio.
TEST(VehicleGearbox, TorqueConverterStallsAtItsStallSpeed) {
  for (double stall : {2200.0, 3200.0}) {
    VehicleSettings s = VehicleSettings::Default();
    s.clutch.converterStallRpm = stall;
    s.driveline.efficiency = 1;  // the converter alone
    s.brakes.maxBrakeTorque = 9000;
    s.abs.enabled = false;
    TestDrive drive(s);
    drive.Settle(0.5);
    drive.throttle = 1;
    drive.brake = 1;
    for (int i = 0; i < 200; ++i) drive.Step();  // the engine flares over a second or two
    EXPECT_EQ(drive.dynamics.Gear(), 1);
    EXPECT_NEAR(drive.dynamics.EngineRpm(), stall, 0.04 * stall);
    EXPECT_LT(std::abs(drive.Speed()), 0.1);
    const double wheelTorque = drive.dynamics.Wheel(2).driveTorque + drive.dynamics.Wheel(3).driveTorque;
    const double ratio = s.gearbox.forwardRatios[0] * s.driveline.finalDriveRatio;
    EXPECT_NEAR(wheelTorque, drive.dynamics.EngineTorque() * ratio * s.clutch.converterTorqueRatio, 0.05 * wheelTorque);
  }
}

// Standing with the throttle released, the automatic drops to neutral once the engine is down
// at the neutral rpm, and takes first again on the throttle; with the neutral point below idle
// it stays in first.
TEST(VehicleGearbox, AutomaticRestsInNeutralAtTheNeutralRpm) {
  auto gearAtRest = [](double neutralRpm) {
    VehicleSettings s = VehicleSettings::Default();
    s.gearbox.neutralRpm = neutralRpm;
    TestDrive drive(s);
    drive.throttle = 0;
    drive.brake = 1;
    drive.Settle(2.0);
    return drive.dynamics.Gear();
  };
  EXPECT_EQ(gearAtRest(800), 0);
  EXPECT_EQ(gearAtRest(400), 1);
  VehicleSettings s = VehicleSettings::Default();
  TestDrive drive(s);
  drive.throttle = 0;
  drive.brake = 1;
  drive.Settle(2.0);
  ASSERT_EQ(drive.dynamics.Gear(), 0);
  drive.brake = 0;
  drive.throttle = 0.5;
  for (int i = 0; i < 20; ++i) drive.Step();
  EXPECT_EQ(drive.dynamics.Gear(), 1);
}

TEST(VehicleGearbox, ManualShiftsOnRequestWithAShiftTime) {
  VehicleSettings s = VehicleSettings::Default();
  s.gearbox.automatic = false;
  s.gearbox.shiftTime = 0.3;
  s.gearbox.forwardRatios = {3.2, 2.1, 1.5, 1.2, 1.0, 0.85, 0.72};  // seven forward gears
  TestDrive drive(s);
  drive.gear = 0;
  drive.Settle(0.5);
  EXPECT_EQ(drive.dynamics.Gear(), 0);
  drive.gear = 1;
  drive.throttle = 1;
  drive.brake = 0;
  drive.Step();
  EXPECT_EQ(drive.dynamics.Gear(), 1);
  EXPECT_TRUE(drive.dynamics.IsShifting());
  for (int i = 0; i < 15; ++i) drive.Step();  // 0.3 s of shift time
  EXPECT_FALSE(drive.dynamics.IsShifting());
  for (int i = 0; i < 100; ++i) drive.Step();
  EXPECT_GT(drive.Speed(), 5);
  EXPECT_EQ(drive.dynamics.Gear(), 1);  // a manual never shifts by itself
  drive.gear = 9;                      // beyond the last gear: held at the seventh
  drive.Step();
  EXPECT_EQ(drive.dynamics.Gear(), 7);
  EXPECT_EQ(drive.dynamics.Bus().Input(InputChannel::ManualGear), 7);
  EXPECT_EQ(drive.dynamics.Bus().Vehicle(VehicleChannel::GearboxGear), 7);
  // Reverse drives backwards.
  TestDrive back(s);
  back.gear = -1;
  back.Settle(0.3);
  back.throttle = 0.6;
  back.brake = 0;
  for (int i = 0; i < 100; ++i) back.Step();
  EXPECT_LT(back.Speed(), -2);
  EXPECT_LT(back.dynamics.Bus().Vehicle(VehicleChannel::Speed), -2000);
}

// ---- differentials -----------------------------------------------------------------------------

struct DiffCase {
  const char* name;
  DifferentialType type;
  double preload, powerRamp;
};

double SplitLaunch(const DiffCase& c, double* innerSlip) {
  VehicleSettings s = VehicleSettings::Default();
  s.tcs.enabled = false;
  s.driveline.axleDifferential.type = c.type;
  s.driveline.axleDifferential.preload = c.preload;
  s.driveline.axleDifferential.powerRampAngle = c.powerRamp;
  TestDrive drive(s, std::make_shared<SplitGround>(0.25, 1.0));
  drive.Settle(0.5);
  drive.throttle = 1;
  drive.brake = 0;
  double slip = 0;
  int n = 0;
  while (drive.time < 4.5) {
    drive.steer = drive.SteerToward(0, drive.Position().z + 30);
    drive.Step();
    slip += std::abs(drive.dynamics.Wheel(2).slipRatio);  // rear left, on ice
    ++n;
  }
  *innerSlip = slip / n;
  return drive.Speed();
}

// On split friction an open differential gives the slippery side's torque to both wheels and
// lets that wheel spin; a locked one drives the grippy wheel too. A clutch-pack LSD with a
// 90 degree ramp and no preload is open; with a 0 degree ramp it locks; in between it falls
// between the two.
TEST(VehicleDifferential, LockedBeatsOpenOnSplitFriction) {
  const DiffCase open{"open", DifferentialType::Open, 0, 90};
  const DiffCase locked{"locked", DifferentialType::Locked, 0, 90};
  const DiffCase lsdOpen{"lsd 90", DifferentialType::LimitedSlipClutchPack, 0, 90};
  const DiffCase lsdLocked{"lsd 0", DifferentialType::LimitedSlipClutchPack, 0, 0};
  const DiffCase lsdHalf{"lsd 45 + preload", DifferentialType::LimitedSlipClutchPack, 100, 45};
  double slipOpen, slipLocked, slip;
  const double vOpen = SplitLaunch(open, &slipOpen);
  const double vLocked = SplitLaunch(locked, &slipLocked);
  EXPECT_GT(vLocked, vOpen * 1.3);
  EXPECT_GT(slipOpen, slipLocked * 2);
  EXPECT_NEAR(SplitLaunch(lsdOpen, &slip), vOpen, 0.05 * vOpen);
  EXPECT_NEAR(SplitLaunch(lsdLocked, &slip), vLocked, 0.05 * vLocked);
  const double vHalf = SplitLaunch(lsdHalf, &slip);
  EXPECT_GT(vHalf, vOpen * 1.05);
  EXPECT_LT(vHalf, vLocked * 1.02);
}

// A locked axle resists turning: at a slow, tight turn the car with the locked differential
// runs a wider circle (understeer) than the open one.
TEST(VehicleDifferential, LockedAxleUndersteersInATightTurn) {
  auto radius = [](DifferentialType type) {
    VehicleSettings s = VehicleSettings::Default();
    s.driveline.axleDifferential.type = type;
    TestDrive drive(s);
    drive.Settle(0.5);
    drive.steer = 0.8;
    double yaw = 0, speed = 0;
    int n = 0;
    while (drive.time < 12) {
      drive.HoldSpeed(5.0);
      drive.Step();
      if (drive.time > 6) {
        yaw += std::abs(drive.chassis.angularVelocity.y);
        speed += std::abs(drive.Speed());
        ++n;
      }
    }
    return speed / yaw;  // v / yaw rate
  };
  const double open = radius(DifferentialType::Open);
  const double locked = radius(DifferentialType::Locked);
  EXPECT_GT(locked, open * 1.03);
}

// Four-wheel drive through a centre differential drives both axles; the torque splitter with no
// preload and no stiffness drives only the first axle.
TEST(VehicleDifferential, SecondAxleDrivenOnlyWhenCoupled) {
  auto frontDrive = [](AxleCoupling coupling, double preload, double stiffness = 0, double friction = 1) {
    VehicleSettings s = VehicleSettings::Default();
    s.tcs.enabled = false;
    s.driveline.coupling = coupling;
    s.driveline.splitterPreload = preload;
    s.driveline.splitterStiffness = stiffness;
    auto ground = std::make_shared<PlaneGround>();
    ground->friction = friction;
    TestDrive drive(s, ground);
    drive.Settle(0.5);
    drive.throttle = 1;
    drive.brake = 0;
    double torque = 0;
    for (int i = 0; i < 60; ++i) {
      drive.Step();
      torque += drive.dynamics.Wheel(0).driveTorque + drive.dynamics.Wheel(1).driveTorque;
    }
    return torque / 60;
  };
  EXPECT_NEAR(frontDrive(AxleCoupling::TorqueSplitter, 0), 0, 1e-6);
  EXPECT_GT(frontDrive(AxleCoupling::TorqueSplitter, 300), 50);
  EXPECT_GT(frontDrive(AxleCoupling::CentreDifferential, 0), 100);
  // A stiff splitter without preload drives the front only while the rear axle outruns it.
  EXPECT_NEAR(frontDrive(AxleCoupling::TorqueSplitter, 0, 0, 0.4), 0, 1e-6);
  EXPECT_GT(frontDrive(AxleCoupling::TorqueSplitter, 0, 200, 0.4), 20);
}

// Off throttle in a tight turn the engine brakes through the differential: a clutch-pack LSD
// with a 0 degree coast ramp then holds both rear wheels together, while one with a locking
// power ramp but a 90 degree coast ramp lets them turn at their own speeds.
TEST(VehicleDifferential, CoastRampActsOffThrottle) {
  auto speedDifference = [](double powerRamp, double coastRamp) {
    VehicleSettings s = VehicleSettings::Default();
    s.gearbox.automatic = false;
    s.driveline.axleDifferential.type = DifferentialType::LimitedSlipClutchPack;
    s.driveline.axleDifferential.powerRampAngle = powerRamp;
    s.driveline.axleDifferential.coastRampAngle = coastRamp;
    TestDrive drive(s);
    drive.gear = 2;
    drive.SetRollingStart(35 / 3.6);
    drive.steer = 0.8;
    drive.throttle = 0;
    drive.brake = 0;
    double diff = 0;
    int n = 0;
    for (int i = 0; i < 75; ++i) {
      drive.Step();
      if (i >= 25) diff += std::abs(drive.dynamics.Wheel(2).angularVelocity - drive.dynamics.Wheel(3).angularVelocity), ++n;
    }
    return diff / n;
  };
  const double openOnCoast = speedDifference(0, 90), lockedOnCoast = speedDifference(90, 0);
  EXPECT_GT(openOnCoast, 0.3);
  EXPECT_LT(lockedOnCoast, openOnCoast * 0.5);
}

// ---- brakes and aids ---------------------------------------------------------------------------

// With brakes strong enough to lock the wheels, ABS keeps the slip near the tire's peak and
// stops shorter; without it the wheels lock.
TEST(VehicleAids, AbsCutsLockUp) {
  auto brake = [](bool abs) {
    VehicleSettings s = VehicleSettings::Default();
    s.brakes.maxBrakeTorque = 6000;
    s.abs.enabled = abs;
    TestDrive drive(s);
    return RunBraking(drive);
  };
  const BrakingResult with = brake(true), without = brake(false);
  EXPECT_GT(without.meanSlip, 0.6);  // locked wheels slide at slip 1
  EXPECT_LT(with.meanSlip, 0.35);
  EXPECT_LT(with.distance, without.distance * 0.95);
}

// A strong engine on a wet road: traction control keeps the rear wheels near the peak slip.
TEST(VehicleAids, TcsCutsWheelspin) {
  auto launch = [](bool tcs, double ratio) {
    VehicleSettings s = VehicleSettings::Default();
    s.engine.peakRpmTorque = 550;
    s.engine.idleRpmTorque = 300;
    s.clutch.maxTorqueTransfer = 800;
    s.tcs.enabled = tcs;
    s.tcs.ratio = ratio;
    auto ground = std::make_shared<PlaneGround>();
    ground->friction = 0.5;
    TestDrive drive(s, ground);
    drive.Settle(0.5);
    drive.throttle = 1;
    drive.brake = 0;
    double slip = 0;
    int n = 0;
    while (drive.time < 5) {
      drive.steer = drive.SteerToward(0, drive.Position().z + 30);
      drive.Step();
      slip += drive.dynamics.Wheel(2).slipRatio + drive.dynamics.Wheel(3).slipRatio;
      n += 2;
    }
    return slip / n;
  };
  const double off = launch(false, 0.5), weak = launch(true, 0.2), strong = launch(true, 1.0);
  EXPECT_GT(off, 0.4);
  EXPECT_LT(strong, off * 0.5);
  EXPECT_LE(strong, weak + 0.02);
}

// A car parked on a 20 % grade in neutral stays put on its handbrake and rolls away without.
TEST(VehicleBrakes, HandbrakeHoldsOnASlope) {
  for (bool handbrake : {true, false}) {
    VehicleSettings s = VehicleSettings::Default();
    s.gearbox.automatic = false;
    TestDrive drive(s, std::make_shared<PlaneGround>(0.2));
    drive.gear = 0;
    drive.handbrake = 1;
    drive.Settle(1.0);
    drive.brake = 0;
    drive.handbrake = handbrake ? 1 : 0;
    const DVec3 start = drive.Position();
    for (int i = 0; i < 250; ++i) drive.Step();  // 5 s
    const double moved = glm::length(drive.Position() - start);
    if (handbrake)
      EXPECT_LT(moved, 0.05);
    else
      EXPECT_GT(moved, 2.0);
  }
}

// The bus carries what the readouts need, in their units.
TEST(VehicleBus, ChannelsReportTheCarState) {
  TestDrive drive(VehicleSettings::Default());
  drive.Settle(0.5);
  drive.throttle = 1;
  drive.brake = 0;
  for (int i = 0; i < 200; ++i) drive.Step();
  const DataBus& bus = drive.dynamics.Bus();
  EXPECT_NEAR(bus.Vehicle(VehicleChannel::Speed) / 1000.0, drive.Speed(), 1e-3);
  EXPECT_NEAR(bus.Vehicle(VehicleChannel::EngineRpm) / 1000.0, drive.dynamics.EngineRpm(), 1e-3);
  EXPECT_EQ(bus.Vehicle(VehicleChannel::GearboxGear), drive.dynamics.Gear());
  EXPECT_GT(bus.Vehicle(VehicleChannel::EnginePower), 30000);  // watts, pulling hard
  EXPECT_LT(bus.Vehicle(VehicleChannel::EnginePower), 160000);
  // Unknown channels read 0 and ignore writes.
  DataBus b;
  b.Set(0, 99, 5);
  b.Set(7, 0, 5);
  EXPECT_EQ(b.Get(0, 99), 0);
  EXPECT_EQ(b.Get(7, 0), 0);
}

}  // namespace
}  // namespace mq::telemetry
