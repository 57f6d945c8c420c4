/*
 * Turns SDL events and injected input into one per-frame state that the game polls. HandleEvent
 * translates an event and mostly passes it to the same Inject and helper functions that callers
 * can use directly, so both routes follow the same rules. Everything sits in a single State.
 * BeginFrame must run before the frame's events, because it clears the down and up flags and moves
 * touches on to their next phase. Mouse buttons can also drive a simulated touch, and keys can
 * simulate tilting the device.
 */
#include "platform/input/Input.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace mq {

namespace {

struct TouchSlot {
  Touch touch;
  // Identifies the source of the touch; the fingerId shown to the game is a separate small number.
  std::int64_t deviceId = 0;
  bool endPending = false;     // ended in the frame it began: reported as ended next frame
  bool cancelPending = false;
  // Position at the start of the frame, from which deltaPosition is measured.
  Vec2 frameStart{0.0f};
};

struct State {
  // Screen is the size input positions are reported in, window the size SDL gives mouse
  // coordinates in; the two may differ on high-density displays.
  Vec2 screen{1920.0f, 1080.0f};
  Vec2 window{1920.0f, 1080.0f};
  std::vector<TouchSlot> slots;
  std::vector<Touch> touches;  // view rebuilt after every change
  // When set, overrides the detection kept in pressureSeen.
  std::optional<bool> pressureForced;
  bool pressureSeen = false;

  Vec2 mouse{0.0f};
  // Held lasts until release, while down and up mark changes and are cleared by BeginFrame. Keys
  // and pad buttons follow the same scheme.
  std::array<bool, 3> mouseHeld{}, mouseDown{}, mouseUp{};
  float scroll = 0.0f;
  float lightPressure = 0.5f;
  bool mouseTouchLight = false;
  // Negative, so it cannot match an SDL finger id, which HandleEvent masks to a non-negative
  // value.
  static constexpr std::int64_t kMouseDevice = -1000000;

  std::array<bool, static_cast<int>(Key::Count)> keyHeld{}, keyDown{}, keyUp{}, keyRepeat{};
  std::string text, composition;
  bool textInputActive = false;
  void (*startText)() = nullptr;
  void (*stopText)() = nullptr;

  // Acceleration prefers this over sensorAccel, and falls back to tiltDegrees when neither is set.
  std::optional<Vec3> injectedAccel;
  std::optional<Vec3> sensorAccel;
  SDL_Sensor* sensor = nullptr;
  float tiltDegrees = 0.0f;

