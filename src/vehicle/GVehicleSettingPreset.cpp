/*
 * Builds a complete default tuning for a car model from a compact table. Get uses the model's
 * enumeration value as an index into kModels, FromRow expands that row into a full
 * GVehicleSetting, and ApplyPublishedRecord then overwrites fields for two models. FromRow
 * combines three sources: the row's own figures, the sizes of its body shape from SizesOf, and the
 * engine's power and peak torque from BuildEngineData. The order of kModels must therefore follow
 * GVehicleName exactly. The tables are constant and each call builds its own record, so no state
 * carries over between calls.
 */
#include "vehicle/GVehicleSettingPreset.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "vehicle/GVehicleEngineData.h"

namespace mirquenta {
namespace {

using E = GVehicleEngine;
using D = GVehicleDrive;

// The body shapes the models fall into; they set the sizes the summary table leaves open.
enum class Build { Compact, Coupe, Sedan, Muscle, Super, Heavy };

// One line of kModels, filled by position. Neighbouring members such as weight, hardTires and rim
// convert to one another easily, so a new member belongs at the same place in each row. gearLength
// is stated separately from gears and must equal the number of ratios listed there, because it is
// copied to the setting without being derived.
struct ModelRow {
  GVehicleEngine engine;
  bool automatic;
  GVehicleDrive drive;
  std::array<float, 8> gears;  // the forward ratios in use, then zeros
  int gearLength;
  float finalDrive;
  bool drift;  // drift variants: locked differential, 45 degree lock, stiff and low
  int weight;
  bool hardTires;
  int rim;
  Build build;
  float ackermanZ;
  mq::Color paint;
};

// Paints chosen per model so that the cars differ at a glance.
constexpr mq::Color kRed{1, 0, 0, 1}, kBlack{0, 0, 0, 1}, kWhite{0.95f, 0.95f, 0.95f, 1},
    kSilver{0.72f, 0.74f, 0.76f, 1}, kBlue{0.05f, 0.2f, 0.75f, 1}, kYellow{1, 0.8f, 0.05f, 1},
    kOrange{0.96f, 0.42f, 0.0f, 1}, kGreen{0.1f, 0.45f, 0.2f, 1}, kGunMetal{0.24f, 0.24f, 0.26f, 1},
    kPurple{0.45f, 0.1f, 0.6f, 1}, kSky{0.35f, 0.65f, 0.9f, 1}, kCream{0.93f, 0.88f, 0.74f, 1};

// Ackermann reference point, in metres along the car, for the rows that give no value of their
// own.
constexpr float kAck = -1.265f;

// Indexed by GVehicleName value. Gears, final drive, differential, weight, compound and rim are
// the factory figures of each model.
const std::array<ModelRow, 42> kModels{{
    {E::rotary_280hp_ms3df, true, D::FR, {3.84f, 2.35f, 1.53f, 1.1f, 0.84f}, 5, 4.3f, false, 1200, false, 32, Build::Coupe, kAck, kYellow},
    {E::i4_140hp_t68ea, true, D::FR, {3.587f, 2.021f, 1.384f, 1, 0.861f}, 5, 4.3f, false, 880, false, 30, Build::Compact, -1.1125f, kWhite},
    {E::i6_280hp_ta80, true, D::FR, {3.724f, 2.246f, 1.541f, 1.205f, 1, 0.818f}, 6, 3.266f, false, 1370, false, 8, Build::Coupe, kAck, kOrange},
    {E::v6_490hp_nr35, true, D::FWD, {4.056f, 2.301f, 1.595f, 1.248f, 1.001f, 0.796f}, 6, 3.7f, false, 1600, false, 3, Build::Super, kAck, kGunMetal},
    {E::i6_340hp_be89, true, D::FWD, {4.78f, 3.056f, 2.153f, 1.678f, 1.39f, 1.203f, 1}, 7, 2.563f, false, 1510, false, 5, Build::Sedan, kAck, kSilver},
    {E::i4_200hp_mjcw, true, D::FF, {3.308f, 2.13f, 1.483f, 1.139f, 0.949f, 0.816f}, 6, 3.647f, false, 1100, false, 4, Build::Compact, -1.149f, kGreen},
    {E::v8_420hp_be92, true, D::FR, {4.055f, 2.396f, 1.582f, 1.192f, 1, 0.872f}, 6, 3.846f, false, 1570, false, 12, Build::Sedan, kAck, kBlue},
    {E::i6_300hp_nr34, true, D::FWD, {3.827f, 2.36f, 1.685f, 1.312f, 1, 0.793f}, 6, 3.28f, false, 1450, false, 12, Build::Coupe, kAck, kBlue},
    {E::b4_200hp_tgt86, true, D::FR, {3.626f, 2.188f, 1.541f, 1.213f, 1, 0.767f}, 6, 4.1f, false, 1160, false, 1, Build::Coupe, kAck, kRed},
    {E::i4_300hp_evoX, true, D::FR, {3.655f, 2.368f, 1.754f, 1.322f, 1.008f, 0.775f}, 6, 4.062f, false, 1480, false, 12, Build::Sedan, kAck, kWhite},
    {E::i4_160hp_hef8, true, D::FF, {3.166f, 2.052f, 1.416f, 1.103f, 0.87f}, 5, 4.266f, false, 930, false, 34, Build::Compact, -1.149f, kRed},
    {E::v10_650hp_svgts13, true, D::FR, {2.26f, 1.58f, 1.19f, 1, 0.77f, 0.63f}, 6, 3.55f, false, 1500, false, 15, Build::Super, kAck, kBlue},
    {E::v6_340hp_nz34, true, D::FR, {3.794f, 2.324f, 1.624f, 1.271f, 1, 0.794f}, 6, 3.692f, false, 1470, false, 8, Build::Coupe, kAck, kYellow},
    {E::i4_230hp_be30, true, D::FR, {3.72f, 2.4f, 1.77f, 1.26f, 1}, 5, 3.15f, false, 1150, false, 34, Build::Compact, -1.225f, kWhite},
    {E::v8_650hp_cc6, true, D::FR, {2.29f, 1.61f, 1.21f, 1, 0.81f, 0.67f}, 6, 3.42f, false, 1450, false, 15, Build::Super, kAck, kYellow},
    {E::b4_310hp_sgr, true, D::FWD, {3.636f, 2.375f, 1.761f, 1.346f, 1.062f, 0.842f}, 6, 3.9f, false, 1380, false, 8, Build::Sedan, kAck, kBlue},
    {E::r2_420hp_mfd_han, false, D::FR, {3.84f, 2.35f, 1.53f, 1.1f, 0.84f}, 5, 4.2f, true, 1180, false, 2, Build::Coupe, kAck, kOrange},
    {E::v8_420hp_ar8, false, D::FR, {4.373f, 2.709f, 1.878f, 1.411f, 1.126f, 0.928f}, 6, 3.462f, false, 1400, false, 26, Build::Super, kAck, kSilver},
    {E::v8_580hp_f458, false, D::FR, {3.077f, 2.185f, 1.626f, 1.286f, 1.028f, 0.839f}, 6, 5.143f, false, 1300, false, 26, Build::Super, kAck, kRed},
    {E::v8_460hp_svgts02, false, D::FR, {2.66f, 1.78f, 1.3f, 1, 0.74f, 0.5f}, 6, 3.07f, false, 1350, false, 40, Build::Super, kAck, kPurple},
    {E::i6_280hp_tx100mk2, false, D::FR, {3.251f, 1.955f, 1.31f, 1, 0.753f}, 5, 3.727f, false, 1400, false, 6, Build::Sedan, kAck, kWhite},
    {E::v6_300hp_bgnx, false, D::FR, {2.74f, 1.57f, 1, 0.67f}, 4, 3.42f, false, 1600, false, 6, Build::Muscle, kAck, kBlack},
    {E::v8_400hp_dchar70, false, D::FR, {2.2f, 1.64f, 1.28f, 1}, 4, 4.1f, false, 1650, false, 6, Build::Muscle, kAck, kOrange},
    {E::v8_670hp_fsgt500, false, D::FR, {2.97f, 1.78f, 1.3f, 1, 0.74f, 0.5f}, 6, 3.31f, false, 1650, false, 15, Build::Muscle, kAck, kWhite},
    {E::i4_220hp_ns14, false, D::FR, {3.321f, 1.902f, 1.308f, 1, 0.759f}, 5, 4.083f, false, 1170, false, 30, Build::Coupe, kAck, kSky},
    {E::v12_460hp_amdb9, false, D::FR, {2.68f, 1.8f, 1.29f, 1, 0.75f, 0.5f}, 6, 3.54f, false, 1630, false, 26, Build::Super, kAck, kGreen},
    {E::i4_66hp_f500l, false, D::FF, {3.909f, 2.158f, 1.48f, 1.121f, 0.897f}, 5, 3.438f, false, 940, false, 4, Build::Compact, -1.1125f, kCream},
    {E::i4_250hp_ns15, false, D::FR, {3.626f, 2.2f, 1.541f, 1.213f, 1, 0.767f}, 6, 3.692f, false, 1160, false, 32, Build::Coupe, kAck, kSilver},
    {E::v10_560hp_llp560, false, D::FWD, {3.313f, 2.053f, 1.458f, 1.138f, 0.939f, 0.784f}, 6, 4.313f, false, 1330, false, 42, Build::Super, kAck, kOrange},
    {E::i6_500hp_tx100mk2_st, false, D::FR, {3.251f, 1.955f, 1.31f, 1, 0.753f}, 5, 4.1f, true, 1290, false, 3, Build::Sedan, kAck, kBlack},
    {E::v8_600hp_cczlr, false, D::FR, {3.01f, 2.07f, 1.43f, 1, 0.84f, 0.57f}, 6, 3.45f, false, 1590, false, 40, Build::Super, kAck, kYellow},
    {E::v8_350hp_ccss69, false, D::FR, {2.2f, 1.64f, 1.27f, 1}, 4, 3.89f, false, 1320, false, 44, Build::Muscle, kAck, kOrange},
    {E::v8_700hp_dchell, false, D::FR, {3.59f, 2.19f, 1.41f, 1, 0.83f}, 5, 3.06f, false, 1750, false, 40, Build::Muscle, kAck, kGunMetal},
    {E::i6_160hp_nc110, false, D::FR, {2.906f, 1.902f, 1.308f, 1, 0.864f}, 5, 4.444f, false, 1140, false, 34, Build::Coupe, kAck, kCream},
    {E::b6_500hp_p997_rs, false, D::FR, {3.909f, 2.315f, 1.607f, 1.281f, 1.081f, 0.883f}, 6, 3.444f, false, 1250, false, 42, Build::Super, kAck, kWhite},
    {E::v8_420hp_dram, false, D::FR, {4.71f, 3.14f, 2.1f, 1.67f, 1.29f, 1, 0.84f}, 7, 3.55f, false, 2000, false, 38, Build::Heavy, kAck, kRed},
    {E::v8_350hp_fsgt500_68, false, D::FR, {2.2f, 1.64f, 1.27f, 1}, 4, 3.89f, false, 1200, false, 44, Build::Muscle, kAck, kBlue},
    {E::i4_250hp_vw5k, false, D::FWD, {2.923f, 1.956f, 1.4f, 1.032f, 0.87f}, 5, 4.769f, false, 1450, false, 4, Build::Sedan, kAck, kSilver},
    {E::b4_500hp_tgt86_dspec, false, D::FR, {3.626f, 2.188f, 1.541f, 1.213f, 1, 0.767f}, 6, 4.3f, true, 1150, false, 27, Build::Coupe, kAck, kBlack},
    {E::v8_750hp_be92_rs, true, D::FR, {4.055f, 2.396f, 1.582f, 1.192f, 1, 0.872f}, 6, 3.955f, true, 1350, true, 27, Build::Sedan, kAck, kGunMetal},
    {E::i4_450hp_ns14_st, false, D::FR, {3.321f, 1.902f, 1.308f, 1, 0.759f}, 5, 4.3f, true, 1150, false, 21, Build::Coupe, kAck, kPurple},
    {E::i4_235hp_mb190e2_5, false, D::FR, {4.08f, 2.52f, 1.77f, 1.26f, 1}, 5, 3.46f, false, 1260, true, 1, Build::Sedan, -1.225f, kSilver},
}};

// Rounds to the nearest multiple of step, halves going away from zero: RoundTo(560, 50) computes
// round(11.2) x 50 = 550. The step must not be zero.
float RoundTo(float value, float step) { return std::round(value / step) * step; }

// Sizes per body shape: track half-widths, tire sizes and the mass of one wheel.
struct BuildSizes {
  // SizesOf fills these by position and all are floats, so reordering them would compile and
  // silently swap sizes. Lengths are in metres, wheelMass in kilograms.
  float posXFront, posXRear, widthFront, widthRear, radius, wheelMass, comY;
};
// The switch has no default, which lets a compiler warn when a new Build value has no case.
BuildSizes SizesOf(Build build) {
  switch (build) {
    case Build::Compact: return {0.70f, 0.70f, 0.185f, 0.185f, 0.295f, 16, 0.44f};
    case Build::Coupe: return {0.751f, 0.766f, 0.215f, 0.215f, 0.312f, 19, 0.465f};
    case Build::Sedan: return {0.77f, 0.78f, 0.235f, 0.245f, 0.322f, 20, 0.48f};
    case Build::Muscle: return {0.78f, 0.79f, 0.245f, 0.275f, 0.33f, 22, 0.49f};
    case Build::Super: return {0.82f, 0.83f, 0.245f, 0.305f, 0.33f, 21, 0.42f};
    case Build::Heavy: return {0.85f, 0.85f, 0.275f, 0.275f, 0.38f, 28, 0.70f};
  }
  // Reached only for a value outside the enumeration; it repeats the Coupe sizes.
  return {0.751f, 0.766f, 0.215f, 0.215f, 0.312f, 19, 0.465f};
}

// Derives the whole record from one row. The drift flag overrides most of the chassis choices
// below, and the name matters only for the gear change time.
GVehicleSetting FromRow(GVehicleName name, const ModelRow& row) {
  // A row's engine must be one that BuildEngineData knows, because the result is dereferenced
  // here.
  const GVehicleEngineData engine = *BuildEngineData(row.engine);
  const BuildSizes size = SizesOf(row.build);
  // 1160 kg is the reference weight at which the spring and brake base figures apply unchanged.
  // Scaling by it keeps stiffness and braking in proportion to mass: a 2000 kg row gets a factor
  // of about 1.72.
  const float massScale = row.weight / 1160.0f;
  // Strictly more than 400, so an engine of exactly 400 counts as ordinary. The flag raises brake
  // torque by 30 percent and, on cars that are not drift variants, spring rates by 25 percent.
  const bool powerful = engine.HorsePower > 400;

  GVehicleSetting s;
  s.GVehicleEngine = row.engine;
  s.IsAutoShift = row.automatic;
  s.GVehicleDrive = row.drive;
  // The clutch holds comfortably more than the engine's peak torque.
  s.clutchMaxTorqueTransfer = std::max(400.0f, RoundTo(engine.PeakRpmTorque * 1.4f, 50.0f));
  // This looks at the name, not the row, so moving or editing rows does not affect it.
  s.GearChangeTime = name == GVehicleName::mfd ? 0.15f : 0.2f;
  s.GearLength = row.gearLength;
  s.Gear1st = row.gears[0];
  s.Gear2nd = row.gears[1];
  s.Gear3rd = row.gears[2];
  s.Gear4th = row.gears[3];
  s.Gear5th = row.gears[4];
  s.Gear6th = row.gears[5];
  s.Gear7th = row.gears[6];
  // No row lists an eighth ratio. One that did, with gearLength 8, would need this line to read
  // gears[7], or its top gear would have a ratio of zero.
  s.Gear8th = 0.0f;
  s.DifferentialGearRatio = row.finalDrive;
  // Only Locked or Open is chosen here, so the three limited-slip fields (DifferentialInitial,
  // DifferentialAcceleration, DifferentialDeceleration) stay at 0. A preset switched to a
  // limited-slip type would need values for them.
  s.GDifferential = row.drift ? GDifferential::Locked : GDifferential::Open;
  s.MaxSteeringAngle = row.drift ? 45.0f : 35.0f;
  s.UseAckerman = true;
  s.AckermanLocalPosZ = row.ackermanZ;

  // Drift is tested first, so a heavy drift car would get the short 0.05 m travel, not 0.16 m.
  s.SuspensionDistanceFront = s.SuspensionDistanceRear = row.drift ? 0.05f : (row.build == Build::Heavy ? 0.16f : 0.11f);
  // For a 2000 kg car, 40000 x 1.724 = 68966 rounds to 69000 N/m; with a powerful engine the extra
  // 1.25 gives 86207, rounded to 86000.
  const float spring = RoundTo(40000.0f * massScale * (powerful ? 1.25f : 1.0f), 1000.0f);
  // Drift springs scale with weight but ignore the engine's power. At 1150 kg the front comes to
  // 109052, rounded to 109000 N/m, and the rear to 104000.
  s.SuspensionSpringRateFront = row.drift ? RoundTo(110000.0f * massScale, 1000.0f) : spring;
  s.SuspensionSpringRateRear = row.drift ? RoundTo(105000.0f * massScale, 1000.0f) : spring;
  s.DampingRatioFront = s.DampingRatioRear = 0.34f;
  s.HeightOffsetFront = s.HeightOffsetRear = row.drift ? -0.02f : 0.0f;
  s.AntiRollBarFront = s.AntiRollBarRear = 20.0f;
  s.ToeAngleFront = row.drift ? 0.5f : 0.0f;
  s.ToeAngleRear = 0.0f;
  s.CamberFront = row.drift ? -5.0f : 0.0f;
  s.CamberRear = 0.0f;
  s.OffsetFront = row.drift ? 0.034f : 0.0f;
  s.OffsetRear = 0.0f;

  s.GVehicleTireFront = s.GVehicleTireRear = row.hardTires ? GVehicleTire::Normal_Hard : GVehicleTire::Normal_Soft;
  // A drift coupe goes from 0.215 m to 0.235 m in front.
  s.TireWidthFront = row.drift ? size.widthFront + 0.02f : size.widthFront;
  // 0.285 m is a minimum, not an addition: a body shape with wider rear tires, such as Super at
  // 0.305 m, would keep its own width.
  s.TireWidthRear = row.drift ? std::max(size.widthRear, 0.285f) : size.widthRear;
  s.TireRadiusFront = s.TireRadiusRear = row.drift ? size.radius + 0.004f : size.radius;
  s.TireMassFront = s.TireMassRear = size.wheelMass;
  s.TirePressureFront = s.TirePressureRear = 220;
  // The factors multiply before the rounding. An ordinary 2000 kg car gets 3448, rounded to 3400
  // N*m; an 1150 kg drift car whose engine is not powerful gets 2181, rounded to 2200.
  s.BrakeTorque = RoundTo(2000.0f * massScale * (powerful ? 1.3f : 1.0f) * (row.drift ? 1.1f : 1.0f), 100.0f);
  s.BrakeBias = 0.7f;
  // Reads BrakeTorque, so it has to come after the line that sets it. Other cars get a fixed 2000
  // N*m whatever their weight.
  s.HandBrakeTorque = row.drift ? s.BrakeTorque : 2000.0f;
  s.Weight = row.weight;
  s.CoMZ = 0.12f;
  s.CoMY = size.comY;
  s.AirDragFront = 0.25f;
  s.AirDragRear = 0.05f;
  s.AirDownforceFront = 0.03f;
  s.AirDownforceRear = row.build == Build::Super ? 0.12f : 0.06f;

  s.BodyColor = row.paint;
  s.BodyMaterialMetallic = 0.1f;
  s.BodyMaterialSmoothness = 0.91f;
  s.WheelColor = row.drift ? mq::Color{0, 0, 0, 1} : mq::Color{0.5f, 0.5f, 0.5f, 1};
  s.WheelGloss = row.drift ? 0.1f : 0.4f;
  // Drift variants start with both aids off. The two strengths below are filled in regardless, so
  // switching an aid on later finds a usable value: ABS level 10 - 10 x 0.2 = 8 and traction
  // control level 10 x 0.5 = 5.
  s.IsABS = s.IsTCS = !row.drift;
  s.ABSSlipOffset = 0.2f;
  s.TCSRatio = 0.5f;
  // The cast checks nothing, so the rim number in a row must be a value of GWheelName.
  s.GWheelName = static_cast<GWheelName>(row.rim);
  // Only a starting value, since the track is set at each spawn.
  s.CurrentTrack = Track::TestTrack1;
  s.SettingName = row.drift ? "drift" : "stock";

  s.DefaultWheelColliderPosXFront = size.posXFront;
  s.DefaultWheelColliderPosXRear = size.posXRear;
  // The body height limits and the two vertical wheel offsets below do not depend on the row.
  s.MinBodyHeight = 0.135f;
  s.MaxBodyHeight = 1.22f;
  s.WheelColliderPosYOffsetFront = 0.31f;
  s.WheelColliderPosYOffsetRear = 0.325f;
  return s;
}

// The two records published in full keep their exact figures.
void ApplyPublishedRecord(GVehicleName name, GVehicleSetting& s) {
  // Only the fields assigned here are replaced; the rest, such as gears, weight and anti-roll
  // bars, keep what FromRow derived. Changing a formula in FromRow therefore leaves these fields
  // of this model as they are.
  if (name == GVehicleName::tgt86) {
    s.clutchMaxTorqueTransfer = 400;
    s.SuspensionDistanceFront = s.SuspensionDistanceRear = 0.11f;
    s.SuspensionSpringRateFront = s.SuspensionSpringRateRear = 40000;
    s.TireWidthFront = s.TireWidthRear = 0.215f;
    s.TireRadiusFront = s.TireRadiusRear = 0.312f;
    s.TireMassFront = s.TireMassRear = 19;
    s.BrakeTorque = 2000;
    s.HandBrakeTorque = 2000;
    s.CoMY = 0.465f;
    s.AirDownforceRear = 0.06f;
    s.BodyColor = {1, 0, 0, 1};
    s.WheelColor = {0.5f, 0.5f, 0.5f, 1};
    s.WheelGloss = 0.4f;
    s.DefaultWheelColliderPosXFront = 0.751f;
    s.DefaultWheelColliderPosXRear = 0.766f;
    s.WheelColliderPosYOffsetFront = 0.31f;
    s.WheelColliderPosYOffsetRear = 0.325f;
  } else if (name == GVehicleName::tgt86_dspec) {
    // Several figures differ from what the formulas give. FromRow rounds an 1150 kg drift car to
    // 109000 N/m in front where this record has 110000, and it gives every model a rear vertical
    // wheel offset of 0.325 where this one has 0.32.
    s.clutchMaxTorqueTransfer = 800;
    s.SuspensionDistanceFront = s.SuspensionDistanceRear = 0.05f;
    s.SuspensionSpringRateFront = 110000;
    s.SuspensionSpringRateRear = 105000;
    s.HeightOffsetFront = s.HeightOffsetRear = -0.02f;
    s.ToeAngleFront = 0.5f;
    s.CamberFront = -5;
    s.OffsetFront = 0.034f;
    s.TireWidthFront = 0.235f;
    s.TireWidthRear = 0.285f;
    s.TireRadiusFront = s.TireRadiusRear = 0.316f;
    s.TireMassFront = s.TireMassRear = 19;
    s.BrakeTorque = 2200;
    s.HandBrakeTorque = 2200;
    s.CoMY = 0.465f;
    s.BodyColor = {0, 0, 0, 1};
    s.WheelColor = {0, 0, 0, 1};
    s.WheelGloss = 0.1f;
    s.DefaultWheelColliderPosXFront = 0.809f;
    s.DefaultWheelColliderPosXRear = 0.786f;
    s.WheelColliderPosYOffsetFront = 0.31f;
    s.WheelColliderPosYOffsetRear = 0.32f;
  }
}

}  // namespace

// Returns a fresh record that the caller may change freely, or nothing when the name has no row.
std::optional<GVehicleSetting> GVehicleSettingPreset::Get(GVehicleName name) {
  const auto index = static_cast<std::int32_t>(name);
  // Rejects negative values as well as those past the last row; with 42 rows the valid indices are
  // 0 to 41. This must precede the lookup, because operator[] does no range check.
  if (index < 0 || index >= static_cast<std::int32_t>(kModels.size())) return std::nullopt;
  GVehicleSetting s = FromRow(name, kModels[static_cast<std::size_t>(index)]);
  // Must follow FromRow, which assigns the same fields and would overwrite the exact figures.
  ApplyPublishedRecord(name, s);
  return s;
}

}  // namespace mirquenta
