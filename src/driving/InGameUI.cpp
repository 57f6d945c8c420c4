/*
 * Turns touches, keys and gamepad input into the values a car's standard input reads, and shows
 * the car's state on screen. FixedUpdate collects the devices and Step eases the pedals and the
 * steering toward what they ask for; Update handles gear and camera presses, binding names,
 * control placement and the readouts. Both depend on the optional pedalSetting record and on the
 * target car, so LoadPedalSetting and SetTarget have to run before the car responds. SetMode opens
 * and closes layout editing and writes moved controls back into the record.
 */
#include "driving/InGameUI.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/Const.h"
#include "common/UIAnimation.h"
#include "driving/RectTransformDrag.h"
#include "storage/PlayerPrefsEx.h"
#include "vehicle/GVehicle.h"

#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/ui/EventSystem.h"
#include "platform/vehicle/DataBus.h"
#include "platform/vehicle/VehicleController.h"

namespace mirquenta {

namespace {

// Zero counts as positive, so the result is 1 or -1 and not 0.
float Sign(float x) { return x >= 0.0f ? 1.0f : -1.0f; }

void FadeIn(mq::CanvasGroup* group) {
  if (group) UIAnimation::FadeIn(group);
}
void FadeOut(mq::CanvasGroup* group) {
  if (group) UIAnimation::FadeOut(group);
}
void Fade(mq::CanvasGroup* group, bool in) { in ? FadeIn(group) : FadeOut(group); }

// An input speed as the controls use it: 1..10 per second. A stored speed outside that range
// (or not a number) would freeze or break its control.
float UsableSpeed(float value, float fallback) {
  // std::clamp lets NaN through because its comparisons fail, so a non-finite speed is replaced by
  // the control's own fallback first. A stored 0.2 is used as 1, and 25 as 10.
  if (!std::isfinite(value)) return fallback;
  return std::clamp(value, 1.0f, 10.0f);
}

std::string OneDecimal(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(value));
  return text;
}

void SetText(mq::Text* text, const std::string& value) {
  if (text) text->text = value;
}

// A button is interactive and takes touches, or neither.
void SetReachable(mq::Button* button, bool reachable) {
  if (!button) return;
  button->SetInteractable(reachable);
  // With the graphic out of the raycast, a touch on the disabled button is no longer caught by it.
  if (mq::Graphic* graphic = button->targetGraphic.Get()) graphic->raycastTarget = reachable;
}

mq::VehicleController* ControllerOf(GVehicle* car) { return car ? car->vPVehicleController.Get() : nullptr; }

}  // namespace

// Moves value toward target by at most maxDelta and lands exactly on it once it is within reach,
// so it cannot overshoot or swing around it: from 0.95 toward 1 with a step of 0.12 the result is
// 1. A non-finite value or target is read as 0, so a bad reading cannot stay stuck in an input.
float MoveTowards(float value, float target, float maxDelta) {
  if (!std::isfinite(target)) target = 0.0f;
  if (!std::isfinite(value)) value = 0.0f;
  if (std::abs(target - value) <= maxDelta) return target;
  return value + Sign(target - value) * maxDelta;
}

// ----- shaping -----

float InGameUI::ProcessSingleValue(float value, bool pressed, float pressRate, float releaseRate, float h) {
  // Rates are in units per second and h is the step in seconds. At a rate of 6 and h = 0.02 a
  // pressed pedal gains 0.12 per step: 0.96 after eight steps and 1 after nine.
  return pressed ? MoveTowards(value, 1.0f, pressRate * h) : MoveTowards(value, 0.0f, releaseRate * h);
}

float InGameUI::ProcessSingleValue(float value, float rate, float target, float h) {
  // One rate serves both directions, so a slider or pressure control also returns at its press
  // rate, not at the release rate.
  return MoveTowards(value, target, rate * h);
}

float InGameUI::ProcessSymmetricValue(float value, bool positivePressed, bool negativePressed, float moveRate,
                                      float centerRate, float h) {
  float targetValue = 0.0f;
  // With neither side pressed, the value returns to 0 at the centring rate.
  float rate = centerRate;
  if (positivePressed || negativePressed) {
    // Pressing both sides makes the current value the target, which holds the steering where it
    // is.
    targetValue = positivePressed && negativePressed ? value : (positivePressed ? 1.0f : -1.0f);
    // Steering back across the centre adds both rates. At -0.4 with right pressed, the direction
    // is positive and the value negative, so moveRate + centerRate applies until the value reaches
    // zero; from +0.4 it is moveRate alone.
    rate = Sign(targetValue - value) == Sign(value) ? moveRate : moveRate + centerRate;
  }
  return MoveTowards(value, targetValue, rate * h);
}

float InGameUI::TiltTarget(float accelerationX) {
  if (!std::isfinite(accelerationX)) return 0.0f;
  // The gain of 1.75 gives full steering at about 0.57 g, so the device need not be turned on its
  // side.
  float t = std::clamp(accelerationX * 1.75f, -1.0f, 1.0f);
  // A dead zone for a device held nearly level: 0.05 g gives 0.0875 and becomes 0, while 0.06 g
  // gives 0.105 and is kept. The rest is not rescaled, so the target jumps from 0 to about 0.1 at
  // the edge.
  if (std::abs(t) < 0.1f) t = 0.0f;
  return t;
}

// ----- pressure -----

float InGameUI::PressRate(bool flag, const mq::RectTransform* area) const {
  // The pressed flag is needed as well as a finger in the area, so a finger that merely slides
  // over it does not count.
  if (!flag || !area) return 0.0f;
  auto rate = [](float pressure, float maximum) {
    // Written as !(maximum > 0) so that NaN is caught too. A touch whose pressure cannot be scaled
    // counts as a full press, which keeps the 3D Touch kind usable as an on/off control on screens
    // that report no pressure.
    if (!(maximum > 0.0f) || !std::isfinite(pressure) || !std::isfinite(maximum)) return 1.0f;
    return std::clamp(pressure / maximum, 0.0f, 1.0f);
  };
  // The fingers as the UI sees them (the platform's touches, the mouse as one, and injected
  // ones), in the order they went down.
  if (const mq::EventSystem* events = mq::EventSystem::Current()) {
    // The first pointer found inside the area decides; further fingers on the same control are
    // ignored.
    for (const mq::PointerEventData* pointer : events->ActivePointers())
      if (pointer && area->ContainsScreenPoint(pointer->position))
        return rate(pointer->pressure, pointer->maximumPossiblePressure);
    // While an event system is current its pointers are final. The raw touches below are a
    // fallback for when there is none.
    return 0.0f;
  }
  for (const mq::Touch& touch : mq::Input::Touches())
    if (area->ContainsScreenPoint(touch.position)) return rate(touch.pressure, touch.maximumPossiblePressure);
  return 0.0f;
}