  bool padInjected = false;
  SDL_GameController* pad = nullptr;
  std::array<float, static_cast<int>(GamepadAxis::Count)> axes{};
  std::array<bool, static_cast<int>(GamepadButton::Count)> padHeld{}, padDown{}, padUp{};
};

// Built on first use and shared by everything here. Nothing locks it, so calls must not overlap
// between threads.
State& S() {
  static State s;
  return s;
}

void RebuildTouches() {
  auto& s = S();
  s.touches.clear();
  for (const auto& slot : s.slots) s.touches.push_back(slot.touch);
}

// Ids are reused from 0 up: with 0 and 2 in use, the next touch gets 1. A finished touch keeps its
// id until BeginFrame removes its slot.
int LowestFreeFingerId() {
  auto& s = S();
  for (int id = 0;; ++id) {
    bool used = std::any_of(s.slots.begin(), s.slots.end(), [id](const TouchSlot& t) { return t.touch.fingerId == id; });
    if (!used) return id;
  }
}

// Skips touches that have ended or are waiting to, so the same device can begin a new touch in
// that frame while the old one is still being reported.
TouchSlot* FindSlot(std::int64_t deviceId) {
  for (auto& slot : S().slots)
    if (slot.deviceId == deviceId && slot.touch.phase != TouchPhase::Ended &&
        slot.touch.phase != TouchPhase::Canceled && !slot.endPending && !slot.cancelPending)
      return &slot;
  return nullptr;
}

float Sanitize(float v, float fallback) { return std::isfinite(v) ? v : fallback; }
Vec2 Sanitize(Vec2 p) { return Vec2(Sanitize(p.x, 0.0f), Sanitize(p.y, 0.0f)); }

void BeginTouch(std::int64_t deviceId, Vec2 pos, float pressure, float maxPressure, bool fromMouse) {
  auto& s = S();
  if (TouchSlot* existing = FindSlot(deviceId)) {
    // A second down without an up: treat as a move.
    existing->touch.position = Sanitize(pos);
    return;
  }
  TouchSlot slot;
  slot.deviceId = deviceId;
  slot.touch.fingerId = LowestFreeFingerId();
  slot.touch.position = Sanitize(pos);
  slot.frameStart = slot.touch.position;
  slot.touch.phase = TouchPhase::Began;
  maxPressure = Sanitize(maxPressure, 1.0f);
  // Also keeps the clamp below valid, since its upper bound must not be under 0.
  if (maxPressure <= 0.0f) maxPressure = 1.0f;
  slot.touch.maximumPossiblePressure = maxPressure;
  // An unreadable pressure counts as a full press.
  slot.touch.pressure = std::clamp(Sanitize(pressure, maxPressure), 0.0f, maxPressure);
  slot.touch.fromMouse = fromMouse;
  s.slots.push_back(slot);
  RebuildTouches();
}

// A negative or non-finite pressure means no new reading and keeps the last one. Moves for a
// device without an active touch are ignored.
void MoveTouch(std::int64_t deviceId, Vec2 pos, float pressure) {
  TouchSlot* slot = FindSlot(deviceId);
  if (!slot) return;
  slot->touch.position = Sanitize(pos);
  // Measured from the start of the frame, so several moves add up: from x 100 to 104 and then 110
  // gives a delta of 10.
  slot->touch.deltaPosition = slot->touch.position - slot->frameStart;
  if (pressure >= 0.0f && std::isfinite(pressure))
    slot->touch.pressure = std::clamp(pressure, 0.0f, slot->touch.maximumPossiblePressure);
  // Began must survive the whole first frame, even if the finger already moves in it.
  if (slot->touch.phase != TouchPhase::Began && slot->touch.deltaPosition != Vec2(0.0f))
    slot->touch.phase = TouchPhase::Moved;
  RebuildTouches();
}

void EndTouch(std::int64_t deviceId, bool canceled) {
  TouchSlot* slot = FindSlot(deviceId);
  if (!slot) return;
  if (slot->touch.phase == TouchPhase::Began) {
    // Keep the began phase visible for this frame so a quick tap is never lost.
    slot->endPending = !canceled;
    slot->cancelPending = canceled;
  } else {
    // The touch has been visible for at least one frame, so its final phase can show at once;
    // BeginFrame removes the slot next frame.
    slot->touch.phase = canceled ? TouchPhase::Canceled : TouchPhase::Ended;
  }
  RebuildTouches();
}

// A device without a pressure sensor tends to report just 0 or 1, so a single value in between is
// taken as proof of real pressure.
void NotePressure(float pressure) {
  if (pressure > 0.001f && pressure < 0.999f) S().pressureSeen = true;
}

Vec2 WindowToScreen(float wx, float wy) {
  const auto& s = S();
  float sx = s.window.x > 0 ? s.screen.x / s.window.x : 1.0f;
  float sy = s.window.y > 0 ? s.screen.y / s.window.y : 1.0f;
  // Window y grows downwards and screen y upwards. With a 960x540 window on a 1920x1080 screen,
  // (480, 135) becomes (960, 810).
  return Vec2(wx * sx, s.screen.y - wy * sy);
}

// Brings the simulated touch in line with the mouse: a button going down begins it, the last one
// coming up ends it, and anything in between is a move. Called after each injected mouse move or
// button change.
void UpdateMouseTouch() {
  auto& s = S();
  if (!Input::mouseActsAsTouch) return;
  bool left = s.mouseHeld[0], right = s.mouseHeld[1];
  bool held = left || right;
  TouchSlot* slot = FindSlot(State::kMouseDevice);
  if (held && !slot) {
    bool shift = s.keyHeld[static_cast<int>(Key::LeftShift)] || s.keyHeld[static_cast<int>(Key::RightShift)];
    // Decided once, when the touch begins; letting go of Shift during a drag does not change the
    // press.
    s.mouseTouchLight = right || shift;
    BeginTouch(State::kMouseDevice, s.mouse, s.mouseTouchLight ? s.lightPressure : 1.0f, 1.0f, true);
  } else if (!held && slot) {
    EndTouch(State::kMouseDevice, false);
  } else if (slot) {
    MoveTouch(State::kMouseDevice, s.mouse, s.mouseTouchLight ? s.lightPressure : 1.0f);
  }
}

Key FromScancode(SDL_Scancode sc) {
  // The range conversions need Key to list letters, digits and function keys in the same unbroken
  // order as SDL. SDL puts 0 after 9, so that digit has its own case.
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return static_cast<Key>(static_cast<int>(Key::A) + (sc - SDL_SCANCODE_A));
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return static_cast<Key>(static_cast<int>(Key::Num1) + (sc - SDL_SCANCODE_1));
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return static_cast<Key>(static_cast<int>(Key::F1) + (sc - SDL_SCANCODE_F1));
  switch (sc) {
    case SDL_SCANCODE_0: return Key::Num0;
    case SDL_SCANCODE_SPACE: return Key::Space;
    case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: return Key::Return;
    case SDL_SCANCODE_ESCAPE: case SDL_SCANCODE_AC_BACK: return Key::Escape;
    case SDL_SCANCODE_BACKSPACE: return Key::Backspace;
    case SDL_SCANCODE_TAB: return Key::Tab;
    case SDL_SCANCODE_DELETE: return Key::Delete;
    case SDL_SCANCODE_INSERT: return Key::Insert;
    case SDL_SCANCODE_HOME: return Key::Home;
    case SDL_SCANCODE_END: return Key::End;
    case SDL_SCANCODE_PAGEUP: return Key::PageUp;
    case SDL_SCANCODE_PAGEDOWN: return Key::PageDown;
    case SDL_SCANCODE_LEFT: return Key::Left;
    case SDL_SCANCODE_RIGHT: return Key::Right;
    case SDL_SCANCODE_UP: return Key::Up;
    case SDL_SCANCODE_DOWN: return Key::Down;
    case SDL_SCANCODE_LSHIFT: return Key::LeftShift;
    case SDL_SCANCODE_RSHIFT: return Key::RightShift;
    case SDL_SCANCODE_LCTRL: return Key::LeftCtrl;
    case SDL_SCANCODE_RCTRL: return Key::RightCtrl;
    case SDL_SCANCODE_LALT: return Key::LeftAlt;
    case SDL_SCANCODE_RALT: return Key::RightAlt;
    case SDL_SCANCODE_COMMA: return Key::Comma;
    case SDL_SCANCODE_PERIOD: return Key::Period;
    case SDL_SCANCODE_MINUS: return Key::Minus;
    case SDL_SCANCODE_EQUALS: return Key::Equals;
    case SDL_SCANCODE_SLASH: return Key::Slash;
    case SDL_SCANCODE_SEMICOLON: return Key::Semicolon;
    // InjectKey ignores Unknown, so unmapped keys leave no trace.
    default: return Key::Unknown;
  }
}

// Maps by position on the pad, not by printed letter. Buttons without a counterpart give -1, which
// SetPadButton drops.
int FromPadButton(int b) {
  switch (b) {
    case SDL_CONTROLLER_BUTTON_A: return static_cast<int>(GamepadButton::South);
    case SDL_CONTROLLER_BUTTON_B: return static_cast<int>(GamepadButton::East);
    case SDL_CONTROLLER_BUTTON_X: return static_cast<int>(GamepadButton::West);
    case SDL_CONTROLLER_BUTTON_Y: return static_cast<int>(GamepadButton::North);
    case SDL_CONTROLLER_BUTTON_BACK: return static_cast<int>(GamepadButton::Back);
    case SDL_CONTROLLER_BUTTON_GUIDE: return static_cast<int>(GamepadButton::Guide);
    case SDL_CONTROLLER_BUTTON_START: return static_cast<int>(GamepadButton::Start);
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return static_cast<int>(GamepadButton::LeftStick);
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return static_cast<int>(GamepadButton::RightStick);
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return static_cast<int>(GamepadButton::LeftShoulder);
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return static_cast<int>(GamepadButton::RightShoulder);
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return static_cast<int>(GamepadButton::DpadUp);
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return static_cast<int>(GamepadButton::DpadDown);
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return static_cast<int>(GamepadButton::DpadLeft);
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return static_cast<int>(GamepadButton::DpadRight);
    default: return -1;
  }
}

int FromPadAxis(int a) {
  switch (a) {
    case SDL_CONTROLLER_AXIS_LEFTX: return static_cast<int>(GamepadAxis::LeftX);
    case SDL_CONTROLLER_AXIS_LEFTY: return static_cast<int>(GamepadAxis::LeftY);
    case SDL_CONTROLLER_AXIS_RIGHTX: return static_cast<int>(GamepadAxis::RightX);
    case SDL_CONTROLLER_AXIS_RIGHTY: return static_cast<int>(GamepadAxis::RightY);
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT: return static_cast<int>(GamepadAxis::LeftTrigger);
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: return static_cast<int>(GamepadAxis::RightTrigger);
    default: return -1;
  }
}

void SetPadButton(int index, bool down) {
  auto& s = S();
  if (index < 0 || index >= static_cast<int>(GamepadButton::Count)) return;
  // A flag is raised only when the state really changes, so repeated downs do not count as new
  // presses. A press and release within one frame leaves both flags set and the button not held.
  if (down && !s.padHeld[index]) s.padDown[index] = true;
  if (!down && s.padHeld[index]) s.padUp[index] = true;
  s.padHeld[index] = down;
}

void SetPadAxis(int index, float value) {
  if (index < 0 || index >= static_cast<int>(GamepadAxis::Count)) return;
  // Triggers travel one way, 0 to 1, and sticks both ways, -1 to 1. A non-finite value reads as 0.
  bool trigger = index == static_cast<int>(GamepadAxis::LeftTrigger) || index == static_cast<int>(GamepadAxis::RightTrigger);
  value = Sanitize(value, 0.0f);
  S().axes[index] = trigger ? std::clamp(value, 0.0f, 1.0f) : std::clamp(value, -1.0f, 1.0f);
}

}  // namespace

