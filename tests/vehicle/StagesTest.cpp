// The torque converter, the differentials in the driveline solve, and the tire model, each on
// its own (the running car's behaviour is measured in DrivelineTest and KnobsTest).
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "platform/vehicle/Clutch.h"
#include "platform/vehicle/Driveline.h"
#include "platform/vehicle/Tires.h"
#include "platform/vehicle/VehicleMath.h"

namespace mq::vehicle {
namespace {

// ---- torque converter --------------------------------------------------------------------------

class TorqueConverterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clutch.converterStallRpm = 2600;
    clutch.converterTorqueRatio = 2.0;
    clutch.converterCouplingPoint = 0.85;
    clutch.maxTorqueTransfer = 400;
    converter.Configure(clutch, engine);
  }
  CouplingInput Driving(double engineRpm, double speedRatio) const {
    CouplingInput in;
    in.engineRpm = engineRpm;
    in.engineOmega = engineRpm * kRpmToRadPerSec;
    in.gearboxOmega = speedRatio * in.engineOmega;
    in.driveEngaged = true;
    in.gear = 1;
    in.throttle = 1;
    in.hs = 0.002;
    return in;
  }
  static double Omega(double rpm) { return rpm * kRpmToRadPerSec; }

  EngineSettings engine{};
  ClutchSettings clutch{};
  TorqueConverter converter;
};

// Held turbine at full throttle: the impeller takes exactly the engine's full-load torque at the
// stall speed (so the engine settles there), growing with the square of engine speed; the turbine
// side gets it multiplied by the full torque ratio.
TEST_F(TorqueConverterTest, StallsAtItsStallSpeedAndMultipliesTheTorque) {
  const double stallTorque = EngineCurve::FullLoadTorque(engine, 2600);
  EXPECT_NEAR(converter.FluidTorque(Omega(2600), 0), stallTorque, 1e-9 * stallTorque);
  EXPECT_NEAR(converter.FluidTorque(Omega(1300), 0), 0.25 * stallTorque, 1e-9 * stallTorque);

  const Coupling stall = converter.Couple(Driving(2600, 0));
  EXPECT_NEAR(stall.capacity, stallTorque, 1e-9 * stallTorque);
  EXPECT_EQ(stall.torqueRatio, 2.0);
  EXPECT_EQ(stall.engagement, 0);
  EXPECT_FALSE(converter.Locked());

  // The multiplication falls linearly to none at the coupling point.
  EXPECT_DOUBLE_EQ(converter.TorqueRatio(0.0), 2.0);
  EXPECT_DOUBLE_EQ(converter.TorqueRatio(0.425), 1.5);
  EXPECT_DOUBLE_EQ(converter.TorqueRatio(0.85), 1.0);
  EXPECT_DOUBLE_EQ(converter.TorqueRatio(0.9), 1.0);
  EXPECT_DOUBLE_EQ(converter.Couple(Driving(3000, 0.425)).torqueRatio, 1.5);
}

// The coupling holds its torque up to 60 % speed ratio, fades to nothing as the turbine catches
// up, and on overrun drives the engine with the roles of the two sides swapped.
TEST_F(TorqueConverterTest, CouplingFadesAsTheTurbineCatchesUpAndReversesOnOverrun) {
  const double w = Omega(3000);
  const double held = converter.FluidTorque(w, 0);
  EXPECT_DOUBLE_EQ(converter.FluidTorque(w, 0.6 * w), held);
  EXPECT_LT(converter.FluidTorque(w, 0.8 * w), held);
  EXPECT_GT(converter.FluidTorque(w, 0.8 * w), 0);
  EXPECT_EQ(converter.FluidTorque(w, w), 0);
  EXPECT_DOUBLE_EQ(converter.FluidTorque(w, 2 * w), -converter.FluidTorque(2 * w, w));
  // On overrun the turbine side is not multiplied.
  const Coupling overrun = converter.Couple(Driving(3000, 1.5));
  EXPECT_GT(overrun.capacity, 0);
  EXPECT_EQ(overrun.torqueRatio, 1.0);
}

