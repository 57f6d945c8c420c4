/*
 * Turns engine settings and a speed into torque, keeping no state between calls. NetTorque scales
 * the full-load curve by throttle and takes off the losses, and PeakPower samples that net torque
 * at full throttle to find the strongest point. The curve segments expect idleRpm below peakRpm
 * and peakRpm no higher than maxRpm, which is the order Sanitized establishes.
 */
#include "platform/vehicle/Engine.h"

#include <algorithm>
#include <cmath>

namespace mq {

namespace {

// Cubic Hermite from (0, 0) to (1, 1) with end slopes m0 and m1.
double Hermite(double t, double m0, double m1) {
  const double t2 = t * t, t3 = t2 * t;
  return (t3 - 2 * t2 + t) * m0 + (-2 * t3 + 3 * t2) + (t3 - t2) * m1;
}

double Finite(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

}  // namespace

double EngineCurve::FullLoadTorque(const EngineSettings& s, double rpm) {
  if (rpm <= 0) return 0;
  if (rpm > s.maxRpm) return 0;
  if (rpm <= s.idleRpm) return s.idleRpmTorque * rpm / std::max(1.0, s.idleRpm);
  if (rpm <= s.peakRpm) {
    const double t = (rpm - s.idleRpm) / std::max(1.0, s.peakRpm - s.idleRpm);
    // For biases within -1..1 both end slopes lie in 0..2, so the cubic rises steadily and does
    // not overshoot either point.
    const double f = Hermite(t, 1 + s.idleRpmCurveBias, 1 - s.peakRpmCurveBias);
    return std::max(0.0, s.idleRpmTorque + (s.peakRpmTorque - s.idleRpmTorque) * f);
  }
  // With the default settings the constant-power end torque is 210 * 6500 / 8000, about 170.6 N·m.
  const double endTorque =
      s.maxRpmTorque >= 0 ? s.maxRpmTorque : s.peakRpmTorque * s.peakRpm / std::max(1.0, s.maxRpm);
  const double t = (rpm - s.peakRpm) / std::max(1.0, s.maxRpm - s.peakRpm);
  const double f = Hermite(t, 1 - s.peakRpmCurveBias, 1 + s.maxRpmCurveBias);
  return std::max(0.0, s.peakRpmTorque + (endTorque - s.peakRpmTorque) * f);
}

double EngineCurve::LossTorque(const EngineSettings& s, double omega, double throttle) {
  const double w = std::abs(omega);
  // Friction has no direction at standstill, so the loss vanishes there; elsewhere the result is a
  // magnitude and the caller applies the sign.
  if (w < 1e-6) return 0;
  const double off = 1.0 - std::clamp(throttle, 0.0, 1.0);
  return off * (s.frictionTorque + s.rotationalFriction * w) + s.viscousFriction * w;
}

double EngineCurve::NetTorque(const EngineSettings& s, double rpm, double throttle) {
  return std::clamp(throttle, 0.0, 1.0) * FullLoadTorque(s, rpm) -
         LossTorque(s, rpm * kRpmToRadPerSec, throttle);
}

double EngineCurve::PeakPower(const EngineSettings& s, double* atRpm) {
  double best = 0, bestRpm = 0;
  for (int i = 1; i <= 400; ++i) {
    const double rpm = s.maxRpm * i / 400.0;
    const double p = NetTorque(s, rpm, 1.0) * rpm * kRpmToRadPerSec;
    if (p > best) {
      best = p;
      bestRpm = rpm;
    }
  }
  if (atRpm) *atRpm = bestRpm;
  return best;
}

EngineSettings EngineCurve::Sanitized(const EngineSettings& in) {
  EngineSettings s = in;
  const EngineSettings def{};
  s.idleRpm = std::clamp(Finite(s.idleRpm, def.idleRpm), 100.0, 5000.0);
  // The lower bound is the already bounded idleRpm, so the rpm points must be handled in this
  // order. Idle tops out at 5000, which keeps the lower bound of this clamp below its upper one.
  s.peakRpm = std::clamp(Finite(s.peakRpm, def.peakRpm), s.idleRpm + 100, 30000.0);
  s.maxRpm = std::clamp(Finite(s.maxRpm, def.maxRpm), s.peakRpm, 30000.0);
  s.idleRpmTorque = std::clamp(Finite(s.idleRpmTorque, def.idleRpmTorque), 0.0, 1e5);
  s.peakRpmTorque = std::clamp(Finite(s.peakRpmTorque, def.peakRpmTorque), 0.0, 1e5);
  // No lower bound here: a negative value must survive, because it selects constant power in
  // FullLoadTorque.
  s.maxRpmTorque = std::min(Finite(s.maxRpmTorque, -1.0), 1e5);
  s.idleRpmCurveBias = std::clamp(Finite(s.idleRpmCurveBias, 0.0), -1.0, 1.0);
  s.peakRpmCurveBias = std::clamp(Finite(s.peakRpmCurveBias, 0.0), -1.0, 1.0);
  s.maxRpmCurveBias = std::clamp(Finite(s.maxRpmCurveBias, 0.0), -1.0, 1.0);
  s.inertia = std::clamp(Finite(s.inertia, def.inertia), 0.01, 100.0);
  s.frictionTorque = std::clamp(Finite(s.frictionTorque, def.frictionTorque), 0.0, 1e4);
  s.rotationalFriction = std::clamp(Finite(s.rotationalFriction, def.rotationalFriction), 0.0, 100.0);
  s.viscousFriction = std::clamp(Finite(s.viscousFriction, def.viscousFriction), 0.0, 100.0);
  s.revLimiterDrop = std::clamp(Finite(s.revLimiterDrop, def.revLimiterDrop), 0.0, 5000.0);
  return s;
}

}  // namespace mq
