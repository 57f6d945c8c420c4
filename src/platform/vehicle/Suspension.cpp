#include "platform/vehicle/Suspension.h"

namespace mq::vehicle {

namespace {

constexpr int kSuspensionIterations = 12;

// Static share of the weight per wheel: lever rule between the axles and between the sides.
std::array<double, 4> StaticShare(const std::array<WheelSettings, 4>& wheels, const DVec3& comLocal) {
  std::array<double, 4> share{0.25, 0.25, 0.25, 0.25};
  const double zf = 0.5 * (wheels[0].localPosition.z + wheels[1].localPosition.z);
  const double zr = 0.5 * (wheels[2].localPosition.z + wheels[3].localPosition.z);
  const double front = std::abs(zf - zr) > 0.05 ? std::clamp((comLocal.z - zr) / (zf - zr), 0.0, 1.0) : 0.5;
  for (int a = 0; a < 2; ++a) {
    const double xl = wheels[a * 2].localPosition.x, xr = wheels[a * 2 + 1].localPosition.x;
    const double left = std::abs(xr - xl) > 0.05 ? std::clamp((xr - comLocal.x) / (xr - xl), 0.0, 1.0) : 0.5;
    const double axle = a == 0 ? front : 1 - front;
    share[a * 2] = axle * left;
    share[a * 2 + 1] = axle * (1 - left);
  }
  return share;
}

}  // namespace

void FindGround(IChassis& chassis, const BodyMotion& body, const DVec3& gravity,
                const std::array<WheelSettings, 4>& wheels, std::array<WheelState, 4>& states,
                WheelContacts& contacts) {
  const DVec3 up = body.up;
  const DVec3 comLocal = glm::transpose(body.rot) * (body.com - body.position);
  const double gravityAlongAxis = std::max(0.0, -glm::dot(gravity, up));
  const std::array<double, 4> staticShare = StaticShare(wheels, comLocal);
  for (int i = 0; i < 4; ++i) {
    const WheelSettings& ws = wheels[i];
    WheelState& st = states[i];
    const double travel = ws.suspensionDistance;
    const double rest = ws.targetPosition * travel;
    const DQuat yawQ = glm::angleAxis(st.steerAngle * kDeg, DVec3(0, 1, 0));
    const DVec3 centerLocal = ws.localPosition + yawQ * ws.contactCenter;
    const DVec3 top = body.ToWorld(centerLocal + DVec3(0, travel - rest, 0));
    WheelRayHit hit;
    const double length = travel + ws.radius;
    st.grounded = chassis.CastWheelRay(top, -up, length, hit) && FiniteVec(hit.point) &&
                  FiniteVec(hit.normal) && glm::dot(glm::normalize(hit.normal), up) > 0.5 && hit.distance <= length;
    if (st.grounded) {
      WheelContact& c = contacts[i];
      c.x = length - std::max(0.0, hit.distance);
      c.center = top - up * (travel - std::min(c.x, travel));
      c.patch = hit.point;
      const double anchorHeight = (1.0 - ws.suspensionAnchor) * ws.radius;
      c.forceAt = hit.point + glm::normalize(hit.normal) * anchorHeight;
      // The spring's preload, faded out over the last millimetres of droop by the tire's own
      // radial stiffness: the load falls to nothing as the wheel leaves the ground instead of
      // dropping at once (which would make a light wheel chatter).
      c.preload = std::min(staticShare[i] * body.mass * gravityAlongAxis, ws.tireStiffness * c.x);
      // The strut's compression comes from the ray along the car's up axis, but the ground can
      // only push along its normal (the links carry the rest inside the car), and the springs,
      // dampers and bump stop act and measure along that normal: a tilted body is never pushed
      // along the ground by its own springs, and no contact can feed energy in.
      c.n = glm::normalize(hit.normal);
      c.kInv = body.InverseMassAt(c.center, c.n);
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
}

void SolveSuspension(BodyMotion& body, const std::array<WheelSettings, 4>& wheels,
                     const std::array<AntiRollBarSettings, 2>& bars, std::array<WheelState, 4>& states,
                     WheelContacts& contacts, double dt) {
  const double h = dt;
  const DVec3 up = body.up;
  // The tire forces act after this solve, in the sub-steps. The solve sees the impulse they will
  // add (the last step's forces) in the velocities it works on, and hands it back afterwards:
  // otherwise the dampers resist the pitch and roll the tires are about to cause as if it were
  // motion, and the car would dive and squat deeper the firmer its dampers.
  std::array<DVec3, 4> tireImpulse{};
  for (int i = 0; i < 4; ++i) {
    const WheelState& st = states[i];
    if (!st.grounded || !std::isfinite(st.longitudinalForce) || !std::isfinite(st.lateralForce)) continue;
    const DVec3 n = contacts[i].n;
    DVec3 heading = body.Heading(st.steerAngle);
    heading -= n * glm::dot(heading, n);
    if (glm::length(heading) < 1e-6) continue;
    heading = glm::normalize(heading);
    tireImpulse[i] = (heading * st.longitudinalForce + glm::cross(n, heading) * st.lateralForce) * h;
    body.ApplyImpulse(tireImpulse[i], contacts[i].forceAt);
  }
  for (int i = 0; i < 4; ++i)
    if (states[i].grounded) body.ApplyImpulse(contacts[i].n * (contacts[i].preload * h), contacts[i].center);
  for (int it = 0; it < kSuspensionIterations; ++it) {
    for (int i = 0; i < 4; ++i) {
      if (!states[i].grounded) continue;
      const WheelSettings& ws = wheels[i];
      WheelContact& c = contacts[i];
      const double travel = ws.suspensionDistance;
      const double xdot = -glm::dot(body.VelocityAt(c.center), c.n);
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
      body.ApplyImpulse(c.n * delta, c.center);
      // Bump stop: the wheel may not pass the top of its travel.
      const double xdot2 = -glm::dot(body.VelocityAt(c.center), c.n);
      const double gap = travel - c.x;
      // A wheel found deeper than its travel is pushed back out gently (at most 0.3 m/s), not
      // fired out of the ground.
      const double allowed = gap >= 0 ? gap / h : std::max(0.3 * gap / h, -0.3);
      double bump = (xdot2 - allowed) / c.kInv;
      const double bumpTotal = std::max(0.0, c.bumpImpulse + bump);
      bump = bumpTotal - c.bumpImpulse;
      c.bumpImpulse = bumpTotal;
      if (bump != 0) body.ApplyImpulse(c.n * bump, c.center);
    }
    for (int a = 0; a < 2; ++a) {
      const int l = a * 2, r = a * 2 + 1;
      const AntiRollBarSettings& bar = bars[a];
      if (bar.stiffness <= 0 || !states[l].grounded || !states[r].grounded) continue;
      WheelContact& cl = contacts[l];
      WheelContact& cr = contacts[r];
      const double kBar = bar.stiffness * 0.5 * (wheels[l].springRate + wheels[r].springRate);
      const DVec3 al = glm::cross(cl.center - body.com, up), ar = glm::cross(cr.center - body.com, up);
      const DVec3 da = al - ar;
      const double kInv = std::max(1e-9, glm::dot(da, body.invInertia * da));
      const double cBar = bar.rigidity * 2.0 * std::sqrt(kBar / kInv);
      const double C = cl.x - cr.x;
      const double rate = -glm::dot(body.VelocityAt(cl.center) - body.VelocityAt(cr.center), up);
      const double soft = h * (h * kBar + cBar);
      double delta = (h * kBar * C + soft * rate - cl.barImpulse) / (1.0 + soft * kInv);
      // Neither wheel may be pulled off the ground by the bar.
      const double lo = -(cl.preload * h + cl.springImpulse + cl.bumpImpulse);
      const double hi = cr.preload * h + cr.springImpulse + cr.bumpImpulse;
      const double total = std::clamp(cl.barImpulse + delta, std::min(lo, 0.0), std::max(hi, 0.0));
      delta = total - cl.barImpulse;
      cl.barImpulse = total;
      cr.barImpulse = -total;
      body.ApplyImpulse(up * delta, cl.center);
      body.ApplyImpulse(-up * delta, cr.center);
    }
  }
  for (int i = 0; i < 4; ++i) body.ApplyImpulse(-tireImpulse[i], contacts[i].forceAt);
  for (int i = 0; i < 4; ++i) {
    if (!states[i].grounded) continue;
    const WheelContact& c = contacts[i];
    // Load on the ground, along the contact normal (the bar pushes along the car's up axis).
    const double cosine = std::max(0.2, glm::dot(c.n, up));
    const double impulse = c.preload * h + c.springImpulse + c.bumpImpulse + c.barImpulse * cosine;
    states[i].load = std::max(0.0, impulse / h);
  }
}

}  // namespace mq::vehicle
