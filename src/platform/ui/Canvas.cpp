/*
 * Works out how a canvas maps to the screen or the world, which canvas decides its sort order, and
 * what the groups above an object add up to. These answers come from walking up the transform
 * parents at each call, with nothing cached, so reparenting takes effect at once. Scale and size
 * build on UiScreen::Size, which a size override can replace.
 */
#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/ui/UiParts.h"

namespace mq {

namespace {
Vec2 screenOverride{0.0f};
}

Vec2 UiScreen::Size() {
  if (screenOverride.x > 0.0f && screenOverride.y > 0.0f) return screenOverride;
  // At least 1 pixel, so the scale ratios stay above zero and their logarithms finite.
  return Vec2(static_cast<float>(std::max(1, Screen::RenderWidth())),
              static_cast<float>(std::max(1, Screen::RenderHeight())));
}

void UiScreen::SetSizeOverride(Vec2 pixels) {
  // A zero size switches the override off, so bad input falls back to the real screen.
  if (!std::isfinite(pixels.x) || !std::isfinite(pixels.y)) pixels = Vec2(0.0f);
  screenOverride = pixels;
}

bool Canvas::IsRootCanvas() const {
  for (const Transform* t = GetTransform().Parent(); t; t = t->Parent())
    if (PartsOf(t->GetGameObject()).canvas) return false;
  return true;
}

Canvas* Canvas::RootCanvas() {
  Canvas* root = this;
  // Goes on past the first canvas found, so the topmost one wins.
  for (const Transform* t = GetTransform().Parent(); t; t = t->Parent())
    if (Canvas* c = PartsOf(t->GetGameObject()).canvas) root = c;
  return root;
}

float Canvas::ScaleFactor() const {
  if (!IsRootCanvas()) return const_cast<Canvas*>(this)->RootCanvas()->ScaleFactor();
  if (renderMode != RenderMode::ScreenSpaceOverlay) return 1.0f;
  const Vec2 screen = UiScreen::Size();
  const Vec2 ref = referenceResolution;
  // Written as negated comparisons so that NaN is caught too.
  if (!(ref.x > 0.0f) || !(ref.y > 0.0f) || !(screen.x > 0.0f) || !(screen.y > 0.0f)) return 1.0f;
  const float sx = screen.x / ref.x;
  const float sy = screen.y / ref.y;
  switch (screenMatchMode) {
    case ScreenMatchMode::Expand:
      // For a 1600x600 screen and an 800x600 reference, sx = 2 and sy = 1: Expand gives 1 and a
      // 1600x600 canvas, Shrink gives 2 and 800x300.
      return std::min(sx, sy);
    case ScreenMatchMode::Shrink:
      return std::max(sx, sy);
    case ScreenMatchMode::MatchWidthOrHeight: {
      const float t = std::clamp(std::isfinite(matchWidthOrHeight) ? matchWidthOrHeight : 0.0f, 0.0f, 1.0f);
      // Blending logarithms lets opposite ratios cancel: 2 and 0.5 at t = 0.5 give 1, where a
      // plain average gives 1.25.
      return std::exp2(std::log2(sx) * (1.0f - t) + std::log2(sy) * t);
    }
  }
  return 1.0f;
}

Vec2 Canvas::Size() const {
  if (IsRootCanvas() && renderMode == RenderMode::ScreenSpaceOverlay) return UiScreen::Size() / ScaleFactor();
  if (const RectTransform* rt = RectOf(GetGameObject())) return rt->Size();
  return referenceResolution;
}

Mat4 Canvas::CanvasToScreenMatrix() const {
  const float s = ScaleFactor();
  const RectTransform* rt = PartsOf(GetGameObject()).rect;
  const Vec2 pivot = rt ? rt->pivot : Vec2(0.5f);
  const Vec2 size = Size();
  // Moves the origin from the pivot to the corner, then scales. With size 800x300, a centred pivot
  // and scale 2, (0, 0) goes to (400, 150) and then to pixel (800, 300).
  return glm::scale(Mat4(1.0f), Vec3(s, s, 1.0f)) * glm::translate(Mat4(1.0f), Vec3(pivot * size, 0.0f));
}

Mat4 Canvas::CanvasToWorldMatrix() const {
  const float k = std::isfinite(worldUnitsPerReferenceUnit) ? worldUnitsPerReferenceUnit : 0.01f;
  return GetTransform().LocalToWorldMatrix() * glm::scale(Mat4(1.0f), Vec3(k, k, k));
}

// The nearest canvas upwards that overrides sorting decides, or else the root.
const Canvas* Canvas::SortingCanvas() const {
  if (overrideSorting) return this;
  for (const Transform* t = GetTransform().Parent(); t; t = t->Parent())
    if (const Canvas* c = PartsOf(t->GetGameObject()).canvas) return c->SortingCanvas();
  return this;
}

int Canvas::EffectiveSortOrder() const { return SortingCanvas()->sortOrder; }

CanvasGroup::State CanvasGroup::Effective(const GameObject& object) {
  State s;
  for (const Transform* t = &object.GetTransform(); t; t = t->Parent()) {
    bool stop = false;
    for (const CanvasGroup* g : PartsOf(t->GetGameObject()).groups) {
      // A disabled group is skipped whole, its ignoreParentGroups included.
      if (!g->IsEnabled()) continue;
      const float a = std::isfinite(g->alpha) ? std::clamp(g->alpha, 0.0f, 1.0f) : 0.0f;
      // Nested groups multiply: 0.5 inside 0.5 gives 0.25.
      s.alpha *= a;
      s.interactable = s.interactable && g->interactable;
      s.blocksRaycasts = s.blocksRaycasts && g->blocksRaycasts;
      if (g->ignoreParentGroups) stop = true;
    }
    // Tested after the inner loop, so the other groups on the same object still count.
    if (stop) break;
  }
  return s;
}

}  // namespace mq
