/*
 * Plays text scripts against a running engine and its UI. ParseScript cuts the text into lines of
 * words, RunText hands them one at a time to RunLine, and RunLine picks the method for the
 * command. Gestures look an object up by path, check that a finger can touch it, send pointer
 * events to the current EventSystem and run frames through Step so the game can react. Those that
 * set a value then read it back and compare. A failure travels as an exception to RunText, which
 * lifts the fingers still down and reports the script line.
 */
#include "platform/script/ScenarioRunner.h"

#include <cxxabi.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/core/GameObject.h"
#include "platform/prefs/PrefsStore.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/UiTree.h"

namespace mq::script {

namespace {

// ----- formatting -----

std::string Num(float v) {
  if (!std::isfinite(v)) return std::isnan(v) ? "nan" : (v > 0 ? "inf" : "-inf");
  // The longest finite float prints as a sign, 39 digits, the point and three decimals, which fits
  // in this buffer.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(v));
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  // "%.3f" gives a point in every case, so the zero stripping stops there and whole numbers keep
  // their own zeros: 2.500 becomes "2.5", and 100.000 becomes "100." and then "100".
  if (!s.empty() && s.back() == '.') s.pop_back();
  // A small negative such as -0.0004 prints as "-0.000" and is stripped to "-0"; scripts should
  // see plain zero.
  if (s == "-0") s = "0";
  return s;
}
std::string Fmt(Vec2 v) { return "(" + Num(v.x) + ", " + Num(v.y) + ")"; }
std::string Fmt(Vec3 v) { return "(" + Num(v.x) + ", " + Num(v.y) + ", " + Num(v.z) + ")"; }
std::string Bool(bool b) { return b ? "true" : "false"; }
std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}
std::string Hex(Color c) {
  // Non-finite channels count as 0 and the rest are clamped, so each channel stays within two hex
  // digits. A channel of 0.5 gives 127.5, rounded to 128, printed as 80.
  auto byte = [](float f) { return static_cast<int>(std::lround(std::clamp(std::isfinite(f) ? f : 0.0f, 0.0f, 1.0f) * 255.0f)); };
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", byte(c.r), byte(c.g), byte(c.b), byte(c.a));
  return buf;
}
std::string Join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Accepts the text only if all of it is one finite number, so "12px" and "inf" are refused. The
// output is left untouched on failure.
bool ParseNumber(std::string_view s, float& out) {
  if (s.empty()) return false;
  // std::from_chars does not take a leading plus sign, so it is dropped here to let "+5" through.
  if (s.front() == '+') s.remove_prefix(1);
  float v = 0.0f;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// The output has a meaning only when this returns true: for "12x" it has already been set to 12
// when the trailing letter makes the result false. A leading plus is refused, unlike in
// ParseNumber.
bool ParseInt(std::string_view s, int& out) {
  if (s.empty()) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

// Empty parts are dropped, so "/A//B/" and "A/B" name the same object, and a path of slashes alone
// gives an empty list.
std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::string_view part = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (!part.empty()) parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return parts;
}

GameObject* ParentOf(const GameObject& go) {
  Transform* p = go.GetTransform().Parent();
  return p ? &p->GetGameObject() : nullptr;
}

// Names are gathered from the object up to its root and then reversed, so the result has the form
// that Find takes.
std::string PathOf(const GameObject& go) {
  std::vector<std::string> names;
  for (const GameObject* o = &go; o; o = ParentOf(*o)) names.push_back(o->Name());
  std::reverse(names.begin(), names.end());
  return Join(names, "/");
}

// Walks up from the candidate; a null candidate gives false.
bool IsSelfOrDescendant(const GameObject* candidate, const GameObject& of) {
  for (const GameObject* o = candidate; o; o = ParentOf(*o))
    if (o == &of) return true;
  return false;
}

// Leaves out children that are dead or waiting to be destroyed, but keeps inactive ones, so that
// paths can reach hidden objects.
std::vector<GameObject*> LiveChildren(const GameObject& go) {
  std::vector<GameObject*> out;
  for (Transform* child : go.GetTransform().Children())
    if (child->GetGameObject().IsAlive() && !child->GetGameObject().IsDestroyPending())
      out.push_back(&child->GetGameObject());
  return out;
}

std::string NamesOf(const std::vector<GameObject*>& objects) {
  std::vector<std::string> names;
  for (const GameObject* o : objects) names.push_back(o->ActiveSelf() ? o->Name() : o->Name() + " (inactive)");
  return Join(names, ", ");
}

// A name that differs only in case or spacing, as a hint.
std::string Similar(std::string_view wanted, const std::vector<GameObject*>& objects) {
  // Underscores are dropped along with white space, so "play_button" and "Play Button" both become
  // "playbutton". The first object that matches is the one suggested.
  auto squash = [](std::string_view s) {
    std::string out;
    for (char c : s)
      if (!std::isspace(static_cast<unsigned char>(c)) && c != '_') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  const std::string w = squash(wanted);
  for (const GameObject* o : objects)
    if (squash(o->Name()) == w) return " (did you mean '" + o->Name() + "'?)";
  return {};
}

// Tries equal text first, then numbers, then text without its spaces, so "(1,2)" matches "(1, 2)".
// Letter case still counts.
bool SameValue(const std::string& actual, std::string_view expected) {
  if (actual == expected) return true;
  float a = 0, b = 0;
  // The tolerance is 0.001 up to a size of 1 and grows with the expected value beyond that:
  // expecting 2000 accepts 1998 to 2002. It absorbs the rounding to three decimals done by Num.
  if (ParseNumber(actual, a) && ParseNumber(expected, b)) return std::fabs(a - b) <= 1e-3f * std::max(1.0f, std::fabs(b));
  auto squash = [](std::string_view s) {
    std::string out;
    for (char c : s)
      if (c != ' ') out += c;
    return out;
  };
  return squash(actual) == squash(expected);
}

std::optional<UiKey> KeyByName(std::string_view name) {
  const std::string n = Lower(name);
  const std::pair<const char*, UiKey> keys[] = {{"return", UiKey::Return},       {"enter", UiKey::Return},
                                                {"escape", UiKey::Escape},       {"backspace", UiKey::Backspace},
                                                {"delete", UiKey::Delete},       {"left", UiKey::Left},
                                                {"right", UiKey::Right},         {"home", UiKey::Home},
                                                {"end", UiKey::End}};
  for (const auto& [k, v] : keys)
    if (n == k) return v;
  return std::nullopt;
}

// The fourth component of 1 makes the matrix's translation count. The result is not divided by w,
// so this suits matrices without perspective.
Vec2 ApplyPoint(const Mat4& m, Vec2 p) {
  const Vec4 r = m * Vec4(p, 0.0f, 1.0f);
  return {r.x, r.y};
}

}  // namespace

// ----- parsing -----

std::vector<ScriptLine> ParseScript(std::string_view text) {
  std::vector<ScriptLine> lines;
  int number = 0;
  std::size_t pos = 0;
  // The bound is inclusive so that an empty text, or one that ends in a line break, still passes
  // through once more with an empty line, which yields no words and is dropped.
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(pos, end - pos);
    // Files with CRLF line ends would otherwise keep a carriage return at the end of each line.
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    // Blank and comment lines are counted too, so the number in an error message matches the line
    // in the file.
    ++number;
    ScriptLine line;
    line.number = number;
    std::string word;
    // inWord is kept apart from the word's content so that "" counts as an empty argument.
    // wordQuoted lets commands tell a quoted 2 from a bare one.
    bool inWord = false, inQuote = false, wordQuoted = false;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      const char c = raw[i];
      if (inQuote) {
        if (c == '\\' && i + 1 < raw.size() && (raw[i + 1] == '"' || raw[i + 1] == '\\')) {
          word += raw[++i];
        } else if (c == '\\' && i + 1 < raw.size() && raw[i + 1] == 'n') {
          word += '\n';
          ++i;
        } else if (c == '"') {
          inQuote = false;
        } else {
          word += c;
        }
        continue;
      }
      // Outside quotes a hash ends the line even in the middle of a word: a#b gives the word a.
      // Names with a hash must be quoted.
      if (c == '#') break;
      // A quote does not start a new word, it only changes how characters are read: ab"c d" is the
      // single word "abc d", and it counts as quoted.
      if (c == '"') {
        inQuote = true;
        inWord = true;
        wordQuoted = true;
        continue;
      }
      if (std::isspace(static_cast<unsigned char>(c))) {
        if (inWord) {
          line.words.push_back(word);
          line.quoted.push_back(wordQuoted);
          word.clear();
          inWord = wordQuoted = false;
        }
        continue;
      }
      word += c;
      inWord = true;
    }
    // Quotes cannot run over a line break; a line break inside a text is written as \n.
    if (inQuote) throw ScriptError("line " + std::to_string(number) + ": the quote is not closed");
    if (inWord) {
      line.words.push_back(word);
      line.quoted.push_back(wordQuoted);
    }
    // A second scan with the same quote and escape rules finds where the comment starts, so that
    // the text kept for traces and errors is the source as written, without its comment.
    const std::size_t hash = [&] {
      bool q = false;
      for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && q) {
          ++i;
          continue;
        }
        if (raw[i] == '"') q = !q;
        if (raw[i] == '#' && !q) return i;
      }
      return raw.size();
    }();
    std::string_view shown = raw.substr(0, hash);
    while (!shown.empty() && std::isspace(static_cast<unsigned char>(shown.back()))) shown.remove_suffix(1);
    while (!shown.empty() && std::isspace(static_cast<unsigned char>(shown.front()))) shown.remove_prefix(1);
    line.text = std::string(shown);
    // Lines without words are dropped here. RunLine and Args rely on this, since they read the
    // first word without a check.
    if (!line.words.empty()) lines.push_back(std::move(line));
    if (end == text.size()) break;
    pos = end + 1;
  }
  return lines;
}