float InGameUI::GetThrottle3DPressRate() const { return PressRate(isThrottlePressed, throttleControls.pressArea.Get()); }
float InGameUI::GetClutch3DPressRate() const { return PressRate(isClutchPressed, clutchControls.pressArea.Get()); }
float InGameUI::GetBrake3DPressRate() const { return PressRate(isBrakePressed, brakeControls.pressArea.Get()); }
float InGameUI::GetSteerRight3DPressRate() const { return PressRate(isSteerRightPressed, steerRightArea.Get()); }
float InGameUI::GetSteerLeft3DPressRate() const { return PressRate(isSteerLeftPressed, steerLeftArea.Get()); }

// ----- control events -----

void InGameUI::OnThrottle() {
  isThrottlePressed = true;
  // The device used last owns the pedal. A touch takes over here, but if a key is still held or a
  // trigger still pulled, StepPedal gives the pedal back to it at the next step.
  throttleSource = Source::Touch;
}
void InGameUI::OffThrottle() {
  isThrottlePressed = false;
  // In the slider kind the slider's value is the target, so it has to spring back to 0 or the
  // pedal would stay down after the finger is lifted.
  if (mq::Slider* s = throttleControls.slider.Get()) s->SetValue(0.0f);
}
void InGameUI::OnClutch() {
  isClutchPressed = true;
  clutchSource = Source::Touch;
}
void InGameUI::OffClutch() {
  isClutchPressed = false;
  if (mq::Slider* s = clutchControls.slider.Get()) s->SetValue(0.0f);
}
void InGameUI::OnBrake() {
  isBrakePressed = true;
  brakeSource = Source::Touch;
}
void InGameUI::OffBrake() { isBrakePressed = false; }
void InGameUI::OnHandBrake() { isHandbrakePressed = true; }
void InGameUI::OffHandBrake() { isHandbrakePressed = false; }
void InGameUI::RightSteer() {
  isSteerRightPressed = true;
  // The two touch buttons exclude each other: pressing right drops left even if its release has
  // not arrived. The 3D Touch pair further down leaves the other flag alone, and there Step gives
  // right the precedence.
  isSteerLeftPressed = false;
  steerSource = Source::Touch;
}
void InGameUI::LeftSteer() {
  isSteerLeftPressed = true;
  isSteerRightPressed = false;
  steerSource = Source::Touch;
}
void InGameUI::CenterSteer() {
  // The slider and both flags are cleared together because Step reads whichever of them belongs to
  // the current steering kind. steerSource is kept, so the return to centre still follows that
  // kind's rules.
  if (mq::Slider* s = steerSlider.Get()) s->SetValue(0.0f);
  isSteerLeftPressed = false;
  isSteerRightPressed = false;
}
void InGameUI::OnSteerRight3DPressButton() {
  isSteerRightPressed = true;
  steerSource = Source::Touch;
}
void InGameUI::OffSteerRight3DPressButton() { isSteerRightPressed = false; }
void InGameUI::OnSteerLeft3DPressButton() {
  isSteerLeftPressed = true;
  steerSource = Source::Touch;
}
void InGameUI::OffSteerLeft3DPressButton() { isSteerLeftPressed = false; }

void InGameUI::ShiftUp() {
  if (mq::VehicleController* controller = ControllerOf(target.Get())) {
    mq::DataBus& bus = controller->Bus();
    // Adds to the value already on the bus instead of writing 1, so two presses that arrive before
    // it is consumed ask for two gears, and an up and a down cancel out.
    bus.SetInput(mq::InputChannel::ManualGear, bus.Input(mq::InputChannel::ManualGear) + 1);
  }
}

void InGameUI::ShiftDown() {
  if (mq::VehicleController* controller = ControllerOf(target.Get())) {
    mq::DataBus& bus = controller->Bus();
    bus.SetInput(mq::InputChannel::ManualGear, bus.Input(mq::InputChannel::ManualGear) - 1);
  }
}

void InGameUI::ChangeCamera() {
  mq::VehicleCameraController* camera = vPCameraController.Get();
  if (!camera) return;
  // The index just counts up; no wrap is applied here. The same number goes to the camera, the
  // car's camera target and the record, since SetTarget and LoadPedalSetting restore the view from
  // the record. It is stored at once, unlike the input kinds.
  camera->customViewIndex += 1;
  if (GVehicle* car = target.Get())
    if (mq::VehicleCameraTarget* view = car->vPCameraTarget.Get()) view->customViewIndex = camera->customViewIndex;
  if (pedalSetting) {
    pedalSetting->customCameraIndex = camera->customViewIndex;
    StorePedalSetting();
  }
}

// ----- kinds -----

void InGameUI::SetKind(int kind, int count, const std::array<mq::CanvasGroup*, 4>& panels, mq::Text* kindText) {
  // A kind outside the range, as a stored record may hold, leaves the panels and the text as they
  // are.
  if (kind < 0 || kind >= count) return;
  // One panel fades in and the others fade out. UIAnimation leaves a group that is already at its
  // target alone, so choosing the same kind again causes no flicker.
  for (int i = 0; i < count; ++i) Fade(panels[static_cast<std::size_t>(i)], i == kind);
  static constexpr const char* kNames4[] = {"Touch", "Slider", "Tilt", "3D Touch"};
  static constexpr const char* kNames3[] = {"Touch", "Slider", "3D Touch"};
  // The kind is an index into both the panels and the names. Pedals have no tilt, so index 2 is
  // "Tilt" for the steering but "3D Touch" for a pedal; a new kind needs its panel and its name at
  // the same position.
  SetText(kindText, count == 4 ? kNames4[kind] : kNames3[kind]);
}

void InGameUI::SetSteerInput(PedalSetting::Steer steer) {
  // The choice changes the record in memory. It reaches the preferences with the next
  // StorePedalSetting, for instance when SetMode ends editing.
  if (pedalSetting) pedalSetting->steer = steer;
  SetKind(static_cast<int>(steer), 4,
          {steerButtonPanel.Get(), steerSliderPanel.Get(), steerTiltPanel.Get(), steerPressPanel.Get()},
          steerKindText.Get());
}

