// Player input as the game reads it between frames: touches with pressure, the mouse as a
// touch with a light press, the keyboard, the tilt stand-in, the gamepad, and SDL's events.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>

#include "platform/input/Input.h"

using namespace mq;

namespace {

// Feeds made-up touches, mouse, keyboard, gamepad, tilt and SDL events into Input and checks what
// its getters report, both in the same frame and after the next one begins. Input is static state
// shared by the tests, so the fixture resets it before and after each. Presses, releases and typed
// text are visible for one frame, which makes the place of each NextFrame call part of what is
// tested. The frame length matters for the keyboard tilt, which turns over time.
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Input::Reset();
    // The render size is twice the window size, so one window point covers two pixels on each
    // axis.
    Input::SetScreenSize(1920, 1080, 960, 540);
    // No override: pressure support is then judged from the touches that arrive.
    Input::SetTouchPressureSupported(std::nullopt);
    // Set for each test because one of them switches it off.
    Input::mouseActsAsTouch = true;
  }
  void TearDown() override { Input::Reset(); }
  static void NextFrame(float dt = 1.0f / 60.0f) { Input::BeginFrame(dt); }
};

TEST_F(InputTest, TouchGoesThroughItsPhasesWithStableFingerIds) {
  // The platform's ids 501 and 777 become the small finger ids 0 and 1, in order of arrival.
  Input::InjectTouchBegin(501, {100, 200}, 0.5f, 2.0f);
  Input::InjectTouchBegin(777, {300, 400});
  ASSERT_EQ(Input::TouchCount(), 2);
  EXPECT_EQ(Input::GetTouch(0).fingerId, 0);
  EXPECT_EQ(Input::GetTouch(1).fingerId, 1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
  EXPECT_FLOAT_EQ(Input::GetTouch(0).pressure, 0.5f);
  EXPECT_FLOAT_EQ(Input::GetTouch(0).maximumPossiblePressure, 2.0f);

  NextFrame();
  // A touch that has not moved since the last frame turns from Began to Stationary.
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
  Input::InjectTouchMove(501, {110, 190}, 1.5f);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
  // The delta is new minus old: (110 - 100, 190 - 200) gives (10, -10).
  EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vec2(10, -10));
  EXPECT_FLOAT_EQ(Input::GetTouch(0).pressure, 1.5f);
  Input::InjectTouchMove(501, {110, 190}, 9.0f);
  EXPECT_FLOAT_EQ(Input::GetTouch(0).pressure, 2.0f) << "pressure is capped at the maximum";

  Input::InjectTouchEnd(501);
  // An ended touch can still be read for the rest of its frame and drops out when the next begins.
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  NextFrame();
  ASSERT_EQ(Input::TouchCount(), 1);
  // The remaining touch moves up to index 0 but keeps finger id 1. Index and id are different
  // things, so a finger has to be followed by its id.
  EXPECT_EQ(Input::GetTouch(0).fingerId, 1);
  // The lowest free id is reused.
  Input::InjectTouchBegin(900, {5, 5});
  EXPECT_EQ(Input::GetTouch(1).fingerId, 0);
}

