#pragma once
// InGameUI: the driving controls of the player's car. This part holds the persisted layout record
// and the binding to a car: loading the record sets every control's kind and the input speeds,
// binding a car adopts its gearbox (an automatic car takes the clutch off and stores the record).
//
// On a desktop the keyboard (arrows or WASD, space for the handbrake, the shift keys or Q/E for
// gears, C for the camera) and a gamepad (left stick, triggers, south button for the handbrake,
// shoulders for gears, north button for the camera) drive the car: every physics step their
// pedal and steering demands go through the same rate limits as the touch controls and are
// written into the car's standard input as its external values.
//
// Still to come with the cockpit: the touch, slider, pressure and tilt controls, the readouts,
// the toggles, the layout editing.
#include <optional>

#include "driving/PedalSetting.h"
#include "platform/core/Component.h"

namespace mirquenta {

class GVehicle;

// The driver's demands of one step, before the rate limits: throttle, brake, handbrake 0..1,
// steer -1..1.
struct DriverDemand {
  float throttle = 0, brake = 0, handbrake = 0, steer = 0;
};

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

  // The keyboard's and gamepad's demands now.
  static DriverDemand ReadDevices();
  // Moves the current values toward `demand` by the rate limits over dt and writes them into the
  // target's standard input.
  void Drive(const DriverDemand& demand, float dt);
  // Gear buttons: +1 up, -1 down (manual gearboxes; the gear channel is bounded by the gearbox).
  void ShiftGear(int direction);
  // Cycles the follow camera's view.
  void ChangeCamera();
  // The values last written.
  float Throttle() const { return throttle; }
  float Brake() const { return brake; }
  float Steer() const { return steer; }
  float Handbrake() const { return handbrake; }

  void FixedUpdate() override;
  void Update() override;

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
  float throttle = 0, brake = 0, steer = 0, handbrake = 0;
  bool shiftUpHeld = false, shiftDownHeld = false, cameraHeld = false;
};

}  // namespace mirquenta
