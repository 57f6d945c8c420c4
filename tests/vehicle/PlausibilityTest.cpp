// Whole-car behaviour of the default car (1160 kg, 200 hp, rear drive, six-speed automatic)
// measured in the simulation against figures from published road tests.
#include <gtest/gtest.h>

#include <cmath>

#include "TestDrive.h"

namespace mq::telemetry {
namespace {

VehicleSettings DefaultCar() { return VehicleSettings::Default(); }

// 0-100 km/h. The maker quotes 7.6 s (manual) and 8.2 s (automatic) for the production 200 hp
// coupé these figures come from (1240-1280 kg with driver's fluids; the simulated car weighs
// 1160 kg plus 4 x 19 kg of wheels), and magazine tests of it land within about 10 % of those.
// Those engines turn a flywheel of about 0.2 kg·m² (manual) and, with the converter, about
// 0.3 (automatic); the presets give every engine 0.5, which costs the simulated car nearly a
// second, so that case gets its own, slower band. The quarter mile: 15-16.5 s in road tests.
struct LaunchCase {
  const char* name;
  bool automatic;
  double inertia;
  double lo, hi;
};
// The case's name, not its bytes, in test listings.
void PrintTo(const LaunchCase& c, std::ostream* out) { *out << c.name; }
class Launch : public ::testing::TestWithParam<LaunchCase> {};

TEST_P(Launch, AcceleratesToHundredLikeARoadTest) {
  const LaunchCase& c = GetParam();
  VehicleSettings s = DefaultCar();
  s.gearbox.automatic = c.automatic;
  s.engine.inertia = c.inertia;
  TestDrive drive(s);
  drive.robotShifts = true;
  const LaunchResult r = RunLaunch(drive);
  ASSERT_TRUE(drive.Finite());
  EXPECT_GT(r.timeTo100, c.lo);
  EXPECT_LT(r.timeTo100, c.hi);
  EXPECT_GT(r.quarterMileTime, 14.5);
  EXPECT_LT(r.quarterMileTime, 17.3);
}
INSTANTIATE_TEST_SUITE_P(
    RoadTests, Launch,
    ::testing::Values(LaunchCase{"AutomaticPresetInertia", true, 0.5, 7.6, 9.6},
                      LaunchCase{"AutomaticRealFlywheel", true, 0.3, 7.4, 9.0},
                      LaunchCase{"ManualRealFlywheel", false, 0.2, 6.8, 8.4}),
    [](const ::testing::TestParamInfo<LaunchCase>& info) { return std::string(info.param.name); });

// Top speed: 226-233 km/h quoted for the production car (drag-limited in sixth). The simulated
// one has Cd·A 0.6 m² and 7 % driveline losses; its 200 hp then balance the drag near 245 km/h,
// so a band of 205-255 km/h.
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

// Skidpad (91.4 m circle). A car pulls about 90 % of its tires' peak friction there (load
// transfer, slip angles, the drive's share of the grip). The stock compound peaks at 1.25,
// which is sticky summer rubber: sports cars on such tires are reported at 1.0-1.2 g (ordinary
// street tires, peaking near 1.0, give 0.85-0.95 g). The worst compound (0.83) must stay below
// 0.85 g and slick-like racing tires (1.9) reach 1.4 g and beyond. Whatever the compound,
// more grip means more g, up to where the racing compounds meet the car's load-transfer limit
// (at about 1.5 g the inside wheels carry almost nothing with this centre-of-mass height and
// track), so among those a hundredth of a g either way is no order.
TEST(VehiclePlausibility, SkidpadGripRisesWithTheCompound) {
  double previous = 0;
  std::vector<double> g(kTireCompoundCount);
  for (int c = 0; c < kTireCompoundCount; ++c) {
    VehicleSettings s = DefaultCar();
    s.tires = {TireCompound(c), TireCompound(c)};
    TestDrive drive(s);
    g[c] = RunSkidpad(drive).maxLateralG;
    ASSERT_TRUE(drive.Finite()) << TireCompoundName(c);
    EXPECT_GT(g[c], c >= 8 ? previous - 0.01 : previous) << TireCompoundName(c);
    previous = g[c];
  }
  EXPECT_GT(g[3], 1.0);  // Normal_Soft, the stock street tire
  EXPECT_LT(g[3], 1.2);
  EXPECT_GT(g[9], 1.4);  // Racing_Soft
  EXPECT_GT(g[9], g[6] + 0.1);
  EXPECT_LT(g[0], 0.85);  // Waste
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