bool Input::mouseActsAsTouch = true;
Key Input::tiltLeftKey = Key::Comma;
Key Input::tiltRightKey = Key::Period;

void Input::BeginFrame(float dt) {
  auto& s = S();
  // Finished touches go before pending ones are promoted below; the other way round, a quick tap
  // would vanish before its end was seen. Such a tap shows as Began in one frame, Ended in the
  // next, and is gone in the third.
  std::erase_if(s.slots, [](const TouchSlot& t) {
    return t.touch.phase == TouchPhase::Ended || t.touch.phase == TouchPhase::Canceled;
  });
  for (auto& slot : s.slots) {
    if (slot.endPending || slot.cancelPending) {
      slot.touch.phase = slot.cancelPending ? TouchPhase::Canceled : TouchPhase::Ended;
      slot.endPending = slot.cancelPending = false;
    } else {
      // Assumes the finger rests until MoveTouch says otherwise this frame.
      slot.touch.phase = TouchPhase::Stationary;
    }
    slot.touch.deltaPosition = Vec2(0.0f);
    slot.frameStart = slot.touch.position;
  }
  RebuildTouches();
  s.mouseDown.fill(false);
  s.mouseUp.fill(false);
  s.scroll = 0.0f;
  s.keyDown.fill(false);
  s.keyUp.fill(false);
  s.keyRepeat.fill(false);
  s.padDown.fill(false);
  s.padUp.fill(false);
  s.text.clear();

  // Keyboard tilt stand-in: the held key leans the device up to 50 degrees, and it rights
  // itself when released.
  if (!std::isfinite(dt) || dt < 0.0f) dt = 0.0f;
  // Both keys together cancel out to 0.
  float target = 0.0f;
  if (s.keyHeld[static_cast<int>(tiltLeftKey)]) target -= 50.0f;
  if (s.keyHeld[static_cast<int>(tiltRightKey)]) target += 50.0f;
  // Turns at 120 degrees per second. With dt 0.1 the step is 12, so a held key gives 12, 24, 36,
  // 48 and then 50.
  float step = 120.0f * dt;
  // Snapping when within one step prevents overshooting and swinging around the target.
  if (std::fabs(target - s.tiltDegrees) <= step) s.tiltDegrees = target;
  else s.tiltDegrees += target > s.tiltDegrees ? step : -step;
}

