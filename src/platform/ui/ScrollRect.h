#pragma once
// Scroll views and the vertical stacking of list entries.
//
// A ScrollRect moves its content rectangle inside its viewport when the player drags, and keeps
// it covering the viewport (Clamped). Its normalised position is 0 at the left / bottom and 1 at
// the right / top end of the content; a content no larger than the viewport reads 1 vertically
// when its top is aligned with the viewport's (the usual list) and cannot be moved.
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/ui/Event.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/RectTransform.h"

namespace mq {

enum class MovementType { Unrestricted, Clamped };

class ScrollRect : public Component,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
 public:
  Ref<RectTransform> content;
  // Empty: the scroll view's own rectangle.
  Ref<RectTransform> viewport;
  bool horizontal = false;
  bool vertical = true;
  MovementType movementType = MovementType::Clamped;
  // After a drag the content glides on and slows down: the speed left after one second.
  bool inertia = true;
  float decelerationRate = 0.135f;
  // Reference units the content moves per mouse-wheel notch.
  float scrollSensitivity = 60.0f;
  Event<Vec2> onValueChanged;

  RectTransform* ViewRect() const;
  // Content bounds in the viewport's local space.
  Rect ContentBounds() const;
  Rect ViewBounds() const;

  Vec2 NormalizedPosition() const;
  float HorizontalNormalizedPosition() const;
  float VerticalNormalizedPosition() const;
  void SetNormalizedPosition(Vec2 value);
  void SetHorizontalNormalizedPosition(float value);
  void SetVerticalNormalizedPosition(float value);
  Vec2 Velocity() const { return velocity; }
  void StopMovement() { velocity = Vec2(0.0f); }
  bool IsDragging() const { return dragging; }
  // Moves the content by `delta` reference units in viewport space (as a wheel or a script does),
  // within the movement limits.
  void ScrollBy(Vec2 delta);

  void OnInitializePotentialDrag(PointerEventData& e) override;
  void OnBeginDrag(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnEndDrag(PointerEventData& e) override;
  void OnScroll(PointerEventData& e) override;
  void LateUpdate() override;
  void OnDisable() override;

 private:
  // The offset that brings the content back inside the limits, for a content moved by `delta`.
  Vec2 CalculateOffset(Vec2 delta) const;
  void SetContentPosition(Vec2 anchored);
  void SetNormalizedAxis(float value, int axis);
  float NormalizedAxis(int axis) const;
  void NotifyIfMoved(Vec2 before);

  bool dragging = false;
  Vec2 pointerStartLocal{0.0f};
  Vec2 contentStart{0.0f};
  Vec2 velocity{0.0f};
  Vec2 prevContentPos{0.0f};
  bool hasPrev = false;
};

// Stacks the active children of its object from the top down, each at its own height (or
// `childHeight` when that is positive), stretched across the width less the padding. With
// fitContentHeight the object's height follows the stack (a scroll view's content).
class VerticalLayoutGroup : public Component {
 public:
  float spacing = 0.0f;
  float paddingLeft = 0.0f, paddingRight = 0.0f, paddingTop = 0.0f, paddingBottom = 0.0f;
  bool controlChildWidth = true;
  float childHeight = 0.0f;
  bool fitContentHeight = true;

  // Lays the children out now (also done every frame after the updates).
  void LayoutNow();
  void LateUpdate() override { LayoutNow(); }
  void OnEnable() override { LayoutNow(); }
};

// Stacks the active children from the left, each at its own width (or `childWidth` when that
// is positive), stretched to the height less the padding. With fitContentWidth the object's
// width follows the row (a sideways scroll view's content).
class HorizontalLayoutGroup : public Component {
 public:
  float spacing = 0.0f;
  float paddingLeft = 0.0f, paddingRight = 0.0f, paddingTop = 0.0f, paddingBottom = 0.0f;
  bool controlChildHeight = true;
  float childWidth = 0.0f;
  bool fitContentWidth = true;

  void LayoutNow();
  void LateUpdate() override { LayoutNow(); }
  void OnEnable() override { LayoutNow(); }
};

// Places the active children in cells of cellSize, row by row from the top left; `columns`
// per row (0: as many as fit the width). With fitContentHeight the object's height follows.
class GridLayoutGroup : public Component {
 public:
  Vec2 cellSize{100.0f, 100.0f};
  Vec2 spacing{0.0f};
  float paddingLeft = 0.0f, paddingRight = 0.0f, paddingTop = 0.0f, paddingBottom = 0.0f;
  int columns = 0;
  bool fitContentHeight = true;

  // The column count in use.
  int ColumnCount() const;
  void LayoutNow();
  void LateUpdate() override { LayoutNow(); }
  void OnEnable() override { LayoutNow(); }
};

enum class FitMode { Unconstrained, PreferredSize };

// Sizes its element to the preferred size of the text on it (a chat bubble's message): the
// width to the text's one-line width, the height to its height wrapped at the element's width.
class ContentSizeFitter : public Component {
 public:
  FitMode horizontalFit = FitMode::Unconstrained;
  FitMode verticalFit = FitMode::Unconstrained;
  // Applies the fit now (also done every frame after the updates).
  void FitNow();
  void LateUpdate() override { FitNow(); }
  void OnEnable() override { FitNow(); }
};

}  // namespace mq
