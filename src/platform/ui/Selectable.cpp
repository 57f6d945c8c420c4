/*
 * Turns pointer events and writes from code into control tints, toggle states and slider values.
 * Pointer handlers record flags on the shared base, and EvaluateState then derives the state
 * afresh; Update repeats this every frame, so a change made elsewhere, such as in a fade group
 * above, shows without any notification. Toggle and slider changes each pass through one private
 * Set, which stores the value and refreshes the visuals before it runs the control's own change
 * event. A toggle and its group call each other: switching one on makes the group switch the
 * others off through that same Set.
 */
#include "platform/ui/Selectable.h"

#include <algorithm>
#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/ui/Canvas.h"

namespace mq {

// ----- Selectable -----

void Selectable::SetInteractable(bool value) {
  if (interactable == value) return;
  interactable = value;
  if (!value) {
    EventSystem* es = EventSystem::Current();
    // The selection is dropped only when this object holds it, so disabling one control leaves
    // another's selection alone.
    if (es && es->SelectedGameObject() == &GetGameObject()) es->SetSelectedGameObject(nullptr);
  }
  if (IsActiveAndEnabled()) EvaluateState(false);
}

bool Selectable::IsInteractable() const {
  return interactable && CanvasGroup::Effective(GetGameObject()).interactable;
}

void Selectable::SetColors(const ColorBlock& value) {
  colors = value;
  if (IsActiveAndEnabled()) EvaluateState(false);
}

SelectionState Selectable::CurrentState() const {
  // The order of these tests is the priority: Disabled hides a press, and a press hides hovering.
  // A control held down while the pointer slides off it therefore stays Pressed until the release.
  if (!IsInteractable()) return SelectionState::Disabled;
  if (pointerDown) return SelectionState::Pressed;
  if (pointerInside) return SelectionState::Highlighted;
  return SelectionState::Normal;
}

void Selectable::Select() {
  if (EventSystem* es = EventSystem::Current()) es->SetSelectedGameObject(&GetGameObject());
}

void Selectable::EvaluateState(bool instant) {
  const SelectionState state = CurrentState();
  Color c = colors.normalColor;
  switch (state) {
    case SelectionState::Normal: c = colors.normalColor; break;
    case SelectionState::Highlighted: c = colors.highlightedColor; break;
    case SelectionState::Pressed: c = colors.pressedColor; break;
    case SelectionState::Disabled: c = colors.disabledColor; break;
  }
  // A non-finite multiplier counts as 1. Alpha is scaled along with the colour: a multiplier of
  // 0.5 takes the default disabled alpha from about 0.5 to 0.25.
  const float m = std::isfinite(colors.colorMultiplier) ? colors.colorMultiplier : 1.0f;
  c = Color(c.r * m, c.g * m, c.b * m, c.a * m);
  // A graphic that has not shown this control's state yet (assigned after the control was
  // enabled, as code-built controls do) takes it at once: fading in from the untinted white
  // would flash.
  Graphic* g = targetGraphic.Get();
  const bool newTarget = g != shownOn.Get();
  // Update comes here every frame, so a fade starts only when something differs; otherwise it
  // would be restarted each frame. The colour is compared as well as the state, so that SetColors
  // shows while the state stays the same.
  if (transition == SelectableTransition::ColorTint && g &&
      (newTarget || !hasShownState || state != shownState || c != shownColor))
    g->CrossFadeTint(c, instant || newTarget ? 0.0f : colors.fadeDuration, true);
  shownOn = g;
  hasShownState = true;
  shownState = state;
  shownColor = c;
}

void Selectable::OnEnable() { EvaluateState(true); }

void Selectable::OnDisable() {
  // Clearing the flags keeps a control disabled in mid-press from coming back pressed. Forgetting
  // the shown state makes the next enable apply its tint anew, over the white set below.
  pointerDown = false;
  pointerInside = false;
  hasShownState = false;
  shownOn.Reset();
  if (transition == SelectableTransition::ColorTint)
    if (Graphic* g = targetGraphic.Get()) g->SetTintImmediate(Color(1.0f, 1.0f, 1.0f, 1.0f));
}

void Selectable::Update() { EvaluateState(false); }

void Selectable::OnPointerDown(PointerEventData&) {
  if (IsInteractable()) Select();
  // The press is recorded even when the control is not interactable; CurrentState reports Disabled
  // meanwhile, and Pressed if interaction is allowed again before the release.
  pointerDown = true;
  EvaluateState(false);
}

void Selectable::OnPointerUp(PointerEventData&) {
  pointerDown = false;
  EvaluateState(false);
}

void Selectable::OnPointerEnter(PointerEventData&) {
  pointerInside = true;
  EvaluateState(false);
}

void Selectable::OnPointerExit(PointerEventData&) {
  pointerInside = false;
  EvaluateState(false);
}

// ----- Button -----

void Button::OnPointerClick(PointerEventData&) {
  // Tested again at the click, so a button disabled between press and release does not fire.
  if (!IsActiveAndEnabled() || !IsInteractable()) return;
  onClick.Invoke();
}

// ----- ToggleGroup -----

void ToggleGroup::Register(Toggle* toggle) {
  // Both SetGroup and Toggle::OnEnable register, so a repeated registration must leave a single
  // entry.
  for (const auto& t : toggles)
    if (t.Get() == toggle) return;
  toggles.emplace_back(toggle);
}

void ToggleGroup::Unregister(Toggle* toggle) {
  std::erase_if(toggles, [toggle](const Ref<Toggle>& t) { return !t || t.Get() == toggle; });
}

bool ToggleGroup::AnyTogglesOn() const {
  return std::any_of(toggles.begin(), toggles.end(), [](const Ref<Toggle>& t) { return t && t->IsOn(); });
}

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
  std::vector<Toggle*> out;
  for (const auto& t : toggles)
    if (t && t->IsOn()) out.push_back(t.Get());
  return out;
}

