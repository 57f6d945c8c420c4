/*
 * Turns pointer, wheel and keyboard input into calls on UI handler components. PollInput compares
 * the reported touches with those of the last poll and makes the same Pointer calls that other
 * code can make directly. Each call updates the record kept for its pointer id, then a Process
 * method hit tests and dispatches. Handlers run in the middle of these methods and may destroy
 * objects or change the selection, so references are read again after a dispatch. Text and keys
 * skip hit testing and go to the selected object.
 */
#include "platform/ui/EventSystem.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "platform/input/Input.h"

namespace mq {

using namespace ui_events;

namespace {
EventSystem* current = nullptr;

// Works per axis: (NaN, 40) with fallback (10, 20) gives (10, 40).
Vec2 Finite(Vec2 p, Vec2 fallback) {
  return Vec2(std::isfinite(p.x) ? p.x : fallback.x, std::isfinite(p.y) ? p.y : fallback.y);
}

GameObject* ParentOf(GameObject* o) {
  Transform* p = o ? o->GetTransform().Parent() : nullptr;
  return p ? &p->GetGameObject() : nullptr;
}

// The result may be a itself, when b lies below it. It is nullptr when either is null or the two
// are in separate trees.
GameObject* CommonRoot(GameObject* a, GameObject* b) {
  for (GameObject* x = a; x; x = ParentOf(x))
    for (GameObject* y = b; y; y = ParentOf(y))
      if (x == y) return x;
  return nullptr;
}

constexpr double kDoubleClickSeconds = 0.3;
// The wheel's own pointer record, apart from the touches.
constexpr int kScrollPointer = -1000;
}  // namespace

// The negated comparison also catches a NaN maximum, which would slip past a test for <= 0.
float PointerEventData::PressureRate() const {
  if (!(maximumPossiblePressure > 0.0f)) return 1.0f;
  return std::clamp(pressure / maximumPossiblePressure, 0.0f, 1.0f);
}

// Remembers the system it displaces, so that the destructor can make that one current again.
EventSystem::EventSystem(Engine& engine_, int order) : engine(&engine_), previous(current) {
  current = this;
  engine->AddSystem(this, order);
}

EventSystem::~EventSystem() {
  engine->RemoveSystem(this);
  if (current == this) current = previous;
}

EventSystem* EventSystem::Current() { return current; }

// Creates the record on first use. Records stay after release, which lets the click count carry
// over to the next press, and std::map keeps the returned reference valid when a handler brings in
// another pointer id.
PointerEventData& EventSystem::Data(int pointerId) {
  auto [it, inserted] = pointers.try_emplace(pointerId);
  if (inserted) it->second.pointerId = pointerId;
  return it->second;
}

const PointerEventData* EventSystem::Pointer(int pointerId) const {
  auto it = pointers.find(pointerId);
  return it == pointers.end() ? nullptr : &it->second;
}

std::vector<const PointerEventData*> EventSystem::ActivePointers() const {
  std::vector<const PointerEventData*> out;
  for (const auto& [id, data] : pointers)
    if (data.isDown) out.push_back(&data);
  return out;
}

// Hit tests again at the last known position instead of using the stored hit, so it reflects the
// UI as it is now. An id never seen gives false.
bool EventSystem::IsPointerOverGameObject(int pointerId) const {
  const PointerEventData* e = Pointer(pointerId);
  return e && RaycastTop(e->position) != nullptr;
}

GameObject* EventSystem::RaycastTop(Vec2 screen) const {
  const auto hits = RaycastUi(screen);
  return hits.empty() ? nullptr : hits.front().gameObject.Get();
}

// A miss stores an empty hit, so that the previous target does not linger.
void EventSystem::Raycast(PointerEventData& e) {
  const auto hits = RaycastUi(e.position);
  e.pointerCurrentRaycast = hits.empty() ? UiRaycastHit{} : hits.front();
}

// Sends exits and enters only for the part of the tree that changed. Moving from one button to its
// sibling exits the first and enters the second, while their shared parent gets neither. `hovered`
// holds every object entered and not yet exited, with or without a handler.
void EventSystem::HandleEnterExit(PointerEventData& e, GameObject* newEnter) {
  if (!newEnter || !e.pointerEnter) {
    // Iterates over a copy because an exit handler may call back into this system and change the
    // list.
    const auto hovered = e.hovered;
    for (const auto& h : hovered)
      Execute<IPointerExitHandler>(h.Get(), [&](IPointerExitHandler& x) { x.OnPointerExit(e); });
    e.hovered.clear();
    if (!newEnter) {
      e.pointerEnter = nullptr;
      return;
    }
  }
  GameObject* old = e.pointerEnter.Get();
  if (old == newEnter) return;
  // With no old object this is nullptr, so the new object and all its ancestors are entered.
  GameObject* root = CommonRoot(old, newEnter);
  for (GameObject* o = old; o && o != root; o = ParentOf(o)) {
    Execute<IPointerExitHandler>(o, [&](IPointerExitHandler& x) { x.OnPointerExit(e); });
    std::erase_if(e.hovered, [o](const Ref<GameObject>& r) { return r.Get() == o || !r; });
  }
  // Switched between the two loops: exit handlers still see the old object here, enter handlers
  // the new one.
  e.pointerEnter = newEnter;
  for (GameObject* o = newEnter; o && o != root; o = ParentOf(o)) {
    Execute<IPointerEnterHandler>(o, [&](IPointerEnterHandler& x) { x.OnPointerEnter(e); });
    e.hovered.emplace_back(o);
  }
}

void EventSystem::SetSelectedGameObject(GameObject* object) {
  if (selected.Get() == object) return;
  GameObject* old = selected.Get();
  // Stored before the handlers run, so OnDeselect sees the new selection, and clearing the
  // selection again from there returns at once.
  selected = object;
  if (old) Execute<IDeselectHandler>(old, [](IDeselectHandler& h) { h.OnDeselect(); });
  // Skips OnSelect if the deselect handler has already moved the selection elsewhere.
  if (object && selected.Get() == object)
    Execute<ISelectHandler>(object, [](ISelectHandler& h) { h.OnSelect(); });
}

void EventSystem::PointerDown(int pointerId, Vec2 position, float pressure, float maximumPressure) {
  PointerEventData& e = Data(pointerId);
  // A second down for a pointer already held counts as a move, so a press is never started twice
  // without a release.
  if (e.isDown) {
    PointerMove(pointerId, position, pressure);
    return;
  }
  position = Finite(position, e.position);
  // The maximum is settled first because the pressure is clamped to it. An unusable maximum
  // becomes 1, and an unusable pressure counts as full.
  e.maximumPossiblePressure = std::isfinite(maximumPressure) && maximumPressure > 0.0f ? maximumPressure : 1.0f;
  e.pressure = std::isfinite(pressure) ? std::clamp(pressure, 0.0f, e.maximumPossiblePressure)
                                       : e.maximumPossiblePressure;
  e.delta = Vec2(0.0f);
  e.position = position;
  e.isDown = true;
  ProcessPress(e);
}

void EventSystem::PointerMove(int pointerId, Vec2 position, float pressure) {
  PointerEventData& e = Data(pointerId);
  position = Finite(position, e.position);
  if (pressure >= 0.0f && std::isfinite(pressure)) e.pressure = std::clamp(pressure, 0.0f, e.maximumPossiblePressure);
  // Must come before the position is overwritten.
  e.delta = position - e.position;
  e.position = position;
  if (!e.isDown) {
    // A pointer hovering without a press (a mouse): only enter and exit.
    Raycast(e);
    HandleEnterExit(e, e.pointerCurrentRaycast.gameObject.Get());
    return;
  }
  ProcessMove(e);
}

void EventSystem::PointerUp(int pointerId, Vec2 position) {
  auto it = pointers.find(pointerId);
  if (it == pointers.end() || !it->second.isDown) return;
  PointerEventData& e = it->second;
  position = Finite(position, e.position);
  // A release at a new place is handled as a move first. Pressed at (100, 100) and released at
  // (130, 100), a drag handler that keeps the default threshold of 10 still gets begin, drag and
  // end.
  if (position != e.position) {
    e.delta = position - e.position;
    e.position = position;
    ProcessMove(e);
  }
  ProcessRelease(e, false);
}

void EventSystem::PointerUp(int pointerId) {
  auto it = pointers.find(pointerId);
  if (it == pointers.end()) return;
  PointerUp(pointerId, it->second.position);
}

// Handlers still get the pointer up and, if a drag was running, its end; only the click is
// withheld.
void EventSystem::PointerCancel(int pointerId) {
  auto it = pointers.find(pointerId);
  if (it == pointers.end() || !it->second.isDown) return;
  ProcessRelease(it->second, true);
}

void EventSystem::ProcessPress(PointerEventData& e) {
  Raycast(e);
  GameObject* over = e.pointerCurrentRaycast.gameObject.Get();
  e.eligibleForClick = true;
  e.delta = Vec2(0.0f);
  e.dragging = false;
  // Set again on every press, since a handler may have cleared it during the previous one.
  e.useDragThreshold = true;
  e.pressPosition = e.position;
  e.pointerPressRaycast = e.pointerCurrentRaycast;

  // Pressing anything but the selected element ends the selection (an input field's edit).
  if (GetEventHandler<ISelectHandler>(over) != selected.Get()) SetSelectedGameObject(nullptr);

  // Enter comes before down, also for a touch that never hovered.
  HandleEnterExit(e, over);

  // The object that handles the down takes the press. If there is none, the nearest click handler
  // does, so components that only handle clicks still work.
  GameObject* pressed = ExecuteHierarchy<IPointerDownHandler>(over, [&](IPointerDownHandler& h) { h.OnPointerDown(e); });
  if (!pressed) pressed = GetEventHandler<IPointerClickHandler>(over);

  const double now = engine->TimeSeconds();
  // Each press restarts the interval: presses on one object at 0.0, 0.2 and 0.4 s count 1, 2, 3,
  // and a gap of 0.3 s or more starts again at 1. The count is set after the down handlers have
  // run, so it is meant for the click.
  if (pressed && pressed == e.lastPress.Get() && now - e.clickTime < kDoubleClickSeconds)
    ++e.clickCount;
  else
    e.clickCount = 1;
  e.clickTime = now;
  e.lastPress = pressed;

  e.pointerPress = pressed;
  e.rawPointerPress = over;
  // Looked up from the object hit, independently of the press, so a button inside a scroll view
  // has the button as press and the view as drag.
  e.pointerDrag = GetEventHandler<IDragHandler>(over);
  if (GameObject* drag = e.pointerDrag.Get())
    Execute<IInitializePotentialDragHandler>(drag, [&](IInitializePotentialDragHandler& h) {
      h.OnInitializePotentialDrag(e);
    });
}

void EventSystem::ProcessMove(PointerEventData& e) {
  Raycast(e);
  HandleEnterExit(e, e.pointerCurrentRaycast.gameObject.Get());
  GameObject* drag = e.pointerDrag.Get();
  if (!drag) return;
  if (!e.dragging) {
    // Measured from the press position, not from the last move, so slow movement adds up: three
    // moves of 4 pixels in one direction reach 12 and pass the default threshold of 10.
    const float moved = glm::length(e.position - e.pressPosition);
    if (e.useDragThreshold && moved < pixelDragThreshold) return;
    Execute<IBeginDragHandler>(drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(e); });
    e.dragging = true;
  }
  // The begin handler may have destroyed the drag object.
  if (!e.pointerDrag) return;
  // When one object handles both press and drag, this is skipped, and a release over it can still
  // click.
  if (e.pointerPress.Get() != e.pointerDrag.Get()) {
    // The drag takes the press over: the pressed element is released without a click.
    if (GameObject* press = e.pointerPress.Get())
      Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
    e.eligibleForClick = false;
    // With the press cleared, the later release sends no second OnPointerUp.
    e.pointerPress = nullptr;
    e.rawPointerPress = nullptr;
  }
  if (GameObject* d = e.pointerDrag.Get()) Execute<IDragHandler>(d, [&](IDragHandler& h) { h.OnDrag(e); });
}

