#pragma once
// Scenario runner: drives the running game the way a player does, for tests and demos.
//
// Elements and objects are named by their path in the scene tree ("Canvas/Popup/OkButton":
// a root object of a loaded scene, then child names). Every gesture is synthesised as pointer
// and text events through the event system (mq::EventSystem), so it reaches exactly what a
// player's finger would: a covered or hidden button cannot be tapped, a non-interactable one
// does not react. Between steps the runner advances the engine by calling its frame function,
// so it works headless and in a window alike.
//
// The same steps are available as a text script (docs/scenario-scripts.md) and as C++ calls;
// a failing C++ call throws ScriptError whose message names the missing element and lists what
// is there instead.
//
//   mq::script::ScenarioRunner runner(engine, std::cout);
//   mq::script::RunResult r = runner.RunFile("demo.mqs");
//   if (!r) std::cerr << r.error << "\n";
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/Math.h"

namespace mq {
class EventSystem;
class RectTransform;
}  // namespace mq

namespace mq::script {

class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct RunResult {
  bool ok = true;
  std::string error;  // "<source>:<line>: <step>: <what went wrong>" when not ok
  int line = 0;       // the failing line (0: none)
  int steps = 0;      // steps completed
  bool quit = false;  // the script ended with `quit` or the game asked to quit
  explicit operator bool() const { return ok; }
};

// One parsed script line: the command word and its arguments (quotes removed).
struct ScriptLine {
  int number = 0;
  std::string text;  // the line as written, for messages
  std::vector<std::string> words;
  std::vector<bool> quoted;  // per word: written in quotes
};
// Splits a script into lines of words: blank lines and comments (# to the end of the line,
// outside quotes) are left out; "double quotes" keep spaces, with \" and \\ inside them.
// Throws ScriptError for an unterminated quote.
std::vector<ScriptLine> ParseScript(std::string_view text);

class ScenarioRunner {
 public:
  struct Options {
    // Pace frames to real time (a demo in a window); otherwise frames run back to back.
    bool realTime = false;
    // Print every step before it runs ("> tap Canvas/Ok").
    bool trace = false;
    // How long `waitfor` waits by default, in seconds of game time.
    float defaultTimeout = 10.0f;
    // Pointer id of the synthesised finger (apart from real touches and the mouse).
    int pointerId = 90;
  };

  ScenarioRunner(Engine& engine, std::ostream& out);
  ScenarioRunner(Engine& engine, std::ostream& out, Options options);

  // Replaces how one frame is run (default: engine.Frame(1 / target frame rate)).
  void SetFrameFunction(std::function<void()> frame);

  // Adds a script command (or replaces a built-in one of that name) for what only the game
  // knows, such as reading its enciphered preferences. The handler gets the words after the
  // command and throws ScriptError to fail the step; `usage` is shown in the list of commands.
  using CommandHandler = std::function<void(ScenarioRunner&, const std::vector<std::string>& args)>;
  void AddCommand(std::string name, std::string usage, CommandHandler handler);
  std::ostream& Out() const { return *out; }

  RunResult RunFile(const std::filesystem::path& path);
  RunResult RunText(std::string_view text, std::string_view sourceName = "script");

  // ----- lookups -----
  // The object at a path (active or not); throws with the children that are there.
  GameObject& Find(std::string_view path) const;
  GameObject* TryFind(std::string_view path) const;
  // A component of the object at `path`, or of the first child that has one (a button's
  // label); throws naming what the object has.
  template <class T>
  T& Get(std::string_view path) const {
    GameObject& go = Find(path);
    if (T* t = go.GetComponentInChildren<T>(true)) return *t;
    throw ScriptError(Describe(path) + " has no " + TypeLabel<T>() + "; it has " + ComponentList(go));
  }

