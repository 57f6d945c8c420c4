/*
 * Compares each wheel's surface speed with the body's speed over the ground at its contact and
 * turns the slip into factors on brake torque, per wheel, and on throttle, for the whole car. The
 * factors move at limited rates and carry over between sub-steps. The active flags are only ever
 * raised by the updates, so BeginStep must clear them before a step's first sub-step.
 */
#include "platform/vehicle/Aids.h"

namespace mq::vehicle {

void DrivingAids::Reset() {
  absFactor = {1, 1, 1, 1};
  tcsFactor = 1;
}

void DrivingAids::UpdateAbs(const AbsSettings& abs, double brake, double forwardSpeed, const BodyMotion& body,
                            const std::array<WheelSettings, 4>& wheels, std::array<WheelState, 4>& states,
                            const std::array<TirePatch, 4>& patches, const std::array<double, 2>& peakSlip,
                            double hs) {
  for (int i = 0; i < 4; ++i) {
    WheelState& st = states[i];
    const double peakRatio = peakSlip[i / 2] / 10.0;
    bool release = false;
    if (abs.enabled && brake > 0 && st.grounded && std::abs(forwardSpeed) > 1.0) {
      const DVec3 vc = body.VelocityAt(st.contactPoint);
      const double vx = glm::dot(vc, patches[i].f);
      // Negative while braking forwards: a 0.3 m wheel at 50 rad/s with vx 20 gives (15 - 20) / 20
      // = -0.25. The floor of 1 m/s keeps the divisor off zero.
      const double kappa = (st.angularVelocity * wheels[i].radius - vx) / std::max(std::abs(vx), 1.0);
      release = kappa * (vx >= 0 ? 1 : -1) < -(peakRatio + abs.minSlipOffset);
    }
    // Full release takes 0.025 s, full recovery about 0.083 s.
    absFactor[i] = release ? std::max(0.0, absFactor[i] - hs * 40.0) : std::min(1.0, absFactor[i] + hs * 12.0);
    if (!(abs.enabled && brake > 0)) absFactor[i] = 1;
    st.absReleasing = absFactor[i] < 0.999;
    if (st.absReleasing) absActive = true;
  }
}

void DrivingAids::UpdateTcs(const TcsSettings& tcs, double throttle, int gear, const std::array<bool, 4>& driven,
                            const BodyMotion& body, const std::array<WheelSettings, 4>& wheels,
                            const std::array<WheelState, 4>& states, const std::array<TirePatch, 4>& patches,
                            const std::array<double, 2>& peakSlip, double hs) {
  double excess = 0;
  for (int i = 0; i < 4; ++i) {
    if (!driven[i] || !states[i].grounded) continue;
    const WheelState& st = states[i];
    const double vx = glm::dot(body.VelocityAt(st.contactPoint), patches[i].f);
    const double dir = gear < 0 ? -1.0 : 1.0;
    const double slip = dir * (st.angularVelocity * wheels[i].radius - vx);
    // In m/s: peakSlip 1 at 20 m/s allows 2, so 3 m/s of slip gives an excess of 0.5.
    const double allowed = std::max(peakSlip[i / 2] / 10.0 * std::abs(vx), 0.5);
    excess = std::max(excess, (slip - allowed) / allowed);
  }
  if (tcs.enabled && throttle > 0 && gear != 0 && excess > 0) {
    const double target = 1.0 - tcs.ratio * std::clamp(excess, 0.0, 1.0);
    // The min keeps a shrinking excess from easing the cut; torque returns only through the slower
    // branch below.
    tcsFactor = MoveToward(tcsFactor, std::min(target, tcsFactor), hs * 25.0);
    tcsActive = true;
  } else {
    tcsFactor = MoveToward(tcsFactor, 1.0, hs * 4.0);
  }
  if (!tcs.enabled) tcsFactor = 1;
}

}  // namespace mq::vehicle