void InGameUI::SetThrottleInput(PedalSetting::Throttle throttle) {
  if (pedalSetting) pedalSetting->throttle = throttle;
  const PedalControls& c = throttleControls;
  // The fourth panel merely fills the array; the count of 3 keeps SetKind from reaching it.
  SetKind(static_cast<int>(throttle), 3, {c.buttonPanel.Get(), c.sliderPanel.Get(), c.pressPanel.Get(), nullptr},
          c.kindText.Get());
}

void InGameUI::SetBrakeInput(PedalSetting::Brake brake) {
  if (pedalSetting) pedalSetting->brake = brake;
  const PedalControls& c = brakeControls;
  SetKind(static_cast<int>(brake), 3, {c.buttonPanel.Get(), c.sliderPanel.Get(), c.pressPanel.Get(), nullptr},
          c.kindText.Get());
}

void InGameUI::SetClutchInput(PedalSetting::Clutch clutch) {
  if (pedalSetting) pedalSetting->clutch = clutch;
  const PedalControls& c = clutchControls;
  SetKind(static_cast<int>(clutch), 3, {c.buttonPanel.Get(), c.sliderPanel.Get(), c.pressPanel.Get(), nullptr},
          c.kindText.Get());
}

namespace {
template <class E>
E NextKind(E kind, int count) {
  const int k = static_cast<int>(kind);
  // Cycles through the kinds: steering goes from 3 back to 0, a pedal from 2 back to 0. An unknown
  // kind also goes to 0, so pressing the change button gets out of a bad stored value.
  return static_cast<E>(k >= 0 && k < count ? (k + 1) % count : 0);
}
}  // namespace

void InGameUI::ChangeSteer() {
  if (pedalSetting) SetSteerInput(NextKind(pedalSetting->steer, 4));
}
void InGameUI::ChangeThrottle() {
  if (pedalSetting) SetThrottleInput(NextKind(pedalSetting->throttle, 3));
}
void InGameUI::ChangeClutch() {
  if (pedalSetting) SetClutchInput(NextKind(pedalSetting->clutch, 3));
}
void InGameUI::ChangeBrake() {
  if (pedalSetting) SetBrakeInput(NextKind(pedalSetting->brake, 3));
}

// ----- binding a car -----

void InGameUI::SetTarget(GVehicle* newTarget) {
  target = newTarget;
  // Without a car the panels and texts keep their state, and Step and UpdateReadouts return early.
  if (!newTarget) return;
  if (pedalSetting) {
    if (mq::VehicleCameraTarget* view = newTarget->vPCameraTarget.Get()) view->customViewIndex = pedalSetting->customCameraIndex;
  }
  if (mq::VehicleCameraController* camera = vPCameraController.Get()) {
    camera->SetTarget(newTarget->vPCameraTarget.Get());
    camera->MoveToTarget();
  }
  mq::VehicleStandardInput* input = newTarget->vPStandardInput.Get();
  // A car without settings counts as manual, so its shift buttons are shown.
  const bool automatic = newTarget->HasSettings() && newTarget->GetSettings().IsAutoShift;
  if (automatic) {
    FadeOut(shiftUpPanel.Get());
    FadeOut(shiftDownPanel.Get());
    FadeOut(clutchPanel.Get());
    // An automatic car has no use for the clutch control. Switching the toggle off runs
    // ClutchToggle through its event; without a toggle the handler is called directly.
    if (mq::Toggle* toggle = clutchToggle.Get()) {
      toggle->SetIsOn(false);
      toggle->SetInteractable(false);
    } else if (pedalSetting && pedalSetting->isUseClutch) {
      ClutchToggle(false);
    }
    // A toggle that was off already runs no handler, so the record and the input flag are set here
    // as well. Since the record is then stored, the clutch option stays off for later manual cars
    // too, until the player turns it on again.
    if (pedalSetting) pedalSetting->isUseClutch = false;
    if (input) input->applyClutchOnHandbrake = true;
    if (pedalSetting) StorePedalSetting();
  } else {
    FadeIn(shiftUpPanel.Get());
    FadeIn(shiftDownPanel.Get());
    if (mq::Toggle* toggle = clutchToggle.Get()) toggle->SetInteractable(true);
    // Where there is a toggle, its state wins over the record.
    const bool clutchOn = clutchToggle ? clutchToggle->IsOn() : (pedalSetting && pedalSetting->isUseClutch);
    if (input) input->applyClutchOnHandbrake = !clutchOn;
  }
  float maxRpm = 0.0f;
  if (mq::VehicleController* controller = ControllerOf(newTarget))
    maxRpm = static_cast<float>(controller->Settings().engine.maxRpm);
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(maxRpm));
  SetText(maxEngineSpeedText.Get(), text);
  // Without a controller maxRpm is 0; the lower bound of 1 keeps the bar's range from being empty.
  if (mq::Slider* bar = engineSpeedBar.Get()) bar->SetRange(0.0f, std::max(1.0f, maxRpm));
}

// ----- the physics step -----

DeviceDemand InGameUI::ReadDevices() {
  using mq::Input;
  using mq::Key;
  DeviceDemand d;
  // Keys typed into a text field (the chat, a name) do not drive.
  const bool typing = Input::TextInputActive();
  // The text field check covers the keyboard alone; the gamepad buttons below still work while the
  // player types.
  auto key = [typing](Key k) { return !typing && Input::GetKey(k); };
  d.throttleKey = key(Key::Up) || key(Key::W);
  d.brakeKey = key(Key::Down) || key(Key::S);
  d.clutchKey = key(Key::X);
  d.leftKey = key(Key::Left) || key(Key::A);
  d.rightKey = key(Key::Right) || key(Key::D);
  d.handbrakeKey = key(Key::Space);
  if (Input::GamepadConnected()) {
    using mq::GamepadAxis;
    using mq::GamepadButton;
    auto axis = [](GamepadAxis a, float low, float high) -> std::optional<float> {
      const float v = Input::GetGamepadAxis(a);
      // An axis at exactly 0 is reported as no demand instead of a demand for 0. Otherwise a
      // connected but idle gamepad would claim the pedals and the steering at every step and shut
      // out the touch controls.
      if (!std::isfinite(v) || v == 0.0f) return std::nullopt;
      return std::clamp(v, low, high);
    };
    d.throttleAxis = axis(GamepadAxis::RightTrigger, 0.0f, 1.0f);
    d.brakeAxis = axis(GamepadAxis::LeftTrigger, 0.0f, 1.0f);
    d.steerAxis = axis(GamepadAxis::LeftX, -1.0f, 1.0f);
    // A trigger reading below zero, such as -0.2, passes the test above and is clamped to 0. It is
    // dropped here so that it does not count as a use of the pedal.
    if (d.throttleAxis && *d.throttleAxis <= 0.0f) d.throttleAxis.reset();
    if (d.brakeAxis && *d.brakeAxis <= 0.0f) d.brakeAxis.reset();
    d.handbrakeKey = d.handbrakeKey || Input::GetGamepadButton(GamepadButton::South);
    d.clutchKey = d.clutchKey || Input::GetGamepadButton(GamepadButton::West);
    // The D-pad is merged into the key flags, so it steers with the keys' rates and takes
    // precedence over the stick.
    d.leftKey = d.leftKey || Input::GetGamepadButton(GamepadButton::DpadLeft);
    d.rightKey = d.rightKey || Input::GetGamepadButton(GamepadButton::DpadRight);
  }
  return d;
}

