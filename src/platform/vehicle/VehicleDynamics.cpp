/*
 * Advances one car through a time step, from driver inputs on the data bus to a new body velocity
 * and the vehicle channels on the same bus. Each step first freezes a cleaned copy of the settings
 * in `live`, and the later stages read that copy. Slow parts (steering, gearbox, ground contact,
 * suspension) run once per step; engine, coupling, tires and brakes run in short sub-steps because
 * they are much stiffer. Engine speed, clutch engagement, axle torques and wheel states carry over
 * from one sub-step and step to the next, so the order of the stages matters. A kinematic step
 * shares the input, steering and gearbox stages but derives wheel and engine speed from the given
 * motion.
 */
#include "platform/vehicle/VehicleDynamics.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/vehicle/Aero.h"
#include "platform/vehicle/Driveline.h"
#include "platform/vehicle/VehicleMath.h"

namespace mq {

using namespace vehicle;

namespace {

// Rounds to the nearest integer and saturates at the int32 limits; NaN and infinities become 0.
// The range checks must come before the cast, since casting an out-of-range double is undefined. A
// speed of 12.3456 m/s arrives as 12345.6 and is stored as 12346.
std::int32_t ToChannel(double v) {
  if (!std::isfinite(v)) return 0;
  v = std::round(v);
  if (v > 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (v < -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

}  // namespace

// Besides being the starting setup, these values are the fallback positions Sanitized() passes for
// wheels, aero surfaces and the steering reference. Even indices are left wheels and the first two
// are front, so wheel 2 lands at x = -0.766, z = -1.265.
VehicleSettings VehicleSettings::Default() {
  VehicleSettings s;
  const double zFront = 1.305, zRear = -1.265, y = 0.31;
  const double xFront = 0.751, xRear = 0.766, halfWidth = 0.1075;
  for (int i = 0; i < 4; ++i) {
    WheelSettings& w = s.wheels[i];
    const bool front = i < 2, left = (i % 2) == 0;
    const double x = front ? xFront : xRear;
    w.localPosition = DVec3(left ? -x : x, y, front ? zFront : zRear);
    w.contactCenter = DVec3(left ? -halfWidth : halfWidth, 0, 0);
    w.radius = 0.312;
    w.mass = 19;
    w.springRate = 40000;
    w.damperRate = front ? 2224 : 2404;
    w.suspensionDistance = 0.11;
    w.steerable = front;
  }
  // The turning centre lies on the rear axle line, which makes the steering arm the wheelbase:
  // 1.305 + 1.265 = 2.57 m.
  s.steering.ackermannReference = DVec3(0, 0, zRear);
  const TireCurve tire{0.95, 0.8, 1.563, 1.289, -2.0};
  s.tires = {tire, tire};
  s.antiRollBars = {AntiRollBarSettings{0.1, 0.5}, AntiRollBarSettings{0.1, 0.5}};
  s.aeroSurfaces[0] = AeroSurfaceSettings{DVec3(0, 0.465, zFront), 2.0, 0.25, 0.03};
  s.aeroSurfaces[1] = AeroSurfaceSettings{DVec3(0, 0.465, zRear), 2.0, 0.05, 0.06};
  return s;
}

VehicleDynamics::VehicleDynamics(const VehicleSettings& s) : settings(s) {
  live = Sanitized();
  forwardRatios = live.gearbox.forwardRatios;
  Reset();
}

// Refreshes `live` first, because idle speed and the gearbox mode are taken from it. The settings,
// the bus contents and the last measured speeds stay as they are.
void VehicleDynamics::Reset() {
  live = Sanitized();
  forwardRatios = live.gearbox.forwardRatios;
  engine.omega = live.engine.idleRpm * kRpmToRadPerSec;
  engine.torque = 0;
  engine.limiterCut = false;
  engine.stalled = false;
  gearbox.Reset(live.gearbox.automatic);
  aids.Reset();
  axleInputTorque = {0, 0};
  for (auto& w : wheelStates) w = WheelState{};
  clutchEngagement = 0;
  transmittedTorque = 0;
  converter.Reset();
}

// Works on a copy, so the caller's own values remain as written and are cleaned again at every
// step. Later stages divide by radii, inertias and ratios and index by axle without checks of
// their own; they rely on the ranges set here.
VehicleSettings VehicleDynamics::Sanitized() const {
  VehicleSettings s = settings;
  const VehicleSettings def = VehicleSettings::Default();
  // The engine goes first: the converter limits below are built from its cleaned idle and maximum
  // speeds.
  s.engine = EngineCurve::Sanitized(s.engine);
  s.clutch.maxTorqueTransfer = Clamp(s.clutch.maxTorqueTransfer, 0, 1e6, 400);
  s.clutch.engagementRpmRange = Clamp(s.clutch.engagementRpmRange, 50, 20000, 1800);
  // The inner max keeps the upper bound from falling below the lower one. With idle at 900 and
  // maximum at 1000 rpm, both bounds become 1100.
  s.clutch.converterStallRpm = Clamp(s.clutch.converterStallRpm, s.engine.idleRpm + 200, std::max(s.engine.idleRpm + 200, s.engine.maxRpm), 2600);
  s.clutch.converterTorqueRatio = Clamp(s.clutch.converterTorqueRatio, 1, 4, 2);
  s.clutch.converterCouplingPoint = Clamp(s.clutch.converterCouplingPoint, 0.3, 0.99, 0.85);
  auto& g = s.gearbox;
  // At least one forward gear must exist, since the gear count bounds the requested gear and the
  // ratio lookup.
  if (g.forwardRatios.empty()) g.forwardRatios = {1.0};
  if (g.forwardRatios.size() > 32) g.forwardRatios.resize(32);
  for (double& r : g.forwardRatios) r = Clamp(r, 0, 100, 1);
  // Stored as a magnitude, so -3.4 and 3.4 mean the same reverse gear.
  g.reverseRatio = std::abs(Clamp(g.reverseRatio, -100, 100, 3.4));
  g.shiftTime = Clamp(g.shiftTime, 0, 10, 0.2);
  g.neutralRpm = Clamp(g.neutralRpm, 0, 30000, 800);
  g.firstGearRpm = Clamp(g.firstGearRpm, 0, 30000, 1000);
  g.gearDownRpm = Clamp(g.gearDownRpm, 0, 30000, 2500);
  g.gearUpRpm = Clamp(g.gearUpRpm, 0, 30000, 7500);
  auto& d = s.driveline;
  // The first driven axle ends up as 0 or 1 and can index wheels directly. The second may also be
  // -1, meaning no second driven axle, and must be tested before it is used as an index.
  if (d.firstDrivenAxle != 0 && d.firstDrivenAxle != 1) d.firstDrivenAxle = 1;
  if (d.secondDrivenAxle != 0 && d.secondDrivenAxle != 1) d.secondDrivenAxle = -1;
  // Naming the same axle twice counts as driving it once.
  if (d.secondDrivenAxle == d.firstDrivenAxle) d.secondDrivenAxle = -1;
  d.splitterPreload = Clamp(d.splitterPreload, 0, 1e6, 0);
  d.splitterStiffness = Clamp(d.splitterStiffness, 0, 1e6, 0);
  d.finalDriveRatio = Clamp(d.finalDriveRatio, 0.01, 100, 4.1);
  d.efficiency = Clamp(d.efficiency, 0.5, 1, 0.93);
  for (DifferentialSettings* diff : {&d.centreDifferential, &d.axleDifferential}) {
    diff->preload = Clamp(diff->preload, 0, 1e6, 0);
    diff->powerRampAngle = Clamp(diff->powerRampAngle, 0, 90, 90);
    diff->coastRampAngle = Clamp(diff->coastRampAngle, 0, 90, 90);
    diff->gearRatio = Clamp(diff->gearRatio, 0.01, 100, 1);
    // An enum can hold a number outside its named values, for example after loading; such a type
    // falls back to an open differential.
    const int t = static_cast<int>(diff->type);
    if (t < 0 || t > 2) diff->type = DifferentialType::Open;
  }
  auto& st = s.steering;
  // Staying below 90 degrees keeps the tangent in UpdateSteering() finite and of the right sign.
  st.maxSteerAngle = Clamp(st.maxSteerAngle, 0, 89, 35);
  st.toeAngle = Clamp(st.toeAngle, -45, 45, 0);
  st.ackermannReference = ClampVec(st.ackermannReference, 100, def.steering.ackermannReference);
  for (int i = 0; i < 4; ++i) {
    WheelSettings& w = s.wheels[i];
    w.localPosition = ClampVec(w.localPosition, 100, def.wheels[i].localPosition);
    w.localYaw = Clamp(w.localYaw, -90, 90, 0);
    w.contactCenter = ClampVec(w.contactCenter, 10, DVec3(0.0));
    // The lower bound also protects the division of road speed by radius in StepKinematic().
    w.radius = Clamp(w.radius, 0.05, 5, 0.3);
    w.mass = Clamp(w.mass, 0.5, 1000, 19);
    w.springRate = Clamp(w.springRate, 0, 1e8, 40000);
    w.damperRate = Clamp(w.damperRate, 0, 1e7, 2000);
    w.suspensionDistance = Clamp(w.suspensionDistance, 0.005, 5, 0.1);
    w.targetPosition = Clamp(w.targetPosition, 0, 1, 0.5);
    w.suspensionAnchor = Clamp(w.suspensionAnchor, 0, 1, 1);
    w.tireStiffness = Clamp(w.tireStiffness, 1e4, 1e8, 250000);
  }
  for (auto& t : s.tires) t = t.Sanitized();
  for (auto& a : s.antiRollBars) {
    a.stiffness = Clamp(a.stiffness, 0, 1000, 0);
    a.rigidity = Clamp(a.rigidity, 0, 100, 0.5);
  }
  for (int i = 0; i < 2; ++i) {
    auto& a = s.aeroSurfaces[i];
    a.localPosition = ClampVec(a.localPosition, 100, def.aeroSurfaces[i].localPosition);
    a.area = Clamp(a.area, 0, 100, 2);
    a.dragCoefficient = Clamp(a.dragCoefficient, -10, 100, 0.15);
    a.downforceCoefficient = Clamp(a.downforceCoefficient, -100, 100, 0);
  }
  s.brakes.maxBrakeTorque = Clamp(s.brakes.maxBrakeTorque, 0, 1e7, 2000);
  s.brakes.brakeBias = Clamp(s.brakes.brakeBias, 0, 1, 0.7);
  s.brakes.handbrakeTorque = Clamp(s.brakes.handbrakeTorque, 0, 1e7, 2000);
  s.abs.minSlipOffset = Clamp(s.abs.minSlipOffset, 0, 10, 0.2);
  s.tcs.ratio = Clamp(s.tcs.ratio, 0, 1, 0.5);
  s.tireNominalLoad = Clamp(s.tireNominalLoad, 10, 1e6, 3000);
  s.tireLoadSensitivity = Clamp(s.tireLoadSensitivity, 0, 1, 0.1);
  s.rollingResistance = Clamp(s.rollingResistance, 0, 1, 0.012);
  s.airDensity = Clamp(s.airDensity, 0, 100, 1.225);
  s.minSubStepRate = Clamp(s.minSubStepRate, 50, 20000, 500);
  return s;
}

// Reads the raw settings with its own clamp, so an edited rate counts even before the next step
// refreshes `live`. The small subtraction stops rounding noise from adding a sub-step: 0.02 s at
// 500 Hz gives 10, not 11. The cap of 400 wins over the rate, so 0.1 s at 20000 Hz runs 400
// sub-steps instead of 2000.
int VehicleDynamics::SubStepsFor(double dt) const {
  const double rate = Clamp(settings.minSubStepRate, 50, 20000, 500);
  return std::clamp(static_cast<int>(std::ceil(dt * rate - 1e-9)), 1, 400);
}

double VehicleDynamics::CarrierOmega(int axle) const {
  return 0.5 * (wheelStates[axle * 2].angularVelocity + wheelStates[axle * 2 + 1].angularVelocity);
}

// All three switches must be on; otherwise StepCoupling() uses the friction clutch.
bool VehicleDynamics::UsesConverter() const {
  return live.gearbox.automatic && live.clutch.automatic && live.clutch.torqueConverter;
}

// Speed at the engine's maximum rpm with no wheel slip, using the left wheel of the first driven
// axle. For 6000 rpm (628.3 rad/s), a gear of 1.0, a final drive of 4.1 and a 0.312 m radius it is
// about 47.8 m/s. Neutral, a gear beyond the list or a near-zero ratio gives 0.
double VehicleDynamics::MaxSpeedInGear(int g) const {
  double r = 0;
  if (g > 0 && g <= static_cast<int>(forwardRatios.size())) r = forwardRatios[g - 1];
  if (g < 0) r = live.gearbox.reverseRatio;
  r *= live.driveline.finalDriveRatio;
  if (r <= 1e-9) return 0;
  const int wheel = live.driveline.firstDrivenAxle * 2;
  return live.engine.maxRpm * kRpmToRadPerSec / r * live.wheels[wheel].radius;
}

// Analog channels are integers scaled by 10000, so 5000 reads as 0.5; values beyond the range are
// clamped.
void VehicleDynamics::ReadInputs() {
  auto norm = [&](int ch) { return std::clamp(bus.Input(ch) / 10000.0, 0.0, 1.0); };
  input.steer = std::clamp(bus.Input(InputChannel::Steering) / 10000.0, -1.0, 1.0);
  input.throttle = norm(InputChannel::Throttle);
  input.brake = norm(InputChannel::Brake);
  input.handbrake = norm(InputChannel::Handbrake);
  input.clutch = norm(InputChannel::Clutch);
  const int n = static_cast<int>(forwardRatios.size());
  const int requested = std::clamp(bus.Input(InputChannel::ManualGear), -1, n);
  // Writing the clamped gear back keeps surplus requests from piling up on the bus. With six gears
  // a request of 8 becomes 6, so stepping the channel down once asks for 5 at once.
  bus.SetInput(InputChannel::ManualGear, requested);  // the gear bound is the gearbox's
  input.requestedGear = requested;
}

// Turns the steering input into a yaw angle per wheel, positive to the right. Unsteered wheels
// keep just their fixed yaw.
void VehicleDynamics::UpdateSteering() {
  const auto& st = live.steering;
  const double delta = input.steer * st.maxSteerAngle;
  // Average z of the steered wheels: the Ackermann centre of turn is placed for it.
  double zSum = 0;
  int count = 0;
  for (int i = 0; i < 4; ++i)
    if (live.wheels[i].steerable) {
      zSum += live.wheels[i].localPosition.z;
      ++count;
    }
  const double zRef = st.ackermannReference.z;
  // Without steered wheels the arm is 0, which also switches the Ackermann branch off.
  const double arm = count ? zSum / count - zRef : 0;
  for (int i = 0; i < 4; ++i) {
    const WheelSettings& w = live.wheels[i];
    double angle = w.localYaw;
    if (w.steerable) {
      double steer = delta;
      const double wheelArm = w.localPosition.z - zRef;
      // Near straight ahead the turning centre runs off to infinity, and with a tiny arm the
      // geometry has no meaning; both cases use the plain angle.
      if (st.useAckermann && std::abs(delta) > 1e-4 && std::abs(arm) > 0.05 && std::abs(wheelArm) > 0.05) {
        // Every steered wheel is set square to the line from the turning centre. With the default
        // car at 30 degrees, turnX = 2.57 / tan 30 = 4.45 m; the right wheel at x = 0.751 gets
        // about 34.8 degrees and the left one about 26.3, so the inner wheel turns more.
        const double turnX = arm / std::tan(delta * kDeg) + st.ackermannReference.x;
        steer = std::atan(wheelArm / (turnX - w.localPosition.x)) / kDeg;
        if (steer * delta < 0) steer = delta;  // the wheel sits beyond the centre of turn
      }
      // The opposite signs mirror the toe: a positive angle points both wheels towards the car's
      // centre line.
      const double toe = w.localPosition.x < 0 ? st.toeAngle : -st.toeAngle;
      angle += steer + toe;
    }
    wheelStates[i].steerAngle = angle;
  }
}

// Runs before the drive is solved, so wheel spin, clutch engagement and road speed are those left
// by the previous step.
void VehicleDynamics::UpdateGearbox(double dt) {
  Gearbox::Inputs in;
  in.requestedGear = input.requestedGear;
  in.throttle = input.throttle;
  in.engineRpm = EngineRpm();
  in.drivenCarrierOmega = CarrierOmega(live.driveline.firstDrivenAxle);
  in.clutchEngagement = clutchEngagement;
  in.forwardSpeed = forwardSpeed;
  gearbox.Update(live, in, dt);
}

// An index outside 0 to 3 returns a default pose.
WheelPose VehicleDynamics::GetWheelPose(int i) const {
  WheelPose p;
  if (i < 0 || i > 3) return p;
  const WheelSettings& w = live.wheels[i];
  const WheelState& s = wheelStates[i];
  // The wheel sits at its configured position when compression equals this rest value. With a
  // target of 0.5 and 0.11 m of travel, rest is 0.055 m, so a compression of 0.08 m raises the
  // wheel by 0.025 m.
  const double rest = w.targetPosition * w.suspensionDistance;
  p.position = w.localPosition + DVec3(0, s.compression - rest, 0);
  const DQuat yaw = glm::angleAxis(s.steerAngle * kDeg, DVec3(0, 1, 0));
  const DQuat spin = glm::angleAxis(s.spinAngle * kDeg, DVec3(1, 0, 0));
  p.caliperRotation = yaw;
  // The right factor acts first: the wheel spins about its own axle, then the axle is steered.
  // Swapping them would make the steered axle tumble with the spin.
  p.wheelRotation = yaw * spin;
  return p;
}

// --- The step ----------------------------------------------------------------------------------

void VehicleDynamics::Step(IChassis& chassis, double dt) {
  // Written as a negated comparison so that NaN is rejected along with zero and negative steps.
  if (!(dt > 0) || !std::isfinite(dt)) return;
  // A longer step simulates just 0.1 s, which bounds the forces' reach and, with the sub-step cap,
  // the work done.
  dt = std::min(dt, 0.1);
  live = Sanitized();
  forwardRatios = live.gearbox.forwardRatios;
  for (int a = 0; a < 2; ++a) peakSlip[a] = live.tires[a].PeakSlip();

  const ChassisState cs = chassis.ReadState();
  double wheelMass = 0;
  for (const auto& w : live.wheels) wheelMass += w.mass;
  BodyMotion body;
  // If the body state cannot be used, the step ends here: no velocity is written and the bus
  // outputs keep their last values.
  if (!body.Read(cs, wheelMass)) return;
  const DVec3 startVelocity = body.v;

  // 1. Inputs, steering, gearbox.
  ReadInputs();
  UpdateSteering();
  UpdateGearbox(dt);

  // 2. Ground contact.
  WheelContacts contacts{};
  FindGround(chassis, body, cs.gravity, live.wheels, wheelStates, contacts);

  // 3. Gravity and aerodynamics over the whole step.
  body.v += cs.gravity * dt;
  // Gravity and air forces are already in the velocity when the suspension is solved, so the
  // springs answer this step's load within the same step.
  ApplyAero(body, live.aeroSurfaces, live.airDensity, dt);

  // 4. Suspension, bump stops and anti-roll bars over the whole step.
  SolveSuspension(body, live.wheels, live.antiRollBars, wheelStates, contacts, dt);

  // 5. Engine, driveline and tires, sub-stepped.
  const int subSteps = SubStepsFor(dt);
  // At the usual 0.02 s and 500 Hz this is 0.002 s.
  const double hs = dt / subSteps;
  aids.BeginStep();
  // Clears the converter while the friction clutch is in use, so no old state returns when the
  // converter is switched on again.
  if (!UsesConverter()) converter.Reset();
  converter.Configure(live.clutch, live.engine);
  for (int sub = 0; sub < subSteps; ++sub) StepDrive(body, contacts, hs);

  // 6. Write back.
  WriteBack(chassis, cs, body, startVelocity, dt);
}

// One sub-step. The engine is advanced alone first, then the driveline solve corrects its speed
// together with the wheels; the resulting wheel speeds decide the tire forces. The ground contacts
// stay fixed throughout, while the body velocity changes from wheel to wheel.
void VehicleDynamics::StepDrive(BodyMotion& body, const WheelContacts& contacts, double hs) {
  const double rpm = EngineRpm();  // at the start of the sub-step
  // a. Engine.
  StepEngine(rpm, hs);
  // b. Clutch or torque converter.
  const Coupling coupling = StepCoupling(rpm, hs);
  // c. Tires: forces at the current slip, and their slip stiffness for the implicit wheel spin.
  std::array<TirePatch, 4> patches{};
  for (int i = 0; i < 4; ++i) {
    const TireSettings tire{&live.tires[i / 2], live.tireNominalLoad, live.tireLoadSensitivity};
    patches[i] = EvaluateTire(body, live.wheels[i], wheelStates[i], contacts[i].forceAt, tire, hs);
  }
  // d. Brakes, then the driveline: engine and four wheels, joined by velocity constraints.
  DrivelineProblem problem;
  problem.hs = hs;
  problem.engineOmega = engine.omega;
  problem.engineInertia = live.engine.inertia;
  for (int i = 0; i < 4; ++i) {
    DrivelineWheel& w = problem.wheels[i];
    w.omega = patches[i].omega0;
    w.inertia = patches[i].inertia;
    w.radius = live.wheels[i].radius;
    w.tireForce = patches[i].fx0;
    // ApplyBrakes() also stores the brake torque that the next line reads, so it has to run first.
    // Rolling resistance is part of the capacity but does not count as braking.
    w.brakeCapacity = ApplyBrakes(i);
    w.braked = wheelStates[i].brakeTorque > 0;
  }
  problem.ratio = CurrentRatio();
  problem.clutchCapacity = coupling.capacity;
  problem.torqueRatio = coupling.torqueRatio;
  // The axle torques of the previous sub-step go in and are replaced by the new solution below.
  problem.axleInputTorque = axleInputTorque;
  const DrivelineSolution drive = SolveDriveline(live.driveline, problem);
  // The ceiling is four times the maximum rpm, far above the limiter, because wheels can drive the
  // engine past it after a low gear is chosen.
  engine.omega = std::clamp(drive.engineOmega, 0.0, 4.0 * live.engine.maxRpm * kRpmToRadPerSec);
  transmittedTorque = drive.transmittedTorque;
  axleInputTorque = drive.axleInputTorque;
  for (int i = 0; i < 4; ++i) wheelStates[i].driveTorque = drive.driveTorque[i];
  // e. Tire forces on the body, wheel by wheel, each seeing the body's updated velocity.
  for (int i = 0; i < 4; ++i)
    ApplyTireForce(body, live.wheels[i], wheelStates[i], patches[i], contacts[i].forceAt, drive.wheelOmega[i],
                   drive.wheelHeld[i], problem.wheels[i].brakeCapacity, hs);
  // f. Anti-lock brakes and traction control; the wheels turn.
  aids.UpdateAbs(live.abs, input.brake, forwardSpeed, body, live.wheels, wheelStates, patches, peakSlip, hs);
  const auto& dl = live.driveline;
  std::array<bool, 4> driven{false, false, false, false};
  driven[dl.firstDrivenAxle * 2] = driven[dl.firstDrivenAxle * 2 + 1] = true;
  if (dl.secondDrivenAxle >= 0) driven[dl.secondDrivenAxle * 2] = driven[dl.secondDrivenAxle * 2 + 1] = true;
  aids.UpdateTcs(live.tcs, input.throttle, gearbox.Gear(), driven, body, live.wheels, wheelStates, patches, peakSlip,
                 hs);
  for (auto& st : wheelStates) st.spinAngle = AdvanceSpin(st.spinAngle, st.angularVelocity, hs);
}

// Engine: throttle after traction control, idle control and rev limiter; an automatic matches
// the engine to the new gear during a change; without idle control the engine can stall.
void VehicleDynamics::StepEngine(double rpm, double hs) {
  const auto& eng = live.engine;
  const double engineInertia = eng.inertia;
  if (eng.revLimiter) {
    // Two thresholds give hysteresis. With a maximum of 7500 and a drop of 200 rpm, the cut starts
    // above 7500 and lasts until the engine is below 7300; in between the flag keeps its state.
    if (rpm > eng.maxRpm) engine.limiterCut = true;
    if (rpm < eng.maxRpm - eng.revLimiterDrop) engine.limiterCut = false;
  } else {
    engine.limiterCut = false;
  }
  double throttle = input.throttle * aids.ThrottleFactor();
  if (eng.idleControl && rpm < eng.idleRpm) {
    // Idle throttle opens in proportion over the first 5% below idle. At an idle of 800 rpm, 780
    // gives half throttle and 760 or less gives full.
    const double idleThrottle = std::clamp((eng.idleRpm - rpm) / (0.05 * eng.idleRpm), 0.0, 1.0);
    throttle = std::max(throttle, idleThrottle);
  }
  // Applied after idle control so that the cut has the last word.
  if (engine.limiterCut) throttle = 0;
  engine.throttle = throttle;
  engine.torque =
      throttle * EngineCurve::FullLoadTorque(eng, rpm) - EngineCurve::LossTorque(eng, engine.omega, throttle);
  if (gearbox.Shifting() && live.gearbox.automatic && gearbox.Gear() != 0) {
    // An automatic matches the engine to the new gear while the drive is interrupted.
    const double carrier = CarrierOmega(live.driveline.firstDrivenAxle);
    // The absolute value covers reverse, and the lower bound keeps a slow car from dragging the
    // engine below idle during the change.
    const double target = std::clamp(std::abs(carrier * CurrentRatio()), eng.idleRpm * kRpmToRadPerSec,
                                     eng.maxRpm * kRpmToRadPerSec);
    // The floor keeps the torque finite when the timer reaches zero. A timer of 0.2 s gives 0.1 s,
    // so an inertia of 0.2 and a gap of 100 rad/s ask for 200 N·m, before the limit.
    const double tau = std::max(0.02, 0.5 * gearbox.ShiftTimer());
    const double limit = std::max(live.clutch.maxTorqueTransfer, eng.peakRpmTorque);
    engine.torque = std::clamp(engineInertia * (target - engine.omega) / tau, -limit, limit);
    engine.throttle = engine.torque > 0 ? 1.0 : 0.0;
  }
  // Without idle control the engine can stall; pressing the throttle then cranks it back to
  // idle (the starter), so a stalled car is never stuck.
  engine.stalled = !eng.idleControl && rpm < 0.3 * eng.idleRpm;
  // Cranking reaches higher than the stall flag: at an idle of 800 rpm the engine counts as
  // stalled below 240 but is helped up to 480. The torque would close the gap in 0.3 s if held
  // constant.
  if (!eng.idleControl && rpm < 0.6 * eng.idleRpm && input.throttle > 0.05)
    engine.torque = std::max(engine.torque, engineInertia * (eng.idleRpm * kRpmToRadPerSec - engine.omega) / 0.3);
  // Gear and differential losses take their share of the torque the engine sends through
  // (measured on the last sub-step); they act on the engine side, where the drive starts.
  const double gearLoss =
      gearbox.Gear() != 0 ? (1.0 - live.driveline.efficiency) * std::max(0.0, transmittedTorque) : 0.0;
  // At an efficiency of 0.93, 300 N·m passed through costs 21 N·m here. The coupling step that
  // follows already sees this new speed.
  engine.omega += (engine.torque - gearLoss) * hs / engineInertia;
  if (engine.omega < 0) engine.omega = 0;
}

// Clutch engagement, or the torque converter of an automatic.
Coupling VehicleDynamics::StepCoupling(double rpm, double hs) {
  CouplingInput in;
  in.engineOmega = engine.omega;
  in.engineRpm = rpm;
  // Wheel speed carried up through the gears to the engine side, so both sides of the coupling can
  // be compared directly.
  in.gearboxOmega = CarrierOmega(live.driveline.firstDrivenAxle) * CurrentRatio();
  in.driveEngaged = gearbox.DriveEngaged();
  in.gear = gearbox.Gear();
  in.throttle = input.throttle;
  in.clutchPedal = input.clutch;
  in.engagement = clutchEngagement;
  in.hs = hs;
  const Coupling c = UsesConverter() ? converter.Couple(in) : FrictionClutch::Couple(live.clutch, live.engine.idleRpm, in);
  // Kept for the next sub-step, for the gearbox logic of the next step and for the clutch channel
  // on the bus.
  clutchEngagement = c.engagement;
  return c;
}

// The brake torque of a wheel (after ABS, handbrake on the rear) goes into its state; returns the
// friction the driveline meets there, rolling resistance included.
double VehicleDynamics::ApplyBrakes(int i) {
  const bool front = i < 2;
  const auto& b = live.brakes;
  // The torque is per wheel, not per axle: full braking with 2000 N·m and a bias of 0.7 gives 1400
  // on either front wheel and 600 on either rear one. The handbrake is added after the anti-lock
  // factor, so that factor does not weaken it.
  double torque = input.brake * b.maxBrakeTorque * (front ? b.brakeBias : 1 - b.brakeBias) * aids.BrakeFactor(i);
  if (!front) torque += input.handbrake * b.handbrakeTorque;
  wheelStates[i].brakeTorque = torque;
  const double rolling = live.rollingResistance * wheelStates[i].load * live.wheels[i].radius;
  return torque + rolling;
}

void VehicleDynamics::WriteBack(IChassis& chassis, const ChassisState& cs, BodyMotion& body,
                                const DVec3& startVelocity, double dt) {
  DVec3& v = body.v;
  DVec3& w = body.w;
  // Nothing a car does reaches these; a step that would is dropped rather than written.
  if (!FiniteVec(v) || !FiniteVec(w) || glm::length(v - startVelocity) > 500.0 || glm::length(w) > 500.0) {
    // The position in the world is not touched here; the car simply keeps its starting velocity,
    // and the reported acceleration then holds no change of speed.
    v = startVelocity;
    w = FiniteVec(cs.angularVelocity) ? glm::clamp(cs.angularVelocity, DVec3(-500.0), DVec3(500.0)) : DVec3(0.0);
  }
  // Gravity is taken out as in an accelerometer: a car at rest shows 9.81 m/s² upwards, and on a
  // slope part of it appears along the forward axis.
  const DVec3 accel = (v - startVelocity) / dt - cs.gravity;
  DVec3 out = v;
  // A body whose integrator adds gravity itself would otherwise receive it twice, an extra 0.196
  // m/s in a 0.02 s step.
  if (cs.integratorAddsGravity) out -= cs.gravity * dt;
  chassis.WriteVelocity(out, w);
  // Measured on the full velocity, before the gravity correction; the next step's gearbox and
  // anti-lock logic read it.
  forwardSpeed = glm::dot(v, body.forward);
  lateralSpeed = glm::dot(v, body.rot[0]);
  WriteOutputs(accel, body.rot);
}

void VehicleDynamics::StepKinematic(const DVec3& velocity, const DQuat& rotation, double dt) {
  if (!(dt > 0) || !std::isfinite(dt) || !FiniteVec(velocity) || !std::isfinite(rotation.w)) return;
  dt = std::min(dt, 0.1);
  live = Sanitized();
  forwardRatios = live.gearbox.forwardRatios;
  const DMat3 rot = glm::mat3_cast(glm::normalize(rotation));
  ReadInputs();
  UpdateSteering();
  UpdateGearbox(dt);
  // Set after the gearbox update, so the gearbox works from the previous step's speed here just as
  // in Step().
  forwardSpeed = glm::dot(velocity, rot[2]);
  lateralSpeed = glm::dot(velocity, rot[0]);
  for (int i = 0; i < 4; ++i) {
    WheelState& st = wheelStates[i];
    const WheelSettings& ws = live.wheels[i];
    // Rolling without slip: 15.6 m/s on a 0.312 m radius is 50 rad/s.
    st.angularVelocity = forwardSpeed / ws.radius;
    // Equal to the rest value in GetWheelPose(), so the visible wheel sits exactly at its
    // configured position.
    st.compression = ws.targetPosition * ws.suspensionDistance;
    st.slipRatio = st.slipAngle = st.combinedSlip = 0;
    st.longitudinalForce = st.lateralForce = 0;
    st.spinAngle = AdvanceSpin(st.spinAngle, st.angularVelocity, dt);
  }
  // The engine follows the wheels while a gear is engaged and the clutch closed; free, it revs
  // with the throttle.
  const auto& eng = live.engine;
  const double ratio = CurrentRatio();
  const double wheelOmega = CarrierOmega(live.driveline.firstDrivenAxle);
  const double idle = eng.idleRpm * kRpmToRadPerSec, top = eng.maxRpm * kRpmToRadPerSec;
  // Free revving aims at up to 80% of the way from idle to maximum: with 800 and 7000 rpm, full
  // throttle targets 5760.
  double target = idle + input.throttle * (top - idle) * 0.8;
  if (gearbox.DriveEngaged() && input.clutch < 0.5 && std::abs(ratio) > 1e-6)
    target = std::max(idle, std::abs(wheelOmega * ratio));
  // Closes 20% of the gap in a 0.02 s step. The cap of 1 prevents overshoot for long steps.
  engine.omega = std::clamp(engine.omega + (target - engine.omega) * std::min(1.0, dt * 10.0), 0.0, top);
  engine.throttle = input.throttle;
  // For the outputs alone: the engine speed above follows its target, not this torque.
  engine.torque = input.throttle * EngineCurve::FullLoadTorque(eng, EngineRpm()) -
                  EngineCurve::LossTorque(eng, engine.omega, input.throttle);
  clutchEngagement = gearbox.DriveEngaged() ? 1.0 - input.clutch : 0.0;
  aids.BeginStep();
  WriteOutputs(DVec3(0.0), rot);
}

// Most quantities are stored in thousandths. Power is in whole watts with engine braking shown as
// 0, and the gear and flags are plain integers.
void VehicleDynamics::WriteOutputs(const DVec3& accel, const DMat3& rot) {
  bus.SetVehicle(VehicleChannel::Speed, ToChannel(forwardSpeed * 1000.0));
  bus.SetVehicle(VehicleChannel::EngineRpm, ToChannel(EngineRpm() * 1000.0));
  bus.SetVehicle(VehicleChannel::EngineTorque, ToChannel(engine.torque * 1000.0));
  bus.SetVehicle(VehicleChannel::EngineLoad, ToChannel(engine.throttle * 1000.0));
  bus.SetVehicle(VehicleChannel::ClutchLock, ToChannel(clutchEngagement * 1000.0));
  bus.SetVehicle(VehicleChannel::EngineStalled, engine.stalled ? 1 : 0);
  bus.SetVehicle(VehicleChannel::AbsEngaged, aids.AbsActive() ? 1 : 0);
  bus.SetVehicle(VehicleChannel::EnginePower, ToChannel(std::max(0.0, EnginePower())));
  bus.SetVehicle(VehicleChannel::TcsEngaged, aids.TcsActive() ? 1 : 0);
  bus.SetVehicle(VehicleChannel::Acceleration, ToChannel(glm::dot(accel, rot[2]) * 1000.0));
  bus.SetVehicle(VehicleChannel::LateralAcceleration, ToChannel(glm::dot(accel, rot[0]) * 1000.0));
  bus.SetVehicle(VehicleChannel::GearboxGear, gearbox.Gear());
  bus.SetVehicle(VehicleChannel::GearShifting, gearbox.Shifting() ? 1 : 0);
  double slip = 0;
  // A missing second axle is -1, which no wheel's axle index matches, so undriven wheels drop out
  // of the maximum.
  const int a1 = live.driveline.firstDrivenAxle, a2 = live.driveline.secondDrivenAxle;
  for (int i = 0; i < 4; ++i)
    if (i / 2 == a1 || i / 2 == a2) slip = std::max(slip, std::abs(wheelStates[i].slipRatio));
  // The cap keeps the scaled value at 100 million or less, well inside the channel's range.
  bus.SetVehicle(VehicleChannel::DrivenWheelSlip, ToChannel(std::min(slip, 1e5) * 1000.0));
}

}  // namespace mq
