#pragma once
// InGameUI: the driving controls of the player's car. This part holds the persisted layout record
// and the binding to a car: loading the record sets every control's kind and the input speeds,
// binding a car adopts its gearbox (an automatic car takes the clutch off and stores the record).
//
// Still to come with the cockpit: the touch, slider, pressure and tilt controls and the per-step
// pedal and steering values written into the car, the readouts, the toggles, the layout editing.
#include <optional>

#include "driving/PedalSetting.h"
#include "platform/core/Component.h"

namespace mirquenta {

class GVehicle;

class InGameUI : public mq::Component {
 public:
  // Adopts the record and applies it: control kinds, input speeds.
  void LoadPedalSetting(const PedalSetting& pedalSetting);
  // Binds the controls to the player's car.
  void SetTarget(GVehicle* newTarget);

  void SetSteerInput(PedalSetting::Steer steer);
  void SetThrottleInput(PedalSetting::Throttle throttle);
  void SetBrakeInput(PedalSetting::Brake brake);
  void SetClutchInput(PedalSetting::Clutch clutch);

  bool HasPedalSetting() const { return pedalSetting.has_value(); }
  const PedalSetting& GetPedalSetting() const { return *pedalSetting; }
  GVehicle* GetTarget() const { return target.Get(); }

  // Rates of the rate-limited pedal and steering values, per second.
  float throttlePressRate = 6.0f;
  float throttleReleaseRate = 10.0f;
  float clutchPressRate = 10.0f;
  float clutchReleaseRate = 10.0f;
  float brakePressRate = 8.0f;
  float brakeReleaseRate = 10.0f;
  float steerMoveRate = 5.0f;
  float steerCenterRate = 3.5f;

 private:
  mq::Ref<GVehicle> target;
  std::optional<PedalSetting> pedalSetting;
};

}  // namespace mirquenta
