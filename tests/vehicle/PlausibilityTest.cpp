// Whole-car behaviour of the default car (1160 kg, 200 hp, rear drive, six-speed automatic)
// measured in the simulation against figures from published road tests.
#include <gtest/gtest.h>

#include <cmath>

#include "TestDrive.h"

namespace mq::telemetry {
namespace {

VehicleSettings DefaultCar() { return VehicleSettings::Default(); }

// 0-100 km/h. The maker quotes 7.6 s (manual) and 8.2 s (automatic) for the production 200 hp
// coupé these figures come from, at 1240-1280 kg; magazine tests of 190-210 hp sports cars of
// 1.1-1.3 t run 6.5-9 s. The simulated car carries the preset engine inertia (0.5 kg·m², on the
// heavy side for a 2-litre flywheel), so the slow end of that band is allowed.
TEST(VehiclePlausibility, AcceleratesToHundredLikeARoadTest) {
  TestDrive drive(DefaultCar());
  const LaunchResult r = RunLaunch(drive);
  ASSERT_TRUE(drive.Finite());
  EXPECT_GT(r.timeTo100, 6.5);
  EXPECT_LT(r.timeTo100, 9.6);
  // Quarter mile: road tests of such cars report 15-16.5 s.
  EXPECT_GT(r.quarterMileTime, 14.5);
  EXPECT_LT(r.quarterMileTime, 17.3);
}

// Top speed: 226-233 km/h quoted for the production car (drag-limited in sixth). The simulated
// one has Cd·A 0.6 m² and no gearbox losses, so a band of 205-255 km/h.
TEST(VehiclePlausibility, ReachesTopSpeedInTopGear) {
  TestDrive drive(DefaultCar());
  const TopSpeedResult r = RunTopSpeed(drive, 120.0);
  EXPECT_GT(r.topSpeedKmh, 205.0);
  EXPECT_LT(r.topSpeedKmh, 255.0);
  EXPECT_EQ(r.gear, 6);
  // Drag-limited, not rev-limited: the engine stays below its limit.
  EXPECT_LT(r.rpm, drive.dynamics.Settings().engine.maxRpm);
}

// 100-0 km/h: magazine tests of sports coupés on summer street tires give 34-39 m; ordinary
// cars 36-42 m. With ABS the wheels must not lock on the way.
TEST(VehiclePlausibility, StopsFromHundredInARoadTestDistance) {
  TestDrive drive(DefaultCar());
  const BrakingResult r = RunBraking(drive);
  EXPECT_GT(r.distance, 32.0);
  EXPECT_LT(r.distance, 42.0);
  EXPECT_LT(r.maxSlip, 0.6);
}

// Skidpad (91.4 m circle): street tires hold 0.8-0.95 g on such a car, sports tires 1.0-1.1 g,
// slick-like racing tires 1.3 g and beyond. Whatever the compound, more grip means more g.
TEST(VehiclePlausibility, SkidpadGripRisesWithTheCompound) {
  double previous = 0;
  std::vector<double> g(kTireCompoundCount);
  for (int c = 0; c < kTireCompoundCount; ++c) {
    VehicleSettings s = DefaultCar();
    s.tires = {TireCompound(c), TireCompound(c)};
    TestDrive drive(s);
    g[c] = RunSkidpad(drive).maxLateralG;
    ASSERT_TRUE(drive.Finite()) << TireCompoundName(c);
    EXPECT_GT(g[c], previous) << TireCompoundName(c);
    previous = g[c];
  }
  EXPECT_GT(g[3], 0.8);  // Normal_Soft, the stock street tire
  EXPECT_LT(g[3], 1.05);
  EXPECT_GT(g[9], 1.3);  // Racing_Soft
  EXPECT_LT(g[0], 0.8);  // Waste
}

// The car slaloms through 18 m cones at 60 km/h without leaving the line.
TEST(VehiclePlausibility, SlalomsAtSixty) {
  TestDrive drive(DefaultCar());
  const SlalomResult r = RunSlalom(drive, 60.0);
  EXPECT_TRUE(r.completed);
  EXPECT_GT(r.meanSpeedKmh, 50.0);
  EXPECT_LT(r.maxDeviation, 1.5);
}

}  // namespace
}  // namespace mq::telemetry