// ----- runner -----

ScenarioRunner::ScenarioRunner(Engine& engine_, std::ostream& out_) : ScenarioRunner(engine_, out_, Options{}) {}

// The engine and the stream are kept as pointers, so both must outlive the runner.
ScenarioRunner::ScenarioRunner(Engine& engine_, std::ostream& out_, Options options_)
    : engine(&engine_), out(&out_), options(options_) {}

// The function replaces the call to the engine's Frame in Step, so it has to run the engine's
// frame itself; waits measure the time the engine reports.
void ScenarioRunner::SetFrameFunction(std::function<void()> f) { frame = std::move(f); }

// Names are kept in lower case because RunLine lowers the command word before it compares. Adding
// a name again replaces the earlier command.
void ScenarioRunner::AddCommand(std::string name, std::string usage, CommandHandler handler) {
  name = Lower(name);
  std::erase_if(customCommands, [&](const Custom& c) { return c.name == name; });
  customCommands.push_back(Custom{std::move(name), std::move(usage), std::move(handler)});
}

// Finds out the kind of a stored entry by asking for it with two different defaults. For a stored
// integer 7 the two strings come back different, then both integer reads give 7, and the answer is
// "7".
std::optional<std::string> ScenarioRunner::StoredPreference(std::string_view key) const {
  PrefsStore& store = Prefs::Store();
  if (!store.HasKey(key)) return std::nullopt;
  // The store answers the default for an entry of another kind; two different defaults tell.
  const std::string a = store.GetString(key, "\x01"), b = store.GetString(key, "\x02");
  if (a == b) return a;
  // With text and integer ruled out, the entry is read as a float.
  const std::int32_t i = store.GetInt(key, 1), j = store.GetInt(key, 2);
  if (i == j) return std::to_string(i);
  return Num(store.GetFloat(key, 0.0f));
}

std::string ScenarioRunner::TypeName(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle returns memory from malloc, so the pointer must be released with free and not
  // with delete.
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  std::string s = status == 0 && name ? name.get() : type.name();
  // Drops the engine's own namespace, which is four characters long, so messages read "Slider"
  // rather than "mq::Slider".
  if (s.rfind("mq::", 0) == 0) s = s.substr(4);
  return s;
}

std::string ScenarioRunner::ComponentList(const GameObject& go) {
  std::vector<std::string> names;
  for (const auto& c : go.Components())
    if (c->IsAlive()) names.push_back(TypeName(typeid(*c)));
  return names.empty() ? "no components" : Join(names, ", ");
}

std::string ScenarioRunner::Describe(std::string_view path) const { return "'" + std::string(path) + "'"; }

// Gestures and waits in this class run their frames through here, so the frame count, a custom
// frame function and real-time pacing apply to them alike.
void ScenarioRunner::Step() {
  const auto started = std::chrono::steady_clock::now();
  // A target rate of 0 or less means none is set; 60 is used then, which also keeps the divisions
  // below from dividing by zero.
  const int fps = engine->TargetFrameRate() > 0 ? engine->TargetFrameRate() : 60;
  if (frame)
    frame();
  else
    engine->Frame(1.0f / static_cast<float>(fps));
  ++framesRun;
  // Sleeps until one frame's length after the start, so the time the frame itself took is
  // included, and a frame that ran long is followed by no sleep.
  if (options.realTime)
    std::this_thread::sleep_until(started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                std::chrono::duration<double>(1.0 / fps)));
}

EventSystem& ScenarioRunner::Events() const {
  EventSystem* es = EventSystem::Current();
  if (!es) throw ScriptError("there is no event system: the game needs an mq::EventSystem on its engine");
  return *es;
}

// For conditions polled each frame, where a missing object is a normal answer and not an error.
GameObject* ScenarioRunner::TryFind(std::string_view path) const {
  try {
    return &Find(path);
  } catch (const ScriptError&) {
    return nullptr;
  }
}

// Looks through the roots of all loaded scenes. Several roots may share a name, and each is tried
// in turn, but below a root only the first live child with the right name is followed. Inactive
// objects are found too.
GameObject& ScenarioRunner::Find(std::string_view path) const {
  const std::vector<std::string> parts = SplitPath(path);
  if (parts.empty()) throw ScriptError("an empty path names no object");
  std::vector<GameObject*> roots;
  std::vector<std::string> sceneNames;
  for (const auto& scene : engine->Scenes()) {
    if (!scene->IsLoaded()) continue;
    sceneNames.push_back(scene->Name().empty() ? "(unnamed)" : scene->Name());
    for (GameObject* root : scene->GetRootGameObjects())
      if (!root->IsDestroyPending()) roots.push_back(root);
  }
  std::string deepest;
  std::size_t deepestLevel = 0;
  bool anyRoot = false;
  for (GameObject* root : roots) {
    if (root->Name() != parts[0]) continue;
    anyRoot = true;
    GameObject* cur = root;
    std::size_t level = 1;
    for (; level < parts.size(); ++level) {
      GameObject* next = nullptr;
      const std::vector<GameObject*> children = LiveChildren(*cur);
      for (GameObject* c : children)
        if (c->Name() == parts[level]) {
          next = c;
          break;
        }
      if (!next) {
        // Keeps the message of the attempt that got furthest. For A/B/C with two roots named A,
        // one without B and one with B but no C, the error speaks of the missing C. At equal depth
        // the later root wins.
        if (level >= deepestLevel) {
          deepestLevel = level;
          const std::string where = Join(std::vector<std::string>(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(level)), "/");
          deepest = "no '" + parts[level] + "' under '" + where + "'" + Similar(parts[level], children) +
                    (children.empty() ? "; it has no children" : "; its children are: " + NamesOf(children));
        }
        break;
      }
      cur = next;
    }
    // The level reaches the number of parts only when each of them matched; a path of one part
    // returns the root at once.
    if (level == parts.size()) return *cur;
  }
  if (!anyRoot)
    throw ScriptError("no root object '" + parts[0] + "'" + Similar(parts[0], roots) + " in the loaded scenes (" +
                      Join(sceneNames, ", ") + "); the roots are: " + (roots.empty() ? "none" : NamesOf(roots)));
  // Some root matched but none led to the end, so at least one attempt above has filled in this
  // message.
  throw ScriptError(deepest);
}

