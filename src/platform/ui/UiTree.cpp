/*
 * Flattens the active UI of the loaded scenes into one back-to-front list and tests screen points
 * against that list from the front. FindCanvases descends to the first canvas on each branch, and
 * Visit then walks everything below it, passing transforms, fade state and clipping down in a
 * context copied for each child, so siblings cannot disturb one another. Items gather in batches
 * that are sorted by canvas order and joined, which fixes each item's depth. The items hold raw
 * pointers, so a list must not be used after its graphics or canvases are gone.
 */
#include "platform/ui/UiTree.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/UiParts.h"

namespace mq {

namespace {

struct Batch {
  const Canvas* sorting = nullptr;
  int order = 0;
  int seq = 0;
  std::vector<UiDrawItem> items;
};

struct Context {
  Batch* batch = nullptr;
  Canvas* canvas = nullptr;
  bool world = false;
  bool raycaster = false;
  Mat4 toScreen{1.0f};
  Mat4 toWorld{1.0f};
  Mat4 local{1.0f};  // element local space to root canvas space
  CanvasGroup::State group;
  bool clipped = false;
  Rect clip;
};

using Batches = std::vector<std::unique_ptr<Batch>>;

Rect BoundsOf(const Mat4& m, const Rect& r) {
  // All four corners are needed because the matrix may rotate: a square of side 100 turned by 45
  // degrees has bounds about 141 wide.
  const Vec2 corners[4] = {r.Min(), Vec2(r.x, r.y + r.height), r.Max(), Vec2(r.x + r.width, r.y)};
  Vec2 lo(INFINITY), hi(-INFINITY);
  for (const Vec2& c : corners) {
    const Vec4 p = m * Vec4(c, 0.0f, 1.0f);
    lo = glm::min(lo, Vec2(p.x, p.y));
    hi = glm::max(hi, Vec2(p.x, p.y));
  }
  return Rect::MinMax(lo, hi);
}

void Visit(GameObject& go, Context ctx, Batches& batches, bool isTop, const Rect& parentRect) {
  if (!go.ActiveSelf() || !go.IsAlive() || go.IsDestroyPending()) return;
  Transform& t = go.GetTransform();

  const UiParts& parts = PartsOf(go);
  Canvas* canvas = parts.canvas;
  RectTransform* rt = parts.rect;
  bool raycaster = false;
  for (const GraphicRaycaster* r : parts.raycasters) raycaster = raycaster || r->IsEnabled();
  bool mask = false;
  for (const RectMask2D* m : parts.masks) mask = mask || m->IsEnabled();

  if (canvas) {
    // Returning here hides the whole subtree, including canvases nested in it.
    if (!canvas->IsEnabled()) return;
    if (isTop) {
      ctx.world = canvas->renderMode == RenderMode::WorldSpace;
      ctx.local = Mat4(1.0f);
      ctx.toScreen = canvas->CanvasToScreenMatrix();
      ctx.toWorld = canvas->CanvasToWorldMatrix();
      const Transform* parent = t.Parent();
      // The search for the canvas passes over the objects above it without reading their fade
      // groups, so their combined effect is fetched here.
      ctx.group = parent ? CanvasGroup::Effective(parent->GetGameObject()) : CanvasGroup::State{};
    }
    ctx.canvas = canvas;
    // Replaced rather than inherited: graphics under a nested canvas can be hit only if that
    // canvas has an enabled raycaster of its own.
    ctx.raycaster = raycaster;
    // A nested canvas without overrideSorting keeps filling its parent's batch. One with it is
    // sorted separately but still inherits the fade and clipping.
    if (isTop || canvas->overrideSorting) {
      // Batches are allocated one by one so that the pointers held in contexts survive growth of
      // the vector.
      auto batch = std::make_unique<Batch>();
      batch->sorting = canvas;
      batch->order = canvas->sortOrder;
      batch->seq = static_cast<int>(batches.size());
      ctx.batch = batch.get();
      batches.push_back(std::move(batch));
    }
  }
  if (!ctx.batch) return;
  Rect localRect;
  if (rt) {
    if (isTop) {
      localRect = rt->GetRect();
    } else {
      // The position is synced before LocalMatrix is read below, so the matrix matches the parent
      // rectangle of this walk.
      rt->SyncPositionIn(parentRect);
      localRect = rt->GetRectIn(parentRect);
    }
  }
  if (!isTop) ctx.local = ctx.local * t.LocalMatrix();

  for (const CanvasGroup* g : parts.groups) {
    if (!g->IsEnabled()) continue;
    // Discards what was gathered from above before this group's own values apply. Otherwise alphas
    // multiply: 0.5 inside 0.5 gives 0.25.
    if (g->ignoreParentGroups) ctx.group = CanvasGroup::State{};
    // A non-finite alpha counts as 0, which hides the subtree instead of spreading NaN into its
    // colours.
    const float a = std::isfinite(g->alpha) ? std::clamp(g->alpha, 0.0f, 1.0f) : 0.0f;
    ctx.group.alpha *= a;
    ctx.group.interactable = ctx.group.interactable && g->interactable;
    ctx.group.blocksRaycasts = ctx.group.blocksRaycasts && g->blocksRaycasts;
  }

  const Mat4 screenM = ctx.toScreen * ctx.local;
  for (Graphic* g : parts.graphics) {
    if (!g->IsEnabled() || g->IsDestroyPending()) continue;
    UiDrawItem item;
    item.graphic = g;
    item.rect = rt;
    item.canvas = ctx.canvas;
    item.sortingCanvas = ctx.batch->sorting;
    item.worldSpace = ctx.world;
    item.localToScreen = screenM;
    item.localToWorld = ctx.toWorld * ctx.local;
    item.localRect = localRect;
    const Color col = g->color;
    const Color tint = g->Tint();
    item.groupAlpha = ctx.group.alpha;
    item.color = Color(col.r * tint.r, col.g * tint.g, col.b * tint.b, col.a * tint.a * ctx.group.alpha);
    item.interactable = ctx.group.interactable;
    item.raycastable = g->raycastTarget && ctx.group.blocksRaycasts && ctx.raycaster && !ctx.world;
    item.clipped = ctx.clipped;
    item.clipRect = ctx.clip;
    ctx.batch->items.push_back(item);
  }

  // Done after this object's own graphics are added, so a mask clips its descendants but not
  // itself. Nested masks narrow the clip to their overlap, and a rotated mask clips to its
  // screen-aligned bounds.
  if (rt && !ctx.world && mask) {
    const Rect bounds = BoundsOf(screenM, localRect);
    ctx.clip = ctx.clipped ? ctx.clip.Intersect(bounds) : bounds;
    ctx.clipped = true;
  }

  const Rect childParent = rt ? localRect : Rect();
  for (Transform* child : t.Children()) Visit(child->GetGameObject(), ctx, batches, false, childParent);
}

void FindCanvases(GameObject& go, Batches& batches) {
  if (!go.ActiveSelf() || !go.IsAlive() || go.IsDestroyPending()) return;
  // The walk stops at the outermost canvas; nested ones are left to Visit, so nothing is collected
  // twice.
  if (PartsOf(go).canvas) {
    Visit(go, Context{}, batches, true, Rect());
    return;
  }
  for (Transform* child : go.GetTransform().Children()) FindCanvases(child->GetGameObject(), batches);
}

}  // namespace

std::vector<UiDrawItem> CollectUiDrawItems() {
  std::vector<UiDrawItem> out;
  Engine* engine = Engine::TryCurrent();
  if (!engine) return out;
  Batches batches;
  for (const auto& scene : engine->Scenes()) {
    if (!scene->IsLoaded()) continue;
    for (GameObject* root : scene->GetRootGameObjects()) FindCanvases(*root, batches);
  }
  // Stability keeps canvases of equal order in the sequence they were found: orders 0, 5, 0 come
  // out as first, third, second.
  std::stable_sort(batches.begin(), batches.end(),
                   [](const auto& a, const auto& b) { return a->order < b->order; });
  std::size_t total = 0;
  for (const auto& b : batches) total += b->items.size();
  out.reserve(total);
  for (auto& b : batches)
    for (auto& item : b->items) {
      // The depth is the index in the final list, so a larger one is drawn later and lies in
      // front.
      item.depth = static_cast<int>(out.size());
      out.push_back(item);
    }
  return out;
}

std::vector<UiRaycastHit> RaycastUi(const std::vector<UiDrawItem>& items, Vec2 screen) {
  std::vector<UiRaycastHit> hits;
  if (!std::isfinite(screen.x) || !std::isfinite(screen.y)) return hits;
  // Walking backwards puts the frontmost hit first.
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    const UiDrawItem& item = *it;
    if (!item.raycastable) continue;
    if (item.clipped && !item.clipRect.Contains(screen)) continue;
    const Mat4& m = item.localToScreen;
    const Vec2 a(m[0].x, m[0].y), b(m[1].x, m[1].y), tr(m[3].x, m[3].y);
    const float det = a.x * b.y - b.x * a.y;
    if (!std::isfinite(det) || std::fabs(det) < 1e-12f) continue;
    const Vec2 d = screen - tr;
    // Solves the 2D part of the matrix for the local point. With scale 2, offset (100, 50) and
    // screen point (140, 70), d is (40, 20), det is 4 and local is (20, 10). An element flattened
    // to a line has a determinant near 0 and no inverse, so it was skipped above.
    const Vec2 local((d.x * b.y - b.x * d.y) / det, (a.x * d.y - d.x * a.y) / det);
    if (!item.localRect.Contains(local)) continue;
    UiRaycastHit hit;
    hit.gameObject = &item.graphic->GetGameObject();
    hit.graphic = item.graphic;
    hit.screenPosition = screen;
    hit.depth = item.depth;
    hits.push_back(hit);
  }
  return hits;
}

// Each call walks the whole UI again; to test several points in one frame, collect once and use
// the other overload.
std::vector<UiRaycastHit> RaycastUi(Vec2 screen) { return RaycastUi(CollectUiDrawItems(), screen); }

}  // namespace mq
