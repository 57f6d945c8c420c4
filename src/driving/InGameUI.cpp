#include "driving/InGameUI.h"

#include "common/Const.h"
#include "storage/PlayerPrefsEx.h"
#include "vehicle/GVehicle.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/vehicle/DataBus.h"
#include "platform/vehicle/VehicleBehaviours.h"
#include "platform/vehicle/VehicleController.h"

namespace mirquenta {

void InGameUI::LoadPedalSetting(const PedalSetting& setting) {
  pedalSetting = setting;
  SetSteerInput(setting.steer);
  SetBrakeInput(setting.brake);
  SetThrottleInput(setting.throttle);
  SetClutchInput(setting.clutch);
  // Input speeds are used as stored; only the plus and minus buttons clamp them.
  throttlePressRate = setting.throttleInputSpeed;
  clutchPressRate = setting.clutchInputSpeed;
  brakePressRate = setting.brakeInputSpeed;
  steerMoveRate = setting.steerInputSpeed;
}

void InGameUI::SetSteerInput(PedalSetting::Steer steer) {
  if (pedalSetting) pedalSetting->steer = steer;
}
void InGameUI::SetThrottleInput(PedalSetting::Throttle throttle) {
  if (pedalSetting) pedalSetting->throttle = throttle;
}
void InGameUI::SetBrakeInput(PedalSetting::Brake brake) {
  if (pedalSetting) pedalSetting->brake = brake;
}
void InGameUI::SetClutchInput(PedalSetting::Clutch clutch) {
  if (pedalSetting) pedalSetting->clutch = clutch;
}

void InGameUI::SetTarget(GVehicle* newTarget) {
  target = newTarget;
  if (!newTarget || !pedalSetting) return;
  if (newTarget->GetSettings().IsAutoShift) {
    // An automatic gearbox has no clutch pedal.
    pedalSetting->isUseClutch = false;
    PlayerPrefsEx::SetObject(Const::PrefsKey::PedalSetting, *pedalSetting);
    PlayerPrefsEx::Save();
  }
}

namespace {
float Toward(float value, float target, float upRate, float downRate, float dt) {
  if (!std::isfinite(target)) target = 0.0f;
  if (target > value) return std::min(target, value + upRate * dt);
  return std::max(target, value - downRate * dt);
}
}  // namespace

DriverDemand InGameUI::ReadDevices() {
  using mq::Input;
  using mq::Key;
  auto key = [](Key k) { return Input::GetKey(k) ? 1.0f : 0.0f; };
  DriverDemand d;
  d.throttle = std::max(key(Key::Up), key(Key::W));
  d.brake = std::max(key(Key::Down), key(Key::S));
  d.handbrake = key(Key::Space);
  d.steer = std::max(key(Key::Right), key(Key::D)) - std::max(key(Key::Left), key(Key::A));
  if (Input::GamepadConnected()) {
    d.throttle = std::max(d.throttle, Input::GetGamepadAxis(mq::GamepadAxis::RightTrigger));
    d.brake = std::max(d.brake, Input::GetGamepadAxis(mq::GamepadAxis::LeftTrigger));
    if (Input::GetGamepadButton(mq::GamepadButton::South)) d.handbrake = 1.0f;
    const float stick = Input::GetGamepadAxis(mq::GamepadAxis::LeftX);
    if (std::abs(stick) > 0.08f) d.steer += stick;
  }
  d.throttle = std::clamp(d.throttle, 0.0f, 1.0f);
  d.brake = std::clamp(d.brake, 0.0f, 1.0f);
  d.handbrake = std::clamp(d.handbrake, 0.0f, 1.0f);
  d.steer = std::clamp(d.steer, -1.0f, 1.0f);
  return d;
}

void InGameUI::Drive(const DriverDemand& demand, float dt) {
  GVehicle* car = target.Get();
  if (!car || !(dt > 0.0f)) return;
  mq::VehicleStandardInput* input = car->vPStandardInput.Get();
  if (!input) return;
  throttle = Toward(throttle, demand.throttle, throttlePressRate, throttleReleaseRate, dt);
  brake = Toward(brake, demand.brake, brakePressRate, brakeReleaseRate, dt);
  handbrake = Toward(handbrake, demand.handbrake, brakePressRate, brakeReleaseRate, dt);
  // Steering moves at its own rate toward a new side and returns to the centre at the centring
  // rate.
  const float wanted = std::isfinite(demand.steer) ? demand.steer : 0.0f;
  const bool centring = std::abs(wanted) < std::abs(steer) && wanted * steer >= 0.0f;
  const float rate = centring ? steerCenterRate : steerMoveRate;
  steer = Toward(steer, wanted, rate, rate, dt);
  input->externalThrottle = throttle;
  input->externalBrake = brake;
  input->externalHandbrake = handbrake;
  input->externalSteer = steer;
}

void InGameUI::ShiftGear(int direction) {
  GVehicle* car = target.Get();
  if (!car || direction == 0) return;
  mq::VehicleController* controller = car->vPVehicleController.Get();
  if (!controller || (car->HasSettings() && car->GetSettings().IsAutoShift)) return;
  mq::DataBus& bus = controller->Bus();
  const int gears = controller->Dynamics().GearCount();
  const int next = std::clamp(bus.Input(mq::InputChannel::ManualGear) + (direction > 0 ? 1 : -1), -1, gears);
  bus.SetInput(mq::InputChannel::ManualGear, next);
}

void InGameUI::ChangeCamera() {
  GVehicle* car = target.Get();
  if (!car) return;
  mq::VehicleCameraTarget* camera = car->vPCameraTarget.Get();
  if (!camera) return;
  camera->customViewIndex = (camera->customViewIndex + 1) % mq::VehicleCameraController::kViewCount;
  if (auto* follow = mq::FindObjectOfType<mq::VehicleCameraController>(); follow && follow->target.Get() == camera) {
    follow->customViewIndex = camera->customViewIndex;
    follow->MoveToTarget();
  }
}

void InGameUI::FixedUpdate() { Drive(ReadDevices(), mq::Time::DeltaTime()); }

void InGameUI::Update() {
  using mq::Input;
  using mq::Key;
  const bool pad = Input::GamepadConnected();
  // Buttons act when they go down; edges are taken from the held state, so a press that began
  // before this frame's input was read still counts once.
  const bool up = Input::GetKey(Key::RightShift) || Input::GetKey(Key::E) ||
                  (pad && Input::GetGamepadButton(mq::GamepadButton::RightShoulder));
  const bool down = Input::GetKey(Key::LeftShift) || Input::GetKey(Key::Q) ||
                    (pad && Input::GetGamepadButton(mq::GamepadButton::LeftShoulder));
  const bool camera = Input::GetKey(Key::C) || (pad && Input::GetGamepadButton(mq::GamepadButton::North));
  if (up && !shiftUpHeld) ShiftGear(1);
  if (down && !shiftDownHeld) ShiftGear(-1);
  if (camera && !cameraHeld) ChangeCamera();
  shiftUpHeld = up;
  shiftDownHeld = down;
  cameraHeld = camera;
}

}  // namespace mirquenta