namespace {
// One pedal's step: a held key is a held touch button, a pad axis a slider target; otherwise
// the control's own kind. The source last used decides how a released pedal returns.
template <class Kind>
float StepPedal(float value, InGameUI::Source& source, bool key, const std::optional<float>& axis, Kind kind,
                bool pressed, const mq::Slider* slider, float pressure, float pressRate, float releaseRate, float h) {
  // A held key comes first, then a trigger, then touch. Touch takes over from another device when
  // its control is really in use; otherwise the source stays, so a pedal released by key still
  // falls at the key's release rate.
  if (key)
    source = InGameUI::Source::Key;
  else if (axis)
    source = InGameUI::Source::Pad;
  else if (source != InGameUI::Source::Touch && (pressed || (slider && slider->Value() != 0.0f)))
    source = InGameUI::Source::Touch;
  switch (source) {
    case InGameUI::Source::Key:
      // key may be false here: the pedal was last worked by key and is now on its way back.
      return InGameUI::ProcessSingleValue(value, key, pressRate, releaseRate, h);
    case InGameUI::Source::Pad:
      // A released trigger yields an empty axis, which eases the pedal to 0 at the press rate.
      return InGameUI::ProcessSingleValue(value, pressRate, axis.value_or(0.0f), h);
    case InGameUI::Source::Touch:
      break;
  }
  // The three pedal enums share this numbering: 0 is the button, 1 the slider and 2 the pressure
  // kind. A missing slider reads as 0.
  switch (static_cast<int>(kind)) {
    case 0:
      return InGameUI::ProcessSingleValue(value, pressed, pressRate, releaseRate, h);
    case 1:
      return InGameUI::ProcessSingleValue(value, pressRate, slider ? slider->Value() : 0.0f, h);
    case 2:
      return InGameUI::ProcessSingleValue(value, pressRate, pressure, h);
    default:
      return value;  // a kind this build does not know: the value stays
  }
}
}  // namespace

void InGameUI::Step(const DeviceDemand& devices, float h) {
  GVehicle* car = target.Get();
  // !(h > 0) rejects NaN as well as zero and negative steps. On an early return nothing is
  // written, so the car's input keeps its last values.
  if (!car || !pedalSetting || !(h > 0.0f) || !std::isfinite(h)) return;
  mq::VehicleStandardInput* input = car->vPStandardInput.Get();
  if (!input) return;
  const PedalSetting& s = *pedalSetting;
  // Clamped at each step because LoadPedalSetting keeps the stored speeds unchanged. The fallbacks
  // are the ones the speed setters use, and the pairs have to stay equal.
  const float throttleRate = UsableSpeed(throttlePressRate, 6.0f);
  const float clutchRate = UsableSpeed(clutchPressRate, 10.0f);
  const float brakeRate = UsableSpeed(brakePressRate, 8.0f);
  const float steerRate = UsableSpeed(steerMoveRate, 5.0f);

  // The eased value is kept in throttleInput and handed back at the next step, so the pedal moves
  // on from where it was even when the device changes. Pressure is looked up for the 3D Touch kind
  // alone, as the other kinds do not use it.
  throttleInput = StepPedal(throttleInput, throttleSource, devices.throttleKey, devices.throttleAxis, s.throttle,
                            isThrottlePressed, throttleControls.slider.Get(),
                            s.throttle == PedalSetting::Throttle::Press ? GetThrottle3DPressRate() : 0.0f,
                            throttleRate, throttleReleaseRate, h);
  input->externalThrottle = throttleInput;
  // The clutch has no analogue axis; its gamepad button arrives as clutchKey.
  clutchInput = StepPedal(clutchInput, clutchSource, devices.clutchKey, std::nullopt, s.clutch, isClutchPressed,
                          clutchControls.slider.Get(),
                          s.clutch == PedalSetting::Clutch::Press ? GetClutch3DPressRate() : 0.0f, clutchRate,
                          clutchReleaseRate, h);
  input->externalClutch = clutchInput;
  brakeInput = StepPedal(brakeInput, brakeSource, devices.brakeKey, devices.brakeAxis, s.brake, isBrakePressed,
                         brakeControls.slider.Get(), s.brake == PedalSetting::Brake::Press ? GetBrake3DPressRate() : 0.0f,
                         brakeRate, brakeReleaseRate, h);
  input->externalBrake = brakeInput;

  // Steering.
  const bool keys = devices.leftKey || devices.rightKey;
  // The same order of precedence as in StepPedal. It is repeated here because steering has two
  // keys, a signed range and the tilt kind.
  if (keys)
    steerSource = Source::Key;
  else if (devices.steerAxis)
    steerSource = Source::Pad;
  else if (steerSource != Source::Touch &&
           (isSteerLeftPressed || isSteerRightPressed || (steerSlider && steerSlider->Value() != 0.0f)))
    steerSource = Source::Touch;
  // Cleared by the cases that must not have steerInput copied to the car at the end: tilt, which
  // writes externalSteer itself, and an unknown kind, which leaves it alone.
  bool write = true;
  if (steerSource == Source::Key) {
    // The right key is the positive side: -1 is full left and 1 full right.
    steerInput = ProcessSymmetricValue(steerInput, devices.rightKey, devices.leftKey, steerRate, steerCenterRate, h);
  } else if (steerSource == Source::Pad) {
    steerInput = ProcessSingleValue(steerInput, steerRate, devices.steerAxis.value_or(0.0f), h);
  } else {
    switch (s.steer) {
      case PedalSetting::Steer::Button:
        steerInput = ProcessSymmetricValue(steerInput, isSteerRightPressed, isSteerLeftPressed, steerRate,
                                           steerCenterRate, h);
        break;
      case PedalSetting::Steer::Slider:
        steerInput = ProcessSingleValue(steerInput, steerRate, steerSlider ? steerSlider->Value() : 0.0f, h);
        break;
      case PedalSetting::Steer::Press: {
        float t = 0.0f;
        // If both areas are pressed, right wins. The left pressure is negated because pressures
        // run from 0 to 1.
        if (isSteerRightPressed)
          t = GetSteerRight3DPressRate();
        else if (isSteerLeftPressed)
          t = -GetSteerLeft3DPressRate();
        steerInput = ProcessSingleValue(steerInput, steerRate, t, h);
        break;
      }
      case PedalSetting::Steer::Tilt: {
        write = false;
        const mq::Vec3 a = mq::Input::Acceleration();
        const float t = TiltTarget(a.x);
        // Tilt is smoothed by closing a share of the remaining gap at each step. At h = 0.02 the
        // weight is 0.12, so from 0 toward 1 the steering goes to 0.12 and then to about 0.23. The
        // clamp stops a long step from overshooting.
        const float weight = std::clamp(6.0f * h, 0.0f, 1.0f);
        // The smoothing has no state of its own: it continues from the value last written to the
        // car, and starts from 0 if that is not finite.
        const float current = std::isfinite(input->externalSteer) ? input->externalSteer : 0.0f;
        input->externalSteer = current + (t - current) * weight;
        // The indicator follows the unsmoothed target, up to 51.4 degrees either way; a positive
        // tilt turns it by a negative angle.
        if (mq::RectTransform* indicator = tiltIndicator.Get())
          indicator->GetTransform().SetLocalEulerAngles(mq::Vec3(0.0f, 0.0f, t * -51.4f));
        char text[96];
        std::snprintf(text, sizeof text, "tilt (%.2f, %.2f, %.2f) g", static_cast<double>(a.x), static_cast<double>(a.y),
                      static_cast<double>(a.z));
        SetText(tiltText.Get(), text);
        break;
      }
      default:
        write = false;
        break;
    }
  }
  if (write) input->externalSteer = steerInput;
  // The handbrake is on or off and is not eased.
  input->externalHandbrake = (isHandbrakePressed || devices.handbrakeKey) ? 1.0f : 0.0f;
}

