#include "platform/vehicle/VehicleDynamics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mq {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;
constexpr double kMinSlipSpeed = 1.0;    // m/s: slip is measured against at least this speed
constexpr double kStaticSpeed = 0.35;    // m/s: below this the tires hold the car still
constexpr int kSuspensionIterations = 12;
constexpr int kDrivelineIterations = 16;

double Finite(double v, double fallback) { return std::isfinite(v) ? v : fallback; }
double Clamp(double v, double lo, double hi, double fallback) {
  return std::clamp(Finite(v, fallback), lo, hi);
}
bool FiniteVec(const DVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
DVec3 ClampVec(const DVec3& v, double limit, const DVec3& fallback) {
  if (!FiniteVec(v)) return fallback;
  return glm::clamp(v, DVec3(-limit), DVec3(limit));
}

std::int32_t ToChannel(double v) {
  if (!std::isfinite(v)) return 0;
  v = std::round(v);
  if (v > 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (v < -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

double SmoothStep(double t) {
  t = std::clamp(t, 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

double MoveToward(double v, double target, double maxDelta) {
  if (std::abs(target - v) <= maxDelta) return target;
  return v + (target > v ? maxDelta : -maxDelta);
}

}  // namespace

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

void VehicleDynamics::Reset() {
  live = Sanitized();
  forwardRatios = live.gearbox.forwardRatios;
  engineOmega = live.engine.idleRpm * kRpmToRadPerSec;
  engineTorque = 0;
  gear = live.gearbox.automatic ? 1 : 0;
  shiftTimer = 0;
  sinceShift = 10;
  tcsFactor = 1;
  absFactor = {1, 1, 1, 1};
  wheelHeld = {false, false, false, false};
  axleInputTorque = {0, 0};
  for (auto& w : wheelStates) w = WheelState{};
  clutchEngagement = 0;
  transmittedTorque = 0;
  converterLocked = false;
  stalled = false;
  limiterCut = false;
}

VehicleSettings VehicleDynamics::Sanitized() const {
  VehicleSettings s = settings;
  const VehicleSettings def = VehicleSettings::Default();
  s.engine = EngineCurve::Sanitized(s.engine);
  s.clutch.maxTorqueTransfer = Clamp(s.clutch.maxTorqueTransfer, 0, 1e6, 400);
  s.clutch.engagementRpmRange = Clamp(s.clutch.engagementRpmRange, 50, 20000, 1800);
  s.clutch.converterStallRpm = Clamp(s.clutch.converterStallRpm, s.engine.idleRpm + 200, std::max(s.engine.idleRpm + 200, s.engine.maxRpm), 2600);
  s.clutch.converterTorqueRatio = Clamp(s.clutch.converterTorqueRatio, 1, 4, 2);
  s.clutch.converterCouplingPoint = Clamp(s.clutch.converterCouplingPoint, 0.3, 0.99, 0.85);
  auto& g = s.gearbox;
  if (g.forwardRatios.empty()) g.forwardRatios = {1.0};
  if (g.forwardRatios.size() > 32) g.forwardRatios.resize(32);
  for (double& r : g.forwardRatios) r = Clamp(r, 0, 100, 1);
  g.reverseRatio = std::abs(Clamp(g.reverseRatio, -100, 100, 3.4));
  g.shiftTime = Clamp(g.shiftTime, 0, 10, 0.2);
  g.neutralRpm = Clamp(g.neutralRpm, 0, 30000, 800);
  g.firstGearRpm = Clamp(g.firstGearRpm, 0, 30000, 1000);
  g.gearDownRpm = Clamp(g.gearDownRpm, 0, 30000, 2500);
  g.gearUpRpm = Clamp(g.gearUpRpm, 0, 30000, 7500);
  auto& d = s.driveline;
  if (d.firstDrivenAxle != 0 && d.firstDrivenAxle != 1) d.firstDrivenAxle = 1;
  if (d.secondDrivenAxle != 0 && d.secondDrivenAxle != 1) d.secondDrivenAxle = -1;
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
    const int t = static_cast<int>(diff->type);
    if (t < 0 || t > 2) diff->type = DifferentialType::Open;
  }
  auto& st = s.steering;
  st.maxSteerAngle = Clamp(st.maxSteerAngle, 0, 89, 35);
  st.toeAngle = Clamp(st.toeAngle, -45, 45, 0);
  st.ackermannReference = ClampVec(st.ackermannReference, 100, def.steering.ackermannReference);
  for (int i = 0; i < 4; ++i) {
    WheelSettings& w = s.wheels[i];
    w.localPosition = ClampVec(w.localPosition, 100, def.wheels[i].localPosition);
    w.localYaw = Clamp(w.localYaw, -90, 90, 0);
    w.contactCenter = ClampVec(w.contactCenter, 10, DVec3(0.0));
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

int VehicleDynamics::SubStepsFor(double dt) const {
  const double rate = Clamp(settings.minSubStepRate, 50, 20000, 500);
  return std::clamp(static_cast<int>(std::ceil(dt * rate - 1e-9)), 1, 400);
}

double VehicleDynamics::CurrentRatio() const {
  double r = 0;
  if (gear > 0 && gear <= static_cast<int>(forwardRatios.size())) r = forwardRatios[gear - 1];
  if (gear < 0) r = -live.gearbox.reverseRatio;
  r *= live.driveline.finalDriveRatio;
  if (live.driveline.coupling == AxleCoupling::CentreDifferential && live.driveline.secondDrivenAxle >= 0)
    r *= live.driveline.centreDifferential.gearRatio;
  return r;
}

double VehicleDynamics::MaxSpeedInGear(int g) const {
  double r = 0;
  if (g > 0 && g <= static_cast<int>(forwardRatios.size())) r = forwardRatios[g - 1];
  if (g < 0) r = live.gearbox.reverseRatio;
  r *= live.driveline.finalDriveRatio;
  if (r <= 1e-9) return 0;
  const int wheel = live.driveline.firstDrivenAxle * 2;
  return live.engine.maxRpm * kRpmToRadPerSec / r * live.wheels[wheel].radius;
}

void VehicleDynamics::ReadInputs() {
  auto norm = [&](int ch) { return std::clamp(bus.Input(ch) / 10000.0, 0.0, 1.0); };
  steerInput = std::clamp(bus.Input(InputChannel::Steering) / 10000.0, -1.0, 1.0);
  throttleInput = norm(InputChannel::Throttle);
  brakeInput = norm(InputChannel::Brake);
  handbrakeInput = norm(InputChannel::Handbrake);
  clutchInput = norm(InputChannel::Clutch);
  const int n = static_cast<int>(forwardRatios.size());
  const int requested = std::clamp(bus.Input(InputChannel::ManualGear), -1, n);
  bus.SetInput(InputChannel::ManualGear, requested);  // the gear bound is the gearbox's
  requestedGear = requested;
}

void VehicleDynamics::UpdateSteering() {
  const auto& st = live.steering;
  const double delta = steerInput * st.maxSteerAngle;
  // Average z of the steered wheels: the Ackermann centre of turn is placed for it.
  double zSum = 0;
  int count = 0;
  for (int i = 0; i < 4; ++i)
    if (live.wheels[i].steerable) {
      zSum += live.wheels[i].localPosition.z;
      ++count;
    }
  const double zRef = st.ackermannReference.z;
  const double arm = count ? zSum / count - zRef : 0;
  for (int i = 0; i < 4; ++i) {
    const WheelSettings& w = live.wheels[i];
    double angle = w.localYaw;
    if (w.steerable) {
      double steer = delta;
      const double wheelArm = w.localPosition.z - zRef;
      if (st.useAckermann && std::abs(delta) > 1e-4 && std::abs(arm) > 0.05 && std::abs(wheelArm) > 0.05) {
        const double turnX = arm / std::tan(delta * kDeg) + st.ackermannReference.x;
        steer = std::atan(wheelArm / (turnX - w.localPosition.x)) / kDeg;
        if (steer * delta < 0) steer = delta;  // the wheel sits beyond the centre of turn
      }
      const double toe = w.localPosition.x < 0 ? st.toeAngle : -st.toeAngle;
      angle += steer + toe;
    }
    wheelStates[i].steerAngle = angle;
  }
}

void VehicleDynamics::UpdateGearbox(double dt) {
  const auto& g = live.gearbox;
  const int n = static_cast<int>(forwardRatios.size());
  if (shiftTimer > 0) {
    shiftTimer = std::max(0.0, shiftTimer - dt);
    return;
  }
  sinceShift += dt;
  auto shiftTo = [&](int to) {
    if (to == gear) return;
    // Out of neutral, a torque converter takes up the drive by itself: no shift pause.
    const bool fromNeutral = gear == 0 && g.automatic && live.clutch.automatic && live.clutch.torqueConverter;
    gear = to;
    shiftTimer = fromNeutral ? 0.0 : g.shiftTime;
    sinceShift = fromNeutral ? g.shiftTime : 0.0;
  };
  if (!g.automatic) {
    shiftTo(requestedGear);
    return;
  }
  if (requestedGear < 0) {
    shiftTo(-1);
    return;
  }
  const double engineRpm = EngineRpm();
  if (gear <= 0) {
    if (throttleInput > 0.02 || engineRpm > g.firstGearRpm || gear < 0) shiftTo(throttleInput > 0.02 || engineRpm > g.firstGearRpm ? 1 : 0);
    return;
  }
  // Gearbox speed from the driven wheels, so that decisions hold while the clutch slips.
  const int axle = live.driveline.firstDrivenAxle;
  const double carrier = 0.5 * (wheelStates[axle * 2].angularVelocity + wheelStates[axle * 2 + 1].angularVelocity);
  auto rpmIn = [&](int gg) {
    if (gg < 1 || gg > n) return 0.0;
    double r = forwardRatios[gg - 1] * live.driveline.finalDriveRatio;
    if (live.driveline.coupling == AxleCoupling::CentreDifferential && live.driveline.secondDrivenAxle >= 0)
      r *= live.driveline.centreDifferential.gearRatio;
    return std::abs(carrier) * r / kRpmToRadPerSec;
  };
  if (sinceShift < g.shiftTime + 0.3) return;  // let the new gear take hold first
  const double rpm = std::max(rpmIn(gear), clutchEngagement > 0.99 ? engineRpm : 0.0);
  if (rpm > g.gearUpRpm && gear < n) {
    const double after = rpmIn(gear + 1);
    if (after > g.gearDownRpm) {
      shiftTo(gear + 1);
      return;
    }
  }
  if (rpm < g.gearDownRpm && gear > 1) {
    const double after = rpmIn(gear - 1);
    if (after < g.gearUpRpm && after > 0) {
      shiftTo(gear - 1);
      return;
    }
  }
  if (gear == 1 && throttleInput <= 0.02 && std::abs(forwardSpeed) < 0.5 && engineRpm <= g.neutralRpm + 50)
    shiftTo(0);
}

WheelPose VehicleDynamics::GetWheelPose(int i) const {
  WheelPose p;
  if (i < 0 || i > 3) return p;
  const WheelSettings& w = live.wheels[i];
  const WheelState& s = wheelStates[i];
  const double rest = w.targetPosition * w.suspensionDistance;
  p.position = w.localPosition + DVec3(0, s.compression - rest, 0);
  const DQuat yaw = glm::angleAxis(s.steerAngle * kDeg, DVec3(0, 1, 0));
  const DQuat spin = glm::angleAxis(s.spinAngle * kDeg, DVec3(1, 0, 0));
  p.caliperRotation = yaw;
  p.wheelRotation = yaw * spin;
  return p;
}

// ---------------------------------------------------------------------------------------------

void VehicleDynamics::Step(IChassis& chassis, double dt) {
  if (!(dt > 0) || !std::isfinite(dt)) return;
  dt = std::min(dt, 0.1);
  live = Sanitized();
  forwardRatios = live.gearbox.forwardRatios;
  for (int a = 0; a < 2; ++a) peakSlip[a] = live.tires[a].PeakSlip();

  ChassisState cs = chassis.ReadState();
  if (!FiniteVec(cs.position) || !FiniteVec(cs.linearVelocity) || !FiniteVec(cs.angularVelocity) ||
      !std::isfinite(cs.rotation.w))
    return;
  const DMat3 rot = glm::mat3_cast(glm::normalize(cs.rotation));
  const DVec3 up = rot[1], forward = rot[2];
  double wheelMass = 0;
  for (const auto& w : live.wheels) wheelMass += w.mass;
  const double mass = std::max(1.0, Finite(cs.mass, 1000)) + wheelMass;
  const double invMass = 1.0 / mass;
  DVec3 inertia = cs.inertia;
  for (int k = 0; k < 3; ++k) inertia[k] = Clamp(inertia[k], 1e-3, 1e9, 1000);
  // Principal axes of the body's inertia, in the world.
  const DQuat principalQ = std::isfinite(cs.inertiaRotation.w) && glm::length(cs.inertiaRotation) > 1e-6
                               ? glm::normalize(cs.inertiaRotation)
                               : DQuat(1, 0, 0, 0);
  const DMat3 principal = rot * glm::mat3_cast(principalQ);
  const DMat3 invInertia =
      principal * DMat3(1 / inertia.x, 0, 0, 0, 1 / inertia.y, 0, 0, 0, 1 / inertia.z) * glm::transpose(principal);
  const DVec3 com = FiniteVec(cs.centerOfMass) ? cs.centerOfMass : cs.position;
  DVec3 v = cs.linearVelocity, w = cs.angularVelocity;
  const DVec3 startVelocity = v;

  auto velocityAt = [&](const DVec3& p) { return v + glm::cross(w, p - com); };
  auto applyImpulse = [&](const DVec3& impulse, const DVec3& p) {
    v += impulse * invMass;
    w += invInertia * glm::cross(p - com, impulse);
  };
  auto inverseMassAt = [&](const DVec3& p, const DVec3& dir) {
    const DVec3 a = glm::cross(p - com, dir);
    return invMass + glm::dot(a, invInertia * a);
  };
  auto toWorld = [&](const DVec3& local) { return cs.position + rot * local; };

  ReadInputs();
  UpdateSteering();
  UpdateGearbox(dt);

  // --- Ground contact -------------------------------------------------------------------------
  struct Contact {
    DVec3 center{0.0};   // wheel centre on the suspension axis, world
    DVec3 patch{0.0};    // contact point
    DVec3 forceAt{0.0};  // where tire forces act
    double x = 0;        // compression
    double preload = 0;  // N
    DVec3 n{0, 1, 0};    // ground normal: the direction the ground pushes the car
    double springImpulse = 0, bumpImpulse = 0, barImpulse = 0;
    double kInv = 0;     // inverse effective mass at the wheel along n
  };
  std::array<Contact, 4> contacts{};
  const DVec3 comLocal = glm::transpose(rot) * (com - cs.position);
  const double gravityAlongAxis = std::max(0.0, -glm::dot(cs.gravity, up));
  // Static share of the weight per wheel: lever rule between the axles and between the sides.
  std::array<double, 4> staticShare{0.25, 0.25, 0.25, 0.25};
  {
    const double zf = 0.5 * (live.wheels[0].localPosition.z + live.wheels[1].localPosition.z);
    const double zr = 0.5 * (live.wheels[2].localPosition.z + live.wheels[3].localPosition.z);
    const double front = std::abs(zf - zr) > 0.05 ? std::clamp((comLocal.z - zr) / (zf - zr), 0.0, 1.0) : 0.5;
    for (int a = 0; a < 2; ++a) {
      const double xl = live.wheels[a * 2].localPosition.x, xr = live.wheels[a * 2 + 1].localPosition.x;
      const double left = std::abs(xr - xl) > 0.05 ? std::clamp((xr - comLocal.x) / (xr - xl), 0.0, 1.0) : 0.5;
      const double axle = a == 0 ? front : 1 - front;
      staticShare[a * 2] = axle * left;
      staticShare[a * 2 + 1] = axle * (1 - left);
    }
  }
  for (int i = 0; i < 4; ++i) {
    const WheelSettings& ws = live.wheels[i];
    WheelState& st = wheelStates[i];
    const double travel = ws.suspensionDistance;
    const double rest = ws.targetPosition * travel;
    const DQuat yawQ = glm::angleAxis(st.steerAngle * kDeg, DVec3(0, 1, 0));
    const DVec3 centerLocal = ws.localPosition + yawQ * ws.contactCenter;
    const DVec3 top = toWorld(centerLocal + DVec3(0, travel - rest, 0));
    WheelRayHit hit;
    const double length = travel + ws.radius;
    st.grounded = chassis.CastWheelRay(top, -up, length, hit) && FiniteVec(hit.point) &&
                  FiniteVec(hit.normal) && glm::dot(glm::normalize(hit.normal), up) > 0.5 && hit.distance <= length;
    if (st.grounded) {
      Contact& c = contacts[i];
      c.x = length - std::max(0.0, hit.distance);
      c.center = top - up * (travel - std::min(c.x, travel));
      c.patch = hit.point;
      const double anchorHeight = (1.0 - ws.suspensionAnchor) * ws.radius;
      c.forceAt = hit.point + glm::normalize(hit.normal) * anchorHeight;
      // The spring's preload, faded out over the last millimetres of droop by the tire's own
      // radial stiffness: the load falls to nothing as the wheel leaves the ground instead of
      // dropping at once (which would make a light wheel chatter).
      c.preload = std::min(staticShare[i] * mass * gravityAlongAxis, ws.tireStiffness * c.x);
      // The strut's compression comes from the ray along the car's up axis, but the ground can
      // only push along its normal (the links carry the rest inside the car), and the springs,
      // dampers and bump stop act and measure along that normal: a tilted body is never pushed
      // along the ground by its own springs, and no contact can feed energy in.
      c.n = glm::normalize(hit.normal);
      c.kInv = inverseMassAt(c.center, c.n);
      st.contactPoint = hit.point;
      st.contactNormal = glm::normalize(hit.normal);
      st.surfaceFriction = Clamp(hit.friction, 0, 10, 1);
      st.compression = std::min(c.x, travel);
    } else {
      st.compression = 0;
      st.load = 0;
      st.contactNormal = up;
      st.slipRatio = st.slipAngle = st.combinedSlip = 0;
      st.longitudinalForce = st.lateralForce = 0;
    }
  }

  // --- Gravity and aerodynamics over the whole step ------------------------------------------
  v += cs.gravity * dt;
  for (const auto& a : live.aeroSurfaces) {
    const DVec3 p = toWorld(a.localPosition);
    const DVec3 vel = velocityAt(p);
    const double speed = glm::length(vel);
    if (speed < 1e-3) continue;
    const double q = 0.5 * live.airDensity * a.area;
    const double vf = glm::dot(vel, forward);
    DVec3 force = -vel * (q * a.dragCoefficient * speed) - up * (q * a.downforceCoefficient * vf * vf);
    // An impulse larger than the momentum along the velocity would reverse it: cap it.
    const double along = -glm::dot(force, vel) / speed * dt * inverseMassAt(p, vel / speed);
    if (along > speed) force *= speed / along;
    applyImpulse(force * dt, p);
  }

  // --- Suspension, bump stops and anti-roll bars: soft constraints over dt --------------------
  const double h = dt;
  // The tire forces act after this solve, in the sub-steps. The solve sees the impulse they will
  // add (the last step's forces) in the velocities it works on, and hands it back afterwards:
  // otherwise the dampers resist the pitch and roll the tires are about to cause as if it were
  // motion, and the car would dive and squat deeper the firmer its dampers.
  std::array<DVec3, 4> tireImpulse{};
  for (int i = 0; i < 4; ++i) {
    const WheelState& st = wheelStates[i];
    if (!st.grounded || !std::isfinite(st.longitudinalForce) || !std::isfinite(st.lateralForce)) continue;
    const DVec3 n = contacts[i].n;
    DVec3 heading = rot * (glm::angleAxis(st.steerAngle * kDeg, DVec3(0, 1, 0)) * DVec3(0, 0, 1));
    heading -= n * glm::dot(heading, n);
    if (glm::length(heading) < 1e-6) continue;
    heading = glm::normalize(heading);
    tireImpulse[i] = (heading * st.longitudinalForce + glm::cross(n, heading) * st.lateralForce) * h;
    applyImpulse(tireImpulse[i], contacts[i].forceAt);
  }
  for (int i = 0; i < 4; ++i)
    if (wheelStates[i].grounded) applyImpulse(contacts[i].n * (contacts[i].preload * h), contacts[i].center);
  for (int it = 0; it < kSuspensionIterations; ++it) {
    for (int i = 0; i < 4; ++i) {
      if (!wheelStates[i].grounded) continue;
      const WheelSettings& ws = live.wheels[i];
      Contact& c = contacts[i];
      const double travel = ws.suspensionDistance;
      const double xdot = -glm::dot(velocityAt(c.center), c.n);
      // Spring and damper around the rest position (implicit).
      const double k = ws.springRate, damp = ws.damperRate;
      // The spring works within its travel; anything deeper is the bump stop's, which does not
      // give the depth back as stored energy.
      const double C = std::min(c.x, travel) - ws.targetPosition * travel;
      const double soft = h * (h * k + damp);
      double delta = (h * k * C + soft * xdot - c.springImpulse) / (1.0 + soft * c.kInv);
      const double lower = -c.preload * h;
      const double total = std::max(lower, c.springImpulse + delta);
      delta = total - c.springImpulse;
      c.springImpulse = total;
      applyImpulse(c.n * delta, c.center);
      // Bump stop: the wheel may not pass the top of its travel.
      const double xdot2 = -glm::dot(velocityAt(c.center), c.n);
      const double gap = travel - c.x;
      // A wheel found deeper than its travel is pushed back out gently (at most 0.3 m/s), not
      // fired out of the ground.
      const double allowed = gap >= 0 ? gap / h : std::max(0.3 * gap / h, -0.3);
      double bump = (xdot2 - allowed) / c.kInv;
      const double bumpTotal = std::max(0.0, c.bumpImpulse + bump);
      bump = bumpTotal - c.bumpImpulse;
      c.bumpImpulse = bumpTotal;
      if (bump != 0) applyImpulse(c.n * bump, c.center);
    }
    for (int a = 0; a < 2; ++a) {
      const int l = a * 2, r = a * 2 + 1;
      const AntiRollBarSettings& bar = live.antiRollBars[a];
      if (bar.stiffness <= 0 || !wheelStates[l].grounded || !wheelStates[r].grounded) continue;
      Contact& cl = contacts[l];
      Contact& cr = contacts[r];
      const double kBar = bar.stiffness * 0.5 * (live.wheels[l].springRate + live.wheels[r].springRate);
      const DVec3 al = glm::cross(cl.center - com, up), ar = glm::cross(cr.center - com, up);
      const DVec3 da = al - ar;
      const double kInv = std::max(1e-9, glm::dot(da, invInertia * da));
      const double cBar = bar.rigidity * 2.0 * std::sqrt(kBar / kInv);
      const double C = cl.x - cr.x;
      const double rate = -glm::dot(velocityAt(cl.center) - velocityAt(cr.center), up);
      const double soft = h * (h * kBar + cBar);
      double delta = (h * kBar * C + soft * rate - cl.barImpulse) / (1.0 + soft * kInv);
      // Neither wheel may be pulled off the ground by the bar.
      const double lo = -(cl.preload * h + cl.springImpulse + cl.bumpImpulse);
      const double hi = cr.preload * h + cr.springImpulse + cr.bumpImpulse;
      const double total = std::clamp(cl.barImpulse + delta, std::min(lo, 0.0), std::max(hi, 0.0));
      delta = total - cl.barImpulse;
      cl.barImpulse = total;
      cr.barImpulse = -total;
      applyImpulse(up * delta, cl.center);
      applyImpulse(-up * delta, cr.center);
    }
  }
  for (int i = 0; i < 4; ++i) applyImpulse(-tireImpulse[i], contacts[i].forceAt);
  for (int i = 0; i < 4; ++i) {
    if (!wheelStates[i].grounded) continue;
    const Contact& c = contacts[i];
    // Load on the ground, along the contact normal (the bar pushes along the car's up axis).
    const double cosine = std::max(0.2, glm::dot(c.n, up));
    const double impulse = c.preload * h + c.springImpulse + c.bumpImpulse + c.barImpulse * cosine;
    wheelStates[i].load = std::max(0.0, impulse / h);
  }

  // --- Tires and driveline, sub-stepped --------------------------------------------------------
  const int subSteps = SubStepsFor(dt);
  const double hs = dt / subSteps;
  const auto& dl = live.driveline;
  const bool twoAxles = dl.secondDrivenAxle >= 0;
  const int firstAxle = dl.firstDrivenAxle;
  const int secondAxle = dl.secondDrivenAxle;
  const bool centreDiff = twoAxles && dl.coupling == AxleCoupling::CentreDifferential;
  std::array<bool, 4> driven{false, false, false, false};
  driven[firstAxle * 2] = driven[firstAxle * 2 + 1] = true;
  if (twoAxles) driven[secondAxle * 2] = driven[secondAxle * 2 + 1] = true;
  const auto& eng = live.engine;
  const double engineInertia = eng.inertia;
  absActive = false;
  tcsActive = false;
  const bool converter = live.gearbox.automatic && live.clutch.automatic && live.clutch.torqueConverter;
  if (!converter) converterLocked = false;
  // Converter capacity: at full throttle with the turbine held, the engine settles at the stall
  // speed, where its full-load torque equals the impeller's.
  const double stallOmega = live.clutch.converterStallRpm * kRpmToRadPerSec;
  const double converterCapacity = EngineCurve::FullLoadTorque(eng, live.clutch.converterStallRpm) / (stallOmega * stallOmega);

  for (int sub = 0; sub < subSteps; ++sub) {
    // Engine: throttle after traction control, idle control and rev limiter.
    const double rpm = EngineRpm();
    if (eng.revLimiter) {
      if (rpm > eng.maxRpm) limiterCut = true;
      if (rpm < eng.maxRpm - eng.revLimiterDrop) limiterCut = false;
    } else {
      limiterCut = false;
    }
    double throttle = throttleInput * tcsFactor;
    if (eng.idleControl && rpm < eng.idleRpm) {
      const double idleThrottle = std::clamp((eng.idleRpm - rpm) / (0.05 * eng.idleRpm), 0.0, 1.0);
      throttle = std::max(throttle, idleThrottle);
    }
    if (limiterCut) throttle = 0;
    throttleEffective = throttle;
    engineTorque = throttle * EngineCurve::FullLoadTorque(eng, rpm) - EngineCurve::LossTorque(eng, engineOmega, throttle);
    if (shiftTimer > 0 && live.gearbox.automatic && gear != 0) {
      // An automatic matches the engine to the new gear while the drive is interrupted.
      const int a = firstAxle;
      const double carrier = 0.5 * (wheelStates[a * 2].angularVelocity + wheelStates[a * 2 + 1].angularVelocity);
      const double target = std::clamp(std::abs(carrier * CurrentRatio()), eng.idleRpm * kRpmToRadPerSec,
                                       eng.maxRpm * kRpmToRadPerSec);
      const double tau = std::max(0.02, 0.5 * shiftTimer);
      const double limit = std::max(live.clutch.maxTorqueTransfer, eng.peakRpmTorque);
      engineTorque = std::clamp(engineInertia * (target - engineOmega) / tau, -limit, limit);
      throttleEffective = engineTorque > 0 ? 1.0 : 0.0;
    }
    // Without idle control the engine can stall; pressing the throttle then cranks it back to
    // idle (the starter), so a stalled car is never stuck.
    stalled = !eng.idleControl && rpm < 0.3 * eng.idleRpm;
    if (!eng.idleControl && rpm < 0.6 * eng.idleRpm && throttleInput > 0.05)
      engineTorque = std::max(engineTorque, engineInertia * (eng.idleRpm * kRpmToRadPerSec - engineOmega) / 0.3);
    // Gear and differential losses take their share of the torque the engine sends through
    // (measured on the last sub-step); they act on the engine side, where the drive starts.
    const double gearLoss = gear != 0 ? (1.0 - live.driveline.efficiency) * std::max(0.0, transmittedTorque) : 0.0;
    engineOmega += (engineTorque - gearLoss) * hs / engineInertia;
    if (engineOmega < 0) engineOmega = 0;

    // Clutch engagement, or the torque converter of an automatic.
    const double idle = eng.idleRpm;
    const int ca = firstAxle;
    const double gearboxOmega =
        0.5 * (wheelStates[ca * 2].angularVelocity + wheelStates[ca * 2 + 1].angularVelocity) * CurrentRatio();
    const double gearboxRpm = std::abs(gearboxOmega) / kRpmToRadPerSec;
    const bool driveEngaged = shiftTimer <= 0 && gear != 0;
    double capacity = 0;
    double torqueRatio = 1;
    if (converter) {
      // Lock-up once the turbine has nearly caught up with the engine in a forward gear; open
      // again when it falls behind, the engine nears idle, or the gears change.
      const double sr = engineOmega > 1e-3 ? gearboxOmega / engineOmega : 1.0;
      if (!driveEngaged || gear < 1 || sr < 0.8 || rpm < idle + 700) converterLocked = false;
      else if (sr > 0.92 && rpm > idle + 1200 && throttleInput > 0.05) converterLocked = true;
      if (converterLocked) {
        clutchEngagement = std::min(1.0, clutchEngagement + hs * 10.0);
        capacity = live.clutch.maxTorqueTransfer * clutchEngagement;
      } else if (driveEngaged) {
        // Fluid coupling: the impeller torque grows with the square of the engine speed and
        // falls to nothing as the turbine catches up (negative on overrun); below the coupling
        // point the stator multiplies it on the turbine side.
        // The capacity holds up to 60 % speed ratio and fades to nothing at 100 %; on overrun
        // the roles of the two sides swap.
        auto fade = [](double r) { return r <= 0.6 ? 1.0 : std::max(0.0, 1.0 - (r - 0.6) * (r - 0.6) / 0.16); };
        const double we = std::max(engineOmega, 0.0), wt = gearboxOmega;
        double fluid = 0;
        if (wt <= we) fluid = converterCapacity * we * we * fade(we > 1e-6 ? wt / we : 0.0);
        else fluid = -converterCapacity * wt * wt * fade(we / wt);
        capacity = std::abs(fluid);
        const auto& cc = live.clutch;
        if (fluid > 0 && sr < cc.converterCouplingPoint)
          torqueRatio = cc.converterTorqueRatio - (cc.converterTorqueRatio - 1.0) * std::max(0.0, sr) / cc.converterCouplingPoint;
        clutchEngagement = std::clamp(sr, 0.0, 1.0);
      } else {
        clutchEngagement = 0;
      }
      capacity *= 1.0 - clutchInput;
    } else {
      // The automatic clutch closes as the faster of its two sides passes idle: pulling away the
      // engine speed closes it, rolling in gear the gearbox speed does (the engine is then pulled
      // up to it rather than slipping the clutch).
      double engage =
          live.clutch.automatic ? SmoothStep((std::max(rpm, gearboxRpm) - idle) / live.clutch.engagementRpmRange) : 1.0;
      if (live.clutch.automatic && clutchEngagement > 0.999 && rpm > idle + 100) engage = 1.0;  // stays closed
      engage *= 1.0 - clutchInput;
      if (!driveEngaged) engage = 0;
      // After a change the clutch closes over a tenth of a second rather than at once.
      engage = std::min(engage, clutchEngagement + hs * 10.0);
      clutchEngagement = engage;
      capacity = live.clutch.maxTorqueTransfer * engage;
    }

    // Tires: forces at the current slip, and their slip stiffness for the implicit wheel spin.
    struct TireWork {
      DVec3 f{0.0}, right{0.0};
      double fx0 = 0, fy0 = 0, kx = 0, limit = 0, inertia = 1, omega0 = 0;
    };
    std::array<TireWork, 4> tw{};
    for (int i = 0; i < 4; ++i) {
      const WheelSettings& ws = live.wheels[i];
      WheelState& st = wheelStates[i];
      TireWork& t = tw[i];
      const double r = ws.radius;
      t.inertia = 0.5 * ws.mass * r * r + 0.1;  // tire and rim, plus hub and brake disc
      t.omega0 = st.angularVelocity;
      if (!st.grounded || st.load <= 0) continue;
      const DQuat yawQ = glm::angleAxis(st.steerAngle * kDeg, DVec3(0, 1, 0));
      const DVec3 n = st.contactNormal;
      DVec3 heading = rot * (yawQ * DVec3(0, 0, 1));
      heading -= n * glm::dot(heading, n);
      if (glm::length(heading) < 1e-6) continue;
      t.f = glm::normalize(heading);
      t.right = glm::cross(n, t.f);
      // Slip is measured where the tire forces act on the body (the contact patch unless the
      // anchor raises it): measured anywhere else, a rolling or pitching body would let the
      // friction do work on it.
      const DVec3 vc = velocityAt(contacts[i].forceAt);
      const double vx = glm::dot(vc, t.f), vy = glm::dot(vc, t.right);
      const double den = std::max(std::abs(vx), kMinSlipSpeed);
      const double sx = (st.angularVelocity * r - vx) / den;
      const double sy = vy / den;
      const double sigma = std::hypot(sx, sy);
      const int axle = i / 2;
      const TireCurve& curve = live.tires[axle];
      const double loadFactor = std::clamp(std::pow(live.tireNominalLoad / std::max(st.load, 1.0), live.tireLoadSensitivity), 0.5, 1.3);
      const double grip = st.load * loadFactor * st.surfaceFriction;
      const double mu = curve.Evaluate(10.0 * sigma);
      t.limit = grip * curve.d;
      st.slipRatio = (st.angularVelocity * r - vx) / std::max(std::abs(vx), 0.1);
      st.slipAngle = std::atan2(vy, std::max(std::abs(vx), 0.1)) / kDeg;
      st.combinedSlip = 10.0 * sigma;
      const double slope0 = 10.0 * curve.Slope(0.0);
      if (sigma > 1e-6) {
        const double cx = sx / sigma, cy = sy / sigma;
        t.fx0 = grip * mu * cx;
        t.fy0 = -grip * mu * cy;
        const double dmu = 10.0 * curve.Slope(10.0 * sigma);
        t.kx = grip / den * std::max(0.0, dmu * cx * cx + mu / sigma * cy * cy);
      } else {
        t.kx = grip / den * slope0;
      }
      t.inertia += hs * t.kx * r * r;
    }

    // Driveline: engine and four wheels, joined by velocity constraints.
    double omega[5];
    double invI[5];
    omega[0] = engineOmega;
    invI[0] = 1.0 / engineInertia;
    for (int i = 0; i < 4; ++i) {
      const double r = live.wheels[i].radius;
      invI[i + 1] = 1.0 / tw[i].inertia;
      omega[i + 1] = tw[i].omega0 - hs * r * tw[i].fx0 * invI[i + 1];
    }
    struct DRow {
      double j[5] = {0, 0, 0, 0, 0};
      double lo = 0, hi = 0, impulse = 0, mass = 0;
    };
    DRow rows[12];
    int rowCount = 0;
    auto addRow = [&](const DRow& row) {
      DRow r2 = row;
      double k = 0;
      for (int b = 0; b < 5; ++b) k += r2.j[b] * r2.j[b] * invI[b];
      if (k < 1e-12 || r2.hi <= r2.lo) return -1;
      r2.mass = 1.0 / k;
      rows[rowCount] = r2;
      return rowCount++;
    };
    const double infinite = 1e30;
    // Axle differentials of the driven axles.
    auto diffRow = [&](int a, const DifferentialSettings& diff, double inputTorque, double carrierOmega) {
      if (diff.type == DifferentialType::Open) return;
      DRow row;
      row.j[a * 2 + 1] = 1;
      row.j[a * 2 + 2] = -1;
      if (diff.type == DifferentialType::Locked) {
        row.lo = -infinite;
        row.hi = infinite;
      } else {
        const bool power = inputTorque * carrierOmega >= 0;
        const double ramp = power ? diff.powerRampAngle : diff.coastRampAngle;
        const double share = std::clamp((90.0 - ramp) / 90.0, 0.0, 1.0);
        // A locking torque of share x input lets the faster wheel carry (1 + share) / 2 of it: a
        // torque bias ratio of (1 + share) / (1 - share), unbounded at share 1.
        const double lock = share >= 1.0 ? infinite : diff.preload + share * std::abs(inputTorque);
        row.lo = -lock * hs;
        row.hi = lock * hs;
        if (lock <= 0) return;
      }
      addRow(row);
    };
    for (int a : {firstAxle, secondAxle}) {
      if (a < 0) continue;
      const double carrier = 0.5 * (wheelStates[a * 2].angularVelocity + wheelStates[a * 2 + 1].angularVelocity);
      diffRow(a, dl.axleDifferential, axleInputTorque[a], carrier);
    }
    int couplingRow = -1;
    if (twoAxles) {
      DRow row;
      row.j[firstAxle * 2 + 1] = row.j[firstAxle * 2 + 2] = 0.5;
      row.j[secondAxle * 2 + 1] = row.j[secondAxle * 2 + 2] = -0.5;
      if (!centreDiff) {
        const double diffOmega = 0.5 * (wheelStates[firstAxle * 2].angularVelocity + wheelStates[firstAxle * 2 + 1].angularVelocity) -
                                 0.5 * (wheelStates[secondAxle * 2].angularVelocity + wheelStates[secondAxle * 2 + 1].angularVelocity);
        const double transfer = dl.splitterPreload + dl.splitterStiffness * std::abs(diffOmega);
        row.lo = -transfer * hs;
        row.hi = transfer * hs;
        if (transfer > 0) couplingRow = addRow(row);
      } else if (dl.centreDifferential.type != DifferentialType::Open) {
        const auto& cd = dl.centreDifferential;
        double lock = infinite;
        if (cd.type == DifferentialType::LimitedSlipClutchPack) {
          const double input = axleInputTorque[0] + axleInputTorque[1];
          const bool power = input * (omega[1] + omega[2] + omega[3] + omega[4]) >= 0;
          const double share = std::clamp((90.0 - (power ? cd.powerRampAngle : cd.coastRampAngle)) / 90.0, 0.0, 1.0);
          lock = share >= 1.0 ? infinite : cd.preload + share * std::abs(input);
        }
        row.lo = -lock * hs;
        row.hi = lock * hs;
        if (lock > 0) couplingRow = addRow(row);
      }
    }
    // Clutch: engine against the gearbox input seen from the wheels.
    const double ratio = CurrentRatio();
    int clutchRow = -1;
    if (capacity > 0 && std::abs(ratio) > 1e-6) {
      DRow row;
      row.j[0] = 1;
      const double share = centreDiff ? 0.25 : 0.5;
      for (int a : {firstAxle, centreDiff ? secondAxle : -1}) {
        if (a < 0) continue;
        // While the converter multiplies, the turbine side takes torqueRatio times the engine's
        // reaction (the stator bears the difference). The converter slips then, so the row
        // works at its bound, in the direction of the slip, which the factor does not reverse.
        row.j[a * 2 + 1] = row.j[a * 2 + 2] = -ratio * share * torqueRatio;
      }
      row.lo = -capacity * hs;
      row.hi = capacity * hs;
      if (capacity > 0) clutchRow = addRow(row);
    }
    // Brakes and rolling resistance: friction on each wheel.
    int brakeRow[4] = {-1, -1, -1, -1};
    double brakeCapacity[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
      const bool front = i < 2;
      const auto& b = live.brakes;
      double torque = brakeInput * b.maxBrakeTorque * (front ? b.brakeBias : 1 - b.brakeBias) * absFactor[i];
      if (!front) torque += handbrakeInput * b.handbrakeTorque;
      wheelStates[i].brakeTorque = torque;
      const double rolling = live.rollingResistance * wheelStates[i].load * live.wheels[i].radius;
      brakeCapacity[i] = torque + rolling;
      DRow row;
      row.j[i + 1] = 1;
      row.lo = -brakeCapacity[i] * hs;
      row.hi = brakeCapacity[i] * hs;
      if (brakeCapacity[i] > 0) brakeRow[i] = addRow(row);
    }
    for (int it = 0; it < kDrivelineIterations; ++it) {
      for (int k = 0; k < rowCount; ++k) {
        DRow& row = rows[k];
        double jv = 0;
        for (int b = 0; b < 5; ++b) jv += row.j[b] * omega[b];
        double delta = -jv * row.mass;
        const double total = std::clamp(row.impulse + delta, row.lo, row.hi);
        delta = total - row.impulse;
        row.impulse = total;
        for (int b = 0; b < 5; ++b) omega[b] += row.j[b] * delta * invI[b];
      }
    }
    engineOmega = std::clamp(omega[0], 0.0, 4.0 * eng.maxRpm * kRpmToRadPerSec);
    // Torque through the clutch into each axle (for the limited-slip differentials).
    std::array<double, 4> driveImpulse{0, 0, 0, 0};
    if (clutchRow >= 0) {
      for (int i = 0; i < 4; ++i) driveImpulse[i] += rows[clutchRow].j[i + 1] * rows[clutchRow].impulse;
      transmittedTorque = -rows[clutchRow].impulse / hs;  // positive while the engine drives
    } else {
      transmittedTorque = 0;
    }
    if (couplingRow >= 0)
      for (int i = 0; i < 4; ++i) driveImpulse[i] += rows[couplingRow].j[i + 1] * rows[couplingRow].impulse;
    for (int a = 0; a < 2; ++a) axleInputTorque[a] = (driveImpulse[a * 2] + driveImpulse[a * 2 + 1]) / hs;
    for (int i = 0; i < 4; ++i) {
      wheelStates[i].driveTorque = driveImpulse[i] / hs;
      wheelHeld[i] = brakeRow[i] >= 0 && wheelStates[i].brakeTorque > 0 &&
                     std::abs(rows[brakeRow[i]].impulse) < rows[brakeRow[i]].hi * 0.999;
    }

    // Tire forces on the body, wheel by wheel, each seeing the body's updated velocity.
    for (int i = 0; i < 4; ++i) {
      WheelState& st = wheelStates[i];
      const WheelSettings& ws = live.wheels[i];
      TireWork& t = tw[i];
      const double r = ws.radius;
      double omegaNew = std::clamp(omega[i + 1], -5000.0, 5000.0);
      if (!st.grounded || st.load <= 0 || t.limit <= 0) {
        st.angularVelocity = omegaNew;
        st.longitudinalForce = st.lateralForce = 0;
        continue;
      }
      const DVec3 p = contacts[i].forceAt;
      const DVec3 vc = velocityAt(p);
      const double vx = glm::dot(vc, t.f), vy = glm::dot(vc, t.right);
      double fx = t.fx0 + t.kx * r * (omegaNew - t.omega0);
      double fy = t.fy0;
      const double massX = 1.0 / inverseMassAt(p, t.f), massY = 1.0 / inverseMassAt(p, t.right);
      // No sub-step may reverse the slip it acts against.
      const double slipAfter = omegaNew * r - vx;
      if (fx * slipAfter > 0)
        fx = std::clamp(fx, -std::abs(slipAfter) * massX / hs, std::abs(slipAfter) * massX / hs);
      else
        fx = 0;
      if (fy * vy < 0)
        fy = std::clamp(fy, -std::abs(vy) * massY / hs, std::abs(vy) * massY / hs);
      else
        fy = 0;
      // Static friction at walking pace: the patch holds its place within the friction limit.
      const double speed = std::hypot(vx, vy);
      const double hold = std::clamp(1.0 - speed / kStaticSpeed, 0.0, 1.0);
      if (hold > 0) {
        const double stickY = std::clamp(-vy * massY / hs, -t.limit, t.limit);
        fy = fy + (stickY - fy) * hold;
        if (wheelHeld[i]) {
          const double brakeLimit = brakeCapacity[i] / r;
          const double stickX = std::clamp(-vx * massX / hs, -std::min(t.limit, brakeLimit), std::min(t.limit, brakeLimit));
          fx = fx + (stickX - fx) * hold;
        }
      }
      // Friction circle.
      const double mag = std::hypot(fx, fy);
      if (mag > t.limit) {
        fx *= t.limit / mag;
        fy *= t.limit / mag;
      }
      // The wheel feels exactly the longitudinal force the road takes (unless a brake holds it).
      const double fxLinear = t.fx0 + t.kx * r * (omegaNew - t.omega0);
      if (!(wheelHeld[i] && hold > 0)) omegaNew += hs * r * (fxLinear - fx) / (0.5 * ws.mass * r * r + 0.1);
      st.angularVelocity = std::clamp(omegaNew, -5000.0, 5000.0);
      st.longitudinalForce = fx;
      st.lateralForce = fy;
      applyImpulse((t.f * fx + t.right * fy) * hs, p);
    }

    // Anti-lock: release a wheel whose slip passes the peak by more than the offset.
    for (int i = 0; i < 4; ++i) {
      WheelState& st = wheelStates[i];
      const double peakRatio = peakSlip[i / 2] / 10.0;
      bool release = false;
      if (live.abs.enabled && brakeInput > 0 && st.grounded && std::abs(forwardSpeed) > 1.0) {
        const DVec3 vc = velocityAt(st.contactPoint);
        const double vx = glm::dot(vc, tw[i].f);
        const double kappa = (st.angularVelocity * live.wheels[i].radius - vx) / std::max(std::abs(vx), 1.0);
        release = kappa * (vx >= 0 ? 1 : -1) < -(peakRatio + live.abs.minSlipOffset);
      }
      absFactor[i] = release ? std::max(0.0, absFactor[i] - hs * 40.0) : std::min(1.0, absFactor[i] + hs * 12.0);
      if (!(live.abs.enabled && brakeInput > 0)) absFactor[i] = 1;
      st.absReleasing = absFactor[i] < 0.999;
      if (st.absReleasing) absActive = true;
    }
    // Traction control: cut torque while a driven wheel spins past the peak.
    double excess = 0;
    for (int i = 0; i < 4; ++i) {
      if (!driven[i] || !wheelStates[i].grounded) continue;
      const WheelState& st = wheelStates[i];
      const double vx = glm::dot(velocityAt(st.contactPoint), tw[i].f);
      const double dir = gear < 0 ? -1.0 : 1.0;
      const double slip = dir * (st.angularVelocity * live.wheels[i].radius - vx);
      const double allowed = std::max(peakSlip[i / 2] / 10.0 * std::abs(vx), 0.5);
      excess = std::max(excess, (slip - allowed) / allowed);
    }
    if (live.tcs.enabled && throttleInput > 0 && gear != 0 && excess > 0) {
      const double target = 1.0 - live.tcs.ratio * std::clamp(excess, 0.0, 1.0);
      tcsFactor = MoveToward(tcsFactor, std::min(target, tcsFactor), hs * 25.0);
      tcsActive = true;
    } else {
      tcsFactor = MoveToward(tcsFactor, 1.0, hs * 4.0);
    }
    if (!live.tcs.enabled) tcsFactor = 1;

    for (int i = 0; i < 4; ++i) {
      double a = wheelStates[i].spinAngle + wheelStates[i].angularVelocity * hs / kDeg;
      a = std::fmod(a, 360.0);
      if (a < 0) a += 360.0;
      wheelStates[i].spinAngle = std::isfinite(a) ? a : 0;
    }
  }

  // --- Write back -------------------------------------------------------------------------------
  // Nothing a car does reaches these; a step that would is dropped rather than written.
  if (!FiniteVec(v) || !FiniteVec(w) || glm::length(v - startVelocity) > 500.0 || glm::length(w) > 500.0) {
    v = startVelocity;
    w = FiniteVec(cs.angularVelocity) ? glm::clamp(cs.angularVelocity, DVec3(-500.0), DVec3(500.0)) : DVec3(0.0);
  }
  const DVec3 accel = (v - startVelocity) / dt - cs.gravity;
  DVec3 out = v;
  if (cs.integratorAddsGravity) out -= cs.gravity * dt;
  chassis.WriteVelocity(out, w);
  forwardSpeed = glm::dot(v, forward);
  lateralSpeed = glm::dot(v, rot[0]);
  WriteOutputs(accel, cs, rot);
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
  forwardSpeed = glm::dot(velocity, rot[2]);
  lateralSpeed = glm::dot(velocity, rot[0]);
  for (int i = 0; i < 4; ++i) {
    WheelState& st = wheelStates[i];
    const WheelSettings& ws = live.wheels[i];
    st.angularVelocity = forwardSpeed / ws.radius;
    st.compression = ws.targetPosition * ws.suspensionDistance;
    st.slipRatio = st.slipAngle = st.combinedSlip = 0;
    st.longitudinalForce = st.lateralForce = 0;
    double a = std::fmod(st.spinAngle + st.angularVelocity * dt / kDeg, 360.0);
    if (a < 0) a += 360.0;
    st.spinAngle = std::isfinite(a) ? a : 0;
  }
  // The engine follows the wheels while a gear is engaged and the clutch closed; free, it revs
  // with the throttle.
  const auto& eng = live.engine;
  const double ratio = CurrentRatio();
  const int axle = live.driveline.firstDrivenAxle;
  const double wheelOmega = 0.5 * (wheelStates[axle * 2].angularVelocity + wheelStates[axle * 2 + 1].angularVelocity);
  const double idle = eng.idleRpm * kRpmToRadPerSec, top = eng.maxRpm * kRpmToRadPerSec;
  double target = idle + throttleInput * (top - idle) * 0.8;
  if (gear != 0 && shiftTimer <= 0 && clutchInput < 0.5 && std::abs(ratio) > 1e-6)
    target = std::max(idle, std::abs(wheelOmega * ratio));
  engineOmega = std::clamp(engineOmega + (target - engineOmega) * std::min(1.0, dt * 10.0), 0.0, top);
  throttleEffective = throttleInput;
  engineTorque = throttleInput * EngineCurve::FullLoadTorque(eng, EngineRpm()) -
                 EngineCurve::LossTorque(eng, engineOmega, throttleInput);
  clutchEngagement = gear != 0 && shiftTimer <= 0 ? 1.0 - clutchInput : 0.0;
  absActive = tcsActive = false;
  WriteOutputs(DVec3(0.0), ChassisState{}, rot);
}

void VehicleDynamics::WriteOutputs(const DVec3& accel, const ChassisState&, const DMat3& rot) {
  bus.SetVehicle(VehicleChannel::Speed, ToChannel(forwardSpeed * 1000.0));
  bus.SetVehicle(VehicleChannel::EngineRpm, ToChannel(EngineRpm() * 1000.0));
  bus.SetVehicle(VehicleChannel::EngineTorque, ToChannel(engineTorque * 1000.0));
  bus.SetVehicle(VehicleChannel::EngineLoad, ToChannel(throttleEffective * 1000.0));
  bus.SetVehicle(VehicleChannel::ClutchLock, ToChannel(clutchEngagement * 1000.0));
  bus.SetVehicle(VehicleChannel::EngineStalled, stalled ? 1 : 0);
  bus.SetVehicle(VehicleChannel::AbsEngaged, absActive ? 1 : 0);
  bus.SetVehicle(VehicleChannel::EnginePower, ToChannel(std::max(0.0, EnginePower())));
  bus.SetVehicle(VehicleChannel::TcsEngaged, tcsActive ? 1 : 0);
  bus.SetVehicle(VehicleChannel::Acceleration, ToChannel(glm::dot(accel, rot[2]) * 1000.0));
  bus.SetVehicle(VehicleChannel::LateralAcceleration, ToChannel(glm::dot(accel, rot[0]) * 1000.0));
  bus.SetVehicle(VehicleChannel::GearboxGear, gear);
  bus.SetVehicle(VehicleChannel::GearShifting, shiftTimer > 0 ? 1 : 0);
  double slip = 0;
  const int a1 = live.driveline.firstDrivenAxle, a2 = live.driveline.secondDrivenAxle;
  for (int i = 0; i < 4; ++i)
    if (i / 2 == a1 || i / 2 == a2) slip = std::max(slip, std::abs(wheelStates[i].slipRatio));
  bus.SetVehicle(VehicleChannel::DrivenWheelSlip, ToChannel(std::min(slip, 1e5) * 1000.0));
}

}  // namespace mq
