/*
 * Turns engine and gearbox speeds into the torque the joint may carry, which bounds the clutch row
 * of the driveline solve. The friction clutch keeps no state and relies on the caller passing back
 * its last engagement. The converter remembers its lock-up, and needs Configure before Couple,
 * since its fluid capacity starts at zero.
 */
#include "platform/vehicle/Clutch.h"

#include "platform/vehicle/VehicleMath.h"

namespace mq::vehicle {

Coupling FrictionClutch::Couple(const ClutchSettings& clutch, double idle, const CouplingInput& in) {
  const double rpm = in.engineRpm;
  const double gearboxRpm = std::abs(in.gearboxOmega) / kRpmToRadPerSec;
  double engage = clutch.automatic ? SmoothStep((std::max(rpm, gearboxRpm) - idle) / clutch.engagementRpmRange) : 1.0;
  // Applied before the pedal and gear terms, so those can still open a closed clutch.
  if (clutch.automatic && in.engagement > 0.999 && rpm > idle + 100) engage = 1.0;  // stays closed
  engage *= 1.0 - in.clutchPedal;
  if (!in.driveEngaged) engage = 0;
  // Limits closing only; opening takes effect at once.
  engage = std::min(engage, in.engagement + in.hs * 10.0);
  Coupling c;
  c.engagement = engage;
  c.capacity = clutch.maxTorqueTransfer * engage;
  return c;
}

void TorqueConverter::Configure(const ClutchSettings& clutch, const EngineSettings& engine) {
  settings = clutch;
  idleRpm = engine.idleRpm;
  const double stallOmega = clutch.converterStallRpm * kRpmToRadPerSec;
  capacity = EngineCurve::FullLoadTorque(engine, clutch.converterStallRpm) / (stallOmega * stallOmega);
}

double TorqueConverter::FluidTorque(double engineOmega, double turbineOmega) const {
  // At a ratio of 0.8 this gives 1 - 0.04 / 0.16 = 0.75. Reaching zero at 1 lets the torque change
  // sign without a jump.
  auto fade = [](double r) { return r <= 0.6 ? 1.0 : std::max(0.0, 1.0 - (r - 0.6) * (r - 0.6) / 0.16); };
  const double we = std::max(engineOmega, 0.0), wt = turbineOmega;
  if (wt <= we) return capacity * we * we * fade(we > 1e-6 ? wt / we : 0.0);
  return -capacity * wt * wt * fade(we / wt);
}

double TorqueConverter::TorqueRatio(double sr) const {
  const auto& cc = settings;
  if (sr >= cc.converterCouplingPoint) return 1.0;
  return cc.converterTorqueRatio - (cc.converterTorqueRatio - 1.0) * std::max(0.0, sr) / cc.converterCouplingPoint;
}

Coupling TorqueConverter::Couple(const CouplingInput& in) {
  const double rpm = in.engineRpm;
  const double idle = idleRpm;
  const double sr = in.engineOmega > 1e-3 ? in.gearboxOmega / in.engineOmega : 1.0;
  // Between these limits and the stricter ones below, the lock keeps its state, so it does not
  // chatter around one threshold.
  if (!in.driveEngaged || in.gear < 1 || sr < 0.8 || rpm < idle + 700) locked = false;
  else if (sr > 0.92 && rpm > idle + 1200 && in.throttle > 0.05) locked = true;
  Coupling c;
  if (locked) {
    c.engagement = std::min(1.0, in.engagement + in.hs * 10.0);
    c.capacity = settings.maxTorqueTransfer * c.engagement;
  } else if (in.driveEngaged) {
    // Below the coupling point the stator multiplies the impeller's torque on the turbine side.
    const double fluid = FluidTorque(in.engineOmega, in.gearboxOmega);
    // The sign can go because the solve bounds its row equally both ways and opposes the slip.
    c.capacity = std::abs(fluid);
    if (fluid > 0 && sr < settings.converterCouplingPoint) c.torqueRatio = TorqueRatio(sr);
    c.engagement = std::clamp(sr, 0.0, 1.0);
  } else {
    c.engagement = 0;
  }
  // The pedal cuts the capacity but leaves the reported engagement unchanged.
  c.capacity *= 1.0 - in.clutchPedal;
  return c;
}

}  // namespace mq::vehicle