void InGameUI::FixedUpdate() { Step(ReadDevices(), mq::Time::DeltaTime()); }

// ----- every frame -----

void InGameUI::NoteDevice() {
  using mq::Input;
  // Touches, keys and the gamepad are checked in this order, and a later one overrides an earlier
  // one in the same frame. The result chooses the binding names; it has no influence on which
  // device drives.
  for (const mq::Touch& touch : Input::Touches())
    if (touch.phase == mq::TouchPhase::Began) lastDevice = InputDevice::Touch;
  // Key value 0 is left out. Typing in a text field counts as keyboard use here, because keys are
  // not filtered.
  for (int k = 1; k < static_cast<int>(mq::Key::Count); ++k)
    if (Input::GetKeyDown(static_cast<mq::Key>(k))) {
      lastDevice = InputDevice::Keyboard;
      break;
    }
  if (Input::GamepadConnected()) {
    for (int b = 0; b < static_cast<int>(mq::GamepadButton::Count); ++b)
      if (Input::GetGamepadButtonDown(static_cast<mq::GamepadButton>(b))) lastDevice = InputDevice::Gamepad;
    // The threshold of 0.3 keeps a slightly drifting stick from claiming to be the device in use.
    for (int a = 0; a < static_cast<int>(mq::GamepadAxis::Count); ++a)
      if (std::abs(Input::GetGamepadAxis(static_cast<mq::GamepadAxis>(a))) > 0.3f) lastDevice = InputDevice::Gamepad;
  }
}

void InGameUI::ShowBindings(bool shown) {
  const bool pad = lastDevice == InputDevice::Gamepad;
  // Key and pad names per control: throttle, brake, clutch, steering.
  auto set = [&](mq::Text* text, const char* keys, const char* buttons) {
    if (!text) return;
    // The text is set even when it is about to be hidden, so it is right when it is enabled again.
    text->text = pad ? buttons : keys;
    text->SetEnabled(shown);
  };
  set(throttleControls.bindingText.Get(), "W / \xE2\x86\x91", "RT");
  set(brakeControls.bindingText.Get(), "S / \xE2\x86\x93", "LT");
  set(clutchControls.bindingText.Get(), "X", "X");
  set(steerBindingText.Get(), "A D / \xE2\x86\x90 \xE2\x86\x92", "Left stick");
  // Handbrake, shift up, shift down and camera: bindingTexts has to hold its texts in this order.
  // The names repeat the keys that ReadDevices and Update test, so a changed key must be changed
  // here too.
  static constexpr const char* kKeys[] = {"Space", "E", "Q", "C"};
  static constexpr const char* kPad[] = {"A", "RB", "LB", "Y"};
  for (std::size_t i = 0; i < bindingTexts.size() && i < 4; ++i) set(bindingTexts[i].Get(), kKeys[i], kPad[i]);
  bindingsShown = shown;
}

void InGameUI::Update() {
  NoteDevice();
  const bool showBindings = lastDevice != InputDevice::Touch;
  // While the names are shown they are refreshed in every frame, so that a change from keyboard to
  // gamepad replaces them. Hidden names need a single call, at the moment they disappear.
  if (showBindings != bindingsShown || showBindings) ShowBindings(showBindings);

  // Gear and camera buttons from the keyboard and pad act once per press, as a tap would.
  using mq::Input;
  using mq::Key;
  const bool pad = Input::GamepadConnected();
  const bool typing = Input::TextInputActive();
  auto key = [typing](Key k) { return !typing && Input::GetKey(k); };
  const bool up = key(Key::E) || key(Key::RightShift) ||
                  (pad && Input::GetGamepadButton(mq::GamepadButton::RightShoulder));
  const bool down = key(Key::Q) || key(Key::LeftShift) ||
                    (pad && Input::GetGamepadButton(mq::GamepadButton::LeftShoulder));
  const bool camera = key(Key::C) || (pad && Input::GetGamepadButton(mq::GamepadButton::North));
  GVehicle* car = target.Get();
  const bool manual = car && !(car->HasSettings() && car->GetSettings().IsAutoShift);
  // The keys obey the shift buttons' state (the clutch rule).
  const bool shiftReachable = !shiftUpButton || shiftUpButton->Interactable();
  // Acts on the change from released to held, so holding the key shifts one gear. Automatic cars
  // ignore it.
  if (up && !shiftUpHeld && manual && shiftReachable) ShiftUp();
  if (down && !shiftDownHeld && manual && shiftReachable) ShiftDown();
  if (camera && !cameraHeld && (!pedalSetting || pedalSetting->isShownCamera)) ChangeCamera();
  // Remembered even when the press was refused. A key held while the clutch goes down does not
  // shift at that moment; it has to be released and pressed again.
  shiftUpHeld = up;
  shiftDownHeld = down;
  cameraHeld = camera;

  // A resize or rotation can leave controls outside the screen. PlaceMovableControls records the
  // new size, which keeps this from running again in the next frame.
  if (pedalSetting && mq::UiScreen::Size() != placedForScreen) PlaceMovableControls();
  UpdateReadouts();
}

