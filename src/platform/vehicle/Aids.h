#pragma once
// Driving aids, updated every sub-step after the tire forces: anti-lock brakes release a wheel
// whose slip passes the tire's peak by more than an offset, and traction control takes engine
// torque away while a driven wheel spins past the peak.
#include <array>

#include "platform/vehicle/BodyMotion.h"
#include "platform/vehicle/Tires.h"
#include "platform/vehicle/VehicleTypes.h"

namespace mq::vehicle {

class DrivingAids {
 public:
  void Reset();
  // At the start of a step: neither aid has acted yet.
  void BeginStep() { absActive = tcsActive = false; }

  // The share of its brake torque each wheel gets (1 unless ABS releases it).
  double BrakeFactor(int wheel) const { return absFactor[wheel]; }
  // The share of the throttle that reaches the engine.
  double ThrottleFactor() const { return tcsFactor; }
  bool AbsActive() const { return absActive; }
  bool TcsActive() const { return tcsActive; }

  // peakSlip: the tire curve's peak per axle (combined slip, units of 10 %).
  void UpdateAbs(const AbsSettings& abs, double brake, double forwardSpeed, const BodyMotion& body,
                 const std::array<WheelSettings, 4>& wheels, std::array<WheelState, 4>& states,
                 const std::array<TirePatch, 4>& patches, const std::array<double, 2>& peakSlip, double hs);
  void UpdateTcs(const TcsSettings& tcs, double throttle, int gear, const std::array<bool, 4>& driven,
                 const BodyMotion& body, const std::array<WheelSettings, 4>& wheels,
                 const std::array<WheelState, 4>& states, const std::array<TirePatch, 4>& patches,
                 const std::array<double, 2>& peakSlip, double hs);

 private:
  std::array<double, 4> absFactor{1, 1, 1, 1};
  double tcsFactor = 1;
  bool absActive = false;
  bool tcsActive = false;
};

}  // namespace mq::vehicle
