#pragma once
// Touches and clicks for the UI: pointer down, up, click, enter and exit, and drags (begin,
// drag, end), delivered to handler components found by hit testing (UiTree.h), plus the
// selected element and keyboard text for input fields.
//
// Delivery: a pointer goes down on the topmost graphic that takes touches; each event goes to
// the first object from that graphic upward that has an active, enabled component with the
// event's handler interface, and there to every such component. A click is sent when the
// pointer goes up over the same click handler it went down on, unless a drag took over the
// press (a drag handler other than the pressed one, such as a scroll view under a button).
//
// Input: pointer calls dispatch at once. The system also polls mq::Input once per frame
// (OnFrameBegin) for touches (the mouse acts as one) and for typed text and keys, so the
// window's events and injected ones (tests, scenario scripts) arrive the same way.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/ui/UiTree.h"

namespace mq {

class PointerEventData {
 public:
  int pointerId = 0;
  Vec2 position{0.0f};       // screen pixels, bottom-left origin
  Vec2 delta{0.0f};          // since the previous event of this pointer
  Vec2 pressPosition{0.0f};
  float pressure = 1.0f;
  float maximumPossiblePressure = 1.0f;
  Vec2 scrollDelta{0.0f};    // wheel notches of a scroll event (y up)
  int clickCount = 0;
  double clickTime = 0.0;
  bool eligibleForClick = false;
  bool dragging = false;
  bool useDragThreshold = true;  // handlers may clear it in OnInitializePotentialDrag
  bool isDown = false;

  Ref<GameObject> pointerEnter;     // the object the pointer is over
  Ref<GameObject> pointerPress;     // the object that took the press
  Ref<GameObject> rawPointerPress;  // the object hit on press
  Ref<GameObject> pointerDrag;      // the object that takes the drag
  Ref<GameObject> lastPress;        // the object of the previous press (counts double taps)
  UiRaycastHit pointerCurrentRaycast;
  UiRaycastHit pointerPressRaycast;
  std::vector<Ref<GameObject>> hovered;

  // Pressure as a fraction of the maximum the device reports (1 on devices without sensing).
  float PressureRate() const;
};

// Handler interfaces; a component implements those it wants.
struct IPointerEnterHandler {
  virtual ~IPointerEnterHandler() = default;
  virtual void OnPointerEnter(PointerEventData& e) = 0;
};
struct IPointerExitHandler {
  virtual ~IPointerExitHandler() = default;
  virtual void OnPointerExit(PointerEventData& e) = 0;
};
struct IPointerDownHandler {
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(PointerEventData& e) = 0;
};
struct IPointerUpHandler {
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(PointerEventData& e) = 0;
};
struct IPointerClickHandler {
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(PointerEventData& e) = 0;
};
struct IInitializePotentialDragHandler {
  virtual ~IInitializePotentialDragHandler() = default;
  virtual void OnInitializePotentialDrag(PointerEventData& e) = 0;
};
struct IBeginDragHandler {
  virtual ~IBeginDragHandler() = default;
  virtual void OnBeginDrag(PointerEventData& e) = 0;
};
struct IDragHandler {
  virtual ~IDragHandler() = default;
  virtual void OnDrag(PointerEventData& e) = 0;
};
struct IEndDragHandler {
  virtual ~IEndDragHandler() = default;
  virtual void OnEndDrag(PointerEventData& e) = 0;
};
struct IScrollHandler {
  virtual ~IScrollHandler() = default;
  virtual void OnScroll(PointerEventData& e) = 0;
};
struct ISelectHandler {
  virtual ~ISelectHandler() = default;
  virtual void OnSelect() = 0;
};
struct IDeselectHandler {
  virtual ~IDeselectHandler() = default;
  virtual void OnDeselect() = 0;
};

// Keys that text entry reacts to. The last four are the platform's editing commands (Ctrl+A,
// Ctrl+C, Ctrl+X, Ctrl+V on a desktop).
enum class UiKey { Backspace, Delete, Return, Escape, Left, Right, Home, End, SelectAll, Copy, Cut, Paste };

// Modifier keys held with a key press. Shift with Left, Right, Home or End extends the text
// selection.
struct UiKeyModifiers {
  bool shift = false;
};

// Text entry, delivered to the selected object (input fields).
struct ITextInputHandler {
  virtual ~ITextInputHandler() = default;
  virtual void OnTextInput(std::string_view utf8) = 0;
  virtual void OnKey(UiKey key, UiKeyModifiers modifiers) = 0;
};

// Handler lookup and delivery.
namespace ui_events {
// The components of `object` (active and enabled) implementing H.
template <class H>
std::vector<H*> HandlersOn(GameObject* object) {
  std::vector<H*> out;
  if (!object || !object->IsAlive()) return out;
  for (const auto& c : object->Components())
    if (c->IsActiveAndEnabled())
      if (auto* h = dynamic_cast<H*>(c.get())) out.push_back(h);
  return out;
}
// The first object from `object` upward with a handler of type H.
template <class H>
GameObject* GetEventHandler(GameObject* object) {
  for (GameObject* o = object; o;) {
    if (!HandlersOn<H>(o).empty()) return o;
    Transform* parent = o->GetTransform().Parent();
    o = parent ? &parent->GetGameObject() : nullptr;
  }
  return nullptr;
}
// Calls fn on each handler of `object`; returns whether there was one. Handlers destroyed or
// disabled by an earlier one are skipped.
template <class H, class Fn>
bool Execute(GameObject* object, Fn&& fn) {
  const std::vector<H*> handlers = HandlersOn<H>(object);
  for (H* h : handlers) {
    auto* c = dynamic_cast<Component*>(h);
    if (c && !c->IsActiveAndEnabled()) continue;
    fn(*h);
  }
  return !handlers.empty();
}
template <class H, class Fn>
GameObject* ExecuteHierarchy(GameObject* object, Fn&& fn) {
  GameObject* target = GetEventHandler<H>(object);
  if (target) Execute<H>(target, fn);
  return target;
}
}  // namespace ui_events

class EventSystem final : public EngineSystem {
 public:
  // The default order runs after the window system (100) has read this frame's events, so a
  // touch reaches the UI in the frame it arrived.
  explicit EventSystem(Engine& engine, int order = 110);
  ~EventSystem() override;
  EventSystem(const EventSystem&) = delete;
  EventSystem& operator=(const EventSystem&) = delete;

