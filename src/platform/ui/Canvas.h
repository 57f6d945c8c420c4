#pragma once
// The root of a UI tree and the components that act on whole subtrees of it.
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/ui/RectTransform.h"

namespace mq {

class GameObject;

// The screen the UI is laid out on: the render resolution (Screen::RenderWidth/Height) unless
// an override is set (tests, a window whose drawable differs).
struct UiScreen {
  static Vec2 Size();
  static void SetSizeOverride(Vec2 pixels);  // (0, 0) removes the override
};

enum class RenderMode {
  ScreenSpaceOverlay,  // drawn over everything, laid out on the screen
  WorldSpace,          // a rectangle in the 3D world (floating name tags); not hit-tested
};

// How a screen-space canvas scales its reference layout to the screen.
enum class ScreenMatchMode {
  Expand,              // the whole reference layout stays visible; the canvas grows one way
  Shrink,              // the reference layout covers the screen; the canvas shrinks one way
  MatchWidthOrHeight,  // blends between fitting the width (0) and the height (1)
};

class Canvas : public Component {
 public:
  RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
  // Draw order among canvases: higher on top; equal orders in creation order. Used by root
  // canvases, and by nested ones with overrideSorting.
  int sortOrder = 0;
  bool overrideSorting = false;
  Vec2 referenceResolution{1920.0f, 1080.0f};
  ScreenMatchMode screenMatchMode = ScreenMatchMode::Expand;
  float matchWidthOrHeight = 0.0f;
  // For world-space canvases: metres per reference unit.
  float worldUnitsPerReferenceUnit = 0.01f;

  // No Canvas above this one.
  bool IsRootCanvas() const;
  Canvas* RootCanvas();
  // Pixels per reference unit (1 for world-space canvases).
  float ScaleFactor() const;
  // Size of the canvas rectangle in reference units (screen size / scale factor).
  Vec2 Size() const;
  // Root local space (origin at the canvas pivot) to screen pixels.
  Mat4 CanvasToScreenMatrix() const;
  // Root local space to world space (world-space canvases).
  Mat4 CanvasToWorldMatrix() const;
  // Sort key of the drawing batch this canvas belongs to.
  int EffectiveSortOrder() const;
  // The canvas that starts this canvas's drawing batch (itself when root or overriding).
  const Canvas* SortingCanvas() const;
};

// Opacity and input switches shared by a subtree (a fade group).
class CanvasGroup : public Component {
 public:
  float alpha = 1.0f;
  bool interactable = true;
  bool blocksRaycasts = true;  // false: touches pass through the subtree to what lies below
  bool ignoreParentGroups = false;

  // The combined state of the groups from `object` upward (stopping after a group that
  // ignores its parents). Disabled group components count as absent.
  struct State {
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
  };
  static State Effective(const GameObject& object);
};

// Makes the graphics of its canvas receive touches. A canvas without an enabled raycaster
// (for example one whose fade turned it off) takes no touches at all.
class GraphicRaycaster : public Component {
 public:
  bool ignoreReversedGraphics = false;
};

// Clips the drawing and the touches of its descendants to its own rectangle (the screen-space
// bounds of it). Scroll views put one on their viewport.
class RectMask2D : public Component {};

}  // namespace mq