void ToggleGroup::SetAllTogglesOff(bool notify) {
  const bool old = allowSwitchOff;
  // Toggle::Set refuses to switch off a group's last toggle, so the permission is lent for the
  // length of the loop and put back afterwards.
  allowSwitchOff = true;
  // Listeners run inside the loop and may add or remove toggles, which would invalidate iterators
  // into the live list.
  const auto copy = toggles;
  for (const auto& t : copy)
    if (Toggle* x = t.Get()) {
      if (notify)
        x->SetIsOn(false);
      else
        x->SetIsOnWithoutNotify(false);
    }
  allowSwitchOff = old;
}

void ToggleGroup::NotifyToggleOn(Toggle* toggle, bool notify) {
  const auto copy = toggles;
  for (const auto& t : copy) {
    Toggle* x = t.Get();
    if (!x || x == toggle || !x->IsOn()) continue;
    if (notify)
      x->SetIsOn(false);
    else
      x->SetIsOnWithoutNotify(false);
  }
}

// ----- Toggle -----

void Toggle::SetIsOn(bool value) { Set(value, true); }
void Toggle::SetIsOnWithoutNotify(bool value) { Set(value, false); }

void Toggle::SetGroup(ToggleGroup* value) {
  if (ToggleGroup* old = group.Get()) old->Unregister(this);
  group = value;
  if (value) {
    value->Register(this);
    // A toggle that joins while on takes over: the others in the new group go off, with their
    // change events.
    if (isOn && IsActiveAndEnabled()) value->NotifyToggleOn(this, true);
  }
}

void Toggle::Set(bool value, bool notify) {
  if (isOn == value) return;
  ToggleGroup* g = group.Get();
  // The group's rules hold only while both the group and this toggle are active and enabled;
  // otherwise the flag is simply stored.
  if (g && g->IsActiveAndEnabled() && IsActiveAndEnabled()) {
    if (!value && !g->allowSwitchOff) {
      bool otherOn = false;
      for (Toggle* t : g->ActiveToggles())
        if (t != this) otherOn = true;
      if (!otherOn) return;  // the group keeps one toggle on
    }
    // Must be set before the group is told. The others then find this toggle on and pass the
    // keep-one test above when they are switched off. Their own calls carry false, so they do not
    // notify the group again and the recursion ends.
    isOn = value;
    if (value) g->NotifyToggleOn(this, notify);
  } else {
    isOn = value;
  }
  ShowGraphic();
  if (notify) onValueChanged.Invoke(isOn);
}

