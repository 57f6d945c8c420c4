/*
 * Decides which gear is engaged and how long the drive pauses for a change. Update counts down a
 * running pause first and ignores requests until it ends; then a manual box follows the request,
 * while an automatic one picks gears from wheel speed, engine speed and throttle. Changes made by
 * Update go through ShiftTo, which sets both timers.
 */
#include "platform/vehicle/Gearbox.h"

#include <algorithm>
#include <cmath>

namespace mq::vehicle {

void Gearbox::Reset(bool automatic) {
  gear = automatic ? 1 : 0;
  shiftTimer = 0;
  sinceShift = 10;
}

double Gearbox::RatioOf(const VehicleSettings& s, int g) {
  const auto& ratios = s.gearbox.forwardRatios;
  double r = 0;
  if (g > 0 && g <= static_cast<int>(ratios.size())) r = ratios[g - 1];
  if (g < 0) r = -s.gearbox.reverseRatio;
  r *= s.driveline.finalDriveRatio;
  if (s.driveline.coupling == AxleCoupling::CentreDifferential && s.driveline.secondDrivenAxle >= 0)
    r *= s.driveline.centreDifferential.gearRatio;
  return r;
}

void Gearbox::ShiftTo(const VehicleSettings& s, int to) {
  if (to == gear) return;
  // Out of neutral, a torque converter takes up the drive by itself: no shift pause.
  const bool fromNeutral = gear == 0 && s.gearbox.automatic && s.clutch.automatic && s.clutch.torqueConverter;
  gear = to;
  shiftTimer = fromNeutral ? 0.0 : s.gearbox.shiftTime;
  // sinceShift stands still during the pause, so after a normal change the automatic waits a
  // further shiftTime + 0.3 s, but only 0.3 s after pulling away through a converter.
  sinceShift = fromNeutral ? s.gearbox.shiftTime : 0.0;
}

void Gearbox::Update(const VehicleSettings& s, const Inputs& in, double dt) {
  const auto& g = s.gearbox;
  const int n = static_cast<int>(g.forwardRatios.size());
  if (shiftTimer > 0) {
    shiftTimer = std::max(0.0, shiftTimer - dt);
    return;
  }
  sinceShift += dt;
  if (!g.automatic) {
    ShiftTo(s, in.requestedGear);
    return;
  }
  if (in.requestedGear < 0) {
    ShiftTo(s, -1);
    return;
  }
  const double engineRpm = in.engineRpm;
  if (gear <= 0) {
    const bool pullAway = in.throttle > 0.02 || engineRpm > g.firstGearRpm;
    if (pullAway || gear < 0) ShiftTo(s, pullAway ? 1 : 0);
    return;
  }
  // Gearbox speed from the driven wheels, so that decisions hold while the clutch slips.
  auto rpmIn = [&](int gg) {
    if (gg < 1 || gg > n) return 0.0;
    return std::abs(in.drivenCarrierOmega) * RatioOf(s, gg) / kRpmToRadPerSec;
  };
  if (sinceShift < g.shiftTime + 0.3) return;  // let the new gear take hold first
  // Engine speed counts only with the clutch almost closed, as a slipping clutch lets it run apart
  // from the wheels.
  const double rpm = std::max(rpmIn(gear), in.clutchEngagement > 0.99 ? engineRpm : 0.0);
  if (rpm > g.gearUpRpm && gear < n) {
    // The next gear must not call for a downshift at once: 6000 rpm in ratio 3 becomes 4000 in
    // ratio 2, which has to exceed gearDownRpm.
    const double after = rpmIn(gear + 1);
    if (after > g.gearDownRpm) {
      ShiftTo(s, gear + 1);
      return;
    }
  }
  if (rpm < g.gearDownRpm && gear > 1) {
    const double after = rpmIn(gear - 1);
    if (after < g.gearUpRpm && after > 0) {
      ShiftTo(s, gear - 1);
      return;
    }
  }
  if (gear == 1 && in.throttle <= 0.02 && std::abs(in.forwardSpeed) < 0.5 && engineRpm <= g.neutralRpm + 50)
    ShiftTo(s, 0);
}

}  // namespace mq::vehicle