RectTransform& ScenarioRunner::UiElement(std::string_view path, GameObject& go) const {
  if (RectTransform* rt = RectOf(go)) return *rt;
  throw ScriptError(Describe(path) + " is not a UI element (no RectTransform); it has " + ComponentList(go));
}

// Throws unless a finger at this point would land on the object or on something inside it. The
// tests run from the plainest cause to the least plain, so the message names what the script's
// author should look at first.
void ScenarioRunner::CheckReachable(std::string_view path, GameObject& go, Vec2 screen) const {
  if (!go.ActiveInHierarchy()) {
    // The walk goes on to the root and keeps overwriting, so this ends as the topmost inactive
    // object; if that is the object itself, nothing above it is switched off.
    const GameObject* off = &go;
    for (const GameObject* o = &go; o; o = ParentOf(*o))
      if (!o->ActiveSelf()) off = o;
    if (off == &go) throw ScriptError(Describe(path) + " is inactive");
    throw ScriptError(Describe(path) + " is hidden: '" + PathOf(*off) + "' is inactive");
  }
  const Vec2 screenSize = UiScreen::Size();
  // Written as a negated test so that a NaN coordinate also counts as off the screen. The far
  // edges are outside: on a screen 1920 wide, x = 1920 fails.
  if (!(screen.x >= 0.0f && screen.y >= 0.0f && screen.x < screenSize.x && screen.y < screenSize.y))
    throw ScriptError(Describe(path) + " is off the screen: its point " + Fmt(screen) + " is outside " +
                      Num(screenSize.x) + " x " + Num(screenSize.y));
  const std::vector<UiRaycastHit> hits = RaycastUi(screen);
  GameObject* top = hits.empty() ? nullptr : hits.front().gameObject.Get();
  // A hit on a child counts, as when the label inside a button is the front graphic. A hit on a
  // parent does not.
  if (top && IsSelfOrDescendant(top, go)) return;
  if (top)
    throw ScriptError(Describe(path) + " cannot be touched at " + Fmt(screen) + ": '" + PathOf(*top) + "' is on top of it");
  // Nothing was hit at all, so the rest looks for the likeliest cause. The first one that applies
  // is reported, and this text stays if none does.
  std::string why = "nothing there takes touches";
  bool anyTarget = false;
  for (const Graphic* g : go.GetComponentsInChildren<Graphic>())
    if (g->raycastTarget && g->IsEnabled()) anyTarget = true;
  const Canvas* canvas = go.GetComponentInParent<Canvas>();
  if (!CanvasGroup::Effective(go).blocksRaycasts)
    why = "a fade group above it lets touches through (it does not block touches)";
  else if (!anyTarget)
    why = "it has no graphic that takes touches";
  else if (!canvas)
    why = "it is not on a canvas";
  else if (!canvas->GetGameObject().GetComponent<GraphicRaycaster>())
    why = "its canvas '" + PathOf(canvas->GetGameObject()) + "' has no GraphicRaycaster";
  throw ScriptError(Describe(path) + " cannot be touched at " + Fmt(screen) + ": " + why);
}

// Gives the point to touch, the element's centre unless the caller has a better one, and only
// after CheckReachable has passed. Calling it before Down means a blocked gesture fails with no
// finger on the screen.
Vec2 ScenarioRunner::TouchPoint(std::string_view path, GameObject& go, std::optional<Vec2> at) const {
  RectTransform& rt = UiElement(path, go);
  const Vec2 screen = at ? *at : rt.ScreenCenter();
  CheckReachable(path, go, screen);
  return screen;
}

void ScenarioRunner::Down(Vec2 screen, float pressure) {
  Events().PointerDown(options.pointerId, screen, std::clamp(std::isfinite(pressure) ? pressure : 1.0f, 0.0f, 1.0f), 1.0f);
  // Set only after the event system has been found, since Events throws when there is none.
  fingerDown = true;
}

void ScenarioRunner::Move(Vec2 screen, float pressure) { Events().PointerMove(options.pointerId, screen, pressure); }

// May be called at any time: without a finger down it does nothing, and it asks for the event
// system without throwing. The error handling in RunText depends on both.
void ScenarioRunner::Up() {
  if (!fingerDown) return;
  fingerDown = false;
  if (EventSystem* es = EventSystem::Current()) es->PointerUp(options.pointerId);
}

// ----- gestures -----

void ScenarioRunner::TapAt(Vec2 screen) {
  // The frame between Down and Up lets the game see the finger held, and the one after Up lets it
  // act on the release before the next command reads its state.
  if (!std::isfinite(screen.x) || !std::isfinite(screen.y)) throw ScriptError("a tap needs a finite screen point");
  Down(screen);
  Step();
  Up();
  Step();
}

void ScenarioRunner::Tap(std::string_view path) {
  GameObject& go = Find(path);
  const Vec2 p = TouchPoint(path, go);
  TapAt(p);
}

void ScenarioRunner::Hold(std::string_view path, float seconds, float pressure) {
  if (!std::isfinite(seconds) || seconds < 0.0f) throw ScriptError("hold needs a time of 0 seconds or more");
  if (!std::isfinite(pressure) || pressure <= 0.0f || pressure > 1.0f)
    throw ScriptError("the pressure is a fraction of the maximum, above 0 and up to 1");
  GameObject& go = Find(path);
  const Vec2 p = TouchPoint(path, go);
  Down(p, pressure);
  // With 0 seconds no frame runs here, so the finger goes down and up within the same frame.
  WaitSeconds(seconds);
  Up();
  Step();
}

std::string ScenarioRunner::HeldList() const {
  if (held.empty()) return "nothing is pressed";
  std::vector<std::string> paths;
  for (const Held& h : held) paths.push_back(h.path);
  return "pressed: " + Join(paths, ", ");
}

// Puts a finger down and leaves it there for later commands, so several controls can be held at
// once, each with its own pointer. Only Release or ReleaseAll lifts it.
void ScenarioRunner::Press(std::string_view path, float pressure) {
  if (!std::isfinite(pressure) || pressure <= 0.0f || pressure > 1.0f)
    throw ScriptError("the pressure is a fraction of the maximum, above 0 and up to 1");
  EventSystem& es = Events();
  for (const Held& h : held)
    if (h.path == path) {
      // The path is already held, so this only changes the pressure, at the point first touched;
      // the object is not looked up again even if it has moved.
      es.PointerMove(h.pointerId, h.position, pressure);
      Step();
      return;
    }
  GameObject& go = Find(path);
  const Vec2 p = TouchPoint(path, go);
  // Takes the lowest free id above the one used for single gestures, so a tap or drag can run
  // while controls are held. If ids 1 and 2 are held and 1 is released, the next press gets 1
  // again.
  int id = options.pointerId + 1;
  while (std::any_of(held.begin(), held.end(), [id](const Held& h) { return h.pointerId == id; })) ++id;
  // Recorded before the event is sent, so that ReleaseAll will lift this finger even if a handler
  // throws.
  held.push_back(Held{std::string(path), id, p});
  es.PointerDown(id, p, pressure, 1.0f);
  Step();
}

void ScenarioRunner::Release(std::string_view path) {
  // Paths are compared as text, so the release must spell the path just as the press did.
  auto it = std::find_if(held.begin(), held.end(), [&](const Held& h) { return h.path == path; });
  if (it == held.end()) throw ScriptError(Describe(path) + " is not pressed; " + HeldList());
  // The id is copied first because erasing the entry ends the life of what the iterator points to.
  const int id = it->pointerId;
  held.erase(it);
  Events().PointerUp(id);
  Step();
}