// Returns input to its defaults but carries over the open SDL handles, the text hooks and the
// sizes. Dropping the handles would leave the devices open with nothing left to close them.
void Input::Reset() {
  auto& s = S();
  SDL_Sensor* sensor = s.sensor;
  SDL_GameController* pad = s.pad;
  auto start = s.startText;
  auto stop = s.stopText;
  Vec2 screen = s.screen, window = s.window;
  s = State{};
  s.sensor = sensor;
  s.pad = pad;
  s.startText = start;
  s.stopText = stop;
  s.screen = screen;
  s.window = window;
}

// Uses the ordinary release paths, so held keys and buttons also raise their up flags.
void Input::ReleaseAll() {
  auto& s = S();
  // Touches first, as canceled: letting go of the mouse afterwards must not read as a tap.
  std::vector<std::int64_t> ids;
  for (const auto& slot : s.slots) ids.push_back(slot.deviceId);
  for (std::int64_t id : ids) EndTouch(id, true);
  for (int i = 0; i < 3; ++i)
    if (s.mouseHeld[static_cast<std::size_t>(i)]) InjectMouseButton(static_cast<MouseButton>(i), false);
  // Index 0 is Key::Unknown, which is not a real key.
  for (int i = 1; i < static_cast<int>(Key::Count); ++i)
    if (s.keyHeld[static_cast<std::size_t>(i)]) InjectKey(static_cast<Key>(i), false);
  for (int i = 0; i < static_cast<int>(GamepadButton::Count); ++i) SetPadButton(i, false);
}

