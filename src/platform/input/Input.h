#pragma once
// Player input: touches with pressure, the mouse (which also acts as one touch), the keyboard,
// a gamepad and the accelerometer. The window feeds device events in; tests and scripts inject
// the same events through the Inject* calls, headless or not. State is read between frames,
// like the rest of the engine, on the main thread.
//
// Positions are in screen pixels of the render resolution, origin at the bottom-left corner,
// y up (the same space as Camera::WorldToScreenPoint).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Math.h"

union SDL_Event;

namespace mq {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;          // small, stable while the finger is down (lowest free number)
  Vec2 position{0.0f};
  Vec2 deltaPosition{0.0f};  // movement since the previous frame
  TouchPhase phase = TouchPhase::Began;
  float pressure = 1.0f;
  float maximumPossiblePressure = 1.0f;
  bool fromMouse = false;
};

enum class Key : int {
  Unknown = 0,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
  Space, Return, Escape, Backspace, Tab, Delete, Insert, Home, End, PageUp, PageDown,
  Left, Right, Up, Down,
  LeftShift, RightShift, LeftCtrl, RightCtrl, LeftAlt, RightAlt,
  Comma, Period, Minus, Equals, Slash, Semicolon,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Count
};

enum class MouseButton { Left = 0, Right = 1, Middle = 2 };

enum class GamepadButton {
  South, East, West, North,  // A, B, X, Y on most pads
  Back, Guide, Start, LeftStick, RightStick, LeftShoulder, RightShoulder,
  DpadUp, DpadDown, DpadLeft, DpadRight,
  Count
};
enum class GamepadAxis { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger, Count };

class Input {
 public:
  // ----- frame -----
  // Starts a frame: touches that ended last frame go, began ones become stationary, per-frame
  // flags clear, and the keyboard tilt stand-in advances by dt seconds.
  static void BeginFrame(float dt);
  // Releases everything and forgets all devices' state (tests).
  static void Reset();
  // Lets go of every key, mouse button, gamepad button and touch (touches end as canceled), as
  // when the window loses focus: nothing stays held down while the player is elsewhere.
  static void ReleaseAll();
  // Size of the screen (render resolution) and of the window, for mapping device positions.
  static void SetScreenSize(int screenWidth, int screenHeight, int windowWidth, int windowHeight);
  static Vec2 ScreenSize();

  // ----- touches -----
  static int TouchCount();
  static Touch GetTouch(int index);  // index in [0, TouchCount()); a default touch otherwise
  static const std::vector<Touch>& Touches();
  // Whether touches report real pressure. True once a touch device has reported a partial
  // pressure, or when forced by SetTouchPressureSupported.
  static bool TouchPressureSupported();
  static void SetTouchPressureSupported(std::optional<bool> forced);

  // ----- mouse -----
  // The mouse acts as one touch while a button is held. The left button presses at full
  // pressure; the right button (or the left with Shift held) presses lightly, at
  // LightPressPressure, which the wheel changes in tenths while the light press is held.
  static bool mouseActsAsTouch;
  static float LightPressPressure();
  static void SetLightPressPressure(float pressure);
  static Vec2 MousePosition();
  static bool GetMouseButton(MouseButton button);
  static bool GetMouseButtonDown(MouseButton button);
  static bool GetMouseButtonUp(MouseButton button);
  static float MouseScrollDelta();

  // ----- keyboard -----
  static bool GetKey(Key key);
  static bool GetKeyDown(Key key);
  static bool GetKeyUp(Key key);
  static bool AnyKey();
  // The platform's key repeat of a held key arrived this frame (text entry: held Backspace or
  // arrows keep acting). Not set on the frame of the press itself.
  static bool GetKeyRepeated(Key key);
  // Text typed this frame (UTF-8), and the text being composed by an input method.
  static const std::string& InputString();
  static const std::string& CompositionString();
  // Text entry: the window starts the platform's text input while a field is being edited.
  static void StartTextInput();
  static void StopTextInput();
  static bool TextInputActive();

  // ----- accelerometer -----
  // Acceleration in units of g, screen axes (x right, y up, z out of the screen). A device held
  // upright reads about (0, -1, 0). Without a sensor, Comma and Period tilt it left and right.
  static Vec3 Acceleration();
  static bool AccelerometerAvailable();
  static Key tiltLeftKey;
  static Key tiltRightKey;

  // ----- gamepad -----
  static bool GamepadConnected();
  // Sticks -1..1 (y down positive), triggers 0..1; a pad's readings have a small dead zone
  // around rest taken out (injected values are used as given).
  static float GetGamepadAxis(GamepadAxis axis);
  static bool GetGamepadButton(GamepadButton button);
  static bool GetGamepadButtonDown(GamepadButton button);
  static bool GetGamepadButtonUp(GamepadButton button);

  // ----- injection (tests, scripts, bots) -----
  static void InjectTouchBegin(int deviceFingerId, Vec2 position, float pressure = 1.0f,
                               float maximumPressure = 1.0f);
  // pressure < 0 keeps the current pressure.
  static void InjectTouchMove(int deviceFingerId, Vec2 position, float pressure = -1.0f);
  static void InjectTouchEnd(int deviceFingerId, bool canceled = false);
  static void InjectMouseMove(Vec2 position);
  static void InjectMouseButton(MouseButton button, bool down);
  static void InjectMouseScroll(float delta);
  static void InjectKey(Key key, bool down);
  static void InjectKeyRepeat(Key key);
  static void InjectText(const std::string& utf8);
  static void InjectComposition(const std::string& utf8);
  // A value replaces the sensor (and the keyboard stand-in); nullopt gives them back.
  static void InjectAcceleration(std::optional<Vec3> acceleration);
  static void InjectGamepadConnected(bool connected);
  static void InjectGamepadAxis(GamepadAxis axis, float value);
  static void InjectGamepadButton(GamepadButton button, bool down);

  // ----- devices (the window calls these) -----
  // Opens the accelerometer and game controllers if the platform has them.
  static void OpenDevices();
  static void CloseDevices();
  // Applies one SDL event; returns true when it was an input event.
  static bool HandleEvent(const SDL_Event& event);
  // Text input start/stop hooks (set by the window so fields can show the platform's keyboard).
  static void SetTextInputHooks(void (*start)(), void (*stop)());
};

const char* KeyName(Key key);

}  // namespace mq
