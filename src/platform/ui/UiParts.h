#pragma once
// The UI components of an object, found once and kept until the object's component list
// changes. Hit tests and drawing walk the whole UI tree often; looking every component's type
// up each time costs more than the rest of the walk.
#include <vector>

namespace mq {

class Canvas;
class CanvasGroup;
class Component;
class GameObject;
class Graphic;
class GraphicRaycaster;
class RectMask2D;
class RectTransform;

struct UiParts {
  Canvas* canvas = nullptr;        // the first Canvas
  RectTransform* rect = nullptr;   // the first RectTransform
  std::vector<Graphic*> graphics;  // in component order
  std::vector<CanvasGroup*> groups;
  std::vector<GraphicRaycaster*> raycasters;
  std::vector<RectMask2D*> masks;
};

// The object's UI components that are alive (enabled or not).
const UiParts& PartsOf(const GameObject& object);

}  // namespace mq