// The order is up, click, end of drag, then exit. Each step reads its target again because the one
// before may have destroyed it.
void EventSystem::ProcessRelease(PointerEventData& e, bool canceled) {
  Raycast(e);
  GameObject* over = e.pointerCurrentRaycast.gameObject.Get();
  if (canceled) e.eligibleForClick = false;
  if (GameObject* press = e.pointerPress.Get())
    Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
  // Compares click handlers, not the graphics hit: pressing a button's label and releasing on its
  // background is still a click.
  GameObject* clickHandler = GetEventHandler<IPointerClickHandler>(over);
  if (GameObject* press = e.pointerPress.Get(); press && press == clickHandler && e.eligibleForClick)
    Execute<IPointerClickHandler>(press, [&](IPointerClickHandler& h) { h.OnPointerClick(e); });
  e.eligibleForClick = false;
  e.pointerPress = nullptr;
  e.rawPointerPress = nullptr;
  if (GameObject* drag = e.pointerDrag.Get(); drag && e.dragging)
    Execute<IEndDragHandler>(drag, [&](IEndDragHandler& h) { h.OnEndDrag(e); });
  // Cleared only after the handlers, which therefore still see the pointer as down and dragging.
  e.dragging = false;
  e.pointerDrag = nullptr;
  e.isDown = false;
  // A touch leaves the screen: the pointer is over nothing any more.
  HandleEnterExit(e, nullptr);
}

