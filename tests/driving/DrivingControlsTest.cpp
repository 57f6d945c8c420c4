// The driving controls: the shaping rules, each control kind worked through the cockpit's own
// screen elements with fingers (pressure included), tilt, the keyboard and a gamepad reaching the
// same values as the touch controls, the clutch rules of automatic cars, the shift gate, the
// toggles, the input-speed clamps, dragging and the on-screen placement of stored offsets.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>

#include "../car/CarWorld.h"
#include "app/InGameBuild.h"
#include "audio/UISound.h"
#include "common/Const.h"
#include "common/UiBuild.h"
#include "driving/InGameUI.h"
#include "driving/RectTransformDrag.h"
#include "platform/input/Input.h"
#include "platform/prefs/PrefsStore.h"
#include "platform/script/ScenarioRunner.h"
#include "platform/tween/Tween.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/vehicle/DataBus.h"
#include "storage/Enc.h"
#include "storage/PlayerPrefsEx.h"
#include "support/TempDir.h"

namespace mirquenta {
namespace {

constexpr float h = 0.02f;

// The record as stored, or nothing.
std::optional<PedalSetting> Stored() {
  if (!PlayerPrefsEx::GetString(Const::PrefsKey::PedalSetting)) return std::nullopt;
  return PlayerPrefsEx::GetObject(Const::PrefsKey::PedalSetting, PedalSetting{});
}

// ----- the shaping rules alone -----

int StepsToReach(float value, float target, const std::function<float(float)>& step, int limit = 200) {
  for (int i = 1; i <= limit; ++i) {
    value = step(value);
    if (value == target) return i;
  }
  return -1;
}

TEST(ShapingRules, SteeringButtonsMoveReturnAndReverseAtTheirRates) {
  // Holding right from the centre: 5 per second, full lock after 10 steps.
  EXPECT_EQ(StepsToReach(0.0f, 1.0f, [](float v) { return InGameUI::ProcessSymmetricValue(v, true, false, 5, 3.5f, h); }), 10);
  // Let go at full lock: back to the centre at 3.5 per second, 15 steps, the last landing on 0.
  EXPECT_EQ(StepsToReach(1.0f, 0.0f, [](float v) { return InGameUI::ProcessSymmetricValue(v, false, false, 5, 3.5f, h); }), 15);
  // Left while at full right: 8.5 per second until the value is negative, then 5.
  float v = 1.0f;
  v = InGameUI::ProcessSymmetricValue(v, false, true, 5, 3.5f, h);
  EXPECT_NEAR(v, 1.0f - 8.5f * h, 1e-6f);
  while (v >= 0.0f) v = InGameUI::ProcessSymmetricValue(v, false, true, 5, 3.5f, h);
  const float before = v;
  v = InGameUI::ProcessSymmetricValue(v, false, true, 5, 3.5f, h);
  EXPECT_NEAR(before - v, 5.0f * h, 1e-6f);
  // Both held: the value stays.
  EXPECT_EQ(InGameUI::ProcessSymmetricValue(0.37f, true, true, 5, 3.5f, h), 0.37f);
  // Leaving exact centre to the left counts as a reversal for one step, to the right it does not.
  const float first = InGameUI::ProcessSymmetricValue(0.0f, false, true, 5, 3.5f, h);
  EXPECT_NEAR(first, -8.5f * h, 1e-6f);
  EXPECT_NEAR(InGameUI::ProcessSymmetricValue(first, false, true, 5, 3.5f, h) - first, -5.0f * h, 1e-6f);
  EXPECT_NEAR(InGameUI::ProcessSymmetricValue(0.0f, true, false, 5, 3.5f, h), 5.0f * h, 1e-6f);
}

TEST(ShapingRules, APedalButtonRisesAtItsSpeedAndFallsAtTheReleaseRate) {
  for (float speed : {1.0f, 6.0f, 10.0f}) {
    SCOPED_TRACE(speed);
    float v = 0.0f;
    for (int i = 0; i < 5; ++i) v = InGameUI::ProcessSingleValue(v, true, speed, 10.0f, h);
    EXPECT_NEAR(v, std::min(1.0f, speed * 0.1f), 1e-5f);
    const float held = v;
    v = InGameUI::ProcessSingleValue(v, false, speed, 10.0f, h);
    EXPECT_NEAR(held - v, std::min(held, 10.0f * h), 1e-6f) << "the release rate whatever the speed";
  }
  // A target: approached at the rate, never passed; a broken target counts as rest.
  EXPECT_NEAR(InGameUI::ProcessSingleValue(0.0f, 6.0f, 0.5f, h), 0.12f, 1e-6f);
  EXPECT_EQ(InGameUI::ProcessSingleValue(0.45f, 6.0f, 0.5f, h), 0.5f);
  EXPECT_NEAR(InGameUI::ProcessSingleValue(0.5f, 6.0f, std::nanf(""), h), 0.38f, 1e-6f);
}

TEST(ShapingRules, TiltHasAGainAClampAndADeadZone) {
  struct Case {
    float x, expected;
  };
  for (const Case c : {Case{0.05f, 0.0f}, Case{-0.05f, 0.0f}, Case{0.06f, 0.105f}, Case{-0.06f, -0.105f},
                       Case{1.0f / 1.75f, 1.0f}, Case{0.9f, 1.0f}, Case{-3.0f, -1.0f}, Case{std::nanf(""), 0.0f}}) {
    SCOPED_TRACE(c.x);
    EXPECT_NEAR(InGameUI::TiltTarget(c.x), c.expected, 1e-5f);
  }
}

// ----- the cockpit on a car -----

class Cockpit : public cartest::CarWorld {
 protected:
  void SetUp() override {
    CarWorld::SetUp();
    ASSERT_TRUE(temp.Made());
    mq::Prefs::SetDataDirectory(temp.Path());
    Const::App::PASS = "cockpit-test-pass";
    Const::App::SALT = "cockpit-test-salt";
    mq::Input::Reset();
    mq::Input::SetTouchPressureSupported(false);
    mq::UiScreen::SetSizeOverride(mq::Vec2(1920.0f, 1080.0f));
    engine.SetTargetFrameRate(50);
    mq::GameObject::Create("UISound")->AddComponent<UISound>();
    mq::GameObject* canvas = ui_build::CanvasRoot("InGameUI", nullptr, 0);
    ui = canvas->AddComponent<InGameUI>();
    auto* cameraObject = mq::GameObject::Create("GameCamera");
    follow = cameraObject->AddComponent<mq::VehicleCameraController>();
    BuildInGameUI(canvas, ui, nullptr, follow);
    engine.Frame(0.0f);
    ui->LoadPedalSetting(PedalSetting::GetDefault());
  }
  void TearDown() override {
    mq::Input::Reset();
    mq::Input::SetTouchPressureSupported(std::nullopt);
    mq::UiScreen::SetSizeOverride(mq::Vec2(0.0f));
    mq::Prefs::Close();
    mq::Prefs::SetDataDirectory({});
    Const::App::PASS.clear();
    Const::App::SALT.clear();
    Enc::Reset();
  }