// Runs no frame and does not need an event system, so it can serve as clean-up after an error and
// at the end of a script.
void ScenarioRunner::ReleaseAll() {
  EventSystem* es = EventSystem::Current();
  for (const Held& h : held)
    if (es) es->PointerUp(h.pointerId);
  held.clear();
}

void ScenarioRunner::DragScreen(Vec2 from, Vec2 to, float seconds, float holdAtEnd) {
  DragPath({from, to}, seconds, holdAtEnd);
}

void ScenarioRunner::DragExactly(Vec2 start, Vec2 delta, float holdAtEnd) {
  // A move shorter than the drag threshold would stay a press: go past the threshold first
  // and come back (what is dragged keeps to the finger from where it went down).
  const float threshold = Events().pixelDragThreshold + 2.0f;
  const float length = glm::length(delta);
  // The second test catches a zero length, which would otherwise be divided by below.
  if (length >= threshold || !(length > 0.0f)) {
    DragScreen(start, start + delta, 0.25f, holdAtEnd);
    return;
  }
  // Goes past the goal by the whole threshold. With a threshold of 12 and a move of 5 pixels, the
  // finger travels to 17 and then back to 5.
  const Vec2 past = start + delta / length * (threshold + length);
  DragPath({start, past, start + delta}, 0.3f, holdAtEnd);
}

// Moves one finger through the points in order at an even share of the time per leg, with a frame
// after each move. The points are not checked; callers pick a touchable start.
void ScenarioRunner::DragPath(const std::vector<Vec2>& points, float seconds, float holdAtEnd) {
  if (points.size() < 2) throw ScriptError("a drag needs two points or more");
  if (!std::isfinite(seconds) || seconds < 0.0f) seconds = 0.25f;
  const int fps = engine->TargetFrameRate() > 0 ? engine->TargetFrameRate() : 60;
  const int legs = static_cast<int>(points.size()) - 1;
  // Frames per leg, at least two so that even an instant drag has a point in between. For 0.3 s at
  // 60 frames a second over two legs, 18 frames give 9 to each.
  const int steps = std::max(2, static_cast<int>(std::lround(seconds * static_cast<float>(fps))) / legs);
  Down(points.front());
  Step();
  for (int leg = 0; leg < legs; ++leg)
    for (int i = 1; i <= steps; ++i) {
      Move(glm::mix(points[static_cast<std::size_t>(leg)], points[static_cast<std::size_t>(leg) + 1],
                    static_cast<float>(i) / static_cast<float>(steps)));
      Step();
    }
  // Keeps the finger still for a while before it lifts, so the release does not follow straight
  // after a movement.
  if (holdAtEnd > 0.0f) WaitSeconds(holdAtEnd);
  Up();
  Step();
}

void ScenarioRunner::Drag(std::string_view path, Vec2 delta, float seconds) {
  if (!std::isfinite(delta.x) || !std::isfinite(delta.y)) throw ScriptError("a drag needs a finite distance");
  GameObject& go = Find(path);
  const Vec2 p = TouchPoint(path, go);
  const Canvas* canvas = UiElement(path, go).RootCanvas();
  // The distance is given in canvas units but pointers move in screen pixels: at a scale of 2, a
  // drag of 50 moves the finger 100 pixels. Off a canvas the two are taken as equal.
  const float scale = canvas ? canvas->ScaleFactor() : 1.0f;
  DragScreen(p, p + delta * scale, seconds);
}

// Types as a user would: tap to focus, empty the field, enter the text, then submit with Return.
// Each frame or key may run game code that destroys the field, so it is held through a Ref and
// checked again before use.
void ScenarioRunner::Type(std::string_view path, std::string_view text, bool submit) {
  const Ref<InputField> ref(&Get<InputField>(path));
  if (!ref->IsInteractable()) throw ScriptError(Describe(path) + " is not interactable");
  TapAt(TouchPoint(path, ref->GetGameObject()));
  if (!Alive(ref, path).IsFocused()) throw ScriptError(Describe(path) + " did not take the focus after a tap");
  // Backspace deletes before the caret, so the caret must first go to the end or the text behind
  // it would survive.
  Events().PressKey(UiKey::End);
  // One backspace per character as counted by utf8::Length, not per byte. The loop stops early if
  // the field goes away.
  for (int n = utf8::Length(Alive(ref, path).GetText()); n > 0 && ref; --n) Events().PressKey(UiKey::Backspace);
  if (!text.empty() && ref) Events().TypeText(text);
  Step();
  if (submit) {
    Events().PressKey(UiKey::Return);
    Step();
  }
}

void ScenarioRunner::PressKey(std::string_view keyName) {
  const std::optional<UiKey> key = KeyByName(keyName);
  if (!key)
    throw ScriptError("no key '" + std::string(keyName) + "'; keys: return, escape, backspace, delete, left, right, home, end");
  Events().PressKey(*key);
  Step();
}

// Moves the slider with a real gesture and then reads it back, so a slider that is covered or held
// at another value makes the script fail.
void ScenarioRunner::SetSlider(std::string_view path, float value) {
  if (!std::isfinite(value)) throw ScriptError("a slider value must be a finite number");
  const Ref<Slider> ref(&Get<Slider>(path));
  Slider& slider = *ref;
  GameObject& go = slider.GetGameObject();
  if (!slider.IsInteractable()) throw ScriptError(Describe(path) + " is not interactable");
  // The two ends are sorted because std::clamp needs its lower bound first, and a slider's minimum
  // may be the larger one.
  const float lo = std::min(slider.MinValue(), slider.MaxValue()), hi = std::max(slider.MinValue(), slider.MaxValue());
  float expected = std::clamp(value, lo, hi);
  // For a range of 0 to 10 in whole numbers, asking for 7.6 expects 8 and asking for 12 expects
  // 10.
  if (slider.WholeNumbers()) expected = std::nearbyint(expected);
  const Vec2 target = slider.ScreenPointForValue(value);
  RectTransform* handle = slider.handleRect.Get();
  if (handle && handle->GetGameObject().ActiveInHierarchy()) {
    // Take the handle where it is and carry it to the value, keeping the grip offset.
    const Vec2 grip = handle->ScreenCenter();
    // The handle's own origin on the screen, which differs from its centre when the pivot is off
    // centre.
    const Vec2 pivot = ApplyPoint(handle->LocalToScreenMatrix(), Vec2(0.0f));
    CheckReachable(path, go, grip);
    // If the centre lies 4 pixels right of the pivot, the finger also ends 4 pixels right of the
    // target, which brings the pivot onto it.
    DragScreen(grip, target + (grip - pivot), 0.2f);
  } else {
    // Without a visible handle the track is tapped at the place that stands for the value.
    TouchPoint(path, go, target);
    TapAt(target);
  }
  // A thousandth of the range, as screen positions are only so fine: 0.1 for a range of 0 to 100,
  // but not below 0.001.
  const float tolerance = std::max(1e-3f, (hi - lo) * 1e-3f);
  const float got = Alive(ref, path).Value();
  if (std::fabs(got - expected) > tolerance)
    throw ScriptError(Describe(path) + " reads " + Num(got) + " after the gesture, not " + Num(expected));
}

void ScenarioRunner::SetToggle(std::string_view path, bool on) {
  const Ref<Toggle> ref(&Get<Toggle>(path));
  // Already as wanted: no tap and no frame, and no check that the toggle can be reached.
  if (ref->IsOn() == on) return;
  TapAt(TouchPoint(path, ref->GetGameObject()));
  Toggle& toggle = Alive(ref, path);
  if (toggle.IsOn() != on) {
    std::string why;
    if (!toggle.IsInteractable())
      why = ": it is not interactable";
    else if (toggle.Group() && !toggle.Group()->allowSwitchOff && !on)
      why = ": its group keeps one toggle on";
    throw ScriptError(Describe(path) + " stayed " + (toggle.IsOn() ? "on" : "off") + why);
  }
}