void Input::SetScreenSize(int sw, int sh, int ww, int wh) {
  auto& s = S();
  // At least 1 each way, so the scaling in WindowToScreen has no zero to divide by.
  s.screen = Vec2(std::max(1, sw), std::max(1, sh));
  s.window = Vec2(std::max(1, ww), std::max(1, wh));
}

Vec2 Input::ScreenSize() { return S().screen; }

int Input::TouchCount() { return static_cast<int>(S().touches.size()); }
Touch Input::GetTouch(int index) {
  const auto& t = S().touches;
  // An index out of range gives a default Touch rather than an error.
  if (index < 0 || index >= static_cast<int>(t.size())) return Touch{};
  return t[index];
}
// Refers to the live view, which is rebuilt as touches change; copy it to keep a snapshot.
const std::vector<Touch>& Input::Touches() { return S().touches; }

bool Input::TouchPressureSupported() {
  const auto& s = S();
  // Without an override this starts out false and turns true once a partial pressure has been
  // seen.
  return s.pressureForced ? *s.pressureForced : s.pressureSeen;
}
void Input::SetTouchPressureSupported(std::optional<bool> forced) { S().pressureForced = forced; }

float Input::LightPressPressure() { return S().lightPressure; }
// The floor of 0.05 keeps a light press from dropping to no pressure at all.
void Input::SetLightPressPressure(float p) { S().lightPressure = std::clamp(Sanitize(p, 0.5f), 0.05f, 1.0f); }

Vec2 Input::MousePosition() { return S().mouse; }
namespace {
// Reads flags[i] when i names an entry; out-of-range values (casts) read as false.
template <std::size_t N>
bool Flag(const std::array<bool, N>& flags, int i) {
  return i >= 0 && i < static_cast<int>(N) && flags[static_cast<std::size_t>(i)];
}
}  // namespace

bool Input::GetMouseButton(MouseButton b) { return Flag(S().mouseHeld, static_cast<int>(b)); }
bool Input::GetMouseButtonDown(MouseButton b) { return Flag(S().mouseDown, static_cast<int>(b)); }
bool Input::GetMouseButtonUp(MouseButton b) { return Flag(S().mouseUp, static_cast<int>(b)); }
float Input::MouseScrollDelta() { return S().scroll; }

bool Input::GetKey(Key k) { return Flag(S().keyHeld, static_cast<int>(k)); }
bool Input::GetKeyDown(Key k) { return Flag(S().keyDown, static_cast<int>(k)); }
bool Input::GetKeyUp(Key k) { return Flag(S().keyUp, static_cast<int>(k)); }
bool Input::GetKeyRepeated(Key k) { return Flag(S().keyRepeat, static_cast<int>(k)); }
bool Input::AnyKey() {
  const auto& h = S().keyHeld;
  // Skips entry 0, Unknown. Mouse and gamepad buttons do not count.
  return std::any_of(h.begin() + 1, h.end(), [](bool b) { return b; });
}
const std::string& Input::InputString() { return S().text; }
const std::string& Input::CompositionString() { return S().composition; }

void Input::StartTextInput() {
  auto& s = S();
  // Repeated calls are harmless: the hook runs when the state changes, not on each call.
  if (s.textInputActive) return;
  s.textInputActive = true;
  if (s.startText) s.startText();
}
void Input::StopTextInput() {
  auto& s = S();
  if (!s.textInputActive) return;
  s.textInputActive = false;
  // Unfinished composition text is dropped, as no commit will follow to clear it.
  s.composition.clear();
  if (s.stopText) s.stopText();
}
bool Input::TextInputActive() { return S().textInputActive; }
void Input::SetTextInputHooks(void (*start)(), void (*stop)()) {
  S().startText = start;
  S().stopText = stop;
}

