#pragma once
// Engine: full-load torque curve through three points, losses, idle control and rev limiter.
//
// Torque curve (full throttle, rpm on the x axis):
//   - from 0 rpm the torque rises linearly to the idle point (idleRpm, idleRpmTorque);
//   - from the idle point to the peak (peakRpm, peakRpmTorque) it follows a cubic whose slope
//     at the idle end is (1 + idleRpmCurveBias) times the straight line's and at the peak end
//     (1 - peakRpmCurveBias) times it: an idle bias of 1 gives a fat low end, a peak bias of 1
//     a fully rounded peak; both 0 give a straight line;
//   - from the peak to maxRpm it falls to maxRpmTorque (when that is negative, the torque that
//     keeps the power at maxRpm equal to the power at the peak), leaving the peak with a slope
//     (1 - peakRpmCurveBias) times the straight line's and arriving with (1 + maxRpmCurveBias);
//   - above maxRpm the rev limiter cuts combustion (with revLimiterDrop rpm of hysteresis).
// Losses, subtracted from combustion torque:
//   - frictionTorque (N·m) and rotationalFriction (N·m per rad/s) act off throttle, scaled by
//     (1 - throttle): pumping and friction drag, i.e. engine braking;
//   - viscousFriction (N·m per rad/s) acts always.
// Idle control opens the throttle as far as needed to hold idleRpm.
namespace mq {

struct EngineSettings {
  double idleRpm = 800;
  double idleRpmTorque = 135;
  double idleRpmCurveBias = 0;
  double peakRpm = 6500;
  double peakRpmTorque = 210;
  double peakRpmCurveBias = 0.075;
  double maxRpm = 8000;
  double maxRpmTorque = -1;  // negative: constant power from the peak to maxRpm
  double maxRpmCurveBias = 0;
  double inertia = 0.5;  // kg·m²
  double frictionTorque = 20;
  double rotationalFriction = 0.1;
  double viscousFriction = 0.01;
  bool idleControl = true;
  bool revLimiter = true;
  double revLimiterDrop = 150;  // rpm below maxRpm at which combustion resumes
};

// Pure functions of the settings; the running state lives in the vehicle.
struct EngineCurve {
  // Full-throttle combustion torque at rpm (never negative; 0 above maxRpm).
  static double FullLoadTorque(const EngineSettings& s, double rpm);
  // Loss torque (positive, opposing rotation) at angular speed omega (rad/s) and throttle 0..1.
  static double LossTorque(const EngineSettings& s, double omega, double throttle);
  // Net torque at rpm and throttle, combustion minus losses.
  static double NetTorque(const EngineSettings& s, double rpm, double throttle);
  // Peak power in watts and the rpm where it occurs (scanned).
  static double PeakPower(const EngineSettings& s, double* atRpm = nullptr);
  // The settings with every value finite and within a working range (rpm points ordered).
  static EngineSettings Sanitized(const EngineSettings& s);
};

constexpr double kRpmToRadPerSec = 0.10471975511965977;  // 2 pi / 60

}  // namespace mq