  // The most recently created system that still lives, or nullptr.
  static EventSystem* Current();

  // ----- pointers (dispatch at once) -----
  void PointerDown(int pointerId, Vec2 position, float pressure = 1.0f, float maximumPressure = 1.0f);
  // pressure < 0 keeps the current pressure.
  void PointerMove(int pointerId, Vec2 position, float pressure = -1.0f);
  void PointerUp(int pointerId, Vec2 position);
  void PointerUp(int pointerId);  // at its last position
  // Ends the pointer without a click (the platform took the touch away).
  void PointerCancel(int pointerId);
  // The pointers that are down, by id.
  std::vector<const PointerEventData*> ActivePointers() const;
  const PointerEventData* Pointer(int pointerId) const;
  // Whether the pointer is over a UI graphic that takes touches.
  bool IsPointerOverGameObject(int pointerId) const;

  // A mouse wheel (or two-finger scroll) over a point: to the first scroll handler upward.
  void Scroll(Vec2 position, Vec2 delta);

  // ----- keyboard text for the selected input field -----
  // Polled from mq::Input: Backspace, Delete, Left and Right act again on the platform's key
  // repeat while held; Ctrl with A, C, X and V sends the editing commands.
  void TypeText(std::string_view utf8);
  void PressKey(UiKey key, UiKeyModifiers modifiers = {});

  // ----- selection -----
  GameObject* SelectedGameObject() const { return selected.Get(); }
  void SetSelectedGameObject(GameObject* object);

  // Topmost object taking touches at a screen point (nullptr: none).
  GameObject* RaycastTop(Vec2 screen) const;

  // Pixels a pointer must move before a drag begins (for handlers that keep the threshold).
  float pixelDragThreshold = 10.0f;
  // Poll mq::Input every frame.
  bool readInput = true;

  void OnFrameBegin() override;
  // What OnFrameBegin does: applies the touches, text and keys mq::Input reports.
  void PollInput();

 private:
  PointerEventData& Data(int pointerId);
  void ProcessPress(PointerEventData& e);
  void ProcessRelease(PointerEventData& e, bool canceled);
  void ProcessMove(PointerEventData& e);
  void HandleEnterExit(PointerEventData& e, GameObject* newEnter);
  void Raycast(PointerEventData& e);

  Engine* engine;
  EventSystem* previous;
  std::map<int, PointerEventData> pointers;
  Ref<GameObject> selected;
  bool selecting = false;

  struct Polled {
    Vec2 position{0.0f};
    float pressure = 1.0f;
  };
  std::map<int, Polled> polled;        // input touches that are down, by finger id
  std::vector<int> endedStillListed;   // finger ids whose end was handled but still listed
};

}  // namespace mq
