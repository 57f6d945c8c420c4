#pragma once
// Small numeric helpers shared by the vehicle dynamics and their stages (platform-internal).
#include <algorithm>
#include <cmath>

#include "platform/vehicle/Chassis.h"

namespace mq::vehicle {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;
// Bound of a constraint that never gives way (a locked differential).
constexpr double kInfinite = 1e30;

inline double Finite(double v, double fallback) { return std::isfinite(v) ? v : fallback; }
inline double Clamp(double v, double lo, double hi, double fallback) {
  return std::clamp(Finite(v, fallback), lo, hi);
}
inline bool FiniteVec(const DVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
inline DVec3 ClampVec(const DVec3& v, double limit, const DVec3& fallback) {
  if (!FiniteVec(v)) return fallback;
  return glm::clamp(v, DVec3(-limit), DVec3(limit));
}

inline double SmoothStep(double t) {
  t = std::clamp(t, 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

inline double MoveToward(double v, double target, double maxDelta) {
  if (std::abs(target - v) <= maxDelta) return target;
  return v + (target > v ? maxDelta : -maxDelta);
}

// Spin angle advanced by omega over dt, wrapped to [0, 360) degrees (0 if it is not finite).
inline double AdvanceSpin(double angle, double omega, double dt) {
  double a = angle + omega * dt / kDeg;
  a = std::fmod(a, 360.0);
  if (a < 0) a += 360.0;
  return std::isfinite(a) ? a : 0;
}

}  // namespace mq::vehicle