// Opens the list if needed, drags the entry into view, taps it and reads the value back. The index
// is checked first, so a wrong one fails before anything is touched.
void ScenarioRunner::SelectOption(std::string_view path, int index) {
  Dropdown& dropdown = Get<Dropdown>(path);
  const auto& options_ = dropdown.Options();
  auto listing = [&] {
    std::vector<std::string> entries;
    for (std::size_t i = 0; i < options_.size(); ++i) entries.push_back(std::to_string(i) + " " + Quote(options_[i].text));
    return entries.empty() ? std::string("it has no entries") : "its entries are: " + Join(entries, ", ");
  };
  if (index < 0 || index >= static_cast<int>(options_.size()))
    throw ScriptError(Describe(path) + " has no entry " + std::to_string(index) + "; " + listing());
  if (!dropdown.IsInteractable()) throw ScriptError(Describe(path) + " is not interactable");
  const Ref<Dropdown> ref(&dropdown);
  if (!dropdown.IsExpanded()) TapAt(TouchPoint(path, dropdown.GetGameObject()));
  if (!Alive(ref, path).IsExpanded()) throw ScriptError(Describe(path) + " did not open its list after a tap");
  // Used only to name the entry in error messages; the object itself comes from ItemObject.
  const std::string itemPath = std::string(path) + "/Dropdown List/Viewport/Content/" +
                               (dropdown.ItemObject(index) ? dropdown.ItemObject(index)->Name() : std::string("?"));
  // Bring the entry into the list's view by dragging the list, as a finger would.
  for (int attempt = 0; attempt < 20; ++attempt) {
    GameObject* item = Alive(ref, path).ItemObject(index);
    ScrollRect* scroll = ref->ListScrollRect();
    if (!item || !scroll) break;
    RectTransform* view = scroll->ViewRect();
    const Rect viewBounds = view->ScreenBounds();
    const Vec2 itemCentre = RectOf(*item)->ScreenCenter();
    // Half the entry's height, so that the whole entry and not just its centre must show. With a
    // view from 100 to 300 and an entry 40 high, the centre must lie between 119.5 and 280.5.
    const float margin = RectOf(*item)->ScreenBounds().height * 0.5f;
    if (itemCentre.y >= viewBounds.y + margin - 0.5f && itemCentre.y <= viewBounds.Max().y - margin + 0.5f) break;
    // The finger starts at the view's centre, so moving at most 40% of the height keeps it inside
    // the view.
    const float limit = viewBounds.height * 0.4f;
    // The list follows the finger. In a view from 100 to 300, an entry centred at 50 needs 150
    // pixels upwards, which is cut to 80 and leaves the rest to the next try.
    const float dy = std::clamp(viewBounds.Center().y - itemCentre.y, -limit, limit);
    DragExactly(viewBounds.Center(), Vec2(0.0f, dy), 0.3f);
    if (!Alive(ref, path).IsExpanded()) throw ScriptError(Describe(path) + " closed its list while it was scrolled");
  }
  // Looked up again because the drags above ran frames in which the list may have changed.
  GameObject* item = Alive(ref, path).ItemObject(index);
  if (!item) throw ScriptError(Describe(path) + " shows no entry " + std::to_string(index));
  TapAt(TouchPoint(itemPath, *item));
  const int got = Alive(ref, path).Value();
  if (got != index)
    throw ScriptError(Describe(path) + " reads entry " + std::to_string(got) + " after the tap, not " + std::to_string(index));
}

// Looks for an entry with exactly this text first, and only then compares without rich-text tags,
// so "Easy" also finds "<b>Easy</b>". Among equal entries the first is taken.
void ScenarioRunner::SelectOption(std::string_view path, std::string_view optionText) {
  Dropdown& dropdown = Get<Dropdown>(path);
  const auto& entries = dropdown.Options();
  int found = -1;
  for (std::size_t i = 0; i < entries.size() && found < 0; ++i)
    if (entries[i].text == optionText) found = static_cast<int>(i);
  for (std::size_t i = 0; i < entries.size() && found < 0; ++i)
    if (StripRichText(entries[i].text) == optionText) found = static_cast<int>(i);
  if (found < 0) {
    std::vector<std::string> texts;
    for (const auto& e : entries) texts.push_back(Quote(e.text));
    throw ScriptError(Describe(path) + " has no entry " + Quote(optionText) + "; " +
                      (texts.empty() ? std::string("it has no entries") : "its entries are: " + Join(texts, ", ")));
  }
  SelectOption(path, found);
}

namespace {
// A point of the scroll view where a finger drags the view itself rather than a slider or
// another control inside it that takes drags: the centre if it is free, else the first free
// point of a grid over the view.
std::optional<Vec2> FreeDragSpot(const ScrollRect& scroll) {
  const RectTransform* view = scroll.ViewRect();
  if (!view) return std::nullopt;
  const Rect b = view->ScreenBounds();
  const Vec2 screen = UiScreen::Size();
  auto free = [&](Vec2 p) {
    if (!(p.x >= 0.0f && p.y >= 0.0f && p.x < screen.x && p.y < screen.y)) return false;
    const std::vector<UiRaycastHit> hits = RaycastUi(p);
    GameObject* top = hits.empty() ? nullptr : hits.front().gameObject.Get();
    // Something must be hit there, and the object that would receive its drag must be this scroll
    // view; a slider inside it would take the drag for itself.
    return top && ui_events::GetEventHandler<IDragHandler>(top) == &scroll.GetGameObject();
  };
  if (free(b.Center())) return b.Center();
  constexpr int kColumns = 7, kRows = 9;
  for (int row = 0; row < kRows; ++row)
    for (int col = 0; col < kColumns; ++col) {
      // Tries the centres of the grid's cells, not their corners, so no point lies on the edge. In
      // a view 700 wide the first column is 50 pixels in.
      const Vec2 p(b.x + b.width * (static_cast<float>(col) + 0.5f) / kColumns,
                   b.y + b.height * (static_cast<float>(row) + 0.5f) / kRows);
      if (free(p)) return p;
    }
  return std::nullopt;
}
}  // namespace

// Works in rounds: measure the position, drag towards the goal, let the view settle, measure
// again. One drag covers at most 40% of the view, so far goals need several. To move 1000 pixels
// in a view of 400, each drag does at most 160 and seven or more are needed.
void ScenarioRunner::ScrollTo(std::string_view path, float position, ScrollAxis axisChoice) {
  if (!std::isfinite(position) || position < 0.0f || position > 1.0f)
    throw ScriptError("a scroll position is from 0 to 1 (vertically 1 is the top, sideways 0 is the left end)");
  const Ref<ScrollRect> ref(&Get<ScrollRect>(path));
  ScrollRect& scroll = *ref;
  // The axis is also the index into vectors and matrix columns: 0 is sideways, 1 vertical. Auto
  // takes the vertical axis whenever the view scrolls that way.
  int axis = 1;
  if (axisChoice == ScrollAxis::Horizontal || (axisChoice == ScrollAxis::Auto && !scroll.vertical)) axis = 0;
  if (axis == 1 && !scroll.vertical) throw ScriptError(Describe(path) + " does not scroll vertically");
  if (axis == 0 && !scroll.horizontal) throw ScriptError(Describe(path) + " does not scroll sideways");
  auto current = [&] {
    // Checked on each read, since frames have run in between and the view may have been destroyed.
    const ScrollRect& sr = Alive(ref, path);
    return axis == 1 ? sr.VerticalNormalizedPosition() : sr.HorizontalNormalizedPosition();
  };
  for (int attempt = 0; attempt < 30; ++attempt) {
    const float now = current();
    if (std::fabs(now - position) < 0.002f) return;
    RectTransform* view = scroll.ViewRect();
    if (!view) throw ScriptError(Describe(path) + " has no viewport");
    // The length of content that does not fit in the view; the position from 0 to 1 runs over this
    // length.
    const float hidden = scroll.ContentBounds().Size()[axis] - scroll.ViewBounds().Size()[axis];
    if (!(hidden > 0.0f)) throw ScriptError(Describe(path) + " cannot scroll: its content fits in its view");
    // Moving the content towards +axis lowers the position; map view units to screen pixels.
    const Mat4 m = view->LocalToScreenMatrix();
    // The length of the matrix column is what one view unit measures on the screen, so scaling is
    // accounted for.
    const float pixelsPerUnit = glm::length(Vec2(m[axis].x, m[axis].y));
    const Rect bounds = view->ScreenBounds();
    const float limit = bounds.Size()[axis] * 0.4f;
    // Going from 0.5 to 0.25 with 1000 hidden units at one pixel each gives +250: the content
    // moves up or right, and the position falls.
    const float d = std::clamp((now - position) * hidden * pixelsPerUnit, -limit, limit);
    const std::optional<Vec2> spot = FreeDragSpot(scroll);
    if (!spot) {
      CheckReachable(path, scroll.GetGameObject(), bounds.Center());  // explains a covered view
      throw ScriptError(Describe(path) + " has no spot a finger can drag it by: controls that take drags cover it");
    }
    Vec2 delta(0.0f);
    delta[axis] = d;
    DragExactly(*spot, delta, 0.5f);
    // Lets the view come to rest so the next round measures a still position, but gives up after
    // 120 frames.
    for (int i = 0; i < 120 && Alive(ref, path).Velocity() != Vec2(0.0f); ++i) Step();
  }
  throw ScriptError(Describe(path) + " reached " + Num(current()) + ", not " + Num(position));
}