  GVehicle* Bind(GVehicleName model) {
    GVehicle* car = LocalCar(model);
    ui->SetTarget(car);
    input = car->vPStandardInput.Get();
    return car;
  }
  // Runs whole physics steps (one frame each).
  void Steps(int n) {
    for (int i = 0; i < n; ++i) engine.Frame(h);
  }
  void EditKinds(PedalSetting::Steer steer, PedalSetting::Throttle pedals) {
    PedalSetting s = ui->GetPedalSetting();
    s.steer = steer;
    s.throttle = pedals;
    s.brake = static_cast<PedalSetting::Brake>(pedals);
    s.clutch = static_cast<PedalSetting::Clutch>(pedals);
    ui->LoadPedalSetting(s);
    Steps(15);  // the panels' fades
  }

  mq::test::TempDir temp{"mq-cockpit"};
  mq::TweenSystem tweens{engine};
  mq::EventSystem events{engine};
  std::ostringstream out;
  mq::script::ScenarioRunner runner{engine, out};
  InGameUI* ui = nullptr;
  mq::VehicleCameraController* follow = nullptr;
  mq::VehicleStandardInput* input = nullptr;
};

TEST_F(Cockpit, EachKindDrivesTheCarThroughItsOwnScreenElements) {
  Bind(GVehicleName::ar8);
  // Buttons: the throttle button held for 0.1 s at speed 6 gives 0.6; the steering buttons.
  EditKinds(PedalSetting::Steer::Button, PedalSetting::Throttle::Button);
  runner.Press("InGameUI/ThrottleSlot/Throttle/ButtonPanel/Button");
  runner.Press("InGameUI/SteerSlot/Steer/ButtonPanel/RightButton");
  const float throttle0 = input->externalThrottle, steer0 = input->externalSteer;
  ASSERT_GT(throttle0, 0.0f);
  Steps(3);
  EXPECT_NEAR(input->externalThrottle, throttle0 + 3 * 6.0f * h, 1e-5f);
  EXPECT_NEAR(input->externalSteer, steer0 + 3 * 5.0f * h, 1e-5f);
  runner.ReleaseAll();
  Steps(20);
  EXPECT_EQ(input->externalThrottle, 0.0f);
  EXPECT_EQ(input->externalSteer, 0.0f);

  // Sliders: the value is the target; a released throttle slider goes to 0 and the throttle
  // falls at its input speed, a released brake slider stays.
  EditKinds(PedalSetting::Steer::Slider, PedalSetting::Throttle::Slider);
  mq::EventSystem& fingers = *mq::EventSystem::Current();
  fingers.PointerDown(1, ui->throttleControls.slider->ScreenPointForValue(0.8f));
  fingers.PointerDown(2, ui->brakeControls.slider->ScreenPointForValue(0.4f));
  fingers.PointerDown(3, ui->steerSlider->ScreenPointForValue(-0.5f));
  Steps(1);
  EXPECT_NEAR(input->externalThrottle, 6.0f * h, 1e-5f);
  EXPECT_NEAR(input->externalSteer, -5.0f * h, 1e-5f);
  ui->UpdateReadouts();
  EXPECT_NEAR(ui->steerWheelImage->GetTransform().LocalEulerAngles().z, ui->steerInput * -450.0f, 0.01f);
  Steps(40);
  EXPECT_NEAR(input->externalThrottle, 0.8f, 0.01f);
  EXPECT_NEAR(input->externalBrake, 0.4f, 0.01f);
  EXPECT_NEAR(input->externalSteer, -0.5f, 0.01f);
  fingers.PointerUp(1);
  fingers.PointerUp(2);
  fingers.PointerUp(3);
  EXPECT_EQ(ui->throttleControls.slider->Value(), 0.0f);
  EXPECT_NEAR(ui->brakeControls.slider->Value(), 0.4f, 0.01f);
  EXPECT_EQ(ui->steerSlider->Value(), 0.0f);
  const float before = input->externalThrottle;
  Steps(1);
  EXPECT_NEAR(before - input->externalThrottle, 6.0f * h, 1e-5f) << "down at the input speed, not the release rate";
  Steps(40);
  EXPECT_NEAR(input->externalBrake, 0.4f, 0.01f);
  ui->brakeControls.slider->SetValue(0.0f);

  // Pressure: half the maximum settles the pedal at 0.5, and the overlay fades with it.
  EditKinds(PedalSetting::Steer::Press, PedalSetting::Throttle::Press);
  runner.Press("InGameUI/ThrottleSlot/Throttle/PressPanel/PressArea", 0.5f);
  runner.Press("InGameUI/SteerSlot/Steer/PressPanel/LeftArea", 0.25f);
  Steps(30);
  EXPECT_NEAR(input->externalThrottle, 0.5f, 1e-5f);
  EXPECT_NEAR(input->externalSteer, -0.25f, 1e-5f);
  ui->UpdateReadouts();
  EXPECT_NEAR(ui->throttleControls.pressOverlay->color.a, 75.0f / 255.0f, 1e-4f);
  EXPECT_NEAR(ui->steerLeftOverlay->color.a, (150.0f - 150.0f * 0.25f) / 255.0f, 1e-4f);
  EXPECT_NEAR(ui->steerRightOverlay->color.a, 150.0f / 255.0f, 1e-4f);
  runner.ReleaseAll();
  Steps(30);
  EXPECT_EQ(input->externalThrottle, 0.0f) << "no finger: back to rest";

  // Tilt: the dead zone, then a blend toward the target (not at once); the indicator turns.
  EditKinds(PedalSetting::Steer::Tilt, PedalSetting::Throttle::Button);
  input->externalSteer = 0.0f;
  mq::Input::InjectAcceleration(mq::Vec3(0.05f, -1.0f, 0.0f));
  Steps(10);
  EXPECT_EQ(input->externalSteer, 0.0f);
  mq::Input::InjectAcceleration(mq::Vec3(0.6f, -1.0f, 0.0f));
  Steps(1);
  EXPECT_NEAR(input->externalSteer, 6.0f * h, 1e-5f);
  Steps(100);
  EXPECT_NEAR(input->externalSteer, 1.0f, 1e-3f);
  EXPECT_NEAR(ui->tiltIndicator->GetTransform().EulerAngles().z, 360.0f - 51.4f, 0.01f);
  EXPECT_EQ(ui->steerInput, 0.0f) << "tilt leaves the steering value alone";
  mq::Input::InjectAcceleration(std::nullopt);

  // The handbrake in every kind.
  runner.Press("InGameUI/HandBrakeSlot/HandBrake/Button");
  Steps(1);
  EXPECT_EQ(input->externalHandbrake, 1.0f);
  runner.ReleaseAll();
  Steps(1);
  EXPECT_EQ(input->externalHandbrake, 0.0f);
}

TEST_F(Cockpit, KeyboardAndGamepadReachTheSameValuesAsTheTouchControlsOverTheSameTime) {
  Bind(GVehicleName::ar8);
  EditKinds(PedalSetting::Steer::Button, PedalSetting::Throttle::Button);
  // Touch: throttle and right steering held for 7 steps.
  ui->OnThrottle();
  ui->RightSteer();
  Steps(7);
  const float touchThrottle = input->externalThrottle, touchSteer = input->externalSteer;
  ui->OffThrottle();
  ui->CenterSteer();
  Steps(30);
  ASSERT_EQ(input->externalThrottle, 0.0f);
  // Keyboard: the same 7 steps.
  mq::Input::InjectKey(mq::Key::W, true);
  mq::Input::InjectKey(mq::Key::Right, true);
  Steps(7);
  EXPECT_EQ(input->externalThrottle, touchThrottle);
  EXPECT_EQ(input->externalSteer, touchSteer);
  mq::Input::InjectKey(mq::Key::W, false);
  mq::Input::InjectKey(mq::Key::Right, false);
  Steps(1);
  EXPECT_NEAR(input->externalThrottle, touchThrottle - 10.0f * h, 1e-5f) << "a released key falls at the release rate";
  Steps(30);

  // Gamepad: a trigger and the stick are slider targets, approached at the input speeds.
  EditKinds(PedalSetting::Steer::Slider, PedalSetting::Throttle::Slider);
  mq::Input::InjectGamepadConnected(true);
  mq::Input::InjectGamepadAxis(mq::GamepadAxis::RightTrigger, 0.6f);
  mq::Input::InjectGamepadAxis(mq::GamepadAxis::LeftX, -0.3f);
  Steps(3);
  const float padThrottle = input->externalThrottle, padSteer = input->externalSteer;
  EXPECT_EQ(ui->LastInputDevice(), InputDevice::Gamepad);
  EXPECT_EQ(ui->throttleControls.bindingText->text, "RT");
  EXPECT_TRUE(ui->throttleControls.bindingText->IsEnabled());
  mq::Input::InjectGamepadAxis(mq::GamepadAxis::RightTrigger, 0.0f);
  mq::Input::InjectGamepadAxis(mq::GamepadAxis::LeftX, 0.0f);
  Steps(30);
  ui->throttleControls.slider->SetValue(0.6f);
  ui->steerSlider->SetValue(-0.3f);
  Steps(3);
  EXPECT_EQ(input->externalThrottle, padThrottle);
  EXPECT_EQ(input->externalSteer, padSteer);
  EXPECT_NEAR(padThrottle, 0.36f, 1e-5f);
  Steps(30);
  EXPECT_NEAR(input->externalThrottle, 0.6f, 1e-5f);
}

TEST_F(Cockpit, AnAutomaticTakesTheClutchOffAndAManualGatesTheShiftButtonsByTheClutch) {
  ui->clutchToggle->SetIsOn(true);
  ASSERT_TRUE(ui->GetPedalSetting().isUseClutch);
  GVehicle* automatic = Bind(GVehicleName::tgt86);
  EXPECT_FALSE(ui->clutchToggle->IsOn());
  EXPECT_FALSE(ui->clutchToggle->Interactable());
  EXPECT_FALSE(ui->GetPedalSetting().isUseClutch);
  EXPECT_TRUE(automatic->vPStandardInput->applyClutchOnHandbrake);
  const std::optional<PedalSetting> stored = Stored();
  ASSERT_TRUE(stored.has_value());
  EXPECT_FALSE(stored->isUseClutch);
  Steps(15);
  EXPECT_EQ(ui->clutchPanel->alpha, 0.0f);
  EXPECT_EQ(ui->shiftUpPanel->alpha, 0.0f);

  // A manual: shift buttons back, the clutch toggle free; with the clutch in use a gear changes
  // only with the clutch more than half down.
  GVehicle* manual = Bind(GVehicleName::ar8);
  EXPECT_TRUE(ui->clutchToggle->Interactable());
  EXPECT_TRUE(manual->vPStandardInput->applyClutchOnHandbrake);
  ui->clutchToggle->SetIsOn(true);
  EXPECT_FALSE(manual->vPStandardInput->applyClutchOnHandbrake);
  Steps(15);
  EXPECT_EQ(ui->shiftUpPanel->alpha, 1.0f);
  ui->clutchInput = 0.5f;
  ui->UpdateReadouts();
  EXPECT_FALSE(ui->shiftUpButton->Interactable());
  ui->clutchInput = 0.51f;
  ui->UpdateReadouts();
  EXPECT_TRUE(ui->shiftUpButton->Interactable());
  EXPECT_TRUE(ui->shiftDownButton->Interactable());

  // Each press writes the channel's value plus one: two presses between steps give two gears.
  mq::DataBus& bus = manual->vPVehicleController->Bus();
  bus.SetInput(mq::InputChannel::ManualGear, 1);
  ui->ShiftUp();
  ui->ShiftUp();
  EXPECT_EQ(bus.Input(mq::InputChannel::ManualGear), 3);
  ui->ShiftDown();
  EXPECT_EQ(bus.Input(mq::InputChannel::ManualGear), 2);

  // The camera button: the next view, kept in the record and stored.
  const int view = follow->customViewIndex;
  runner.Tap("InGameUI/CameraSlot/Camera/Button");
  EXPECT_EQ(follow->customViewIndex, view + 1);
  EXPECT_EQ(ui->GetPedalSetting().customCameraIndex, view + 1);
  EXPECT_EQ(Stored()->customCameraIndex, view + 1);
}

TEST_F(Cockpit, ReadoutsShowRpmGearAndSpeedFromTheCarsChannels) {
  GVehicle* car = Bind(GVehicleName::ar8);
  mq::DataBus& bus = car->vPVehicleController->Bus();
  const float maxRpm = static_cast<float>(car->vPVehicleController->Settings().engine.maxRpm);
  struct Case {
    std::int32_t gear;
    const char* text;
  };
  for (const Case c : {Case{-1, "R"}, Case{0, "N"}, Case{3, "3"}}) {
    bus.SetVehicle(mq::VehicleChannel::GearboxGear, c.gear);
    ui->UpdateReadouts();
    EXPECT_EQ(ui->gearText->text, c.text);
  }
  bus.SetVehicle(mq::VehicleChannel::Speed, 27778);
  bus.SetVehicle(mq::VehicleChannel::EngineRpm, 3000700);
  ui->UpdateReadouts();
  EXPECT_EQ(ui->speedText->text, "100");
  const int rpm = std::stoi(ui->engineSpeedText->text);
  EXPECT_GE(rpm, 2995);
  EXPECT_LE(rpm, 3004);
  EXPECT_EQ(ui->engineSpeedFill->color, mq::Color(1, 1, 1, 1));
  bus.SetVehicle(mq::VehicleChannel::EngineRpm, static_cast<std::int32_t>(maxRpm * 0.9f) * 1000);
  ui->UpdateReadouts();
  EXPECT_NE(ui->engineSpeedFill->color, mq::Color(1, 1, 1, 1)) << "the red zone";
  EXPECT_EQ(ui->engineSpeedBar->MaxValue(), maxRpm);
}

TEST_F(Cockpit, InputSpeedsAreClampedAndAStoredSpeedOutOfRangeStillDrives) {
  Bind(GVehicleName::ar8);
  for (int i = 0; i < 50; ++i) ui->ThrottleInputSpeedPlusBtn();
  EXPECT_EQ(ui->GetPedalSetting().throttleInputSpeed, 10.0f);
  EXPECT_EQ(ui->throttleInputSpeedText->text, "10.0");
  for (int i = 0; i < 120; ++i) ui->SteerInputSpeedMinusBtn();
  EXPECT_EQ(ui->GetPedalSetting().steerInputSpeed, 1.0f);
  EXPECT_EQ(ui->steerInputSpeedText->text, "1.0");
  ui->BrakeInputSpeedPlusBtn();
  EXPECT_EQ(ui->brakeInputSpeedText->text, "8.1");

  // A record with a frozen and a broken speed: the controls still move (clamped to 1..10), and
  // the record keeps what was stored.
  PedalSetting broken = PedalSetting::GetDefault();
  broken.throttleInputSpeed = 0.0f;
  broken.steerInputSpeed = std::nanf("");
  broken.brakeInputSpeed = 40.0f;
  ui->LoadPedalSetting(broken);
  ui->OnThrottle();
  ui->RightSteer();
  ui->OnBrake();
  Steps(1);
  EXPECT_NEAR(input->externalThrottle, 1.0f * h, 1e-6f);
  EXPECT_NEAR(input->externalSteer, 5.0f * h, 1e-6f);
  EXPECT_NEAR(input->externalBrake, 10.0f * h, 1e-6f);
  EXPECT_EQ(ui->GetPedalSetting().throttleInputSpeed, 0.0f);
  ui->ThrottleInputSpeedPlusBtn();
  EXPECT_NEAR(ui->GetPedalSetting().throttleInputSpeed, 1.1f, 1e-6f);
}

TEST_F(Cockpit, TogglesScaleResetAndTheLayoutAreKeptUntilEditingEnds) {
  Bind(GVehicleName::ar8);
  ui->SetMode(InGameUI::Mode::PedalSetthing);
  EXPECT_TRUE(ui->drags[9]->IsEnabled());
  runner.SetToggle("InGameUI/EditMenu/Card/MinimapToggle", false);
  Steps(15);
  EXPECT_FALSE(ui->GetPedalSetting().isShownMinimap);
  EXPECT_EQ(ui->minimapPanel->alpha, 0.0f);
  EXPECT_FALSE(Stored().has_value()) << "a toggle alone stores nothing";
  runner.SetSlider("InGameUI/EditMenu/Card/Scale/Slider", 85.0f);
  EXPECT_EQ(ui->scaleText->text, "\xE2\x98\x93 0.85");
  EXPECT_FLOAT_EQ(ui->movable[0]->GetTransform().localScale.x, 0.85f);

  // A drag puts the control's pivot under the finger: no grab offset.
  mq::RectTransform* steer = ui->movable[0].Get();
  const mq::Vec2 start = steer->ScreenCenter() + mq::Vec2(40.0f, 30.0f);
  mq::EventSystem::Current()->PointerDown(7, start);
  mq::EventSystem::Current()->PointerMove(7, start + mq::Vec2(100.0f, 50.0f));
  mq::EventSystem::Current()->PointerUp(7);
  const mq::Vec2 centre = steer->ScreenCenter();
  EXPECT_NEAR(centre.x, start.x + 100.0f, 0.5f);
  EXPECT_NEAR(centre.y, start.y + 50.0f, 0.5f);

  ui->OkButotn();
  EXPECT_FALSE(ui->CanDrag());
  EXPECT_FALSE(ui->drags[0]->IsEnabled());
  const std::optional<PedalSetting> stored = Stored();
  ASSERT_TRUE(stored.has_value());
  EXPECT_FALSE(stored->isShownMinimap);
  EXPECT_FLOAT_EQ(stored->inGameUIScale, 0.85f);
  EXPECT_NEAR(stored->SteerCustomPos.x, steer->GetTransform().localPosition.x, 1e-3f);
  EXPECT_GT(stored->SteerCustomPos.x, 0.0f);

  // Reset, then OK: the default record, offsets (0, 0), scale 1.
  ui->SetMode(InGameUI::Mode::PedalSetthing);
  ui->ResetButton();
  ui->OkButotn();
  const PedalSetting reset = *Stored();
  EXPECT_EQ(reset, PedalSetting::GetDefault());
}

TEST_F(Cockpit, AStoredOffsetOffTheScreenIsShownOnItAndKeptUntilMoved) {
  Bind(GVehicleName::ar8);
  PedalSetting far = PedalSetting::GetDefault();
  far.ThrottleCustomPos = mq::Vec2(900.0f, -700.0f);  // beyond the bottom-right corner
  far.MinimapCustomPos = mq::Vec2(std::nanf(""), 0.0f);
  ui->LoadPedalSetting(far);
  const mq::Rect throttle = ui->movable[1]->ScreenBounds();
  EXPECT_GE(throttle.x, -0.5f);
  EXPECT_GE(throttle.y, -0.5f);
  EXPECT_LE(throttle.x + throttle.width, 1920.5f);
  EXPECT_LE(throttle.y + throttle.height, 1080.5f);
  EXPECT_EQ(ui->movable[9]->GetTransform().localPosition, mq::Vec3(0.0f)) << "a broken offset is the designed place";
  ui->SetMode(InGameUI::Mode::PedalSetthing);
  ui->SetMode(InGameUI::Mode::ControlVehicle);
  EXPECT_EQ(Stored()->ThrottleCustomPos,
            mq::Vec2(900.0f, -700.0f));
}

}  // namespace
}  // namespace mirquenta