// Uses a record of its own, so the wheel leaves the press, drag and hover state of the touches
// alone. No enter or exit is sent for it.
void EventSystem::Scroll(Vec2 position, Vec2 delta) {
  if (!std::isfinite(delta.x) || !std::isfinite(delta.y) || delta == Vec2(0.0f)) return;
  PointerEventData& e = Data(kScrollPointer);
  e.position = Finite(position, e.position);
  e.scrollDelta = delta;
  Raycast(e);
  ExecuteHierarchy<IScrollHandler>(e.pointerCurrentRaycast.gameObject.Get(), [&](IScrollHandler& h) { h.OnScroll(e); });
}

// With nothing selected, Execute finds no handlers and the text is dropped. The same holds for
// PressKey.
void EventSystem::TypeText(std::string_view utf8) {
  if (utf8.empty()) return;
  Execute<ITextInputHandler>(selected.Get(), [&](ITextInputHandler& h) { h.OnTextInput(utf8); });
}

void EventSystem::PressKey(UiKey key, UiKeyModifiers modifiers) {
  Execute<ITextInputHandler>(selected.Get(), [&](ITextInputHandler& h) { h.OnKey(key, modifiers); });
}

void EventSystem::OnFrameBegin() {
  if (readInput) PollInput();
}

// Touches are reported as states, so this derives the changes: `polled` holds the fingers that
// were down at the last poll, and `listed` collects those reported now.
void EventSystem::PollInput() {
  const std::vector<Touch> touches = Input::Touches();
  std::set<int> listed;
  for (const Touch& t : touches) {
    const int id = t.fingerId;
    listed.insert(id);
    const bool ended = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    // An ended touch can be reported in several polls; its end must be dispatched once.
    const bool handledEnd = std::find(endedStillListed.begin(), endedStillListed.end(), id) != endedStillListed.end();
    auto known = polled.find(id);
    if (ended) {
      if (handledEnd) continue;
      // A touch first seen when already over gets its down here, so a tap that began and ended
      // between two polls still clicks.
      if (known == polled.end()) PointerDown(id, t.position, t.pressure, t.maximumPossiblePressure);
      if (t.phase == TouchPhase::Canceled)
        PointerCancel(id);
      else
        PointerUp(id, t.position);
      polled.erase(id);
      endedStillListed.push_back(id);
      continue;
    }
    // A live touch under this id means the finger is down anew, so the old mark must not swallow
    // its end.
    std::erase(endedStillListed, id);
    if (known == polled.end()) {
      PointerDown(id, t.position, t.pressure, t.maximumPossiblePressure);
      polled[id] = Polled{t.position, t.pressure};
    } else if (known->second.position != t.position || known->second.pressure != t.pressure) {
      // Sent only on a change, so a finger at rest causes no drag events.
      PointerMove(id, t.position, t.pressure);
      known->second = Polled{t.position, t.pressure};
    }
  }
  // Touches that vanished between two polls ended where they were last seen.
  for (auto it = polled.begin(); it != polled.end();) {
    if (!listed.count(it->first)) {
      PointerUp(it->first, it->second.position);
      it = polled.erase(it);
    } else {
      ++it;
    }
  }
  // Once an id is no longer reported its mark goes too, so that a later touch may reuse the id.
  std::erase_if(endedStillListed, [&](int id) { return !listed.count(id); });

  if (const float wheel = Input::MouseScrollDelta(); wheel != 0.0f) Scroll(Input::MousePosition(), Vec2(0.0f, wheel));

  // Checked after the touches, so a tap that changes the selection decides where this frame's
  // typing goes.
  if (selected) {
    // Ctrl with Alt is AltGr on some layouts, which types text.
    const bool ctrl = (Input::GetKey(Key::LeftCtrl) || Input::GetKey(Key::RightCtrl)) &&
                      !Input::GetKey(Key::LeftAlt) && !Input::GetKey(Key::RightAlt);
    // Text typed with Ctrl held is a shortcut, not text (platforms differ in sending it).
    if (const std::string& text = Input::InputString(); !text.empty() && !ctrl) TypeText(text);
    const UiKeyModifiers mods{Input::GetKey(Key::LeftShift) || Input::GetKey(Key::RightShift)};
    struct Binding {
      Key key;
      UiKey uiKey;
      bool repeats;  // held down, it acts again on each of the platform's repeats
    };
    constexpr Binding keys[] = {{Key::Backspace, UiKey::Backspace, true}, {Key::Delete, UiKey::Delete, true},
                                {Key::Left, UiKey::Left, true},           {Key::Right, UiKey::Right, true},
                                {Key::Home, UiKey::Home, false},          {Key::End, UiKey::End, false},
                                {Key::Return, UiKey::Return, false},      {Key::Escape, UiKey::Escape, false}};
    // Keys follow the text, so a Return in the same frame acts on what was typed with it. PressKey
    // reads the selection each time, so a key that ends it stops the rest from reaching the old
    // field.
    for (const Binding& b : keys)
      if (Input::GetKeyDown(b.key) || (b.repeats && Input::GetKeyRepeated(b.key))) PressKey(b.uiKey, mods);
    if (ctrl) {
      constexpr std::pair<Key, UiKey> commands[] = {
          {Key::A, UiKey::SelectAll}, {Key::C, UiKey::Copy}, {Key::X, UiKey::Cut}, {Key::V, UiKey::Paste}};
      // Only the initial press counts, so holding Ctrl+V pastes once.
      for (const auto& [k, uk] : commands)
        if (Input::GetKeyDown(k)) PressKey(uk, mods);
    }
  }
}

}  // namespace mq