// ----- time -----

void ScenarioRunner::WaitFrames(int frames) {
  if (frames < 0) throw ScriptError("cannot wait a negative number of frames");
  for (int i = 0; i < frames; ++i) Step();
}

void ScenarioRunner::WaitSeconds(float seconds) {
  if (!std::isfinite(seconds) || seconds < 0.0f) throw ScriptError("cannot wait a negative or infinite time");
  // The condition is never true and the failure text is empty, which WaitCondition takes as a
  // plain wait whose end is no error.
  WaitCondition([] { return false; }, seconds, [] { return std::string(); });
}

void ScenarioRunner::WaitCondition(const std::function<bool()>& done, float timeout,
                                   const std::function<std::string()>& failure) {
  // Tested before any frame runs, so a condition that already holds costs no time.
  if (done()) return;
  const int fps = engine->TargetFrameRate() > 0 ? engine->TargetFrameRate() : 60;
  // Frames that report no time (a paused game) still count as one frame's time so a wait ends.
  double elapsed = 0.0;
  // The small margin absorbs rounding: sixty steps of 1/60 may add up to slightly less than 1, and
  // would otherwise cost one more frame.
  while (elapsed + 1e-6 < timeout) {
    Step();
    const float dt = engine->UnscaledFrameTime();
    elapsed += dt > 0.0f ? dt : 1.0 / fps;
    if (done()) return;
    if (engine->QuitRequested()) break;
  }
  // Reached on timeout and also when the game asks to quit, so a wait for a condition fails in
  // both cases, while a plain time wait just returns.
  const std::string message = failure();
  if (!message.empty()) throw ScriptError(message);
}

// Waits until the object exists and is active along with its parents. It may be created during the
// wait, so the path is looked up anew on each test.
void ScenarioRunner::WaitFor(std::string_view path, std::optional<float> timeout) {
  const float t = timeout.value_or(options.defaultTimeout);
  WaitCondition(
      [&] {
        GameObject* go = TryFind(path);
        return go && go->ActiveInHierarchy();
      },
      t,
      [&] {
        // Find is called again to tell an object that is there but inactive from one that is
        // missing; its message then says which part of the path was not found.
        try {
          GameObject& go = Find(path);
          (void)go;
          return Describe(path) + " is still inactive after " + Num(t) + " s";
        } catch (const ScriptError& e) {
          return "after " + Num(t) + " s: " + e.what();
        }
      });
}

void ScenarioRunner::WaitForProperty(std::string_view path, std::string_view property, std::string_view value,
                                     std::optional<float> timeout) {
  const float t = timeout.value_or(options.defaultTimeout);
  WaitCondition(
      [&] {
        try {
          // A missing object or property only counts as "not yet", so a misspelled property name
          // uses up the whole timeout before the error tells.
          return SameValue(Property(path, property), value);
        } catch (const ScriptError&) {
          return false;
        }
      },
      t,
      [&] {
        try {
          return Describe(path) + " " + std::string(property) + " is " + Quote(Property(path, property)) + ", not " +
                 Quote(value) + " after " + Num(t) + " s";
        } catch (const ScriptError& e) {
          return "after " + Num(t) + " s: " + e.what();
        }
      });
}

void ScenarioRunner::WaitGone(std::string_view path, std::optional<float> timeout) {
  const float t = timeout.value_or(options.defaultTimeout);
  WaitCondition(
      [&] {
        GameObject* go = TryFind(path);
        // Missing and inactive both count as gone, so a path that never existed ends the wait at
        // once.
        return !go || !go->ActiveInHierarchy();
      },
      t, [&] { return Describe(path) + " is still there and active after " + Num(t) + " s"; });
}

// ----- state -----

std::string ScenarioRunner::Property(std::string_view path, std::string_view property) const {
  GameObject& go = Find(path);
  const std::string p = Lower(property);
  RectTransform* rt = RectOf(go);
  // Looks on the object itself, then at a dropdown's caption, then among the children, so the text
  // of a button can be read by the button's own path.
  auto text = [&]() -> const Text* {
    if (const Text* t = go.GetComponent<Text>()) return t;
    if (const Dropdown* d = go.GetComponent<Dropdown>())
      if (d->captionText) return d->captionText.Get();
    return go.GetComponentInChildren<Text>(true);
  };
  if (p == "active") return Bool(go.ActiveInHierarchy());
  if (p == "activeself") return Bool(go.ActiveSelf());
  if (p == "name") return go.Name();
  if (p == "path") return PathOf(go);
  if (p == "tag") return go.tag;
  if (p == "layer") return std::to_string(go.layer);
  if (p == "position") return Fmt(go.GetTransform().Position());
  if (p == "rotation") return Fmt(go.GetTransform().EulerAngles());
  if (p == "scale") return Fmt(go.GetTransform().localScale);
  if (p == "children") {
    const auto children = LiveChildren(go);
    return children.empty() ? std::string("none") : NamesOf(children);
  }
  if (rt && p == "anchored") return Fmt(rt->AnchoredPosition());
  if (rt && p == "screen") return Fmt(rt->ScreenCenter());
  if (rt && p == "size") return Fmt(rt->Size());
  if (p == "alpha") return Num(CanvasGroup::Effective(go).alpha);
  // Tells only that the object is active and not fully faded; it may still be off the screen or
  // covered.
  if (p == "visible") return Bool(go.ActiveInHierarchy() && CanvasGroup::Effective(go).alpha > 0.0f);
  if (p == "blocks") return Bool(CanvasGroup::Effective(go).blocksRaycasts);
  if (p == "color")
    if (const Graphic* g = go.GetComponent<Graphic>()) return Hex(g->DrawColor());
  if (p == "text" || p == "richtext") {
    // Comes before the search for a Text so that an input field answers with its content and not
    // with whatever Text is found in its children.
    if (const InputField* f = go.GetComponent<InputField>()) return f->GetText();
    if (const Text* t = text()) return p == "text" && t->supportRichText ? t->PlainText() : t->text;
  }
  if (p == "interactable") {
    if (const Selectable* s = go.GetComponent<Selectable>()) return Bool(s->IsInteractable());
    // Without a control on the object, the answer is what the fade groups above it allow.
    return Bool(CanvasGroup::Effective(go).interactable);
  }
  if (p == "value" || p == "on" || p == "option" || p == "options") {
    // When an object has several of these components, the order of these tests decides which one
    // answers.
    if (const Slider* s = go.GetComponent<Slider>(); s && p == "value") return Num(s->Value());
    if (const Toggle* t = go.GetComponent<Toggle>(); t && (p == "value" || p == "on")) return Bool(t->IsOn());
    if (const Dropdown* d = go.GetComponent<Dropdown>()) {
      if (p == "value") return std::to_string(d->Value());
      if (p == "option") return d->Options().empty() ? std::string() : d->Options()[static_cast<std::size_t>(d->Value())].text;
      if (p == "options") {
        std::vector<std::string> texts;
        for (const auto& o : d->Options()) texts.push_back(o.text);
        return Join(texts, ", ");
      }
    }
    if (const InputField* f = go.GetComponent<InputField>(); f && p == "value") return f->GetText();
    if (const ScrollRect* s = go.GetComponent<ScrollRect>(); s && p == "value")
      return Num(s->vertical ? s->VerticalNormalizedPosition() : s->HorizontalNormalizedPosition());
  }
  // This list repeats the conditions of the tests above by hand, so a new property must be added
  // in both places.
  std::vector<std::string> known = {"active", "activeSelf", "name", "path", "tag", "layer", "position", "rotation",
                                    "scale", "children", "alpha", "visible", "blocks", "interactable"};
  if (rt) known.insert(known.end(), {"anchored", "screen", "size"});
  if (go.GetComponent<Graphic>()) known.push_back("color");
  if (go.GetComponent<InputField>() || text()) known.insert(known.end(), {"text", "richtext"});
  if (go.GetComponent<Slider>() || go.GetComponent<InputField>() || go.GetComponent<ScrollRect>()) known.push_back("value");
  if (go.GetComponent<Toggle>()) known.insert(known.end(), {"value", "on"});
  if (go.GetComponent<Dropdown>()) known.insert(known.end(), {"value", "option", "options"});
  throw ScriptError(Describe(path) + " has no property '" + std::string(property) + "'; it has: " + Join(known, ", "));
}