// The lock-up clutch closes once the turbine runs above 92 % of a driving engine well above idle,
// takes up its capacity over a tenth of a second, and opens when the turbine falls below 80 %,
// the gears change or the pedal opens it.
TEST_F(TorqueConverterTest, LocksUpNearTheEngineSpeedAndOpensAgain) {
  CouplingInput in = Driving(3500, 0.95);
  Coupling c = converter.Couple(in);
  EXPECT_TRUE(converter.Locked());
  EXPECT_NEAR(c.engagement, 0.02, 1e-12);
  EXPECT_NEAR(c.capacity, 400 * 0.02, 1e-9);
  for (int i = 0; i < 60; ++i) {
    in.engagement = c.engagement;
    c = converter.Couple(in);
  }
  EXPECT_EQ(c.engagement, 1.0);
  EXPECT_EQ(c.capacity, 400);
  in.clutchPedal = 0.5;
  EXPECT_EQ(converter.Couple(in).capacity, 200);

  // Between 80 and 92 % it stays as it is.
  CouplingInput hold = Driving(3500, 0.85);
  hold.engagement = 1;
  EXPECT_EQ(converter.Couple(hold).capacity, 400);
  EXPECT_TRUE(converter.Locked());
  EXPECT_FALSE((converter.Couple(Driving(3500, 0.7)), converter.Locked()));

  // Not without throttle, nor close to idle; no drive at all during a change.
  CouplingInput coasting = Driving(3500, 0.95);
  coasting.throttle = 0;
  converter.Couple(coasting);
  EXPECT_FALSE(converter.Locked());
  converter.Couple(Driving(engine.idleRpm + 1000, 0.95));
  EXPECT_FALSE(converter.Locked());
  CouplingInput shifting = Driving(3500, 0.95);
  shifting.driveEngaged = false;
  const Coupling none = converter.Couple(shifting);
  EXPECT_EQ(none.capacity, 0);
  EXPECT_EQ(none.engagement, 0);
}

// The automatic friction clutch closes as the faster side passes idle, over the engagement range,
// at most a tenth of the way per hundredth of a second; it stays closed above idle.
TEST(FrictionClutchTest, AutomaticEngagementFollowsTheFasterSide) {
  ClutchSettings clutch;
  clutch.automatic = true;
  clutch.engagementRpmRange = 2000;
  clutch.maxTorqueTransfer = 400;
  CouplingInput in;
  in.driveEngaged = true;
  in.engagement = 1;  // no rate limit in the way
  in.hs = 0.002;
  in.engineRpm = 950;
  EXPECT_EQ(FrictionClutch::Couple(clutch, 800, in).capacity, 400) << "closed stays closed above idle";
  in.engineRpm = 800;
  EXPECT_EQ(FrictionClutch::Couple(clutch, 800, in).capacity, 0) << "but opens at idle";
  in.engagement = 0.5;
  EXPECT_EQ(FrictionClutch::Couple(clutch, 800, in).engagement, 0) << "at idle it is open";
  in.engineRpm = 1800;
  EXPECT_DOUBLE_EQ(FrictionClutch::Couple(clutch, 800, in).engagement, 0.5);
  in.engineRpm = 800;
  in.gearboxOmega = -1800 * kRpmToRadPerSec;  // rolling backwards in gear
  EXPECT_DOUBLE_EQ(FrictionClutch::Couple(clutch, 800, in).engagement, 0.5);
  in.engagement = 0;
  EXPECT_NEAR(FrictionClutch::Couple(clutch, 800, in).engagement, 0.02, 1e-12) << "closes gradually";
  in.engagement = 1;
  in.clutchPedal = 1;
  EXPECT_EQ(FrictionClutch::Couple(clutch, 800, in).capacity, 0);
  in.clutchPedal = 0;
  in.driveEngaged = false;
  EXPECT_EQ(FrictionClutch::Couple(clutch, 800, in).capacity, 0);
}

// ---- differentials -----------------------------------------------------------------------------

struct LockCase {
  std::string name;
  DifferentialType type;
  double preload, powerRamp, coastRamp;
  double inputTorque, carrierOmega;
  double expected;
};

void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }

class LockingTorque : public ::testing::TestWithParam<LockCase> {};