void InGameUI::UpdateReadouts() {
  GVehicle* car = target.Get();
  if (!car || !pedalSetting) return;
  const PedalSetting& s = *pedalSetting;
  // inputBars has to follow this order: throttle, brake, clutch, steering. The bars are set
  // without notification, because they show the inputs and must not act as controls.
  const float values[4] = {throttleInput, brakeInput, clutchInput, steerInput};
  for (std::size_t i = 0; i < 4; ++i)
    if (mq::Slider* bar = inputBars[i].Get()) bar->SetValueWithoutNotify(values[i]);

  // Alpha is on a 0..255 scale and the overlay clears as the pedal goes down. With a maximum of
  // 200, a throttle of 0.25 gives 200 - 50 = 150, which is about 0.59 as a colour alpha.
  const float maxAlpha = press3DMaxAplha;
  auto overlay = [](mq::Image* image, float alpha255) {
    if (image) image->color.a = std::clamp(alpha255, 0.0f, 255.0f) / 255.0f;
  };
  if (s.throttle == PedalSetting::Throttle::Press)
    overlay(throttleControls.pressOverlay.Get(), maxAlpha - maxAlpha * throttleInput);
  if (s.brake == PedalSetting::Brake::Press) overlay(brakeControls.pressOverlay.Get(), maxAlpha - maxAlpha * brakeInput);
  if (s.clutch == PedalSetting::Clutch::Press)
    overlay(clutchControls.pressOverlay.Get(), maxAlpha - maxAlpha * clutchInput);
  if (s.steer == PedalSetting::Steer::Press) {
    // Steering left is negative, hence the plus sign for the left overlay: -0.5 with a maximum of
    // 200 gives 100. Right after a change of side the steering still has the old sign and the sum
    // can reach 300, which the clamp in overlay cuts to 255.
    overlay(steerRightOverlay.Get(), isSteerRightPressed ? maxAlpha - maxAlpha * steerInput : maxAlpha);
    overlay(steerLeftOverlay.Get(), isSteerLeftPressed ? maxAlpha + maxAlpha * steerInput : maxAlpha);
  }
  if (s.steer == PedalSetting::Steer::Slider)
    if (mq::RectTransform* wheel = steerWheelImage.Get())
      wheel->GetTransform().SetLocalEulerAngles(mq::Vec3(0.0f, 0.0f, steerInput * -450.0f));

  // During layout editing the shift buttons have to stay reachable so that they can be dragged, so
  // the clutch rule rests.
  if (!canDragUI) {
    if (s.isUseClutch) {
      // With the clutch in use, gears can be changed while the pedal is more than half down.
      // Update's shift keys read the same button state.
      const bool down = clutchInput > 0.5f;
      SetReachable(shiftUpButton.Get(), down);
      SetReachable(shiftDownButton.Get(), down);
    } else if (shiftUpButton && !shiftUpButton->Interactable()) {
      SetReachable(shiftUpButton.Get(), true);
      SetReachable(shiftDownButton.Get(), true);
    }
  }

  mq::VehicleController* controller = ControllerOf(car);
  if (!controller) return;
  const mq::DataBus& bus = controller->Bus();
  // A random -5 to 4 makes the engine speed flicker like a live gauge. The channel counts
  // thousandths, so 3500000 reads as 3500 and is shown as 3495 to 3504. The bar and the red zone
  // use the same jittered number.
  std::uniform_int_distribution<int> noise(-5, 4);
  const int rpm = bus.Vehicle(mq::VehicleChannel::EngineRpm) / 1000 + noise(jitter);
  SetText(engineSpeedText.Get(), std::to_string(rpm));
  if (mq::Slider* bar = engineSpeedBar.Get()) bar->SetValueWithoutNotify(static_cast<float>(rpm));
  const float maxRpm = static_cast<float>(controller->Settings().engine.maxRpm);
  // Red above 80 percent of the maximum: with 7000 that is above 5600.
  if (mq::Image* fill = engineSpeedFill.Get())
    fill->color = static_cast<float>(rpm) > 0.8f * maxRpm ? mq::Color(1.0f, 0.23f, 0.2f, 1.0f) : mq::Color(1, 1, 1, 1);
  const int gear = bus.Vehicle(mq::VehicleChannel::GearboxGear);
  SetText(gearText.Get(), gear == -1 ? "R" : gear == 0 ? "N" : std::to_string(gear));
  // The factor turns thousandths of a metre per second into km/h: 27778 * 3600 / 1000000 = 100,
  // with the fraction cut off. The product is formed in 64 bits so that it cannot overflow.
  const std::int64_t speed = static_cast<std::int64_t>(bus.Vehicle(mq::VehicleChannel::Speed)) * 3600 / 1000000;
  SetText(speedText.Get(), std::to_string(speed));
}

// ----- toggles, speeds, scale -----

void InGameUI::ClutchToggle(bool isOn) {
  // Runs from the toggle's event, from LoadPedalSetting and from SetTarget, so it must give the
  // same result when repeated. It changes the record in memory without storing it.
  if (pedalSetting) pedalSetting->isUseClutch = isOn;
  Fade(clutchPanel.Get(), isOn);
  if (GVehicle* car = target.Get())
    if (mq::VehicleStandardInput* input = car->vPStandardInput.Get()) input->applyClutchOnHandbrake = !isOn;
}
void InGameUI::MinimapToggle(bool isOn) {
  if (pedalSetting) pedalSetting->isShownMinimap = isOn;
  Fade(minimapPanel.Get(), isOn);
}
void InGameUI::ChatToggle(bool isOn) {
  if (pedalSetting) pedalSetting->isShownChat = isOn;
  Fade(chatMiniPanel.Get(), isOn);
}
void InGameUI::CameraToggle(bool isOn) {
  if (pedalSetting) pedalSetting->isShownCamera = isOn;
  Fade(cameraPanel.Get(), isOn);
}

