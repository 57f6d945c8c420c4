// The application of a tuning record to the vehicle dynamics: repeatable, in its fixed order,
// with the record's rules (dampers, track, toe, tire effects, driveline) and safe values for
// what the dynamics cannot take.
#include <gtest/gtest.h>

#include "Models.h"

#include <cmath>
#include <string>
#include <vector>

#include "SettingsCompare.h"
#include "CarDrive.h"
#include "TestDrive.h"
#include "vehicle/GVehicleDimensions.h"
#include "vehicle/GVehicleSettingPreset.h"
#include "vehicle/GVehicleTirePreset.h"
#include "vehicle/GVehicleTuning.h"

namespace mirquenta {
namespace {

// Returns a copy, so a test can change the record without touching the preset that other tests
// read.
GVehicleSetting Stock(GVehicleName name) { return *GVehicleSettingPreset::Get(name); }

// A target that writes down which hooks ran, in order.
class RecordingTarget : public GVehicleTuningTarget {
 public:
  std::vector<std::string> calls;
  // The last tilt angles handed over, kept apart from the call list because that holds names only.
  std::array<mq::Vec3, 4> mounts{};
  void ClearInputBindings() override { calls.push_back("bindings"); }
  void MountWheels(const GVehicleSetting&, bool) override { calls.push_back("wheels"); }
  void SetControllerEnabled(bool on) override { calls.push_back(on ? "controller on" : "controller off"); }
  void SetEngineAudioEnabled(bool on) override { calls.push_back(on ? "audio on" : "audio off"); }
  void EnsureEngineSynthesiser(const GVehicleEngineData&) override { calls.push_back("synthesiser"); }
  void SetSampledEngineSound(const GVehicleEngineData&) override { calls.push_back("sample"); }
  // The hooks that call the base class first keep its effect as well as noting the call. The pedal
  // mode is read back from the target later, so a hook that only took notes would lose it.
  void SetPedalMode(mq::PedalMode mode) override {
    GVehicleTuningTarget::SetPedalMode(mode);
    calls.push_back("pedal mode");
  }
  void SetWheelMountRotations(const std::array<mq::Vec3, 4>& euler) override {
    mounts = euler;
    calls.push_back("tilt");
  }
  // Forwarding matters here because the base call receives the settings to be changed: without it
  // the front wheels would keep the template's track.
  void MoveFrontTrack(mq::VehicleSettings& s, double l, double r) override {
    GVehicleTuningTarget::MoveFrontTrack(s, l, r);
    calls.push_back("front track");
  }
  void SetBodyMass(float kg) override {
    GVehicleTuningTarget::SetBodyMass(kg);
    calls.push_back("mass");
  }
  void SetCenterOfMass(float y, float z) override {
    GVehicleTuningTarget::SetCenterOfMass(y, z);
    calls.push_back("centre of mass");
  }
  void SetBodyColor(const mq::Color&, float, float) override { calls.push_back("body paint"); }
  void SetWheelColor(const mq::Color&, float) override { calls.push_back("rim paint"); }
};

// Starts from the model's template and applies the record the given number of times; only the
// first pass counts as set-up, as in the game, where later passes are tuning changes. The settings
// are returned by value, since the dynamics they come from end with this function.
mq::VehicleSettings Applied(const GVehicleSetting& record, GVehicleName model, int times = 1) {
  mq::VehicleDynamics dynamics(GVehicleTuning::TemplateSettings(model));
  GVehicleTuningTarget target;
  for (int i = 0; i < times; ++i) GVehicleTuning::Apply(record, model, dynamics, target, i == 0);
  return dynamics.Settings();
}

class EveryModel : public ::testing::TestWithParam<GVehicleName> {};

// A tuning page applies the whole record again on each change, so nothing may be added to what is
// already there. The comparison is exact, as even a rounding-sized drift would grow with use.
TEST_P(EveryModel, ApplyingARecordTwiceGivesExactlyTheSameSettingsAsOnce) {
  const GVehicleName model = GetParam();
  GVehicleSetting record = Stock(model);
  cartest::ExpectSame(Applied(record, model, 1), Applied(record, model, 2));
  // Tire effects, offsets and toe are where accumulation would show.
  record.CamberFront = -3.5f;
  record.CamberRear = -1.0f;
  record.TireWidthFront = 0.3f;
  record.TirePressureRear = 320;
  record.OffsetFront = 0.04f;
  record.ToeAngleRear = 0.4f;
  // Three passes instead of two make a build-up plainer: an offset of 0.04 m added to the current
  // track each time would end at 0.12.
  cartest::ExpectSame(Applied(record, model, 1), Applied(record, model, 3));
}

// Runs the tuned settings in the stand-alone test drive, without the physics world, to show that
// no stock record makes the dynamics diverge or leaves the car standing.
TEST_P(EveryModel, TheStockRecordDrivesFinitelyOnTheTestGround) {
  const GVehicleName model = GetParam();
  GVehicleTuningTarget target;
  const mq::VehicleSettings settings = GVehicleTuning::Settings(Stock(model), model, &target);
  mq::telemetry::TestDrive drive(settings);
  // Mass and centre of mass are not part of the settings. The tuning hands them to the target, and
  // they have to be carried over to the chassis here, or the car would drive with the test drive's
  // own values.
  drive.chassis.mass = target.mass;
  drive.chassis.centerOfMassLocal = mq::DVec3(0.0, target.centerOfMassY, target.centerOfMassZ);
  // The springs come to rest before any throttle, so the launch is not mixed with the drop onto
  // the wheels.
  drive.Settle(1.0);
  drive.throttle = 1.0;
  drive.robotShifts = true;
  for (int i = 0; i < 250; ++i) drive.Step();
  EXPECT_TRUE(drive.Finite());
  EXPECT_GT(drive.Speed(), 5.0) << "the car moved off";
}

INSTANTIATE_TEST_SUITE_P(Models, EveryModel, ::testing::ValuesIn(cartest::AllModels()), cartest::ModelName);

// Fixes the order of the hooks, which is part of the contract. The controller is off while its
// parts are changed and comes on last; the engine audio is off while the synthesiser and the
// sample are replaced.
TEST(Tuning, RunsItsStepsInOrderAndSettlesGearboxAndControllerOnlyAtSetUp) {
  RecordingTarget setUp;
  mq::VehicleDynamics dynamics(GVehicleTuning::TemplateSettings(GVehicleName::tgt86));
  // A value other than zero is planted so that the zero found afterwards can only come from the
  // set-up clearing the channel.
  dynamics.Bus().SetVehicle(mq::VehicleChannel::EnginePower, 12345);
  GVehicleTuning::Apply(Stock(GVehicleName::tgt86), GVehicleName::tgt86, dynamics, setUp, true);
  const std::vector<std::string> expected{"bindings", "wheels",    "controller off", "audio off",  "synthesiser",
                                          "sample",   "audio on",  "pedal mode",     "tilt",       "front track",
                                          "mass",     "centre of mass", "body paint", "rim paint", "controller on"};
  EXPECT_EQ(setUp.calls, expected);
  EXPECT_EQ(dynamics.Bus().Vehicle(mq::VehicleChannel::EnginePower), 0);
  EXPECT_EQ(setUp.pedalMode, mq::PedalMode::AutomaticForwardReverse);

  // A tuning page's change: the gearbox mode keeps what set-up chose.
  GVehicleSetting manual = Stock(GVehicleName::tgt86);
  manual.IsAutoShift = false;
  RecordingTarget page;
  // The same dynamics are used again, now with set-up false. Twelve of the fifteen hooks run: the
  // controller is not switched off and on, and the pedal mode is not set.
  GVehicleTuning::Apply(manual, GVehicleName::tgt86, dynamics, page, false);
  const std::vector<std::string> pageCalls{"bindings", "wheels", "audio off", "synthesiser", "sample", "audio on",
                                           "tilt", "front track", "mass", "centre of mass", "body paint", "rim paint"};
  EXPECT_EQ(page.calls, pageCalls);
  // The record now asks for a manual gearbox, yet the dynamics keep the automatic chosen at
  // set-up.
  EXPECT_TRUE(dynamics.Settings().gearbox.automatic);
}

// The expected rate is the critical damping of one wheel, 2 * sqrt(spring rate * mass on the
// wheel), times the record's damping ratio. The mass on a wheel is half of its axle's share of the
// weight.
TEST(Tuning, DampersShareTheWeightByTheCentreOfMassAndStayFiniteOutsideTheAxles) {
  const GVehicleName model = GVehicleName::tgt86;
  const GVehicleDimensions dim = *GetGVehicleDimensions(model);
  GVehicleSetting r = Stock(model);
  // With k = 30000 and w = 1160, an axle carrying everything puts 580 kg on each wheel and gives 2
  // * sqrt(30000 * 580), about 8343. With half the weight it is 290 kg and about 5899, each before
  // the damping ratio.
  const double k = r.SuspensionSpringRateFront, w = r.Weight;
  struct Case {
    const char* where;
    float comZ;
    double front, rear;  // damper rates
  };
  const double kr = r.SuspensionSpringRateRear;
  // On an axle, one pair gets the whole weight and the other none. A metre further ahead must give
  // the same as on the front axle: the share is held between 0 and 1, since a negative one would
  // put a negative number under the square root and the dampers would become NaN.
  const Case cases[] = {
      {"over the rear axle", dim.RearAxleZ, 2 * std::sqrt(k * w * 0.5) * r.DampingRatioFront, 0.0},
      {"over the front axle", dim.FrontAxleZ(), 0.0, 2 * std::sqrt(kr * w * 0.5) * r.DampingRatioRear},
      {"ahead of the front axle", dim.FrontAxleZ() + 1.0f, 0.0, 2 * std::sqrt(kr * w * 0.5) * r.DampingRatioRear},
      {"midway", dim.RearAxleZ + dim.Wheelbase / 2, 2 * std::sqrt(k * 0.5 * w * 0.5) * r.DampingRatioFront,
       2 * std::sqrt(kr * 0.5 * w * 0.5) * r.DampingRatioRear},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    r.CoMZ = c.comZ;
    // Each case starts again from the template, so no rate is left over from the case before.
    const mq::VehicleSettings s = Applied(r, model);
    EXPECT_NEAR(s.wheels[0].damperRate, c.front, 1e-3);
    EXPECT_NEAR(s.wheels[1].damperRate, c.front, 1e-3);
    EXPECT_NEAR(s.wheels[2].damperRate, c.rear, 1e-3);
    EXPECT_NEAR(s.wheels[3].damperRate, c.rear, 1e-3);
  }
}

// Width and pressure together raise D by up to 0.15, and camber lowers C; both start from the
// values of the tyre compound.
TEST(Tuning, TireWidthPressureAndCamberMoveTheCurveWithinTheirSpans) {
  const GVehicleName model = GVehicleName::tgt86;
  GVehicleSetting r = Stock(model);
  r.GVehicleTireFront = r.GVehicleTireRear = GVehicleTire::Normal_Hard;  // C 1.5, D 1.1
  const GVehicleTireData compound = *GVehicleTirePreset::GetTireData(GVehicleTire::Normal_Hard);
  struct Case {
    float width;
    std::int32_t pressure;
    float camber;
    double dAdded, c;
  };
  // The spans are 0.135 to 0.4 for width and 180 to 400 for pressure. Both at the lower end add
  // nothing, both at the upper end add 0.15, and the midpoints 0.2675 and 290 add half, 0.075.
  // Values outside are held at the ends. A camber of -2 takes 1 % off C, from 1.5 to 1.485.
  const Case cases[] = {
      {0.135f, 180, 0.0f, 0.0, compound.C},     {0.4f, 400, 0.0f, 0.15, compound.C},
      {0.1f, 100, 0.0f, 0.0, compound.C},       {0.5f, 500, 0.0f, 0.15, compound.C},
      {0.2675f, 290, 0.0f, 0.075, compound.C},  {0.135f, 180, -2.0f, 0.0, 1.485},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("width " + std::to_string(c.width) + " pressure " + std::to_string(c.pressure) + " camber " +
                 std::to_string(c.camber));
    r.TireWidthFront = r.TireWidthRear = c.width;
    r.TirePressureFront = r.TirePressureRear = c.pressure;
    r.CamberFront = r.CamberRear = c.camber;
    const mq::VehicleSettings s = Applied(r, model);
    for (int axle = 0; axle < 2; ++axle) {
      EXPECT_NEAR(s.tires[axle].d, compound.D + c.dAdded, 1e-5);
      EXPECT_NEAR(s.tires[axle].c, c.c, 1e-5);
      // Compared as float because the compound stores a float. A is checked because none of the
      // three effects may touch it.
      EXPECT_FLOAT_EQ(static_cast<float>(s.tires[axle].a), compound.A);
    }
  }
}

TEST(Tuning, DriveLayoutDifferentialAndToeGoWhereTheRecordSays) {
  const GVehicleName model = GVehicleName::nr35;
  GVehicleSetting r = Stock(model);
  struct Case {
    GVehicleDrive drive;
    int first, second;
    mq::AxleCoupling coupling;
  };
  // Axle 0 is the front and 1 the rear. FR drives the rear first and FF the front first, both with
  // a torque splitter whose preload and stiffness are zero; FWD joins the axles through an open
  // centre differential with a ratio of 1.
  for (const Case& c : {Case{GVehicleDrive::FR, 1, 0, mq::AxleCoupling::TorqueSplitter},
                        Case{GVehicleDrive::FF, 0, 1, mq::AxleCoupling::TorqueSplitter},
                        Case{GVehicleDrive::FWD, 1, 0, mq::AxleCoupling::CentreDifferential}}) {
    SCOPED_TRACE(std::string(ToString(c.drive)));
    r.GVehicleDrive = c.drive;
    const mq::VehicleSettings s = Applied(r, model);
    EXPECT_EQ(s.driveline.firstDrivenAxle, c.first);
    EXPECT_EQ(s.driveline.secondDrivenAxle, c.second);
    EXPECT_EQ(s.driveline.coupling, c.coupling);
    if (c.coupling == mq::AxleCoupling::TorqueSplitter) {
      EXPECT_EQ(s.driveline.splitterPreload, 0);
      EXPECT_EQ(s.driveline.splitterStiffness, 0);
    } else {
      EXPECT_EQ(s.driveline.centreDifferential.type, mq::DifferentialType::Open);
      EXPECT_EQ(s.driveline.centreDifferential.gearRatio, 1.0);
    }
  }
  // The limited-slip percentages turn into ramp angles as 90 * (1 - p / 100): 50 gives 45 degrees
  // and 20 gives 72, so more locking means a smaller angle. The preload is passed on as it is.
  r.GDifferential = GDifferential::LSD_ClutchPack;
  r.DifferentialInitial = 80;
  r.DifferentialAcceleration = 50;
  r.DifferentialDeceleration = 20;
  r.ToeAngleRear = 0.3f;
  r.ToeAngleFront = -0.2f;
  const mq::VehicleSettings s = Applied(r, model);
  EXPECT_EQ(s.driveline.axleDifferential.type, mq::DifferentialType::LimitedSlipClutchPack);
  EXPECT_EQ(s.driveline.axleDifferential.preload, 80);
  EXPECT_NEAR(s.driveline.axleDifferential.powerRampAngle, 45.0, 1e-9);
  EXPECT_NEAR(s.driveline.axleDifferential.coastRampAngle, 72.0, 1e-9);
  // Rear toe is written into each wheel's yaw with opposite signs, so the pair stays symmetrical.
  // Front toe goes to the steering instead, as a single value.
  EXPECT_NEAR(s.wheels[2].localYaw, 0.3, 1e-6);
  EXPECT_NEAR(s.wheels[3].localYaw, -0.3, 1e-6);
  EXPECT_NEAR(s.steering.toeAngle, -0.2, 1e-6);
}

TEST(Tuning, TrackWidthAndMountingHeightComeFromTheModelsConstantsAndTheRecord) {
  const GVehicleName model = GVehicleName::tgt86_dspec;
  GVehicleSetting r = Stock(model);
  r.OffsetFront = 0.05f;
  r.OffsetRear = 0.02f;
  r.HeightOffsetFront = 0.03f;
  // The record's copies of the model's constants are never read: the preset's are.
  r.DefaultWheelColliderPosXFront = 5.0f;
  // Five metres is far outside any real track or height, so if either field were read from the
  // record the checks below would miss by metres.
  r.WheelColliderPosYOffsetFront = 5.0f;
  const GVehicleSetting preset = Stock(model);
  const mq::VehicleSettings s = Applied(r, model);
  EXPECT_NEAR(s.wheels[0].localPosition.x, -(preset.DefaultWheelColliderPosXFront + 0.05f), 1e-6);
  EXPECT_NEAR(s.wheels[1].localPosition.x, preset.DefaultWheelColliderPosXFront + 0.05f, 1e-6);
  EXPECT_NEAR(s.wheels[3].localPosition.x, preset.DefaultWheelColliderPosXRear + 0.02f, 1e-6);
  // The height offset is subtracted from the mounting height: raising it by 0.03 moves the
  // mounting point 3 cm down.
  EXPECT_NEAR(s.wheels[0].localPosition.y, preset.WheelColliderPosYOffsetFront - 0.03f, 1e-6);
  // The contact point lies half a tyre's width outwards from the mount, so it is negative on the
  // left. A tyre 0.2 m wide gives -0.1.
  EXPECT_NEAR(s.wheels[0].contactCenter.x, -r.TireWidthFront / 2.0, 1e-6);
  EXPECT_NEAR(s.wheels[3].contactCenter.x, r.TireWidthRear / 2.0, 1e-6);
  EXPECT_NEAR(s.wheels[2].radius, r.TireRadiusRear, 1e-6);
}

TEST(Tuning, GearCountOutsideOneToEightIsHeldForTheDynamicsOnly) {
  const GVehicleName model = GVehicleName::tgt86;
  GVehicleSetting r = Stock(model);
  // Counts above 8 are cut to 8 and then use ratios seven and eight, so both are filled in here,
  // whatever the stock gearbox has.
  r.Gear7th = 0.7f;
  r.Gear8th = 0.62f;
  struct Case {
    std::int32_t stored;
    std::size_t used;
  };
  // Both sides are held: 12 and 9 become 8, 0 and -3 become 1. At least one ratio has to remain,
  // as the dynamics would otherwise have no gear to drive in.
  for (const Case& c : {Case{12, 8}, Case{9, 8}, Case{0, 1}, Case{-3, 1}, Case{8, 8}, Case{4, 4}}) {
    SCOPED_TRACE("GearLength " + std::to_string(c.stored));
    r.GearLength = c.stored;
    const mq::VehicleSettings s = Applied(r, model);
    ASSERT_EQ(s.gearbox.forwardRatios.size(), c.used);
    EXPECT_NEAR(s.gearbox.forwardRatios[0], r.Gear1st, 1e-6);
    if (c.used == 8) {
      EXPECT_NEAR(s.gearbox.forwardRatios[7], 0.62, 1e-6);
    }
    // The limit applies to what the dynamics receive. The record keeps the number it was given, so
    // saving it does not change it.
    EXPECT_EQ(r.GearLength, c.stored);
  }
}

// Damages eight fields in different ways and checks the replacements. A number outside its range
// moves to the nearest limit, while a NaN has no nearest limit and takes the stock value.
TEST(Tuning, ValuesTheDynamicsCannotTakeAreHeldAndReportedAndTheCarStaysFinite) {
  const GVehicleName model = GVehicleName::be92;
  const GVehicleSetting stock = Stock(model);
  GVehicleSetting r = stock;
  r.Weight = 0;
  r.TireRadiusFront = std::nanf("");
  r.TireRadiusRear = 0.0f;
  r.SuspensionSpringRateFront = -5000.0f;
  // Infinity, unlike NaN, still has a direction, so it is held at the upper limit of 1.
  r.BrakeBias = std::numeric_limits<float>::infinity();
  r.DifferentialGearRatio = 0.0f;
  r.Gear2nd = std::nanf("");
  r.AirDragFront = -1.0f;
  std::vector<std::string> held;
  const GVehicleSetting safe = GVehicleTuning::SafeForDynamics(r, model, &held);
  // One report per damaged field: the eight set above, and nothing for the fields that were sound.
  EXPECT_EQ(held.size(), 8u);
  EXPECT_EQ(safe.Weight, 50);
  EXPECT_EQ(safe.TireRadiusFront, stock.TireRadiusFront);  // no nearest value: the stock one
  EXPECT_EQ(safe.TireRadiusRear, 0.1f);
  EXPECT_EQ(safe.SuspensionSpringRateFront, 0.0f);
  EXPECT_EQ(safe.BrakeBias, 1.0f);
  EXPECT_EQ(safe.Gear2nd, stock.Gear2nd);
  EXPECT_EQ(safe.AirDragFront, 0.0f);
  // A sound record is left alone.
  std::vector<std::string> none;
  GVehicleTuning::SafeForDynamics(stock, model, &none);
  EXPECT_TRUE(none.empty());

  GVehicleTuningTarget target;
  // The damaged record itself is passed, not the corrected copy, so this shows that Settings()
  // applies the limits on its own. A mass of 50 confirms that the target receives the held weight
  // as well.
  const mq::VehicleSettings s = GVehicleTuning::Settings(r, model, &target);
  EXPECT_EQ(target.mass, 50.0f);
  for (const auto& w : s.wheels) {
    // The damper rate is where trouble would surface first, as it takes the root of spring rate
    // times weight, and both were damaged.
    EXPECT_TRUE(std::isfinite(w.damperRate));
    EXPECT_GE(w.radius, 0.1);
  }
  mq::telemetry::TestDrive drive(s);
  drive.chassis.mass = target.mass;
  drive.Settle(0.5);
  drive.throttle = 1.0;
  for (int i = 0; i < 200; ++i) drive.Step();
  EXPECT_TRUE(drive.Finite());
}

}  // namespace
}  // namespace mirquenta