void Toggle::ShowGraphic() {
  if (Graphic* g = graphic.Get()) {
    // Only the tint's alpha carries the on state; its red, green and blue are kept.
    const Color t = g->Tint();
    g->SetTintImmediate(Color(t.r, t.g, t.b, isOn ? 1.0f : 0.0f));
  }
}

void Toggle::OnPointerClick(PointerEventData&) {
  if (!IsActiveAndEnabled() || !IsInteractable()) return;
  // Clicking the only toggle that is on does nothing in an active group without allowSwitchOff,
  // because Set returns early.
  SetIsOn(!isOn);
}

void Toggle::OnEnable() {
  Selectable::OnEnable();
  if (ToggleGroup* g = group.Get()) g->Register(this);
  ShowGraphic();
}

void Toggle::OnDestroy() {
  if (ToggleGroup* g = group.Get()) g->Unregister(this);
}

// ----- Slider -----

float Slider::ClampValue(float v) const {
  float n = v;
  if (n < minValue)
    n = minValue;
  else if (n > maxValue)
    n = maxValue;
  if (wholeNumbers) n = std::nearbyint(n);
  return n;
}

void Slider::Set(float v, bool notify) {
  // NaN fails both comparisons in ClampValue and would be stored as it is. Infinities are let
  // through, because clamping brings them to an end of the range.
  if (std::isnan(v)) return;
  const float n = ClampValue(v);
  if (n == value) {
    // An unchanged value can still need redrawing after a range change: value 5 in 0 to 10 sits at
    // 0.5, but at 0.25 once the maximum is 20.
    UpdateVisuals();
    return;
  }
  value = n;
  UpdateVisuals();
  if (notify) onValueChanged.Invoke(value);
}

void Slider::SetValue(float v) { Set(v, true); }
void Slider::SetValueWithoutNotify(float v) { Set(v, false); }

void Slider::SetMinValue(float v) {
  if (!std::isfinite(v) || v == minValue) return;
  minValue = v;
  Set(value, true);
}

void Slider::SetMaxValue(float v) {
  if (!std::isfinite(v) || v == maxValue) return;
  maxValue = v;
  Set(value, true);
}

void Slider::SetRange(float min, float max) {
  if (!std::isfinite(min) || !std::isfinite(max)) return;
  if (min == minValue && max == maxValue) return;
  // Both ends are stored before the single clamp, so the value is never measured against one old
  // and one new end, and at most one event runs.
  minValue = min;
  maxValue = max;
  Set(value, true);
}

void Slider::SetWholeNumbers(bool v) {
  if (v == wholeNumbers) return;
  wholeNumbers = v;
  Set(value, true);
}