  // ----- gestures -----
  void Tap(std::string_view path);
  void TapAt(Vec2 screen);
  // Presses for `seconds` of game time (pressure as a fraction of the maximum), then lifts.
  void Hold(std::string_view path, float seconds, float pressure = 1.0f);
  // Puts a finger down on the element and leaves it there until Release; several fingers may
  // be down at once (a pedal and the steering). Pressing a held element again changes the
  // finger's pressure.
  void Press(std::string_view path, float pressure = 1.0f);
  void Release(std::string_view path);
  // Lifts every finger Press left down (done when a script ends).
  void ReleaseAll();
  // Puts a finger on the element and moves it by `delta` reference units (x right, y up) over
  // `seconds`, then lifts it.
  void Drag(std::string_view path, Vec2 delta, float seconds = 0.25f);
  void DragScreen(Vec2 from, Vec2 to, float seconds = 0.25f, float holdAtEnd = 0.0f);
  // Down at the first point, through the others, up at the last (screen pixels).
  void DragPath(const std::vector<Vec2>& points, float seconds = 0.25f, float holdAtEnd = 0.0f);
  // Taps the field, replaces its text by typing (backspaces, then the characters) and, with
  // submit, presses Return.
  void Type(std::string_view path, std::string_view text, bool submit = true);
  // Presses a key for the focused field: Return, Escape, Backspace, Delete, Left, Right, Home, End.
  void PressKey(std::string_view keyName);
  // Moves the slider's handle (or touches its track) to the value.
  void SetSlider(std::string_view path, float value);
  // Taps the toggle when it is not already in that state.
  void SetToggle(std::string_view path, bool on);
  // Opens the dropdown and taps the entry (by index or by its text), scrolling the list to it.
  void SelectOption(std::string_view path, int index);
  void SelectOption(std::string_view path, std::string_view optionText);
  // Drags the scroll view's content until its normalised position along the axis is
  // `position` (vertically 1 top, 0 bottom; sideways 0 left, 1 right). Auto: vertical when the
  // view scrolls vertically, else sideways.
  enum class ScrollAxis { Auto, Vertical, Horizontal };
  void ScrollTo(std::string_view path, float position, ScrollAxis axis = ScrollAxis::Auto);

  // ----- time -----
  void WaitFrames(int frames);
  void WaitSeconds(float seconds);
  // Waits until the object at the path is active in the hierarchy (or, with a property, until
  // that property reads `value`; with gone, until there is no such active object).
  void WaitFor(std::string_view path, std::optional<float> timeout = std::nullopt);
  void WaitForProperty(std::string_view path, std::string_view property, std::string_view value,
                       std::optional<float> timeout = std::nullopt);
  void WaitGone(std::string_view path, std::optional<float> timeout = std::nullopt);

  // ----- reading state -----
  // A property of the object as text: active, activeSelf, position (world), anchored (UI
  // position), screen (UI centre on screen), rotation, scale, text, value, on, interactable,
  // alpha, options, children, name. Throws naming the properties that do apply.
  std::string Property(std::string_view path, std::string_view property) const;
  // "path: active=... position=... <control state>"
  std::string Describe(GameObject& object) const;
  void Print(std::string_view path);
  void Print(std::string_view path, std::string_view property);
  void Expect(std::string_view path, std::string_view property, std::string_view value) const;
  void Echo(std::string_view text);
  // The entry of the platform preferences store under `key` as stored (string, integer or
  // float), or nullopt when there is none.
  std::optional<std::string> StoredPreference(std::string_view key) const;

  Engine& GetEngine() const { return *engine; }
  int FramesRun() const { return framesRun; }

 private:
  void Step();
  void RunLine(const ScriptLine& line, bool& quit);
  EventSystem& Events() const;
  RectTransform& UiElement(std::string_view path, GameObject& go) const;
  // The screen point of the element's centre, checked to be where a finger reaches it.
  Vec2 TouchPoint(std::string_view path, GameObject& go, std::optional<Vec2> at = std::nullopt) const;
  void CheckReachable(std::string_view path, GameObject& go, Vec2 screen) const;
  void Down(Vec2 screen, float pressure = 1.0f);
  void Move(Vec2 screen, float pressure = -1.0f);
  void Up();
  std::string HeldList() const;
  // Drags by exactly `delta` pixels, however short (past the drag threshold and back).
  void DragExactly(Vec2 start, Vec2 delta, float holdAtEnd);
  void WaitCondition(const std::function<bool()>& done, float timeout, const std::function<std::string()>& failure);
  std::string Describe(std::string_view path) const;
  // The object behind a reference held across frames, or a failure naming the path.
  template <class T>
  T& Alive(const Ref<T>& ref, std::string_view path) const {
    if (T* t = ref.Get()) return *t;
    throw ScriptError(Describe(path) + " is gone: it was destroyed during the step");
  }
  static std::string ComponentList(const GameObject& go);
  template <class T>
  static std::string TypeLabel() {
    return TypeName(typeid(T));
  }
  static std::string TypeName(const std::type_info& type);

  Engine* engine;
  std::ostream* out;
  Options options;
  std::function<void()> frame;
  int framesRun = 0;
  bool fingerDown = false;
  struct Held {
    std::string path;
    int pointerId;
    Vec2 position;
  };
  std::vector<Held> held;
  struct Custom {
    std::string name;
    std::string usage;
    CommandHandler handler;
  };
  std::vector<Custom> customCommands;
};

}  // namespace mq::script
