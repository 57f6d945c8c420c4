#pragma once
// Controls the player works: the shared base (interactable flag, colour states) and buttons,
// toggles and sliders.
//
// Notification rule shared by every control: a value set from code runs the change event
// exactly when the value changes, the same as a player's edit; the ...WithoutNotify setters
// change the value silently.
#include <vector>

#include "platform/core/Color.h"
#include "platform/core/Component.h"
#include "platform/ui/Event.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"

namespace mq {

// The colours of a control's four states, multiplied by colorMultiplier and faded over
// fadeDuration seconds when the state changes.
struct ColorBlock {
  Color normalColor{1.0f, 1.0f, 1.0f, 1.0f};
  Color highlightedColor{0.9607843f, 0.9607843f, 0.9607843f, 1.0f};
  Color pressedColor{0.7843137f, 0.7843137f, 0.7843137f, 1.0f};
  Color disabledColor{0.7843137f, 0.7843137f, 0.7843137f, 0.5019608f};
  float colorMultiplier = 1.0f;
  float fadeDuration = 0.1f;
  friend bool operator==(const ColorBlock&, const ColorBlock&) = default;
};

enum class SelectionState { Normal, Highlighted, Pressed, Disabled };
enum class SelectableTransition { None, ColorTint };

class Selectable : public Component,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
 public:
  // The graphic the colour states tint (usually the control's background image).
  Ref<Graphic> targetGraphic;
  SelectableTransition transition = SelectableTransition::ColorTint;

  bool Interactable() const { return interactable; }
  void SetInteractable(bool value);
  // Own flag, and every fade group above allows interaction.
  bool IsInteractable() const;

  const ColorBlock& Colors() const { return colors; }
  void SetColors(const ColorBlock& value);

  SelectionState CurrentState() const;
  bool IsPointerDown() const { return pointerDown; }
  bool IsPointerInside() const { return pointerInside; }
  // Makes this the event system's selected element.
  void Select();

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

  void OnPointerDown(PointerEventData& e) override;
  void OnPointerUp(PointerEventData& e) override;
  void OnPointerEnter(PointerEventData& e) override;
  void OnPointerExit(PointerEventData& e) override;
  void OnSelect() override {}
  void OnDeselect() override {}

 protected:
  // Re-evaluates the state and fades the target graphic towards its colour.
  void EvaluateState(bool instant);

 private:
  bool interactable = true;
  ColorBlock colors;
  bool pointerDown = false;
  bool pointerInside = false;
  bool hasShownState = false;
  SelectionState shownState = SelectionState::Normal;
  Color shownColor;
  Ref<Graphic> shownOn;  // the graphic that shows shownColor
};

class Button : public Selectable, public IPointerClickHandler {
 public:
  Event<> onClick;
  void OnPointerClick(PointerEventData& e) override;
};

class Toggle;

// At most one toggle of a group is on; with allowSwitchOff false, one always stays on once any is.
class ToggleGroup : public Component {
 public:
  bool allowSwitchOff = false;
  bool AnyTogglesOn() const;
  std::vector<Toggle*> ActiveToggles() const;
  void SetAllTogglesOff(bool notify = true);

 private:
  friend class Toggle;
  void Register(Toggle* toggle);
  void Unregister(Toggle* toggle);
  void NotifyToggleOn(Toggle* toggle, bool notify);
  std::vector<Ref<Toggle>> toggles;
};

class Toggle : public Selectable, public IPointerClickHandler {
 public:
  // The check mark: fully shown when on, hidden when off.
  Ref<Graphic> graphic;
  Event<bool> onValueChanged;

  bool IsOn() const { return isOn; }
  void SetIsOn(bool value);
  void SetIsOnWithoutNotify(bool value);
  ToggleGroup* Group() const { return group.Get(); }
  void SetGroup(ToggleGroup* value);

  void OnPointerClick(PointerEventData& e) override;
  void OnEnable() override;
  void OnDestroy() override;

 private:
  void Set(bool value, bool notify);
  void ShowGraphic();
  bool isOn = false;
  Ref<ToggleGroup> group;
};

enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

class Slider : public Selectable, public IDragHandler, public IInitializePotentialDragHandler {
 public:
  // The fill (anchored from the start to the value) and the handle (anchored at the value);
  // either may be empty. The handle's parent, or else the fill's parent, is the area that
  // maps touches to values (else the slider's own rectangle).
  Ref<RectTransform> fillRect;
  Ref<RectTransform> handleRect;
  SliderDirection direction = SliderDirection::LeftToRight;
  Event<float> onValueChanged;

  float MinValue() const { return minValue; }
  float MaxValue() const { return maxValue; }
  bool WholeNumbers() const { return wholeNumbers; }
  // Each re-clamps (and rounds) the value, notifying when it changes.
  void SetMinValue(float value);
  void SetMaxValue(float value);
  void SetRange(float min, float max);
  void SetWholeNumbers(bool value);

  float Value() const { return value; }
  // Clamped to the range (if v < min: min, else if v > max: max), then rounded to the nearest
  // whole number (halves to even) for whole-number sliders. NaN is ignored.
  void SetValue(float v);
  void SetValueWithoutNotify(float v);
  float NormalizedValue() const;
  void SetNormalizedValue(float n);

  void OnEnable() override;
  void OnPointerDown(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnInitializePotentialDrag(PointerEventData& e) override;

  // The rectangle touches are mapped on.
  RectTransform* ClickRect() const;
  // The screen position a player touches to give the slider value v.
  Vec2 ScreenPointForValue(float v) const;

 private:
  float ClampValue(float v) const;
  void Set(float v, bool notify);
  void UpdateVisuals();
  void UpdateDrag(const PointerEventData& e);
  bool MayDrag() const;
  int Axis() const;
  bool Reversed() const;

  float minValue = 0.0f;
  float maxValue = 1.0f;
  bool wholeNumbers = false;
  float value = 0.0f;
  Vec2 dragOffset{0.0f};
};

}  // namespace mq