float Slider::NormalizedValue() const {
  // A range with practically no width would divide by zero, so it reads as 0.
  if (std::fabs(maxValue - minValue) < 1e-12f) return 0.0f;
  return std::clamp((value - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

void Slider::SetNormalizedValue(float n) {
  if (std::isnan(n)) return;
  n = std::clamp(n, 0.0f, 1.0f);
  // Going through SetValue applies rounding and notification: in a whole-number range of 0 to 10,
  // 0.26 gives 2.6 and is stored as 3.
  SetValue(minValue + (maxValue - minValue) * n);
}

int Slider::Axis() const {
  return direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft ? 0 : 1;
}

bool Slider::Reversed() const {
  return direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom;
}

void Slider::UpdateVisuals() {
  const float n = NormalizedValue();
  const int axis = Axis();
  if (RectTransform* f = fillRect.Get()) {
    // The fill spans its parent except for one moving edge. At n = 0.25 it covers 0 to 0.25, or
    // 0.75 to 1 when reversed.
    Vec2 aMin(0.0f), aMax(1.0f);
    if (Reversed())
      aMin[axis] = 1.0f - n;
    else
      aMax[axis] = n;
    f->anchorMin = aMin;
    f->anchorMax = aMax;
  }
  if (RectTransform* h = handleRect.Get()) {
    Vec2 aMin = h->anchorMin, aMax = h->anchorMax;
    // Equal anchors pin the handle to one point along the slider; its anchors across the slider
    // are left as they were.
    aMin[axis] = aMax[axis] = Reversed() ? 1.0f - n : n;
    h->anchorMin = aMin;
    h->anchorMax = aMax;
  }
}

void Slider::OnEnable() {
  Selectable::OnEnable();
  // Enabling clamps and redraws without an event. The rectangles and the direction are public
  // fields with no setter, so changes to them show only at the next redraw.
  Set(value, false);
  UpdateVisuals();
}

RectTransform* Slider::ClickRect() const {
  if (RectTransform* h = handleRect.Get())
    if (RectTransform* p = h->ParentRect()) return p;
  if (RectTransform* f = fillRect.Get())
    if (RectTransform* p = f->ParentRect()) return p;
  return RectOf(GetGameObject());
}

bool Slider::MayDrag() const { return IsActiveAndEnabled() && IsInteractable(); }

void Slider::UpdateDrag(const PointerEventData& e) {
  RectTransform* area = ClickRect();
  if (!area) return;
  const Rect r = area->GetRect();
  const int axis = Axis();
  // Guards the division below; written as a negated test so that a NaN size is refused too.
  if (!(r.Size()[axis] > 0.0f)) return;
  Vec2 local;
  if (!area->ScreenPointToLocal(e.position, local)) return;
  local -= r.Min();
  // With an area 200 wide, a pointer 60 from its left edge and a grab offset of 10, this gives (60
  // - 10) / 200 = 0.25, which a reversed slider turns into 0.75.
  const float v = std::clamp((local - dragOffset)[axis] / r.Size()[axis], 0.0f, 1.0f);
  SetNormalizedValue(Reversed() ? 1.0f - v : v);
}

void Slider::OnPointerDown(PointerEventData& e) {
  if (!MayDrag()) return;
  Selectable::OnPointerDown(e);
  dragOffset = Vec2(0.0f);
  RectTransform* h = handleRect.Get();
  // Grabbing the handle leaves the value alone and remembers where it was held, so later drags do
  // not make it jump to the pointer. A press anywhere else moves the value at once, with no
  // offset.
  if (h && h->ContainsScreenPoint(e.pointerPressRaycast.screenPosition)) {
    Vec2 local;
    if (h->ScreenPointToLocal(e.position, local)) dragOffset = local;
  } else {
    UpdateDrag(e);
  }
}

void Slider::OnDrag(PointerEventData& e) {
  if (!MayDrag()) return;
  UpdateDrag(e);
}

void Slider::OnInitializePotentialDrag(PointerEventData& e) { e.useDragThreshold = false; }

Vec2 Slider::ScreenPointForValue(float v) const {
  RectTransform* area = ClickRect();
  if (!area) return Vec2(0.0f);
  float n = 0.0f;
  // Inverts the mapping of UpdateDrag without a grab offset: 2.5 in 0 to 10 lies a quarter of the
  // way along. An empty range or a non-finite value gives the minimum's end.
  if (std::fabs(maxValue - minValue) >= 1e-12f && std::isfinite(v))
    n = std::clamp((v - minValue) / (maxValue - minValue), 0.0f, 1.0f);
  if (Reversed()) n = 1.0f - n;
  const Rect r = area->GetRect();
  Vec2 local = r.Center();
  const int axis = Axis();
  local[axis] = r.Min()[axis] + r.Size()[axis] * n;
  const Vec4 p = area->LocalToScreenMatrix() * Vec4(local, 0.0f, 1.0f);
  return Vec2(p.x, p.y);
}

}  // namespace mq