// Sums up one object in a line, from its own components only. Unlike the "text" property, it does
// not look for a Text among the children.
std::string ScenarioRunner::Describe(GameObject& go) const {
  std::ostringstream s;
  s << PathOf(go) << ": active=" << Bool(go.ActiveInHierarchy());
  if (RectTransform* rt = RectOf(go))
    s << " screen=" << Fmt(rt->ScreenCenter()) << " size=" << Fmt(rt->Size());
  else
    s << " position=" << Fmt(go.GetTransform().Position());
  // These are the object's own group settings, not the combined ones that the "alpha" and "blocks"
  // properties give.
  if (const CanvasGroup* g = go.GetComponent<CanvasGroup>()) s << " alpha=" << Num(g->alpha) << " blocks=" << Bool(g->blocksRaycasts);
  if (const InputField* f = go.GetComponent<InputField>()) s << " text=" << Quote(f->GetText());
  else if (const Dropdown* d = go.GetComponent<Dropdown>())
    s << " value=" << d->Value() << " option=" << Quote(d->Options().empty() ? std::string() : d->Options()[static_cast<std::size_t>(d->Value())].text);
  else if (const Text* t = go.GetComponent<Text>()) s << " text=" << Quote(t->supportRichText ? t->PlainText() : t->text);
  if (const Slider* sl = go.GetComponent<Slider>()) s << " value=" << Num(sl->Value());
  if (const Toggle* t = go.GetComponent<Toggle>()) s << " on=" << Bool(t->IsOn());
  if (const ScrollRect* sr = go.GetComponent<ScrollRect>())
    s << " value=" << Num(sr->vertical ? sr->VerticalNormalizedPosition() : sr->HorizontalNormalizedPosition());
  if (const Selectable* sel = go.GetComponent<Selectable>()) s << " interactable=" << Bool(sel->IsInteractable());
  return s.str();
}

void ScenarioRunner::Print(std::string_view path) { *out << Describe(Find(path)) << "\n" << std::flush; }

void ScenarioRunner::Print(std::string_view path, std::string_view property) {
  // Read before anything is written, so a failed lookup leaves no half-finished line in the
  // output.
  const std::string value = Property(path, property);
  *out << path << " " << property << ": " << value << "\n" << std::flush;
}

// Compares once and runs no frame; a state that takes time to arrive needs WaitForProperty first.
void ScenarioRunner::Expect(std::string_view path, std::string_view property, std::string_view value) const {
  const std::string actual = Property(path, property);
  if (!SameValue(actual, value))
    throw ScriptError("expected " + Describe(path) + " " + std::string(property) + " to be " + Quote(value) + ", it is " +
                      Quote(actual));
}

void ScenarioRunner::Echo(std::string_view text) { *out << text << "\n" << std::flush; }

// ----- scripts -----

namespace {
// A view of a line's arguments with the command word left out: index 0 is the word after the
// command. It refers to the line without copying it, and the line must have at least one word, or
// size() would wrap around.
struct Args {
  const ScriptLine& line;
  std::size_t size() const { return line.words.size() - 1; }
  const std::string& operator[](std::size_t i) const { return line.words[i + 1]; }
  bool Quoted(std::size_t i) const { return line.quoted[i + 1]; }
  // Covers a missing argument as well as one that is not a number; the message names the argument
  // in both cases.
  float Number(std::size_t i, const char* what) const {
    float v = 0.0f;
    if (i >= size() || !ParseNumber((*this)[i], v))
      throw ScriptError("expected a number for " + std::string(what) + (i < size() ? ", got '" + (*this)[i] + "'" : ""));
    return v;
  }
};

// The limits count the arguments without the command word, and both ends are allowed.
void Usage(const ScriptLine& line, std::size_t min, std::size_t max, const char* usage) {
  const std::size_t n = line.words.size() - 1;
  if (n < min || n > max) throw ScriptError(std::string("usage: ") + usage);
}

// Splits "... timeout S" off the end of the arguments.
std::optional<float> TakeTimeout(const Args& a, std::size_t& count) {
  // The count is lowered so the caller sees only what is left: "waitfor A/B timeout 5" has three
  // arguments, gives 5 and leaves a count of 1.
  if (count >= 2 && Lower(a[count - 2]) == "timeout") {
    const float t = a.Number(count - 1, "the timeout");
    if (t < 0.0f) throw ScriptError("a timeout cannot be negative");
    count -= 2;
    return t;
  }
  return std::nullopt;
}
}  // namespace