// Down and up arrive within one frame. Ended is held back to the next frame so that Began is not
// lost, and the touch is gone in the third.
TEST_F(InputTest, QuickTapIsSeenAsBeganThenEnded) {
  Input::InjectTouchBegin(1, {50, 50});
  Input::InjectTouchEnd(1);
  ASSERT_EQ(Input::TouchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
  NextFrame();
  ASSERT_EQ(Input::TouchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  NextFrame();
  EXPECT_EQ(Input::TouchCount(), 0);
}

TEST_F(InputTest, BadValuesAreCleanedUp) {
  // Each bad part is replaced on its own: the NaN x becomes 0 while y stays 20, the negative
  // maximum becomes 1, and the NaN pressure becomes 1.
  Input::InjectTouchBegin(1, {NAN, 20}, NAN, -3.0f);
  ASSERT_EQ(Input::TouchCount(), 1);
  Touch t = Input::GetTouch(0);
  EXPECT_EQ(t.position, Vec2(0, 20));
  EXPECT_FLOAT_EQ(t.maximumPossiblePressure, 1.0f);
  EXPECT_FLOAT_EQ(t.pressure, 1.0f);
  EXPECT_EQ(Input::GetTouch(5).fingerId, 0) << "out of range gives a default touch";
  Input::InjectAcceleration(Vec3(NAN, 0, 0));
  EXPECT_TRUE(std::isfinite(Input::Acceleration().x));
  // Values outside the enumerations read as nothing rather than past the end.
  EXPECT_FALSE(Input::GetKey(static_cast<Key>(9999)));
  EXPECT_FALSE(Input::GetKeyDown(Key::Count));
  // Writing to a key outside the range must do no harm; there is no value to read back.
  Input::InjectKey(static_cast<Key>(-4), true);
  EXPECT_FALSE(Input::GetMouseButton(static_cast<MouseButton>(7)));
  EXPECT_EQ(Input::GetGamepadAxis(GamepadAxis::Count), 0.0f);
  EXPECT_FALSE(Input::GetGamepadButton(static_cast<GamepadButton>(-1)));
}

TEST_F(InputTest, TouchPressureSupportFollowsTheDeviceOrTheOverride) {
  EXPECT_FALSE(Input::TouchPressureSupported());
  Input::InjectTouchBegin(1, {0, 0}, 1.0f, 1.0f);  // full pressure says nothing
  EXPECT_FALSE(Input::TouchPressureSupported());
  // A partial press, 0.3 of 1.0, is what shows that the device measures pressure.
  Input::InjectTouchBegin(2, {0, 0}, 0.3f, 1.0f);
  EXPECT_TRUE(Input::TouchPressureSupported());
  // The override wins over what the touches have shown.
  Input::SetTouchPressureSupported(false);
  EXPECT_FALSE(Input::TouchPressureSupported());
  Input::SetTouchPressureSupported(true);
  Input::Reset();
  // With the override cleared after the reset, the 0.3 touch from before no longer counts.
  Input::SetTouchPressureSupported(std::nullopt);
  EXPECT_FALSE(Input::TouchPressureSupported());
}

TEST_F(InputTest, MouseActsAsOneTouchWithALightPress) {
  Input::InjectMouseMove({400, 300});
  EXPECT_EQ(Input::TouchCount(), 0) << "hovering is not touching";
  Input::InjectMouseButton(MouseButton::Left, true);
  ASSERT_EQ(Input::TouchCount(), 1);
  EXPECT_TRUE(Input::GetTouch(0).fromMouse);
  EXPECT_FLOAT_EQ(Input::GetTouch(0).pressure, 1.0f);
  NextFrame();
  Input::InjectMouseMove({420, 300});
  EXPECT_EQ(Input::GetTouch(0).position, Vec2(420, 300));
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
  Input::InjectMouseButton(MouseButton::Left, false);
  // One frame is enough here because the press was already a frame old: Ended shows in the frame
  // of the release and the touch is then removed.
  NextFrame();
  EXPECT_EQ(Input::TouchCount(), 0);

  // The right button (or Shift with the left) presses lightly; the wheel changes how lightly.
  Input::SetLightPressPressure(0.5f);
  Input::InjectMouseButton(MouseButton::Right, true);
  ASSERT_EQ(Input::TouchCount(), 1);
  EXPECT_FLOAT_EQ(Input::GetTouch(0).pressure, 0.5f);
  // One notch up takes the press from 0.5 to 0.6, and the touch already down follows at once.
  // Twenty notches down stop at 0.05.
  Input::InjectMouseScroll(1.0f);
  EXPECT_NEAR(Input::GetTouch(0).pressure, 0.6f, 1e-5f);
  for (int i = 0; i < 20; ++i) Input::InjectMouseScroll(-1.0f);
  EXPECT_NEAR(Input::GetTouch(0).pressure, 0.05f, 1e-5f) << "never down to nothing";
  Input::InjectMouseButton(MouseButton::Right, false);
  // Press and release fell in the same frame, so the touch needs one frame to show Ended and a
  // second to go away.
  NextFrame();
  NextFrame();
  Input::SetLightPressPressure(0.25f);
  // Shift has to be held before the button goes down for the left press to count as light.
  Input::InjectKey(Key::LeftShift, true);
  Input::InjectMouseButton(MouseButton::Left, true);
  EXPECT_FLOAT_EQ(Input::GetTouch(0).pressure, 0.25f);
  Input::InjectMouseButton(MouseButton::Left, false);
  NextFrame();
  NextFrame();

  Input::mouseActsAsTouch = false;
  Input::InjectMouseButton(MouseButton::Left, true);
  EXPECT_EQ(Input::TouchCount(), 0);
  EXPECT_TRUE(Input::GetMouseButton(MouseButton::Left));
}

TEST_F(InputTest, KeysAndGamepadReportHeldDownAndUp) {
  Input::InjectKey(Key::W, true);
  EXPECT_TRUE(Input::GetKeyDown(Key::W));
  EXPECT_TRUE(Input::GetKey(Key::W));
  EXPECT_TRUE(Input::AnyKey());
  NextFrame();
  // GetKeyDown holds for the frame of the press only, while GetKey lasts until the release.
  EXPECT_FALSE(Input::GetKeyDown(Key::W));
  EXPECT_TRUE(Input::GetKey(Key::W));
  Input::InjectKey(Key::W, false);
  EXPECT_TRUE(Input::GetKeyUp(Key::W));
  EXPECT_FALSE(Input::AnyKey());

  // The platform's repeat of a held key (SDL marks it) shows for its frame only.
  SDL_Event k{};
  k.type = SDL_KEYDOWN;
  k.key.keysym.scancode = SDL_SCANCODE_BACKSPACE;
  Input::HandleEvent(k);
  EXPECT_FALSE(Input::GetKeyRepeated(Key::Backspace));
  NextFrame();
  k.key.repeat = 1;
  Input::HandleEvent(k);
  EXPECT_TRUE(Input::GetKeyRepeated(Key::Backspace));
  // A repeat is not a new press, so code that waits for GetKeyDown does not fire again.
  EXPECT_FALSE(Input::GetKeyDown(Key::Backspace));
  NextFrame();
  EXPECT_FALSE(Input::GetKeyRepeated(Key::Backspace));
  EXPECT_TRUE(Input::GetKey(Key::Backspace));

  EXPECT_FALSE(Input::GamepadConnected());
  Input::InjectGamepadConnected(true);
  // Out-of-range values are clamped by the kind of axis: a stick to -1..1, so -2 reads -1, and a
  // trigger to 0..1, so -0.5 reads 0.
  Input::InjectGamepadAxis(GamepadAxis::LeftX, -2.0f);
  Input::InjectGamepadAxis(GamepadAxis::RightTrigger, -0.5f);
  Input::InjectGamepadButton(GamepadButton::South, true);
  EXPECT_FLOAT_EQ(Input::GetGamepadAxis(GamepadAxis::LeftX), -1.0f);
  EXPECT_FLOAT_EQ(Input::GetGamepadAxis(GamepadAxis::RightTrigger), 0.0f);
  EXPECT_TRUE(Input::GetGamepadButtonDown(GamepadButton::South));
  NextFrame();
  EXPECT_FALSE(Input::GetGamepadButtonDown(GamepadButton::South));
  EXPECT_TRUE(Input::GetGamepadButton(GamepadButton::South));
  Input::InjectGamepadConnected(false);
  EXPECT_FALSE(Input::GetGamepadButton(GamepadButton::South)) << "a pad that goes away lets go";
  EXPECT_FLOAT_EQ(Input::GetGamepadAxis(GamepadAxis::LeftX), 0.0f);
}

TEST_F(InputTest, KeyboardTiltsTheDeviceWithoutASensor) {
  // At rest the reading is gravity pointing down the screen, one unit along negative y.
  Vec3 upright = Input::Acceleration();
  EXPECT_NEAR(upright.x, 0.0f, 1e-6f);
  EXPECT_NEAR(upright.y, -1.0f, 1e-6f);
  Input::InjectKey(Key::Period, true);
  // Sixty frames of 1/60 s make one second, enough to reach the limit, where x is sin 50°, about
  // 0.766.
  for (int i = 0; i < 60; ++i) NextFrame();
  const float right = Input::Acceleration().x;
  EXPECT_NEAR(right, std::sin(glm::radians(50.0f)), 1e-4f) << "leans right up to 50 degrees";
  Input::InjectKey(Key::Period, false);
  Input::InjectKey(Key::Comma, true);
  // A tenth of a second turns the device back by less than the full 50 degrees, so x has dropped
  // but is still positive.
  NextFrame(0.1f);
  EXPECT_LT(Input::Acceleration().x, right) << "turns back gradually";
  EXPECT_GT(Input::Acceleration().x, 0.0f);
  for (int i = 0; i < 120; ++i) NextFrame();
  EXPECT_NEAR(Input::Acceleration().x, -std::sin(glm::radians(50.0f)), 1e-4f);
  // An injected reading replaces the keyboard tilt on all three axes.
  Input::InjectAcceleration(Vec3(0.3f, -0.9f, 0.1f));
  EXPECT_EQ(Input::Acceleration(), Vec3(0.3f, -0.9f, 0.1f));
  EXPECT_TRUE(Input::AccelerometerAvailable());
  // Taking the reading away brings back the keyboard tilt, which still leans left from before.
  Input::InjectAcceleration(std::nullopt);
  EXPECT_LT(Input::Acceleration().x, 0.0f);
}

TEST_F(InputTest, SdlEventsMapToScreenPixels) {
  // Fingers arrive in 0..1 of the window, top-left origin; the screen is y up.
  SDL_Event e{};
  e.type = SDL_FINGERDOWN;
  e.tfinger.fingerId = 42;
  e.tfinger.x = 0.25f;
  e.tfinger.y = 0.25f;
  e.tfinger.pressure = 0.4f;
  EXPECT_TRUE(Input::HandleEvent(e));
  ASSERT_EQ(Input::TouchCount(), 1);
  // x is 0.25 * 1920 = 480; y is flipped, (1 - 0.25) * 1080 = 810.
  EXPECT_EQ(Input::GetTouch(0).position, Vec2(480, 810));
  EXPECT_FLOAT_EQ(Input::GetTouch(0).pressure, 0.4f);
  EXPECT_TRUE(Input::TouchPressureSupported());
  e.type = SDL_FINGERUP;
  Input::HandleEvent(e);
  // The finger went down and up in one frame, so it takes two frames to disappear.
  NextFrame();
  NextFrame();
  EXPECT_EQ(Input::TouchCount(), 0);

  // The mouse arrives in window points (the window is half the render size here).
  SDL_Event m{};
  m.type = SDL_MOUSEBUTTONDOWN;
  m.button.button = SDL_BUTTON_LEFT;
  m.button.x = 100;
  m.button.y = 40;
  EXPECT_TRUE(Input::HandleEvent(m));
  ASSERT_EQ(Input::TouchCount(), 1);
  // Points are doubled to pixels and y is flipped: 100 * 2 = 200 and 1080 - 40 * 2 = 1000.
  EXPECT_EQ(Input::GetTouch(0).position, Vec2(200, 1000));
  // Mouse events SDL makes up from touches are not a second touch.
  SDL_Event synthetic = m;
  synthetic.button.which = SDL_TOUCH_MOUSEID;
  // Uses the other button, since Left is already held and could not show whether the event was
  // ignored.
  synthetic.button.button = SDL_BUTTON_RIGHT;
  Input::HandleEvent(synthetic);
  EXPECT_FALSE(Input::GetMouseButton(MouseButton::Right));

  SDL_Event k{};
  k.type = SDL_KEYDOWN;
  k.key.keysym.scancode = SDL_SCANCODE_COMMA;
  Input::HandleEvent(k);
  EXPECT_TRUE(Input::GetKey(Key::Comma));
  SDL_Event t{};
  t.type = SDL_TEXTINPUT;
  // The text is UTF-8 with a two-byte second character, which must come through whole.
  std::snprintf(t.text.text, sizeof t.text.text, "%s", "h\xC3\xA9");
  Input::HandleEvent(t);
  EXPECT_EQ(Input::InputString(), "h\xC3\xA9");
  NextFrame();
  EXPECT_EQ(Input::InputString(), "");
  // Pad sticks: a dead zone around rest, full travel still reaches 1.
  SDL_Event pad{};
  pad.type = SDL_CONTROLLERAXISMOTION;
  pad.caxis.axis = SDL_CONTROLLER_AXIS_LEFTX;
  pad.caxis.value = 2000;  // about 0.06
  Input::HandleEvent(pad);
  EXPECT_EQ(Input::GetGamepadAxis(GamepadAxis::LeftX), 0.0f);
  // The lowest 16-bit value is slightly further from zero than the highest, yet the axis must read
  // exactly -1.
  pad.caxis.value = -32768;
  Input::HandleEvent(pad);
  EXPECT_FLOAT_EQ(Input::GetGamepadAxis(GamepadAxis::LeftX), -1.0f);
  pad.caxis.value = 16384;  // half way
  Input::HandleEvent(pad);
  // What lies beyond the 0.1 dead zone is stretched over the full range, so half travel reads 0.4
  // / 0.9, about 0.444, and there is no jump at the edge.
  EXPECT_NEAR(Input::GetGamepadAxis(GamepadAxis::LeftX), (0.5f - 0.1f) / 0.9f, 1e-3f);

  SDL_Event other{};
  other.type = SDL_WINDOWEVENT;
  // The return value tells the caller whether Input took the event; a window event is not input.
  EXPECT_FALSE(Input::HandleEvent(other));
}

TEST_F(InputTest, TextEntryStartsAndStopsThePlatformsTextInputOnce) {
  // Static, so the lambdas can count without capturing. The values outlive a run of the test, so
  // they are set to zero again each time.
  static int starts = 0, stops = 0;
  starts = stops = 0;
  Input::SetTextInputHooks([] { ++starts; }, [] { ++stops; });
  Input::StartTextInput();
  // A second start while text entry is active must not call the hook again; the same goes for the
  // second stop below.
  Input::StartTextInput();
  EXPECT_TRUE(Input::TextInputActive());
  Input::InjectComposition("ka");
  EXPECT_EQ(Input::CompositionString(), "ka");
  Input::StopTextInput();
  Input::StopTextInput();
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(Input::CompositionString(), "") << "an ended entry drops what was being composed";
  // Hooks are removed so that they are not called from later tests.
  Input::SetTextInputHooks(nullptr, nullptr);
}

TEST_F(InputTest, ReleaseAllLetsGoOfEverythingHeld) {
  Input::InjectKey(Key::W, true);
  Input::InjectMouseButton(MouseButton::Left, true);
  Input::InjectTouchBegin(7, {10, 10});
  Input::InjectGamepadConnected(true);
  Input::InjectGamepadButton(GamepadButton::East, true);
  // Moves past the frame of the presses, so that what is released below is held input.
  NextFrame();
  ASSERT_EQ(Input::TouchCount(), 2);  // the finger and the mouse
  Input::ReleaseAll();
  EXPECT_FALSE(Input::GetKey(Key::W));
  // The release shows up as an ordinary key-up, so code that waits for one still sees it.
  EXPECT_TRUE(Input::GetKeyUp(Key::W));
  EXPECT_FALSE(Input::GetMouseButton(MouseButton::Left));
  EXPECT_FALSE(Input::GetGamepadButton(GamepadButton::East));
  // Touches end as Canceled, not Ended, which lets a reader tell a forced release from a lifted
  // finger. They stay in the list for this frame and are gone in the next.
  for (const Touch& t : Input::Touches()) EXPECT_EQ(t.phase, TouchPhase::Canceled);
  NextFrame();
  EXPECT_EQ(Input::TouchCount(), 0);
}

}  // namespace