void InGameUI::SetThrottleInputSpeed(float value) {
  // Clamped before use, so the record, the rate and the text agree. The plus button at 10 asks for
  // 10.1 and stays at 10.
  value = UsableSpeed(value, 6.0f);
  if (pedalSetting) pedalSetting->throttleInputSpeed = value;
  throttlePressRate = value;
  SetText(throttleInputSpeedText.Get(), OneDecimal(value));
}
void InGameUI::SetBrakeInputSpeed(float value) {
  value = UsableSpeed(value, 8.0f);
  if (pedalSetting) pedalSetting->brakeInputSpeed = value;
  brakePressRate = value;
  SetText(brakeInputSpeedText.Get(), OneDecimal(value));
}
void InGameUI::SetClutchInputSpeed(float value) {
  value = UsableSpeed(value, 10.0f);
  if (pedalSetting) pedalSetting->clutchInputSpeed = value;
  clutchPressRate = value;
  SetText(clutchInputSpeedText.Get(), OneDecimal(value));
}
void InGameUI::SetSteerInputSpeed(float value) {
  value = UsableSpeed(value, 5.0f);
  if (pedalSetting) pedalSetting->steerInputSpeed = value;
  steerMoveRate = value;
  SetText(steerInputSpeedText.Get(), OneDecimal(value));
}

// The plus and minus buttons step from the speed in use (a stored speed outside 1..10 is used
// clamped), so a step never jumps back out of range.
void InGameUI::ThrottleInputSpeedPlusBtn() { SetThrottleInputSpeed(UsableSpeed(throttlePressRate, 6.0f) + 0.1f); }
void InGameUI::ThrottleInputSpeedMinusBtn() { SetThrottleInputSpeed(UsableSpeed(throttlePressRate, 6.0f) - 0.1f); }
void InGameUI::BrakeInputSpeedPlusBtn() { SetBrakeInputSpeed(UsableSpeed(brakePressRate, 8.0f) + 0.1f); }
void InGameUI::BrakeInputSpeedMinusBtn() { SetBrakeInputSpeed(UsableSpeed(brakePressRate, 8.0f) - 0.1f); }
void InGameUI::ClutchInputSpeedPlusBtn() { SetClutchInputSpeed(UsableSpeed(clutchPressRate, 10.0f) + 0.1f); }
void InGameUI::ClutchInputSpeedMinusBtn() { SetClutchInputSpeed(UsableSpeed(clutchPressRate, 10.0f) - 0.1f); }
void InGameUI::SteerInputSpeedPlusBtn() { SetSteerInputSpeed(UsableSpeed(steerMoveRate, 5.0f) + 0.1f); }
void InGameUI::SteerInputSpeedMinusBtn() { SetSteerInputSpeed(UsableSpeed(steerMoveRate, 5.0f) - 0.1f); }

void InGameUI::ScaleSlider(float value) {
  if (!std::isfinite(value)) return;
  // The slider is in percent: 80 gives a scale of 0.8.
  const float s = value / 100.0f;
  if (pedalSetting) pedalSetting->inGameUIScale = s;
  char text[32];
  std::snprintf(text, sizeof text, "\xE2\x98\x93 %.2f", static_cast<double>(s));
  SetText(scaleText.Get(), text);
  for (const auto& control : movable)
    if (mq::RectTransform* rect = control.Get()) rect->GetTransform().localScale = mq::Vec3(s, s, 1.0f);
  // Placement measures the controls on screen, so it has to follow the new scale: an enlarged
  // control may now reach over the edge.
  if (pedalSetting) PlaceMovableControls();
}

// ----- the record -----

std::array<mq::Vec2*, 12> InGameUI::Offsets() {
  // The order has to match movable, drags and placedAway, which share the index; the brake is at
  // 7, not next to the throttle. Callers must check that the record exists, and the pointers lead
  // into it, so they should not be kept beyond the call.
  PedalSetting& s = *pedalSetting;
  return {&s.SteerCustomPos,  &s.ThrottleCustomPos, &s.ClutchCustomPos,  &s.ShiftUpCustomPos,
          &s.ShiftDownCustomPos, &s.HandBrakeCustomPos, &s.HUDCustomPos, &s.BrakeCustomPos,
          &s.CameraCustomPos, &s.MinimapCustomPos,  &s.ChatMiniCustomPos, &s.InputsHUDCustomPos};
}

void InGameUI::PlaceMovableControls() {
  if (!pedalSetting) return;
  placedForScreen = mq::UiScreen::Size();
  const std::array<mq::Vec2*, 12> offsets = Offsets();
  for (std::size_t i = 0; i < movable.size(); ++i) {
    mq::RectTransform* rect = movable[i].Get();
    if (!rect) continue;
    mq::Vec2 offset = *offsets[i];
    // A damaged offset becomes 0, since NaN would spoil the transform and the bounds test below.
    if (!std::isfinite(offset.x) || !std::isfinite(offset.y)) offset = mq::Vec2(0.0f);
    mq::Transform& t = rect->GetTransform();
    // The stored offset is applied first, because the bounds below have to be measured at that
    // place.
    t.localPosition = mq::Vec3(offset.x, offset.y, 0.0f);
    placedAway[i] = false;
    // Kept on the screen: a record saved on a larger screen may put a control outside this one.
    const mq::Rect bounds = rect->ScreenBounds();
    const mq::Vec2 screen = placedForScreen;
    // An element or a screen without a size cannot be checked, so the control stays at its stored
    // offset.
    if (bounds.width <= 0.0f || screen.x <= 0.0f || screen.y <= 0.0f) continue;
    mq::Vec2 shift(0.0f);
    // A control 200 wide at x = 1850 on a 1920 screen ends at 2050 and is moved by -130. One wider
    // than the screen, say 2000 at x = 10, would need -90, but the max limits this to -10, so its
    // left edge stays visible. The vertical direction works the same way.
    if (bounds.x < 0.0f) shift.x = -bounds.x;
    else if (bounds.x + bounds.width > screen.x) shift.x = std::max(screen.x - (bounds.x + bounds.width), -bounds.x);
    if (bounds.y < 0.0f) shift.y = -bounds.y;
    else if (bounds.y + bounds.height > screen.y) shift.y = std::max(screen.y - (bounds.y + bounds.height), -bounds.y);
    if (shift.x == 0.0f && shift.y == 0.0f) continue;
    const mq::RectTransform* parent = rect->ParentRect();
    mq::Vec2 a, b;
    // The shift is in screen pixels but localPosition is in the parent's units. Converting the
    // corner before and after the shift and taking the difference accounts for the canvas scale.
    // If a conversion fails, the stored offset stands.
    if (!parent || !parent->ScreenPointToLocal(bounds.Min(), a) || !parent->ScreenPointToLocal(bounds.Min() + shift, b))
      continue;
    t.localPosition = mq::Vec3(offset.x + (b.x - a.x), offset.y + (b.y - a.y), 0.0f);
    // The record keeps its offset; the mark tells SetMode not to overwrite it with this corrected
    // position.
    placedAway[i] = true;
  }
}

