#pragma once
// InGameUI: the driving cockpit of the player's car.
//
// Driving side: the throttle, brake and clutch pedals and the steering can each be a touch
// button, a slider or a pressure-sensitive area (the steering also device tilt). Each control
// gives a raw target; a rate-limited value follows it at the control's input speed, and every
// physics step the values are written into the car's standard input as its external values.
// The keyboard and a gamepad work the same values: a held key is a held touch button (it ramps at
// the control's input speed and falls at its release rate), a stick or trigger is a slider
// target. Handbrake, shift up and down and the camera button act the same from touch, keys and
// pad buttons.
//
// Display side: input bars, pressure overlays, the steering-wheel picture, rpm gauge with its red
// zone, gear, km/h, the shift buttons gated by the clutch, the four panel toggles, the input
// speeds, the scale of the movable controls, and the layout-editing mode in which each of the
// twelve movable controls can be dragged (RectTransformDrag). The record (PedalSetting) is stored
// when an automatic car is bound, when the camera view changes and when editing ends.
//
// The screen elements are built by BuildInGameUI (InGameUIBuild.h); every reference may be empty.
#include <array>
#include <functional>
#include <optional>
#include <random>
#include <string>

#include "driving/PedalSetting.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Selectable.h"
#include "platform/vehicle/VehicleBehaviours.h"

namespace mirquenta {

class GVehicle;
class RectTransformDrag;

// Moves `value` toward `target` by at most `maxDelta` (the target itself when it is that close).
float MoveTowards(float value, float target, float maxDelta);

// What the keyboard and a gamepad ask for this step.
struct DeviceDemand {
  // Held keys or pad buttons (button semantics).
  bool throttleKey = false, brakeKey = false, clutchKey = false, leftKey = false, rightKey = false,
       handbrakeKey = false;
  // Analogue pad readings (slider semantics): triggers 0..1, stick -1..1; nullopt when at rest.
  std::optional<float> throttleAxis, brakeAxis, steerAxis;
};

// Where the last input came from; the cockpit shows the key and pad bindings for the last two.
enum class InputDevice { Touch, Keyboard, Gamepad };

// The screen elements of one pedal (throttle, brake or clutch).
struct PedalControls {
  mq::Ref<mq::CanvasGroup> buttonPanel, sliderPanel, pressPanel;
  mq::Ref<mq::Slider> slider;
  mq::Ref<mq::RectTransform> pressArea;
  mq::Ref<mq::Image> pressOverlay;
  mq::Ref<mq::Text> kindText;
  mq::Ref<mq::CanvasGroup> changeKindButton;
  mq::Ref<mq::Text> bindingText;  // key and pad bindings, shown for desktop input
};

class InGameUI : public mq::Component {
 public:
  enum class Mode : std::int32_t { ControlVehicle = 0, PedalSetthing = 1 };
  enum class Source { Touch, Key, Pad };

  // ----- outward -----
  struct Hooks {
    // Opens the out-game menu (when layout editing ends).
    std::function<void()> showMenu;
  };
  Hooks hooks;

  // ----- driving side -----
  void SetTarget(GVehicle* newTarget);
  GVehicle* GetTarget() const { return target.Get(); }

  void SetSteerInput(PedalSetting::Steer steer);
  void SetThrottleInput(PedalSetting::Throttle throttle);
  void SetBrakeInput(PedalSetting::Brake brake);
  void SetClutchInput(PedalSetting::Clutch clutch);

  void OnThrottle();
  void OffThrottle();
  void OnClutch();
  void OffClutch();
  void OnBrake();
  void OffBrake();
  void OnHandBrake();
  void OffHandBrake();
  void RightSteer();
  void LeftSteer();
  void CenterSteer();
  void OnSteerRight3DPressButton();
  void OffSteerRight3DPressButton();
  void OnSteerLeft3DPressButton();
  void OffSteerLeft3DPressButton();
  void ShiftUp();
  void ShiftDown();
  void ChangeCamera();
  void ChangeSteer();
  void ChangeThrottle();
  void ChangeClutch();
  void ChangeBrake();

  // Shaping (h: the step length in seconds).
  static float ProcessSingleValue(float value, bool pressed, float pressRate, float releaseRate, float h);
  static float ProcessSingleValue(float value, float rate, float target, float h);
  static float ProcessSymmetricValue(float value, bool positivePressed, bool negativePressed, float moveRate,
                                     float centerRate, float h);
  // Tilt steering's target from the device's x acceleration (g): gain, clamp and dead zone.
  static float TiltTarget(float accelerationX);

  // Pressure rates of the areas: the first touch inside the area, as a fraction of its maximum.
  float GetThrottle3DPressRate() const;
  float GetClutch3DPressRate() const;
  float GetBrake3DPressRate() const;
  float GetSteerRight3DPressRate() const;
  float GetSteerLeft3DPressRate() const;

  // One physics step of h seconds with the devices' demands (FixedUpdate reads the devices).
  void Step(const DeviceDemand& devices, float h);
  static DeviceDemand ReadDevices();