void ScenarioRunner::RunLine(const ScriptLine& line, bool& quit) {
  const std::string cmd = Lower(line.words[0]);
  const Args a{line};
  // Added commands are tried before the built-in ones, so the game can replace a built-in command
  // by adding one of the same name.
  for (const Custom& c : customCommands)
    if (c.name == cmd) {
      const std::vector<std::string> args(line.words.begin() + 1, line.words.end());
      return c.handler(*this, args);
    }
  if (cmd == "tap") {
    // Two bare numbers are a screen point. Any other pair fails on usage, so a path with spaces
    // has to be quoted.
    if (a.size() == 2 && !a.Quoted(0)) {
      float x = 0, y = 0;
      if (ParseNumber(a[0], x) && ParseNumber(a[1], y)) return TapAt(Vec2(x, y));
    }
    Usage(line, 1, 1, "tap PATH  |  tap X Y (screen pixels, from the bottom-left)");
    return Tap(a[0]);
  }
  if (cmd == "hold") {
    Usage(line, 2, 3, "hold PATH SECONDS [PRESSURE]");
    return Hold(a[0], a.Number(1, "SECONDS"), a.size() > 2 ? a.Number(2, "PRESSURE") : 1.0f);
  }
  if (cmd == "press") {
    Usage(line, 1, 2, "press PATH [PRESSURE]");
    return Press(a[0], a.size() > 1 ? a.Number(1, "PRESSURE") : 1.0f);
  }
  if (cmd == "release") {
    Usage(line, 1, 1, "release PATH|all");
    // Quoting the word reaches an object that is really named "all".
    if (Lower(a[0]) == "all" && !a.Quoted(0)) return ReleaseAll();
    return Release(a[0]);
  }
  if (cmd == "drag") {
    Usage(line, 3, 4, "drag PATH DX DY [SECONDS]  (reference units, y up)");
    return Drag(a[0], Vec2(a.Number(1, "DX"), a.Number(2, "DY")), a.size() > 3 ? a.Number(3, "SECONDS") : 0.25f);
  }
  if (cmd == "type") {
    Usage(line, 2, 3, "type PATH TEXT [nosubmit]");
    if (a.size() == 3 && Lower(a[2]) != "nosubmit") throw ScriptError("usage: type PATH TEXT [nosubmit]");
    // With no third argument the text is submitted.
    return Type(a[0], a[1], a.size() == 2);
  }
  if (cmd == "key") {
    Usage(line, 1, 1, "key return|escape|backspace|delete|left|right|home|end");
    return PressKey(a[0]);
  }
  if (cmd == "slider") {
    Usage(line, 2, 2, "slider PATH VALUE");
    return SetSlider(a[0], a.Number(1, "VALUE"));
  }
  if (cmd == "toggle") {
    Usage(line, 2, 2, "toggle PATH on|off");
    const std::string v = Lower(a[1]);
    if (v == "on" || v == "true") return SetToggle(a[0], true);
    if (v == "off" || v == "false") return SetToggle(a[0], false);
    throw ScriptError("usage: toggle PATH on|off");
  }
  if (cmd == "dropdown") {
    Usage(line, 2, 2, "dropdown PATH INDEX  |  dropdown PATH \"ENTRY TEXT\"");
    int index = 0;
    // A bare number is an index, a quoted one is text: "2" in quotes picks the entry that reads 2,
    // wherever it stands.
    if (!a.Quoted(1) && ParseInt(a[1], index)) return SelectOption(a[0], index);
    return SelectOption(a[0], std::string_view(a[1]));
  }
  if (cmd == "scroll") {
    Usage(line, 2, 3, "scroll PATH POSITION [vertical|horizontal]  (vertically 1 top, 0 bottom)");
    ScrollAxis axis = ScrollAxis::Auto;
    if (a.size() == 3) {
      const std::string w = Lower(a[2]);
      if (w == "vertical")
        axis = ScrollAxis::Vertical;
      else if (w == "horizontal")
        axis = ScrollAxis::Horizontal;
      else
        throw ScriptError("usage: scroll PATH POSITION [vertical|horizontal]");
    }
    return ScrollTo(a[0], a.Number(1, "POSITION"), axis);
  }
  if (cmd == "wait") {
    Usage(line, 1, 2, "wait N [frames]  |  wait Ns  |  wait N seconds");
    std::string amount = a[0];
    std::string unit = a.size() > 1 ? Lower(a[1]) : "";
    // Splits a form such as 2.5s into the amount and its unit. A lone "s" is left whole and is
    // then refused as a number.
    if (unit.empty() && amount.size() > 1 && (amount.back() == 's' || amount.back() == 'S')) {
      unit = "s";
      amount.pop_back();
    }
    // A number without a unit means frames: "wait 2" runs two frames, "wait 2s" lasts two seconds.
    if (unit.empty() || unit == "frames" || unit == "frame") {
      int n = 0;
      if (!ParseInt(amount, n) || n < 0) throw ScriptError("expected a whole number of frames, got '" + a[0] + "'");
      return WaitFrames(n);
    }
    if (unit == "s" || unit == "seconds" || unit == "second" || unit == "sec") {
      float s = 0.0f;
      if (!ParseNumber(amount, s) || s < 0.0f) throw ScriptError("expected a time in seconds, got '" + a[0] + "'");
      return WaitSeconds(s);
    }
    throw ScriptError("usage: wait N [frames]  |  wait Ns  |  wait N seconds");
  }
  if (cmd == "waitfor") {
    std::size_t count = a.size();
    const std::optional<float> timeout = TakeTimeout(a, count);
    // What remains after the timeout decides the form: a path alone waits for the object, three
    // arguments wait for a property's value.
    if (count == 1) return WaitFor(a[0], timeout);
    if (count == 3) return WaitForProperty(a[0], a[1], a[2], timeout);
    throw ScriptError("usage: waitfor PATH [PROPERTY VALUE] [timeout SECONDS]");
  }
  if (cmd == "waitgone") {
    std::size_t count = a.size();
    const std::optional<float> timeout = TakeTimeout(a, count);
    if (count != 1) throw ScriptError("usage: waitgone PATH [timeout SECONDS]");
    return WaitGone(a[0], timeout);
  }
  if (cmd == "print") {
    Usage(line, 1, 2, "print PATH [PROPERTY]");
    if (a.size() == 2) return Print(a[0], a[1]);
    return Print(a[0]);
  }
  if (cmd == "expect") {
    Usage(line, 3, 3, "expect PATH PROPERTY VALUE");
    return Expect(a[0], a[1], a[2]);
  }
  if (cmd == "pref") {
    Usage(line, 1, 1, "pref KEY");
    const std::optional<std::string> v = StoredPreference(a[0]);
    *out << "pref " << a[0] << ": " << (v ? *v : std::string("(none)")) << "\n" << std::flush;
    return;
  }
  if (cmd == "echo") {
    // The words are joined with single spaces, so wider gaps survive only inside quotes.
    std::vector<std::string> words(line.words.begin() + 1, line.words.end());
    return Echo(Join(words, " "));
  }
  if (cmd == "quit") {
    Usage(line, 0, 0, "quit");
    // Only sets the flag; RunText stops the script once this line has been counted.
    quit = true;
    return;
  }
  std::string known =
      "tap, hold, press, release, drag, type, key, slider, toggle, dropdown, scroll, wait, waitfor, waitgone, print, expect, pref, "
      "echo, quit";
  for (const Custom& c : customCommands) known += ", " + (c.usage.empty() ? c.name : c.usage);
  throw ScriptError("unknown command '" + line.words[0] + "'; commands: " + known);
}

RunResult ScenarioRunner::RunText(std::string_view text, std::string_view sourceName) {
  RunResult result;
  std::vector<ScriptLine> lines;
  try {
    // The whole text is parsed before anything runs, so a quote left open on the last line stops
    // the script before its first command.
    lines = ParseScript(text);
  } catch (const ScriptError& e) {
    result.ok = false;
    result.error = std::string(sourceName) + ": " + e.what();
    return result;
  }
  for (const ScriptLine& line : lines) {
    // Written before the line runs, so the last line traced is the one that failed or hung.
    if (options.trace) *out << "> " << line.text << "\n" << std::flush;
    bool quit = false;
    try {
      RunLine(line, quit);
    } catch (const std::exception& e) {
      Up();  // never leave a synthesised finger on the screen
      ReleaseAll();
      result.ok = false;
      result.line = line.number;
      result.error = std::string(sourceName) + ":" + std::to_string(line.number) + ": " + line.text + ": " + e.what();
      return result;
    }
    // Counts the lines that ran to their end, the quit line included but not one that failed.
    ++result.steps;
    // A quit asked for by the game ends the script in the same way as the command does.
    if (quit || engine->QuitRequested()) {
      result.quit = true;
      break;
    }
  }
  // Presses do not carry over from one script to the next: fingers still held are lifted here,
  // without a further frame.
  ReleaseAll();
  return result;
}

RunResult ScenarioRunner::RunFile(const std::filesystem::path& path) {
  // Opened as binary so the bytes arrive unchanged; ParseScript deals with both kinds of line end.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    RunResult r;
    r.ok = false;
    std::error_code ec;
    r.error = "cannot open the script '" + path.string() + "'" +
              (std::filesystem::exists(path, ec) ? std::string(": it cannot be read") : std::string(": no such file"));
    return r;
  }
  std::ostringstream text;
  // An empty file puts nothing into the stream and gives an empty text, which runs as a script of
  // no steps and succeeds.
  text << in.rdbuf();
  return RunText(text.str(), path.string());
}

}  // namespace mq::script
