/*
 * Turns a tuning record into dynamics settings. SafeForDynamics first makes a copy with usable
 * values, and Apply writes that copy into the settings and passes the rest to the target in a
 * fixed order. Adjusted values start from the stock record or a fresh tire row, not from what the
 * settings already hold, so repeated calls do not add up. Settings builds a bare car from
 * TemplateSettings and runs Apply on it. The only state shared between calls is the set of
 * warnings already told.
 */
#include "vehicle/GVehicleTuning.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>
#include <sstream>

#include "platform/core/Log.h"
#include "vehicle/GVehicleContext.h"
#include "vehicle/GVehicleDimensions.h"
#include "vehicle/GVehicleSettingPreset.h"
#include "vehicle/GVehicleTirePreset.h"

namespace mirquenta {
namespace {

// Each held value is told once per model and field for the life of the process, however often
// the record is applied.
void ReportOnce(GVehicleName model, const std::string& line) {
  static std::mutex guard;
  static std::set<std::string> told;
  // The key holds the whole line, including the refused number, so another bad value in the same
  // field is told again.
  const std::string key = std::string(ToString(model)) + "|" + line;
  // The lock stays held through the warning, so threads tuning cars at once neither race on the
  // set nor interleave their warnings.
  std::lock_guard lock(guard);
  if (!told.insert(key).second) return;
  mq::Log::Warning("Tuning of " + std::string(ToString(model)) + ": " + line);
}

// The stream's default format keeps six significant digits: 0.05 prints as 0.05 and 1234567 as
// 1.23457e+06.
std::string Number(double v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

// Corrects single fields in place and notes each change in `held`, which may be null. It keeps
// only a reference and a pointer, so the stock record and the list must outlive it.
class Holder {
 public:
  Holder(const GVehicleSetting& stock, std::vector<std::string>* held) : stock(stock), held(held) {}

  // Holds `value` within lo..hi (an infinity to its end); NaN has no nearest value and takes the
  // stock one.
  template <class T>
  void Range(const char* name, T& value, T stockValue, double lo, double hi) {
    // The check runs in double so that integer and float fields share one path.
    const double v = static_cast<double>(value);
    double safe = v;
    // NaN must be replaced before the clamp, which cannot order it. The stock value then passes
    // through the same clamp, and a stock value that is not finite gives way to `lo`.
    if (std::isnan(v)) safe = std::isfinite(static_cast<double>(stockValue)) ? static_cast<double>(stockValue) : lo;
    safe = std::clamp(safe, lo, hi);
    // NaN compares unequal to everything, so a NaN input gets past this return and is replaced and
    // noted.
    if (safe == v) return;
    const T kept = value;
    value = static_cast<T>(safe);
    // Without a list the value is still corrected, only silently.
    if (held)
      held->push_back(std::string(name) + " " + Number(static_cast<double>(kept)) + " cannot be driven; " +
                      Number(static_cast<double>(value)) + " is used (the record keeps its value)");
  }

  const GVehicleSetting& stock;
  std::vector<std::string>* held;
};

// Overwrites all five coefficients, which clears any camber, width or pressure adjustment left
// from an earlier application.
void ApplyCurve(mq::TireCurve& curve, const GVehicleTireData& data) {
  curve.a = data.A;
  curve.b = data.B;
  curve.c = data.C;
  curve.d = data.D;
  curve.e = data.E;
}

// `index` counts from zero, so 0 is first gear. Anything outside 0 to 6 reads the eighth; Apply
// stays within 0 to 7 because GearLength is held to 8.
float GearRatio(const GVehicleSetting& s, int index) {
  switch (index) {
    case 0: return s.Gear1st;
    case 1: return s.Gear2nd;
    case 2: return s.Gear3rd;
    case 3: return s.Gear4th;
    case 4: return s.Gear5th;
    case 5: return s.Gear6th;
    case 6: return s.Gear7th;
    default: return s.Gear8th;
  }
}

// A model with no stock record borrows that of tgt86, which therefore has to exist: the second
// lookup is dereferenced unchecked.
GVehicleSetting StockOf(GVehicleName model) {
  if (auto stock = GVehicleSettingPreset::Get(model)) return *stock;
  return *GVehicleSettingPreset::Get(GVehicleName::tgt86);
}

}  // namespace

// Ramp(0.135, 0.4, 0.2675) is 0.5. An infinite or NaN `v` gives 0 rather than the nearer end.
double GVehicleTuning::Ramp(double a, double b, double v) {
  if (a == b) return 0.0;
  const double r = (v - a) / (b - a);
  return std::isfinite(r) ? std::clamp(r, 0.0, 1.0) : 0.0;
}

double GVehicleTuning::DamperShare(double frontAxleZ, double rearAxleZ, double comZ) {
  const double span = std::abs(rearAxleZ - frontAxleZ);
  // Written as a negated comparison so that a NaN span also takes the even split, as do axles at
  // the same place.
  if (!(span > 1e-6)) return 0.5;
  // With the axles at 1.3 and -1.3 and the centre of mass at 0.13, this is 1.43 / 2.6 = 0.55.
  const double l = std::abs(rearAxleZ - comZ) / span;
  return std::isfinite(l) ? std::clamp(l, 0.0, 1.0) : 0.5;
}

// Choices from a list (engine, drive, differential, tires) fall back to the stock choice, since
// they have no nearest value; numbers are clamped by Holder. Apply relies on this having run,
// because it dereferences the engine and tire lookups without testing them.
GVehicleSetting GVehicleTuning::SafeForDynamics(const GVehicleSetting& record, GVehicleName model,
                                                std::vector<std::string>* held) {
  const GVehicleSetting stock = StockOf(model);
  GVehicleSetting s = record;
  Holder h(stock, held);
// The field's name serves three times: as the text in the report, as the value to hold and as its
// stock counterpart.
#define MQ_HOLD_(field, lo, hi) h.Range(#field, s.field, stock.field, lo, hi)
  if (!BuildEngineData(s.GVehicleEngine)) {
    if (held) held->push_back("GVehicleEngine " + Number(ToInt(s.GVehicleEngine)) + " names no engine; the stock engine is used");
    s.GVehicleEngine = stock.GVehicleEngine;
  }
  if (!IsDefined(s.GVehicleDrive)) {
    if (held) held->push_back("GVehicleDrive " + Number(ToInt(s.GVehicleDrive)) + " names no drive layout; the stock one is used");
    s.GVehicleDrive = stock.GVehicleDrive;
  }
  if (!IsDefined(s.GDifferential)) {
    if (held) held->push_back("GDifferential " + Number(ToInt(s.GDifferential)) + " names no differential; the stock one is used");
    s.GDifferential = stock.GDifferential;
  }
  // The loop works through pointers into the copy, so comparing the address tells which axle's
  // stock compound to use.
  for (auto* tire : {&s.GVehicleTireFront, &s.GVehicleTireRear}) {
    if (!GVehicleTirePreset::GetTireData(*tire)) {
      if (held) held->push_back("tire compound " + Number(ToInt(*tire)) + " names no compound; the stock one is used");
      *tire = tire == &s.GVehicleTireFront ? stock.GVehicleTireFront : stock.GVehicleTireRear;
    }
  }
  MQ_HOLD_(clutchMaxTorqueTransfer, 0.0, 1e5);
  MQ_HOLD_(GearChangeTime, 0.0, 5.0);
  // Has to come before the gear loop below, which uses GearLength as its bound on arrays of eight.
  MQ_HOLD_(GearLength, 1, 8);
  // The gears in use need a ratio that turns the wheels; those beyond GearLength are not read.
  float* gears[8] = {&s.Gear1st, &s.Gear2nd, &s.Gear3rd, &s.Gear4th, &s.Gear5th, &s.Gear6th, &s.Gear7th, &s.Gear8th};
  const float stockGears[8] = {stock.Gear1st, stock.Gear2nd, stock.Gear3rd, stock.Gear4th,
                               stock.Gear5th, stock.Gear6th, stock.Gear7th, stock.Gear8th};
  static const char* const gearNames[8] = {"Gear1st", "Gear2nd", "Gear3rd", "Gear4th",
                                           "Gear5th", "Gear6th", "Gear7th", "Gear8th"};
  for (int i = 0; i < s.GearLength; ++i) {
    // The fallback matters only for a NaN ratio; a ratio of 0 is raised to 0.05 instead. If the
    // stock gear has no usable ratio either, 1.0 stands in.
    const float fallback = stockGears[i] > 0.05f ? stockGears[i] : 1.0f;
    h.Range(gearNames[i], *gears[i], fallback, 0.05, 50.0);
  }
  MQ_HOLD_(DifferentialGearRatio, 0.1, 50.0);
  MQ_HOLD_(DifferentialInitial, 0, 100000);
  MQ_HOLD_(DifferentialAcceleration, 0, 100);
  MQ_HOLD_(DifferentialDeceleration, 0, 100);
  MQ_HOLD_(MaxSteeringAngle, 0.0, 89.0);
  MQ_HOLD_(AckermanLocalPosZ, -10.0, 10.0);
  MQ_HOLD_(SuspensionDistanceFront, 0.005, 1.0);
  MQ_HOLD_(SuspensionDistanceRear, 0.005, 1.0);
  MQ_HOLD_(SuspensionSpringRateFront, 0.0, 1e7);
  MQ_HOLD_(SuspensionSpringRateRear, 0.0, 1e7);
  MQ_HOLD_(DampingRatioFront, 0.0, 20.0);
  MQ_HOLD_(DampingRatioRear, 0.0, 20.0);
  MQ_HOLD_(HeightOffsetFront, -0.5, 0.5);
  MQ_HOLD_(HeightOffsetRear, -0.5, 0.5);
  MQ_HOLD_(AntiRollBarFront, 0.0, 20000.0);
  MQ_HOLD_(AntiRollBarRear, 0.0, 20000.0);
  MQ_HOLD_(ToeAngleFront, -45.0, 45.0);
  MQ_HOLD_(ToeAngleRear, -45.0, 45.0);
  MQ_HOLD_(CamberFront, -45.0, 45.0);
  MQ_HOLD_(CamberRear, -45.0, 45.0);
  MQ_HOLD_(OffsetFront, -0.5, 0.5);
  MQ_HOLD_(OffsetRear, -0.5, 0.5);
  MQ_HOLD_(TireWidthFront, 0.05, 1.0);
  MQ_HOLD_(TireWidthRear, 0.05, 1.0);
  MQ_HOLD_(TireRadiusFront, 0.1, 1.0);
  MQ_HOLD_(TireRadiusRear, 0.1, 1.0);
  MQ_HOLD_(TireMassFront, 1.0, 500.0);
  MQ_HOLD_(TireMassRear, 1.0, 500.0);
  MQ_HOLD_(BrakeTorque, 0.0, 1e6);
  MQ_HOLD_(BrakeBias, 0.0, 1.0);
  MQ_HOLD_(HandBrakeTorque, 0.0, 1e6);
  // The lower limit keeps the mass above zero, both for the body and under the square roots of the
  // damper rule.
  MQ_HOLD_(Weight, 50, 100000);
  MQ_HOLD_(CoMZ, -10.0, 10.0);
  MQ_HOLD_(CoMY, -2.0, 5.0);
  MQ_HOLD_(AirDragFront, 0.0, 10.0);
  MQ_HOLD_(AirDragRear, 0.0, 10.0);
  MQ_HOLD_(AirDownforceFront, -10.0, 10.0);
  MQ_HOLD_(AirDownforceRear, -10.0, 10.0);
  MQ_HOLD_(ABSSlipOffset, 0.0, 1.0);
  MQ_HOLD_(TCSRatio, 0.0, 1.0);
#undef MQ_HOLD_
  // Fields without a hold above, such as the tire pressures, the switches and the paint, come back
  // as given; Ramp limits the effect of pressure later.
  return s;
}

// Uses the sizes as they are passed, with no holding of its own. Apply hands it the held copy;
// other callers should pass one from SafeForDynamics.
void GVehicleTuning::ApplyWheelGeometry(const GVehicleSetting& record, GVehicleName model, mq::VehicleSettings& settings) {
  const GVehicleSetting preset = StockOf(model);
  for (int j = 0; j < 4; ++j) {
    // Wheel order used throughout: 0 front left, 1 front right, 2 rear left, 3 rear right, with
    // left on negative x.
    const bool front = j < 2, left = (j % 2) == 0;
    const double width = front ? record.TireWidthFront : record.TireWidthRear;
    const double radius = front ? record.TireRadiusFront : record.TireRadiusRear;
    mq::WheelSettings& w = settings.wheels[j];
    // The contact centre lies half a tire width outward of the mount: a width of 0.2 gives -0.1 on
    // the left and 0.1 on the right.
    w.contactCenter = mq::DVec3(left ? -width / 2.0 : width / 2.0, 0.0, 0.0);
    w.radius = radius;
    // The offset is subtracted from the stock height, not from the current one, so it does not
    // build up: 0.35 with an offset of 0.05 gives 0.30 each time.
    w.localPosition.y = front ? preset.WheelColliderPosYOffsetFront - record.HeightOffsetFront
                              : preset.WheelColliderPosYOffsetRear - record.HeightOffsetRear;
  }
}

// In set-up mode the controller is switched off near the start and on again near the end, so it
// does not run on half-written settings. `s` is the held copy and feeds the dynamics, while
// `record` goes unchanged to the rims and the paint.
void GVehicleTuning::Apply(const GVehicleSetting& record, GVehicleName model, mq::VehicleDynamics& dynamics,
                           GVehicleTuningTarget& target, bool isInitializeClientMode) {
  std::vector<std::string> held;
  const GVehicleSetting s = SafeForDynamics(record, model, &held);
  for (const std::string& line : held) ReportOnce(model, line);
  const GVehicleSetting preset = StockOf(model);
  mq::VehicleSettings& d = dynamics.Settings();

  // 1. Only the external input values drive the car.
  target.ClearInputBindings();
  // 2-3. The record is the car's (the caller keeps it); the rims are mounted and the wheels sized.
  ApplyWheelGeometry(s, model, d);
  // The radii and contact centres must already be in `d` here, as MountWheels promises its
  // targets.
  target.MountWheels(record, isInitializeClientMode);
  // 4.
  if (isInitializeClientMode) target.SetControllerEnabled(false);
  // 5.
  target.SetEngineAudioEnabled(false);
  // 6. Engine.
  const GVehicleEngineData row = *BuildEngineData(s.GVehicleEngine);
  d.engine.idleRpm = row.IdleRpm;
  d.engine.idleRpmTorque = row.IdleRpmTorque;
  d.engine.idleRpmCurveBias = row.IdleRpmCurveBias;
  d.engine.peakRpm = row.PeakRpm;
  d.engine.peakRpmTorque = row.PeakRpmTorque;
  d.engine.peakRpmCurveBias = row.PeakRpmCurveBias;
  d.engine.maxRpm = row.MaxRpm;
  d.engine.inertia = row.Inertia;
  d.engine.frictionTorque = row.FrictionTorque;
  d.engine.rotationalFriction = row.RotationalFriction;
  d.engine.viscousFriction = row.ViscousFriction;
  // 7.
  target.EnsureEngineSynthesiser(row);
  // 8.
  target.SetSampledEngineSound(row);
  // Sound comes back on only after both engine sounds have received the new row.
  target.SetEngineAudioEnabled(true);
  // 9. Gearbox mode, at set-up only.
  if (isInitializeClientMode) {
    // Applying a record again later leaves the gearbox and pedal modes as they are, even if
    // IsAutoShift has changed.
    d.gearbox.automatic = s.IsAutoShift;
    target.SetPedalMode(s.IsAutoShift ? mq::PedalMode::AutomaticForwardReverse : mq::PedalMode::SeparateThrottleBrake);
  }
  // 10. Drive layout: the driveline always has two driven axles.
  switch (s.GVehicleDrive) {
    // These two layouts differ only in which axle comes first: axle 1 for FR, axle 0 for FF.
    case GVehicleDrive::FR:
    case GVehicleDrive::FF:
      d.driveline.firstDrivenAxle = s.GVehicleDrive == GVehicleDrive::FR ? 1 : 0;
      d.driveline.secondDrivenAxle = s.GVehicleDrive == GVehicleDrive::FR ? 0 : 1;
      d.driveline.coupling = mq::AxleCoupling::TorqueSplitter;
      d.driveline.splitterPreload = 0;
      d.driveline.splitterStiffness = 0;
      break;
    // This case drives both axles through an open centre differential at 1:1, so no splitter
    // values are set.
    case GVehicleDrive::FWD:
      d.driveline.firstDrivenAxle = 1;
      d.driveline.secondDrivenAxle = 0;
      d.driveline.coupling = mq::AxleCoupling::CentreDifferential;
      d.driveline.centreDifferential.type = mq::DifferentialType::Open;
      d.driveline.centreDifferential.gearRatio = 1.0;
      break;
    default:
      break;
  }
  // 11.
  d.clutch.maxTorqueTransfer = s.clutchMaxTorqueTransfer;
  // 12.
  d.gearbox.shiftTime = s.GearChangeTime;
  // The shift points come from the engine row, not the record, so changing the engine moves them
  // too.
  d.gearbox.neutralRpm = row.NeutralRpm;
  d.gearbox.firstGearRpm = row.FirstGearRpm;
  d.gearbox.gearDownRpm = row.GearDownRpm;
  d.gearbox.gearUpRpm = row.GearUpRpm;
  // 13. Forward gears (the count is held to 1..8 above).
  d.gearbox.forwardRatios.resize(static_cast<std::size_t>(s.GearLength));
  // The resize above drops ratios left from a longer gearbox: a GearLength of 6 leaves exactly
  // entries 0 to 5.
  for (int i = 0; i < s.GearLength; ++i) d.gearbox.forwardRatios[static_cast<std::size_t>(i)] = GearRatio(s, i);
  // 14. Main differential.
  mq::DifferentialSettings& diff = d.driveline.axleDifferential;
  // Preload and ramp angles are written only for the clutch pack; the other types leave the
  // earlier numbers in place.
  switch (s.GDifferential) {
    case GDifferential::Open: diff.type = mq::DifferentialType::Open; break;
    case GDifferential::Locked: diff.type = mq::DifferentialType::Locked; break;
    case GDifferential::LSD_ClutchPack:
      diff.type = mq::DifferentialType::LimitedSlipClutchPack;
      diff.preload = s.DifferentialInitial;
      // The percentage becomes an angle, steeper for less locking: 0 gives 90 degrees, 40 gives 54
      // and 100 gives 0.
      diff.powerRampAngle = 90.0 - 0.9 * s.DifferentialAcceleration;
      diff.coastRampAngle = 90.0 - 0.9 * s.DifferentialDeceleration;
      break;
  }
  d.driveline.finalDriveRatio = s.DifferentialGearRatio;
  // 15. Steering.
  d.steering.maxSteerAngle = s.MaxSteeringAngle;
  d.steering.useAckermann = s.UseAckerman;
  // Only z is replaced; x and y keep what the template set.
  d.steering.ackermannReference.z = s.AckermanLocalPosZ;
  // 16. Springs.
  for (int j = 0; j < 4; ++j) d.wheels[j].springRate = j < 2 ? s.SuspensionSpringRateFront : s.SuspensionSpringRateRear;
  // 17. Dampers, by the share of the weight each axle carries (the share held to 0..1 so that a
  // centre of mass outside the axles leaves the dampers finite).
  const double l = DamperShare(d.wheels[0].localPosition.z, d.wheels[2].localPosition.z, s.CoMZ);
  // Twice the root of spring rate times mass is critical damping, scaled by the record's ratio;
  // the 0.5 shares the axle's mass between its two wheels. With a rate of 30000, a share of 0.5
  // and a weight of 1200, the mass is 300 and the critical value 6000, so a ratio of 0.3 gives
  // 1800.
  const double front = 2.0 * std::sqrt(s.SuspensionSpringRateFront * (1.0 - l) * s.Weight * 0.5) * s.DampingRatioFront;
  const double rear = 2.0 * std::sqrt(s.SuspensionSpringRateRear * l * s.Weight * 0.5) * s.DampingRatioRear;
  for (int j = 0; j < 4; ++j) d.wheels[j].damperRate = j < 2 ? front : rear;
  // 18.
  for (int j = 0; j < 4; ++j)
    d.wheels[j].suspensionDistance = j < 2 ? s.SuspensionDistanceFront : s.SuspensionDistanceRear;
  // 19.
  d.antiRollBars[0].stiffness = s.AntiRollBarFront / 200.0;
  // The held limit of 20000 makes 100 the highest stiffness reached here.
  d.antiRollBars[1].stiffness = s.AntiRollBarRear / 200.0;
  d.antiRollBars[0].rigidity = d.antiRollBars[1].rigidity = 0.5;
  // 20.
  d.steering.toeAngle = s.ToeAngleFront;
  // 21. Rear toe turns the rear wheel colliders.
  d.wheels[2].localYaw = s.ToeAngleRear;
  // The sign flips on the right so that the rear wheels turn symmetrically: a toe of 0.2 gives 0.2
  // and -0.2.
  d.wheels[3].localYaw = -s.ToeAngleRear;
  // 22. The visible tilt of the wheel mounts.
  target.SetWheelMountRotations({mq::Vec3(0.0f, 0.0f, s.CamberFront), mq::Vec3(0.0f, 0.0f, -s.CamberFront),
                                 mq::Vec3(0.0f, s.ToeAngleRear, s.CamberRear),
                                 mq::Vec3(0.0f, -s.ToeAngleRear, -s.CamberRear)});
  // 23. Track width: the rear wheels jump, the front ones move through the target.
  const double xFront = preset.DefaultWheelColliderPosXFront + s.OffsetFront;
  // A positive offset widens the track on both sides: 0.75 with 0.02 puts the wheels at -0.77 and
  // 0.77.
  const double xRear = preset.DefaultWheelColliderPosXRear + s.OffsetRear;
  d.wheels[2].localPosition.x = -xRear;
  d.wheels[3].localPosition.x = xRear;
  target.MoveFrontTrack(d, -xFront, xFront);
  // 24.
  for (auto& w : d.wheels) w.suspensionAnchor = 1.0;
  // 25.
  d.brakes.maxBrakeTorque = s.BrakeTorque;
  d.brakes.brakeBias = s.BrakeBias;
  d.brakes.handbrakeTorque = s.HandBrakeTorque;
  // 26. Fresh curves from the compounds, so the effects below never accumulate.
  const GVehicleTireData frontTire = *GVehicleTirePreset::GetTireData(s.GVehicleTireFront);
  const GVehicleTireData rearTire = *GVehicleTirePreset::GetTireData(s.GVehicleTireRear);
  // These assignments must precede the camber, width and pressure steps, which add to c and d.
  ApplyCurve(d.tires[0], frontTire);
  ApplyCurve(d.tires[1], rearTire);
  // 27.
  for (int j = 0; j < 4; ++j) d.wheels[j].mass = j < 2 ? s.TireMassFront : s.TireMassRear;
  // 28. Camber.
  d.tires[0].c += (s.CamberFront / -10.0) * (frontTire.C / -20.0);
  // With a camber of -2 and a C of 1.5 this adds 0.2 * -0.075 = -0.015; positive camber raises c
  // instead.
  d.tires[1].c += (s.CamberRear / -10.0) * (rearTire.C / -20.0);
  // 29. Width.
  d.tires[0].d += Ramp(0.135, 0.4, s.TireWidthFront) * 0.1;
  // A width of 0.2675 is halfway along the ramp and adds 0.05 to the peak; 0.4 and wider add the
  // full 0.1.
  d.tires[1].d += Ramp(0.135, 0.4, s.TireWidthRear) * 0.1;
  // 30. Pressure.
  d.tires[0].d += Ramp(180, 400, s.TirePressureFront) * 0.05;
  // A pressure of 290 adds 0.025, and 400 or more adds 0.05. Values at or below 180, and NaN, add
  // nothing.
  d.tires[1].d += Ramp(180, 400, s.TirePressureRear) * 0.05;
  // 31.
  target.SetBodyMass(static_cast<float>(s.Weight));
  // 32.
  target.SetCenterOfMass(s.CoMY, s.CoMZ);
  // 33.
  d.aeroSurfaces[0].dragCoefficient = s.AirDragFront;
  // Only the coefficients change here; the area and position of both surfaces stay as the template
  // set them.
  d.aeroSurfaces[0].downforceCoefficient = s.AirDownforceFront;
  d.aeroSurfaces[1].dragCoefficient = s.AirDragRear;
  d.aeroSurfaces[1].downforceCoefficient = s.AirDownforceRear;
  // 34-35. Paint.
  target.SetBodyColor(record.BodyColor, record.BodyMaterialMetallic, record.BodyMaterialSmoothness);
  target.SetWheelColor(record.WheelColor, record.WheelGloss);
  // 36-37. Aids.
  d.abs.enabled = s.IsABS;
  d.abs.minSlipOffset = s.ABSSlipOffset;
  d.tcs.enabled = s.IsTCS;
  d.tcs.ratio = s.TCSRatio;
  // 38.
  if (isInitializeClientMode) target.SetControllerEnabled(true);
  // 39.
  dynamics.Bus().SetVehicle(mq::VehicleChannel::EnginePower, 0);
}

mq::VehicleSettings GVehicleTuning::TemplateSettings(GVehicleName model) {
  mq::VehicleSettings s = mq::VehicleSettings::Default();
  // The argument of value_or is evaluated on every call, so the dimensions of tgt86 must exist
  // even when the model has its own.
  const GVehicleDimensions dim = GetGVehicleDimensions(model).value_or(*GetGVehicleDimensions(GVehicleName::tgt86));
  const GVehicleSetting preset = StockOf(model);
  for (int j = 0; j < 4; ++j) {
    const bool front = j < 2, left = (j % 2) == 0;
    const double x = front ? preset.DefaultWheelColliderPosXFront : preset.DefaultWheelColliderPosXRear;
    mq::WheelSettings& w = s.wheels[j];
    // Stock track and mounting height, before any offset from a record; z comes from the model's
    // dimensions and Apply does not change it.
    w.localPosition = mq::DVec3(left ? -x : x, front ? preset.WheelColliderPosYOffsetFront : preset.WheelColliderPosYOffsetRear,
                                front ? dim.FrontAxleZ() : dim.RearAxleZ);
    w.steerable = front;
  }
  // Starts on the rear axle; Apply later replaces z with AckermanLocalPosZ.
  s.steering.ackermannReference = mq::DVec3(0.0, 0.0, dim.RearAxleZ);
  const double area = dim.FrontalArea();
  s.aeroSurfaces[0].localPosition = mq::DVec3(0.0, preset.CoMY, dim.FrontAxleZ());
  s.aeroSurfaces[1].localPosition = mq::DVec3(0.0, preset.CoMY, dim.RearAxleZ);
  // Each surface gets the full frontal area, not half, so the front and rear coefficients alone
  // set the balance.
  s.aeroSurfaces[0].area = s.aeroSurfaces[1].area = area;
  return s;
}

mq::VehicleSettings GVehicleTuning::Settings(const GVehicleSetting& record, GVehicleName model,
                                             GVehicleTuningTarget* target, bool isInitializeClientMode) {
  mq::VehicleDynamics dynamics(TemplateSettings(model));
  // Receives the calls when no target is given and is lost on return, so a caller who needs the
  // mass or the pedal mode must pass its own.
  GVehicleTuningTarget fallback;
  Apply(record, model, dynamics, target ? *target : fallback, isInitializeClientMode);
  return dynamics.Settings();
}

}  // namespace mirquenta