namespace mirquenta {
namespace {

// The telemetry tool's figures come from the same application of the record as the game's car.
TEST(CarTelemetry, TheDefaultCarsFiguresArePlausibleForItsPowerAndWeight) {
  const mq::telemetry::CarFigures f = mq::telemetry::MeasureCar(GVehicleName::tgt86);
  EXPECT_TRUE(f.finite);
  // Power and weight are copied from the record and must match exactly. The figures after them are
  // measured in a simulated drive, so they get ranges wide enough to survive small changes in the
  // tyres or the engine.
  EXPECT_EQ(f.horsePower, 200);
  EXPECT_EQ(f.weight, 1160);
  EXPECT_GT(f.to100, 6.0);
  EXPECT_LT(f.to100, 11.0);
  EXPECT_GT(f.topSpeedKmh, 200.0);
  EXPECT_LT(f.topSpeedKmh, 290.0);
  EXPECT_GT(f.brake100, 30.0);
  EXPECT_LT(f.brake100, 45.0);
  EXPECT_GT(f.skidpadG, 0.8);
  EXPECT_LT(f.skidpadG, 1.35);
  // The tool's car is the record's: the same settings the game's function gives.
  auto drive = mq::telemetry::MakeCarDrive(GVehicleName::tgt86);
  // Ties the tool to the game: the settings must be equal without tolerance, or its figures would
  // describe a different car.
  cartest::ExpectSame(drive->dynamics.Settings(), GVehicleTuning::Settings(*GVehicleSettingPreset::Get(GVehicleName::tgt86),
                                                                          GVehicleName::tgt86));
  // Checked separately because the mass belongs to the chassis and is not among the settings
  // compared above.
  EXPECT_EQ(drive->chassis.mass, 1160.0);
}

}  // namespace
}  // namespace mirquenta