void InGameUI::LoadPedalSetting(const PedalSetting& setting) {
  // Adopted first, because the setters below write their values into pedalSetting and skip that
  // when there is none.
  pedalSetting = setting;
  SetSteerInput(setting.steer);
  SetBrakeInput(setting.brake);
  SetThrottleInput(setting.throttle);
  SetClutchInput(setting.clutch);
  if (mq::VehicleCameraController* camera = vPCameraController.Get()) camera->customViewIndex = setting.customCameraIndex;
  auto setToggle = [this](mq::Toggle* toggle, bool on, void (InGameUI::*handler)(bool)) {
    if (toggle) {
      toggle->SetIsOn(on);  // runs the handler when the value changes
      if (toggle->IsOn() == on) (this->*handler)(on);  // and shows the panel either way
    } else {
      (this->*handler)(on);
    }
  };
  setToggle(minimapToggle.Get(), setting.isShownMinimap, &InGameUI::MinimapToggle);
  setToggle(clutchToggle.Get(), setting.isUseClutch, &InGameUI::ClutchToggle);
  setToggle(chatToggle.Get(), setting.isShownChat, &InGameUI::ChatToggle);
  setToggle(cameraToggle.Get(), setting.isShownCamera, &InGameUI::CameraToggle);
  SetText(throttleInputSpeedText.Get(), OneDecimal(setting.throttleInputSpeed));
  SetText(brakeInputSpeedText.Get(), OneDecimal(setting.brakeInputSpeed));
  SetText(clutchInputSpeedText.Get(), OneDecimal(setting.clutchInputSpeed));
  SetText(steerInputSpeedText.Get(), OneDecimal(setting.steerInputSpeed));
  // Kept as stored; the step uses them clamped to 1..10.
  throttlePressRate = setting.throttleInputSpeed;
  clutchPressRate = setting.clutchInputSpeed;
  brakePressRate = setting.brakeInputSpeed;
  steerMoveRate = setting.steerInputSpeed;
  // Places the controls at the old scale; ScaleSlider, reached on each path below, places them
  // again once the new scale is set.
  PlaceMovableControls();
  if (mq::Slider* slider = scaleSlider.Get()) {
    const float before = slider->Value();
    slider->SetValue(setting.inGameUIScale * 100.0f);
    // The slider's event runs ScaleSlider when its value changes. If the value stays the same,
    // because it was equal or was limited to the same end of the range, the scale has to be
    // applied directly.
    if (slider->Value() == before) ScaleSlider(slider->Value());
  } else {
    ScaleSlider(setting.inGameUIScale * 100.0f);
  }
}

void InGameUI::StorePedalSetting() {
  if (!pedalSetting) return;
  // The whole record is written under one key, so storing for one change also stores the other
  // unsaved ones.
  PlayerPrefsEx::SetObject(Const::PrefsKey::PedalSetting, *pedalSetting);
  PlayerPrefsEx::Save();
}

// ----- layout editing -----

void InGameUI::SetMode(Mode mode) {
  const std::array<mq::CanvasGroup*, 6> panels{editBackground.Get(), editMenu.Get(), steerChangeKindButton.Get(),
                                               throttleControls.changeKindButton.Get(),
                                               brakeControls.changeKindButton.Get(),
                                               clutchControls.changeKindButton.Get()};
  // Modes other than these two change nothing here.
  if (mode == Mode::PedalSetthing) {
    for (mq::CanvasGroup* g : panels) FadeIn(g);
    CanDragUI(true);
  } else if (mode == Mode::ControlVehicle) {
    for (mq::CanvasGroup* g : panels) FadeOut(g);
    if (hooks.showMenu) hooks.showMenu();
    // Dragging ends before the positions are read, so they are final when they go into the record.
    CanDragUI(false);
    if (pedalSetting) {
      // Each control's local position becomes its stored offset, the same quantity
      // PlaceMovableControls applies on loading.
      const std::array<mq::Vec2*, 12> offsets = Offsets();
      for (std::size_t i = 0; i < movable.size(); ++i) {
        const mq::RectTransform* rect = movable[i].Get();
        if (!rect) continue;
        // A control shown moved onto the screen keeps its stored offset until the player drags it.
        const RectTransformDrag* drag = drags[i].Get();
        if (placedAway[i] && !(drag && drag->WasDragged())) continue;
        const mq::Vec3 p = rect->GetTransform().localPosition;
        *offsets[i] = mq::Vec2(p.x, p.y);
        // The stored offset now equals the position on screen, so the control counts as placed by
        // the player.
        placedAway[i] = false;
      }
      // This also stores the kinds, speeds, scale and toggles changed during editing.
      StorePedalSetting();
    }
  }
}

void InGameUI::CanDragUI(bool canDrag) {
  // UpdateReadouts reads this flag too: while it is set, the clutch rule leaves the shift buttons
  // alone.
  canDragUI = canDrag;
  for (const auto& d : drags)
    if (RectTransformDrag* drag = d.Get()) drag->SetEnabled(canDrag);
  if (canDrag) {
    SetReachable(shiftUpButton.Get(), true);
    SetReachable(shiftDownButton.Get(), true);
  } else if (pedalSetting && pedalSetting->isUseClutch) {
    // Locks the buttons right away; UpdateReadouts frees them when the clutch is pressed past
    // half.
    SetReachable(shiftUpButton.Get(), false);
    SetReachable(shiftDownButton.Get(), false);
  }
}

// The defaults take effect at once but are not stored by this call; ending the editing stores
// them.
void InGameUI::ResetButton() { LoadPedalSetting(PedalSetting::GetDefault()); }

void InGameUI::OkButotn() {
  // The menu first, then the end of editing (which opens it too, through the same hook).
  SetMode(Mode::ControlVehicle);
}

void InGameUI::Awake() {
  // Controls start fixed, so a touch while driving does not move them. CanDragUI turns dragging on
  // when editing begins.
  for (const auto& d : drags)
    if (RectTransformDrag* drag = d.Get()) drag->SetEnabled(false);
}

}  // namespace mirquenta
