#include "platform/vehicle/Tires.h"

namespace mq::vehicle {

namespace {
constexpr double kMinSlipSpeed = 1.0;  // m/s: slip is measured against at least this speed
constexpr double kStaticSpeed = 0.35;  // m/s: below this the tires hold the car still
}  // namespace

double TireModel::Grip(double load, double nominalLoad, double sensitivity, double surfaceFriction) {
  const double loadFactor = std::clamp(std::pow(nominalLoad / std::max(load, 1.0), sensitivity), 0.5, 1.3);
  return load * loadFactor * surfaceFriction;
}

TireForces TireModel::Forces(const TireCurve& curve, double grip, double sx, double sy, double den) {
  TireForces out;
  const double sigma = std::hypot(sx, sy);
  if (sigma > 1e-6) {
    const double mu = curve.Evaluate(10.0 * sigma);
    const double cx = sx / sigma, cy = sy / sigma;
    out.fx = grip * mu * cx;
    out.fy = -grip * mu * cy;
    // Along the wheel the force follows the curve's slope; across, it only turns with the slip.
    const double dmu = 10.0 * curve.Slope(10.0 * sigma);
    out.kx = grip / den * std::max(0.0, dmu * cx * cx + mu / sigma * cy * cy);
  } else {
    out.kx = grip / den * (10.0 * curve.Slope(0.0));
  }
  return out;
}

TirePatch EvaluateTire(const BodyMotion& body, const WheelSettings& ws, WheelState& st, const DVec3& forceAt,
                       const TireSettings& tire, double hs) {
  TirePatch t;
  const double r = ws.radius;
  t.inertia = 0.5 * ws.mass * r * r + 0.1;  // tire and rim, plus hub and brake disc
  t.omega0 = st.angularVelocity;
  if (!st.grounded || st.load <= 0) return t;
  const DVec3 n = st.contactNormal;
  DVec3 heading = body.Heading(st.steerAngle);
  heading -= n * glm::dot(heading, n);
  if (glm::length(heading) < 1e-6) return t;
  t.f = glm::normalize(heading);
  t.right = glm::cross(n, t.f);
  // Slip is measured where the tire forces act on the body (the contact patch unless the
  // anchor raises it): measured anywhere else, a rolling or pitching body would let the
  // friction do work on it.
  const DVec3 vc = body.VelocityAt(forceAt);
  const double vx = glm::dot(vc, t.f), vy = glm::dot(vc, t.right);
  const double den = std::max(std::abs(vx), kMinSlipSpeed);
  const double sx = (st.angularVelocity * r - vx) / den;
  const double sy = vy / den;
  const TireCurve& curve = *tire.curve;
  const double grip = TireModel::Grip(st.load, tire.nominalLoad, tire.loadSensitivity, st.surfaceFriction);
  const TireForces forces = TireModel::Forces(curve, grip, sx, sy, den);
  t.limit = grip * curve.d;
  t.fx0 = forces.fx;
  t.fy0 = forces.fy;
  t.kx = forces.kx;
  st.slipRatio = (st.angularVelocity * r - vx) / std::max(std::abs(vx), 0.1);
  st.slipAngle = std::atan2(vy, std::max(std::abs(vx), 0.1)) / kDeg;
  st.combinedSlip = 10.0 * std::hypot(sx, sy);
  t.inertia += hs * t.kx * r * r;
  return t;
}

void ApplyTireForce(BodyMotion& body, const WheelSettings& ws, WheelState& st, const TirePatch& t,
                    const DVec3& forceAt, double omega, bool heldByBrake, double brakeCapacity, double hs) {
  const double r = ws.radius;
  double omegaNew = std::clamp(omega, -5000.0, 5000.0);
  if (!st.grounded || st.load <= 0 || t.limit <= 0) {
    st.angularVelocity = omegaNew;
    st.longitudinalForce = st.lateralForce = 0;
    return;
  }
  const DVec3 p = forceAt;
  const DVec3 vc = body.VelocityAt(p);
  const double vx = glm::dot(vc, t.f), vy = glm::dot(vc, t.right);
  double fx = t.fx0 + t.kx * r * (omegaNew - t.omega0);
  double fy = t.fy0;
  const double massX = 1.0 / body.InverseMassAt(p, t.f), massY = 1.0 / body.InverseMassAt(p, t.right);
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
    if (heldByBrake) {
      const double brakeLimit = brakeCapacity / r;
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
  if (!(heldByBrake && hold > 0)) omegaNew += hs * r * (fxLinear - fx) / (0.5 * ws.mass * r * r + 0.1);
  st.angularVelocity = std::clamp(omegaNew, -5000.0, 5000.0);
  st.longitudinalForce = fx;
  st.lateralForce = fy;
  body.ApplyImpulse((t.f * fx + t.right * fy) * hs, p);
}

}  // namespace mq::vehicle