TEST_P(LockingTorque, FollowsPreloadAndRamps) {
  const LockCase& c = GetParam();
  DifferentialSettings d;
  d.type = c.type;
  d.preload = c.preload;
  d.powerRampAngle = c.powerRamp;
  d.coastRampAngle = c.coastRamp;
  EXPECT_DOUBLE_EQ(Differential::LockingTorque(d, c.inputTorque, c.carrierOmega), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Differentials, LockingTorque,
    ::testing::Values(
        LockCase{"open", DifferentialType::Open, 50, 45, 45, 200, 10, 0},
        LockCase{"locked", DifferentialType::Locked, 0, 90, 90, 200, 10, kInfinite},
        LockCase{"lsd_90_degrees_is_open", DifferentialType::LimitedSlipClutchPack, 0, 90, 90, 200, 10, 0},
        LockCase{"lsd_preload_alone", DifferentialType::LimitedSlipClutchPack, 60, 90, 90, 200, 10, 60},
        LockCase{"lsd_power_ramp", DifferentialType::LimitedSlipClutchPack, 50, 45, 60, 200, 10, 150},
        LockCase{"lsd_coast_ramp", DifferentialType::LimitedSlipClutchPack, 50, 45, 60, -300, 10, 150},
        LockCase{"lsd_driving_in_reverse", DifferentialType::LimitedSlipClutchPack, 50, 45, 60, -200, -10, 150},
        LockCase{"lsd_at_a_standstill", DifferentialType::LimitedSlipClutchPack, 0, 45, 0, 200, 0, 100},
        LockCase{"lsd_0_degrees_locks", DifferentialType::LimitedSlipClutchPack, 0, 45, 0, -200, 10, kInfinite}),
    [](const auto& info) { return info.param.name; });

// One driven rear axle with the engine slipping its clutch at 300 N·m through a 10:1 ratio
// (1500 N·m per side while it is split evenly); the right wheel is braked with 2000 N·m, the
// left one turns freely.
class DifferentialSplit : public ::testing::Test {
 protected:
  DrivelineSolution Solve(const DifferentialSettings& diff, double lastInputTorque) const {
    DrivelineSettings dl;
    dl.firstDrivenAxle = 1;
    dl.secondDrivenAxle = -1;
    dl.axleDifferential = diff;
    DrivelineProblem p;
    p.hs = 0.002;
    p.engineOmega = 3000 * kRpmToRadPerSec;
    p.engineInertia = 0.5;
    for (auto& w : p.wheels) w.inertia = 1.2;
    p.wheels[3].brakeCapacity = 2000;
    p.wheels[3].braked = true;
    p.ratio = 10;
    p.clutchCapacity = 300;
    p.axleInputTorque = {0, lastInputTorque};
    return SolveDriveline(dl, p);
  }
};

TEST_F(DifferentialSplit, OpenSplitsTheTorqueEvenly) {
  const DrivelineSolution s = Solve(DifferentialSettings{}, 3000);
  EXPECT_NEAR(s.transmittedTorque, 300, 1e-6);
  EXPECT_NEAR(s.wheelTorque[2], 1500, 1e-6);
  EXPECT_NEAR(s.wheelTorque[3], 1500, 1e-6);
  EXPECT_NEAR(s.axleInputTorque[1], 3000, 1e-6);
  EXPECT_GT(s.wheelOmega[2], 2.0);
  EXPECT_NEAR(s.wheelOmega[3], 0, 1e-9);
  EXPECT_TRUE(s.wheelHeld[3]);
}

TEST_F(DifferentialSplit, LockedTurnsBothSidesTogether) {
  DifferentialSettings locked;
  locked.type = DifferentialType::Locked;
  const DrivelineSolution s = Solve(locked, 3000);
  EXPECT_NEAR(s.wheelOmega[2], s.wheelOmega[3], 1e-3 * std::abs(s.wheelOmega[2]));
  EXPECT_GT(s.wheelOmega[2], 0);
  EXPECT_FALSE(s.wheelHeld[3]) << "3000 N·m through both sides overcome the 2000 N·m brake";
}

// Preload 100 N·m and a 45 degree power ramp on last step's 400 N·m: 300 N·m of locking, which
// moves 300 N·m from the free wheel to the braked one (still held by its brake).
TEST_F(DifferentialSplit, LimitedSlipMovesItsLockingTorqueToTheSlowerSide) {
  DifferentialSettings lsd;
  lsd.type = DifferentialType::LimitedSlipClutchPack;
  lsd.preload = 100;
  lsd.powerRampAngle = 45;
  const DrivelineSolution s = Solve(lsd, 400);
  EXPECT_NEAR(s.wheelTorque[2], 1500 - 300, 1e-3);
  EXPECT_NEAR(s.wheelTorque[3], 1500 + 300, 1e-3);
  EXPECT_NEAR(s.driveTorque[2], 1500, 1e-3) << "the drive itself is still split evenly";
  EXPECT_TRUE(s.wheelHeld[3]);
  EXPECT_GT(s.wheelOmega[2], 0);
}

// A centre differential shares the drive evenly between all four wheels (behind its own ratio,
// part of the overall one); a torque splitter with neither preload nor stiffness drives only the
// first axle.
TEST(DrivelineCoupling, CentreDifferentialAndSplitter) {
  DrivelineSettings dl;
  dl.firstDrivenAxle = 1;
  dl.secondDrivenAxle = 0;
  DrivelineProblem p;
  p.hs = 0.002;
  p.engineOmega = 3000 * kRpmToRadPerSec;
  for (auto& w : p.wheels) w.inertia = 1.2;
  p.ratio = 10;
  p.clutchCapacity = 200;
  dl.coupling = AxleCoupling::CentreDifferential;
  DrivelineSolution s = SolveDriveline(dl, p);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(s.wheelTorque[i], 500, 1e-6) << "wheel " << i;
  dl.coupling = AxleCoupling::TorqueSplitter;
  s = SolveDriveline(dl, p);
  EXPECT_NEAR(s.wheelTorque[0] + s.wheelTorque[1], 0, 1e-9);
  EXPECT_NEAR(s.wheelTorque[2] + s.wheelTorque[3], 2000, 1e-6);
}

// ---- tires -------------------------------------------------------------------------------------

TEST(TireModelTest, PeaksAtItsPeakSlipAndOpposesTheSlip) {
  const TireCurve curve{0.95, 0.8, 1.563, 1.289, -2.0};
  const double grip = 4000, den = 20;
  const double peak = curve.PeakSlip() / 10;  // slip ratio at the peak
  const TireForces drive = TireModel::Forces(curve, grip, peak, 0, den);
  EXPECT_NEAR(drive.fx, grip * curve.d, 1e-3 * grip);
  EXPECT_EQ(drive.fy, 0);
  const TireForces brake = TireModel::Forces(curve, grip, -peak, 0, den);
  EXPECT_DOUBLE_EQ(brake.fx, -drive.fx);
  // Sliding to the right, the force pushes left.
  const TireForces side = TireModel::Forces(curve, grip, 0, peak, den);
  EXPECT_NEAR(side.fy, -grip * curve.d, 1e-3 * grip);
  EXPECT_EQ(side.fx, 0);
  // Far past the peak the tire slides at A.
  EXPECT_NEAR(TireModel::Forces(curve, grip, 3.0, 0, den).fx, grip * curve.a, 1e-3 * grip);
}

// Slip one way takes grip from the other: the force points against the combined slip and its
// size follows the curve at the combined slip, never beyond the friction circle.
TEST(TireModelTest, CombinedSlipReducesEachDirection) {
  const TireCurve curve{0.95, 0.8, 1.563, 1.289, -2.0};
  const double grip = 4000, den = 20;
  const double peak = curve.PeakSlip() / 10;
  const double pureX = TireModel::Forces(curve, grip, peak, 0, den).fx;
  const double pureY = TireModel::Forces(curve, grip, 0, 0.5 * peak, den).fy;
  for (double sy : {0.25 * peak, 0.5 * peak, peak, 2 * peak}) {
    const TireForces f = TireModel::Forces(curve, grip, peak, sy, den);
    const double sigma = std::hypot(peak, sy);
    EXPECT_LT(f.fx, pureX) << "sy " << sy;
    EXPECT_LT(f.fy, 0);
    EXPECT_NEAR(std::hypot(f.fx, f.fy), grip * curve.Evaluate(10 * sigma), 1e-9 * grip);
    EXPECT_LE(std::hypot(f.fx, f.fy), grip * curve.d + 1e-9);
    EXPECT_NEAR(f.fy / f.fx, -sy / peak, 1e-12);
  }
  EXPECT_GT(TireModel::Forces(curve, grip, 0.5 * peak, 0.5 * peak, den).fy, pureY) << "less side force";
}

// The slip stiffness: the curve's initial slope scaled by grip over the measuring speed; past the
// peak of a straight-line slide it is zero (the tire never stiffens a wheel it lets go).
TEST(TireModelTest, SlipStiffnessFollowsTheCurve) {
  const TireCurve curve{0.95, 0.8, 1.563, 1.289, -2.0};
  const double grip = 4000;
  const TireForces rolling = TireModel::Forces(curve, grip, 0, 0, 10);
  EXPECT_NEAR(rolling.kx, grip / 10 * 10 * curve.Slope(0), 1e-9 * rolling.kx);
  EXPECT_GT(rolling.kx, 0);
  EXPECT_NEAR(TireModel::Forces(curve, grip, 0, 0, 20).kx, rolling.kx / 2, 1e-9 * rolling.kx);
  EXPECT_EQ(TireModel::Forces(curve, grip, 2 * curve.PeakSlip() / 10, 0, 10).kx, 0);
}

// Grip is the load times the surface's friction, corrected for load sensitivity within bounds.
TEST(TireModelTest, GripFallsOffWithLoad) {
  EXPECT_DOUBLE_EQ(TireModel::Grip(3000, 3000, 0.2, 1.0), 3000);
  EXPECT_DOUBLE_EQ(TireModel::Grip(3000, 3000, 0.2, 0.5), 1500);
  EXPECT_NEAR(TireModel::Grip(6000, 3000, 0.2, 1.0), 6000 * std::pow(0.5, 0.2), 1e-9);
  EXPECT_DOUBLE_EQ(TireModel::Grip(6000, 3000, 0.0, 1.0), 6000);
  EXPECT_DOUBLE_EQ(TireModel::Grip(10, 3000, 0.5, 1.0), 10 * 1.3) << "bounded for a light wheel";
  EXPECT_DOUBLE_EQ(TireModel::Grip(1e6, 3000, 1.0, 1.0), 1e6 * 0.5) << "bounded for a heavy one";
}

}  // namespace
}  // namespace mq::vehicle
