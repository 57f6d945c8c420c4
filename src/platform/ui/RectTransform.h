#pragma once
// The positioned rectangle of a UI element, laid out inside its parent's rectangle.
//
// Coordinates: an element's local space has its origin at its pivot, x right and y up, in
// reference units (the 1920 x 1080 layout of the canvas). The anchors are fractions of the
// parent's rectangle; the anchored position is the offset of the pivot from the anchor
// reference point; sizeDelta is the size beyond the anchors' span (with equal anchors it is the
// size). Rotation and scale are those of the object's Transform (localRotation, localScale);
// the Transform's localPosition is kept equal to the pivot's position in the parent's local
// space, so either may be written: a changed localPosition is adopted as the new anchored
// position, and otherwise the anchored position is kept when the parent's size changes.
//
// Screen space: pixels of the render resolution, origin at the bottom-left corner, y up (the
// input's space).
#include <array>

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace mq {

class Canvas;

// An axis-aligned rectangle: (x, y) is its minimum corner (bottom-left with y up).
struct Rect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;

  constexpr Rect() = default;
  constexpr Rect(float x_, float y_, float w, float h) : x(x_), y(y_), width(w), height(h) {}
  static Rect MinMax(Vec2 min, Vec2 max) { return {min.x, min.y, max.x - min.x, max.y - min.y}; }
  Vec2 Min() const { return {x, y}; }
  Vec2 Max() const { return {x + width, y + height}; }
  Vec2 Size() const { return {width, height}; }
  Vec2 Center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  // Inclusive of the minimum edges, exclusive of the maximum ones.
  bool Contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
  Rect Intersect(const Rect& o) const;
  friend bool operator==(const Rect&, const Rect&) = default;
};

class RectTransform : public Component {
 public:
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 sizeDelta{100.0f, 100.0f};

  Vec2 AnchoredPosition() const;
  void SetAnchoredPosition(Vec2 position);
  // The edges relative to the anchors (left/bottom and right/top), as an alternative to
  // anchored position and sizeDelta for stretched elements.
  Vec2 OffsetMin() const;
  Vec2 OffsetMax() const;
  void SetOffsetMin(Vec2 value);
  void SetOffsetMax(Vec2 value);
  // Anchors, pivot and size in one call; anchored position (0, 0).
  void Set(Vec2 anchorMinValue, Vec2 anchorMaxValue, Vec2 pivotValue, Vec2 sizeDeltaValue,
           Vec2 anchoredPosition = Vec2(0.0f));
  // Fills the parent with the given insets (left, bottom) and (right, top).
  void Stretch(Vec2 insetMin = Vec2(0.0f), Vec2 insetMax = Vec2(0.0f));

  // Size in reference units and the rectangle in local space (pivot at the origin).
  Vec2 Size() const;
  Rect GetRect() const;
  // Sets sizeDelta so that the size along one axis (0 = x, 1 = y) becomes `size`.
  void SetSizeWithCurrentAnchors(int axis, float size);

  // The nearest RectTransform above this one (nullptr at a canvas root).
  RectTransform* ParentRect() const;
  // The canvas that lays this element out (the root canvas of its hierarchy), or nullptr.
  Canvas* RootCanvas() const;

  // Local space to the root canvas's local space (reference units, origin at the canvas pivot).
  Mat4 LocalToCanvasMatrix() const;
  // Local space to screen pixels. Identity-free elements outside a screen-space canvas get the
  // canvas matrix of a 1:1 overlay at the screen centre.
  Mat4 LocalToScreenMatrix() const;
  // Corners on screen: bottom-left, top-left, top-right, bottom-right.
  std::array<Vec2, 4> ScreenCorners() const;
  // Axis-aligned bounds of the corners on screen.
  Rect ScreenBounds() const;
  Vec2 ScreenCenter() const;
  // Maps a screen point into local space; false when the element is degenerate (zero scale).
  bool ScreenPointToLocal(Vec2 screen, Vec2& local) const;
  bool ContainsScreenPoint(Vec2 screen) const;

  // Brings the Transform's localPosition up to date with the layout (done by every query).
  void SyncPosition() const;
  // The same given the parent's local rectangle, and the local rectangle inside such a
  // parent (tree walks that already know it). Not for the root of a screen canvas.
  void SyncPositionIn(const Rect& parentRect) const;
  Rect GetRectIn(const Rect& parentRect) const;

 private:
  Vec2 AnchorReference(const Rect& parentRect) const;
  Rect ParentLocalRect() const;

  mutable Vec2 anchored{0.0f};
  mutable Vec2 written{0.0f};  // the localPosition.xy this component wrote last
};

// The rectangle of an object: its RectTransform, or nullptr.
RectTransform* RectOf(const GameObject& object);

}  // namespace mq