  // ----- display and settings side -----
  void LoadPedalSetting(const PedalSetting& pedalSetting);
  bool HasPedalSetting() const { return pedalSetting.has_value(); }
  const PedalSetting& GetPedalSetting() const { return *pedalSetting; }
  void SetMode(Mode mode);
  Mode CurrentMode() const { return canDragUI ? Mode::PedalSetthing : Mode::ControlVehicle; }
  void CanDragUI(bool canDrag);
  bool CanDrag() const { return canDragUI; }
  void ClutchToggle(bool isOn);
  void MinimapToggle(bool isOn);
  void ChatToggle(bool isOn);
  void CameraToggle(bool isOn);
  void ThrottleInputSpeedPlusBtn();
  void ThrottleInputSpeedMinusBtn();
  void BrakeInputSpeedPlusBtn();
  void BrakeInputSpeedMinusBtn();
  void ClutchInputSpeedPlusBtn();
  void ClutchInputSpeedMinusBtn();
  void SteerInputSpeedPlusBtn();
  void SteerInputSpeedMinusBtn();
  void ScaleSlider(float value);
  void ResetButton();
  void OkButotn();
  // Layout editing as the configuration screen starts it.
  void StartLayoutEditing() { SetMode(Mode::PedalSetthing); }

  // Every frame's readouts (Update calls it).
  void UpdateReadouts();
  // Places each movable control at its stored offset, or at the nearest place fully on the
  // screen when the offset would put it (partly) off.
  void PlaceMovableControls();
  InputDevice LastInputDevice() const { return lastDevice; }

  void Awake() override;
  void FixedUpdate() override;
  void Update() override;

  // ----- working state -----
  float throttleInput = 0, clutchInput = 0, brakeInput = 0, steerInput = 0;
  bool isThrottlePressed = false, isClutchPressed = false, isBrakePressed = false;
  bool isSteerLeftPressed = false, isSteerRightPressed = false;
  bool isHandbrakePressed = false;
  float throttlePressRate = 6.0f;
  float throttleReleaseRate = 10.0f;
  float clutchPressRate = 10.0f;
  float clutchReleaseRate = 10.0f;
  float brakePressRate = 8.0f;
  float brakeReleaseRate = 10.0f;
  float steerMoveRate = 5.0f;
  float steerCenterRate = 3.5f;
  float press3DMaxAplha = 150.0f;

  // ----- screen elements -----
  PedalControls throttleControls, brakeControls, clutchControls;
  mq::Ref<mq::CanvasGroup> steerButtonPanel, steerSliderPanel, steerTiltPanel, steerPressPanel;
  mq::Ref<mq::Slider> steerSlider;
  mq::Ref<mq::RectTransform> steerWheelImage;
  mq::Ref<mq::RectTransform> tiltIndicator;
  mq::Ref<mq::Text> tiltText;
  mq::Ref<mq::RectTransform> steerRightArea, steerLeftArea;
  mq::Ref<mq::Image> steerRightOverlay, steerLeftOverlay;
  mq::Ref<mq::Text> steerKindText;
  mq::Ref<mq::CanvasGroup> steerChangeKindButton;
  mq::Ref<mq::Text> steerBindingText;
  mq::Ref<mq::CanvasGroup> clutchPanel;
  mq::Ref<mq::CanvasGroup> shiftUpPanel, shiftDownPanel;
  mq::Ref<mq::Button> shiftUpButton, shiftDownButton;
  mq::Ref<mq::CanvasGroup> cameraPanel, minimapPanel, chatMiniPanel;
  std::vector<mq::Ref<mq::Text>> bindingTexts;  // the other buttons' bindings
  // Readouts.
  mq::Ref<mq::Text> gearText, engineSpeedText, maxEngineSpeedText, speedText;
  mq::Ref<mq::Slider> engineSpeedBar;
  mq::Ref<mq::Image> engineSpeedFill;
  std::array<mq::Ref<mq::Slider>, 4> inputBars{};  // throttle, brake, clutch, steering
  // Settings.
  mq::Ref<mq::Toggle> clutchToggle, minimapToggle, chatToggle, cameraToggle;
  mq::Ref<mq::Text> throttleInputSpeedText, brakeInputSpeedText, clutchInputSpeedText, steerInputSpeedText;
  mq::Ref<mq::Slider> scaleSlider;
  mq::Ref<mq::Text> scaleText;
  mq::Ref<mq::CanvasGroup> editBackground, editMenu;
  // The twelve movable controls: steering, throttle, clutch, shift up, shift down, handbrake,
  // driving readout, brake, camera button, minimap, small chat window, input bars.
  std::array<mq::Ref<mq::RectTransform>, 12> movable{};
  std::array<mq::Ref<RectTransformDrag>, 12> drags{};
  mq::Ref<mq::VehicleCameraController> vPCameraController;

 private:
  void SetKind(int kind, int count, const std::array<mq::CanvasGroup*, 4>& panels, mq::Text* kindText);
  float PressRate(bool flag, const mq::RectTransform* area) const;
  void SetThrottleInputSpeed(float value);
  void SetBrakeInputSpeed(float value);
  void SetClutchInputSpeed(float value);
  void SetSteerInputSpeed(float value);
  void StorePedalSetting();
  void ShowBindings(bool shown);
  void NoteDevice();
  std::array<mq::Vec2*, 12> Offsets();

  mq::Ref<GVehicle> target;
  std::optional<PedalSetting> pedalSetting;
  bool canDragUI = false;
  Source throttleSource = Source::Touch, brakeSource = Source::Touch, clutchSource = Source::Touch,
         steerSource = Source::Touch;
  bool shiftUpHeld = false, shiftDownHeld = false, cameraHeld = false;
  InputDevice lastDevice = InputDevice::Touch;
  bool bindingsShown = true;
  std::array<bool, 12> placedAway{};  // shown elsewhere than the stored offset says
  mq::Vec2 placedForScreen{0.0f};
  std::minstd_rand jitter{20261225u};
};

}  // namespace mirquenta
