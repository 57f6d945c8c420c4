#pragma once
// The UI as a renderer and the hit testing see it: every visible graphic of the loaded scenes
// in drawing order, with its placement, colour, fade and clipping.
//
// Drawing order: canvases by sort order (root canvases and nested ones with overrideSorting;
// equal orders in the order they are met), and inside a canvas depth first in hierarchy order:
// a parent before its children, later siblings over earlier ones. Inactive objects, disabled
// graphics and disabled canvases are left out.
#include <vector>

#include "platform/core/Color.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/ui/RectTransform.h"

namespace mq {

class Canvas;
class GameObject;
class Graphic;

struct UiDrawItem {
  Graphic* graphic = nullptr;
  RectTransform* rect = nullptr;    // the graphic's element (nullptr: none, drawn as a point)
  Canvas* canvas = nullptr;         // the nearest canvas above (or on) the element
  const Canvas* sortingCanvas = nullptr;
  bool worldSpace = false;          // true: use localToWorld (metres); no touches
  Mat4 localToScreen{1.0f};         // element local space (reference units) to screen pixels
  Mat4 localToWorld{1.0f};          // world-space canvases
  Rect localRect;                   // the element's rectangle in its local space
  Color color;                      // graphic colour x tint, alpha x the fade groups above
  float groupAlpha = 1.0f;          // the fade groups' combined opacity
  bool interactable = true;         // the fade groups allow interaction
  bool raycastable = false;         // takes touches: raycast target, groups block, raycaster on
  bool clipped = false;             // clipRect applies
  Rect clipRect;                    // screen pixels, axis-aligned (scroll view viewports)
  int depth = 0;                    // index in drawing order
};

// Every visible graphic, first drawn first.
std::vector<UiDrawItem> CollectUiDrawItems();

struct UiRaycastHit {
  Ref<GameObject> gameObject;
  Ref<Graphic> graphic;
  Vec2 screenPosition{0.0f};
  int depth = -1;
  explicit operator bool() const { return static_cast<bool>(gameObject); }
};

// Graphics under a screen point that take touches, topmost first.
std::vector<UiRaycastHit> RaycastUi(Vec2 screen);
std::vector<UiRaycastHit> RaycastUi(const std::vector<UiDrawItem>& items, Vec2 screen);

}  // namespace mq