Vec3 Input::Acceleration() {
  const auto& s = S();
  if (s.injectedAccel) return *s.injectedAccel;
  if (s.sensorAccel) return *s.sensorAccel;
  // Unit gravity vector leaned by the simulated tilt: 0 degrees gives (0, -1, 0) and 50 degrees
  // about (0.77, -0.64, 0).
  float r = glm::radians(s.tiltDegrees);
  return Vec3(std::sin(r), -std::cos(r), 0.0f);
}
bool Input::AccelerometerAvailable() { return S().sensor != nullptr || S().injectedAccel.has_value(); }

bool Input::GamepadConnected() { return S().pad != nullptr || S().padInjected; }
float Input::GetGamepadAxis(GamepadAxis a) {
  const int i = static_cast<int>(a);
  return i >= 0 && i < static_cast<int>(GamepadAxis::Count) ? S().axes[static_cast<std::size_t>(i)] : 0.0f;
}
bool Input::GetGamepadButton(GamepadButton b) { return Flag(S().padHeld, static_cast<int>(b)); }
bool Input::GetGamepadButtonDown(GamepadButton b) { return Flag(S().padDown, static_cast<int>(b)); }
bool Input::GetGamepadButtonUp(GamepadButton b) { return Flag(S().padUp, static_cast<int>(b)); }

void Input::InjectTouchBegin(int id, Vec2 pos, float pressure, float maxPressure) {
  BeginTouch(id, pos, pressure, maxPressure, false);
  // Detection works on the share of the maximum: 2 out of 4 is 0.5 and counts as real pressure, 4
  // out of 4 does not.
  NotePressure(maxPressure > 0 ? pressure / maxPressure : pressure);
}
void Input::InjectTouchMove(int id, Vec2 pos, float pressure) { MoveTouch(id, pos, pressure); }
void Input::InjectTouchEnd(int id, bool canceled) { EndTouch(id, canceled); }

void Input::InjectMouseMove(Vec2 pos) {
  S().mouse = Sanitize(pos);
  UpdateMouseTouch();
}

void Input::InjectMouseButton(MouseButton b, bool down) {
  auto& s = S();
  int i = static_cast<int>(b);
  if (i < 0 || i > 2) return;
  if (down && !s.mouseHeld[i]) s.mouseDown[i] = true;
  if (!down && s.mouseHeld[i]) s.mouseUp[i] = true;
  s.mouseHeld[i] = down;
  // Runs after the held flags are updated, since it decides from them whether to begin, move or
  // end the touch.
  UpdateMouseTouch();
}

void Input::InjectMouseScroll(float delta) {
  auto& s = S();
  delta = Sanitize(delta, 0.0f);
  s.scroll += delta;
  // The wheel sets the light press while it is held.
  if (TouchSlot* slot = FindSlot(State::kMouseDevice); slot && s.mouseTouchLight) {
    // Moves by a fixed 0.1 per call whatever the size of the scroll, so 0.5 becomes 0.6, within
    // the limits of the setter.
    SetLightPressPressure(s.lightPressure + 0.1f * (delta > 0 ? 1.0f : delta < 0 ? -1.0f : 0.0f));
    MoveTouch(State::kMouseDevice, s.mouse, s.lightPressure);
  }
}

void Input::InjectKey(Key k, bool down) {
  auto& s = S();
  int i = static_cast<int>(k);
  if (i <= 0 || i >= static_cast<int>(Key::Count)) return;
  if (down && !s.keyHeld[i]) s.keyDown[i] = true;
  if (!down && s.keyHeld[i]) s.keyUp[i] = true;
  s.keyHeld[i] = down;
}

void Input::InjectKeyRepeat(Key k) {
  auto& s = S();
  const int i = static_cast<int>(k);
  // A repeat counts just for a key already held, and does not raise its down flag again.
  if (i <= 0 || i >= static_cast<int>(Key::Count) || !s.keyHeld[i]) return;
  s.keyRepeat[i] = true;
}

void Input::InjectText(const std::string& utf8) {
  // Appends, because several pieces can arrive in one frame; BeginFrame empties the text.
  // Committed text replaces whatever was being composed.
  S().text += utf8;
  S().composition.clear();
}
void Input::InjectComposition(const std::string& utf8) { S().composition = utf8; }

void Input::InjectAcceleration(std::optional<Vec3> a) {
  // A vector with a non-finite part is ignored and leaves the earlier value; an empty optional
  // removes the override.
  if (a && !(std::isfinite(a->x) && std::isfinite(a->y) && std::isfinite(a->z))) return;
  S().injectedAccel = a;
}

void Input::InjectGamepadConnected(bool connected) {
  auto& s = S();
  s.padInjected = connected;
  // Input is cleared only if no real pad remains open. Releasing through SetPadButton lets the
  // game see the up flags.
  if (!connected && !s.pad) {
    s.axes.fill(0.0f);
    for (int i = 0; i < static_cast<int>(GamepadButton::Count); ++i) SetPadButton(i, false);
  }
}
void Input::InjectGamepadAxis(GamepadAxis a, float v) { SetPadAxis(static_cast<int>(a), v); }
void Input::InjectGamepadButton(GamepadButton b, bool down) { SetPadButton(static_cast<int>(b), down); }

// Can be called again: subsystems already running and devices already open are left alone. Takes
// the first accelerometer and the first game controller that open.
void Input::OpenDevices() {
  auto& s = S();
  if (SDL_WasInit(SDL_INIT_SENSOR) == 0) SDL_InitSubSystem(SDL_INIT_SENSOR);
  if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
  if (!s.sensor) {
    for (int i = 0; i < SDL_NumSensors(); ++i) {
      if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_ACCEL) {
        s.sensor = SDL_SensorOpen(i);
        if (s.sensor) break;
      }
    }
  }
  if (!s.pad) {
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_IsGameController(i)) {
        s.pad = SDL_GameControllerOpen(i);
        if (s.pad) break;
      }
    }
  }
}

void Input::CloseDevices() {
  auto& s = S();
  if (s.sensor) SDL_SensorClose(s.sensor);
  if (s.pad) SDL_GameControllerClose(s.pad);
  s.sensor = nullptr;
  s.pad = nullptr;
  // Without this, Acceleration would keep returning the last reading instead of the keyboard tilt.
  s.sensorAccel.reset();
}

// Returns true for the event types handled here, even when the event itself is ignored, and false
// for all others.
bool Input::HandleEvent(const SDL_Event& e) {
  auto& s = S();
  switch (e.type) {
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // SDL reports 0..1 of the window, origin top-left.
      Vec2 pos(e.tfinger.x * s.screen.x, (1.0f - e.tfinger.y) * s.screen.y);
      std::int64_t id = static_cast<std::int64_t>(e.tfinger.fingerId) & 0x7fffffffffffLL;
      float p = e.tfinger.pressure;
      if (e.type == SDL_FINGERDOWN) {
        NotePressure(p);
        // A zero pressure on contact is taken as no reading and becomes a full press. During
        // motion it is passed as -1, so that MoveTouch keeps the earlier value.
        BeginTouch(id, pos, p > 0.0f ? p : 1.0f, 1.0f, false);
      } else if (e.type == SDL_FINGERMOTION) {
        NotePressure(p);
        MoveTouch(id, pos, p > 0.0f ? p : -1.0f);
      } else {
        EndTouch(id, false);
      }
      return true;
    }
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) return true;  // already seen as a finger
      InjectMouseMove(WindowToScreen(float(e.motion.x), float(e.motion.y)));
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      // SDL also makes mouse events out of touches; handling them would count the finger twice.
      if (e.button.which == SDL_TOUCH_MOUSEID) return true;
      // Set before the button is injected, so a simulated touch begins where the click happened
      // and not at the last reported motion.
      s.mouse = WindowToScreen(float(e.button.x), float(e.button.y));
      int b = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : e.button.button == SDL_BUTTON_MIDDLE ? 2 : -1;
      if (b >= 0) InjectMouseButton(static_cast<MouseButton>(b), e.type == SDL_MOUSEBUTTONDOWN);
      return true;
    }
    case SDL_MOUSEWHEEL:
      if (e.wheel.which == SDL_TOUCH_MOUSEID) return true;
      // The precise value carries fractions of a notch; the whole number serves when it is zero.
      InjectMouseScroll(e.wheel.preciseY != 0.0f ? e.wheel.preciseY : float(e.wheel.y));
      return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      // SDL repeats key-down events while a key is held; these go to the repeat flag, apart from
      // real presses.
      if (e.key.repeat) {
        if (e.type == SDL_KEYDOWN) InjectKeyRepeat(FromScancode(e.key.keysym.scancode));
        return true;
      }
      InjectKey(FromScancode(e.key.keysym.scancode), e.type == SDL_KEYDOWN);
      return true;
    case SDL_TEXTINPUT:
      InjectText(e.text.text);
      return true;
    case SDL_TEXTEDITING:
      InjectComposition(e.edit.text);
      return true;
    case SDL_SENSORUPDATE:
      if (s.sensor && e.sensor.which == SDL_SensorGetInstanceID(s.sensor)) {
        // m/s^2 in the device's natural orientation; the game runs in landscape, so the
        // device's y axis runs along the screen's x axis.
        const float g = SDL_STANDARD_GRAVITY;
        // Dividing by standard gravity gives units of g, the same scale as the keyboard tilt.
        Vec3 a(e.sensor.data[0] / g, e.sensor.data[1] / g, e.sensor.data[2] / g);
        switch (SDL_GetDisplayOrientation(0)) {
          case SDL_ORIENTATION_LANDSCAPE: a = Vec3(-a.y, a.x, a.z); break;
          case SDL_ORIENTATION_LANDSCAPE_FLIPPED: a = Vec3(a.y, -a.x, a.z); break;
          default: break;
        }
        s.sensorAccel = a;
      }
      return true;
    case SDL_CONTROLLERDEVICEADDED:
      // For this event SDL passes a device index, which is what opening needs; the removal event
      // below passes an instance id. While one pad is open, further ones are ignored.
      if (!s.pad) s.pad = SDL_GameControllerOpen(e.cdevice.which);
      return true;
    case SDL_CONTROLLERDEVICEREMOVED:
      if (s.pad && e.cdevice.which == SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(s.pad))) {
        SDL_GameControllerClose(s.pad);
        s.pad = nullptr;
        // A pad that is gone sends no releases, so its axes and buttons are let go here.
        s.axes.fill(0.0f);
        for (int i = 0; i < static_cast<int>(GamepadButton::Count); ++i) SetPadButton(i, false);
      }
      return true;
    case SDL_CONTROLLERAXISMOTION: {
      // Worn sticks never rest at exactly zero: a small dead zone, the rest rescaled to 0..1.
      const int axis = FromPadAxis(e.caxis.axis);
      const bool trigger = axis == static_cast<int>(GamepadAxis::LeftTrigger) || axis == static_cast<int>(GamepadAxis::RightTrigger);
      const float dead = trigger ? 0.02f : 0.1f;
      // The raw value reaches -32768, slightly past -1 after the division, hence the clamp.
      float v = std::clamp(e.caxis.value / 32767.0f, -1.0f, 1.0f);
      // Rescaling avoids a jump at the edge of the dead zone: a stick at 0.55 gives (0.55 - 0.1) /
      // 0.9 = 0.5, and one at 0.05 gives 0. The sign is put back afterwards.
      const float m = std::fabs(v) < dead ? 0.0f : (std::fabs(v) - dead) / (1.0f - dead);
      SetPadAxis(axis, std::copysign(m, v));
      return true;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      SetPadButton(FromPadButton(e.cbutton.button), e.type == SDL_CONTROLLERBUTTONDOWN);
      return true;
    default:
      return false;
  }
}

// The names are indexed by the value of Key and must stand in the same order. The assertion checks
// the count alone, so a new key needs its name at the matching place.
const char* KeyName(Key key) {
  static const char* names[] = {
      "Unknown", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S",
      "T", "U", "V", "W", "X", "Y", "Z", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "Space", "Return",
      "Escape", "Backspace", "Tab", "Delete", "Insert", "Home", "End", "PageUp", "PageDown", "Left", "Right",
      "Up", "Down", "LeftShift", "RightShift", "LeftCtrl", "RightCtrl", "LeftAlt", "RightAlt", "Comma",
      "Period", "Minus", "Equals", "Slash", "Semicolon", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9",
      "F10", "F11", "F12"};
  static_assert(sizeof(names) / sizeof(names[0]) == static_cast<int>(Key::Count));
  int i = static_cast<int>(key);
  return i >= 0 && i < static_cast<int>(Key::Count) ? names[i] : "Unknown";
}

}  // namespace mq
