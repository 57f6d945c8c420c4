/*
 * Turns anchors, pivot, sizeDelta and anchored position into rectangles, matrices and screen
 * points. Sizes are worked out on demand by climbing the parents, since nothing here caches them.
 * The position is held twice, as the anchored position and as the Transform's localPosition, and
 * SyncPosition reconciles the two before either is used. The matrix functions sync every link of
 * the chain first, and the screen queries build on those matrices.
 */
#include "platform/ui/RectTransform.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiParts.h"

namespace mq {

// Rectangles that only touch count as disjoint: x spans 0 to 10 and 10 to 20 give a rectangle of
// zero size at x = 10, never a negative width.
Rect Rect::Intersect(const Rect& o) const {
  const Vec2 lo = glm::max(Min(), o.Min());
  const Vec2 hi = glm::min(Max(), o.Max());
  if (hi.x <= lo.x || hi.y <= lo.y) return Rect(lo.x, lo.y, 0.0f, 0.0f);
  return MinMax(lo, hi);
}

RectTransform* RectOf(const GameObject& object) { return PartsOf(object).rect; }

namespace {
// True for the root of a screen-space canvas tree (its rectangle is the screen's).
bool IsScreenRoot(const GameObject& object) {
  const Canvas* canvas = PartsOf(object).canvas;
  return canvas && canvas->IsRootCanvas() && canvas->renderMode == RenderMode::ScreenSpaceOverlay;
}
}  // namespace

RectTransform* RectTransform::ParentRect() const {
  const Transform* parent = GetTransform().Parent();
  return parent ? RectOf(parent->GetGameObject()) : nullptr;
}

// The walk goes on past the first canvas found, so with nested canvases the topmost one wins.
Canvas* RectTransform::RootCanvas() const {
  Canvas* root = nullptr;
  for (const Transform* t = &GetTransform(); t; t = t->Parent())
    if (Canvas* c = PartsOf(t->GetGameObject()).canvas) root = c;
  return root;
}

Rect RectTransform::ParentLocalRect() const {
  if (const RectTransform* parent = ParentRect()) return parent->GetRect();
  return Rect();
}

// Recurses through the parents' GetRect until it meets a screen root or an element with no
// RectTransform above it, whose size is sizeDelta alone. With anchors 0 and 1 in a parent 400
// wide, a sizeDelta of -20 gives 380.
Vec2 RectTransform::Size() const {
  if (IsScreenRoot(GetGameObject())) return PartsOf(GetGameObject()).canvas->Size();
  const Rect parent = ParentLocalRect();
  return (anchorMax - anchorMin) * parent.Size() + sizeDelta;
}

Rect RectTransform::GetRect() const {
  const Vec2 size = Size();
  // The local origin is the pivot: a width of 100 with pivot 0.25 spans -25 to 75.
  const Vec2 min = -pivot * size;
  return Rect(min.x, min.y, size.x, size.y);
}

Rect RectTransform::GetRectIn(const Rect& parent) const {
  const Vec2 size = (anchorMax - anchorMin) * parent.Size() + sizeDelta;
  const Vec2 min = -pivot * size;
  return Rect(min.x, min.y, size.x, size.y);
}

// The pivot picks the point between the two anchors. In a parent spanning -200 to 200, anchors 0
// and 1 with pivot 0.25 give -100.
Vec2 RectTransform::AnchorReference(const Rect& parent) const {
  const Vec2 aMin = parent.Min() + anchorMin * parent.Size();
  const Vec2 aMax = parent.Min() + anchorMax * parent.Size();
  return aMin + (aMax - aMin) * pivot;
}

void RectTransform::SyncPosition() const {
  if (IsScreenRoot(GetGameObject())) return;
  SyncPositionIn(ParentLocalRect());
}

void RectTransform::SyncPositionIn(const Rect& parentRect) const {
  Transform& t = GetTransform();
  const Vec2 ref = AnchorReference(parentRect);
  const Vec2 local(t.localPosition.x, t.localPosition.y);
  // The comparison is exact and must come before the write below. When only the parent's size
  // changed, localPosition still equals `written`, so the anchored position stands and
  // localPosition moves with the new reference.
  if (local != written) anchored = local - ref;  // moved through the Transform: adopt it
  const Vec2 want = anchored + ref;
  t.localPosition.x = want.x;
  t.localPosition.y = want.y;
  written = want;
}

Vec2 RectTransform::AnchoredPosition() const {
  SyncPosition();
  return anchored;
}

void RectTransform::SetAnchoredPosition(Vec2 position) {
  // Settles any pending Transform move first; otherwise the sync at the end would adopt that move
  // and overwrite the new position.
  SyncPosition();
  if (!std::isfinite(position.x) || !std::isfinite(position.y)) return;
  anchored = position;
  SyncPosition();
}

Vec2 RectTransform::OffsetMin() const { return AnchoredPosition() - sizeDelta * pivot; }
Vec2 RectTransform::OffsetMax() const { return AnchoredPosition() + sizeDelta * (Vec2(1.0f) - pivot); }

void RectTransform::SetOffsetMin(Vec2 value) {
  // Moves one edge and leaves the opposite one in place. With size 100, pivot 0.5 and position 0,
  // changing the minimum from -50 to -30 gives size 80 and position 10, so the maximum stays at
  // 50.
  const Vec2 offset = value - OffsetMin();
  sizeDelta -= offset;
  SetAnchoredPosition(anchored + offset * (Vec2(1.0f) - pivot));
}

void RectTransform::SetOffsetMax(Vec2 value) {
  const Vec2 offset = value - OffsetMax();
  sizeDelta += offset;
  SetAnchoredPosition(anchored + offset * pivot);
}

void RectTransform::Set(Vec2 anchorMinValue, Vec2 anchorMaxValue, Vec2 pivotValue, Vec2 sizeDeltaValue,
                        Vec2 anchoredPosition) {
  // Measures a pending Transform move against the old anchors. That position survives if the new
  // one is not finite and gets dropped.
  SyncPosition();
  anchorMin = anchorMinValue;
  anchorMax = anchorMaxValue;
  pivot = pivotValue;
  sizeDelta = sizeDeltaValue;
  SetAnchoredPosition(anchoredPosition);
}

void RectTransform::Stretch(Vec2 insetMin, Vec2 insetMax) {
  SyncPosition();
  anchorMin = Vec2(0.0f);
  anchorMax = Vec2(1.0f);
  // Positive insets point inwards: 10 and 30 give a sizeDelta of -40 and, with pivot 0.5, a
  // position of -10.
  sizeDelta = -(insetMin + insetMax);
  SetAnchoredPosition(insetMin + sizeDelta * pivot);
}

void RectTransform::SetSizeWithCurrentAnchors(int axis, float size) {
  if (axis < 0 || axis > 1 || !std::isfinite(size)) return;
  const Vec2 parent = ParentLocalRect().Size();
  // The position is untouched, so the element grows or shrinks around its pivot.
  sizeDelta[axis] = size - parent[axis] * (anchorMax[axis] - anchorMin[axis]);
}

Mat4 RectTransform::LocalToCanvasMatrix() const {
  // The chain of objects below the topmost canvas (or the topmost object), top first.
  std::vector<const Transform*> chain;
  const Transform* top = nullptr;
  for (const Transform* t = &GetTransform(); t; t = t->Parent()) {
    chain.push_back(t);
    if (PartsOf(t->GetGameObject()).canvas) top = t;
  }
  if (!top) top = chain.back();
  Mat4 m(1.0f);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const Transform* t = *it;
    // The top object's own transform is left out, so the result is in its local space, and the top
    // itself gets the identity.
    if (t == top) continue;
    // Ancestors above the topmost canvas do not count.
    if (!t->IsChildOf(*top)) continue;
    // Must precede LocalMatrix, which would otherwise use a localPosition from before the last
    // anchor or parent size change.
    if (const RectTransform* rt = RectOf(t->GetGameObject())) rt->SyncPosition();
    m = m * t->LocalMatrix();
  }
  return m;
}

Mat4 RectTransform::LocalToScreenMatrix() const {
  const Canvas* root = RootCanvas();
  if (root && root->renderMode == RenderMode::ScreenSpaceOverlay)
    return root->CanvasToScreenMatrix() * LocalToCanvasMatrix();
  const Vec2 half = UiScreen::Size() * 0.5f;
  return glm::translate(Mat4(1.0f), Vec3(half, 0.0f)) * LocalToCanvasMatrix();
}

namespace {
Vec2 Apply(const Mat4& m, Vec2 p) {
  const Vec4 r = m * Vec4(p.x, p.y, 0.0f, 1.0f);
  return {r.x, r.y};
}
}  // namespace

std::array<Vec2, 4> RectTransform::ScreenCorners() const {
  const Mat4 m = LocalToScreenMatrix();
  const Rect r = GetRect();
  return {Apply(m, r.Min()), Apply(m, Vec2(r.x, r.y + r.height)), Apply(m, r.Max()),
          Apply(m, Vec2(r.x + r.width, r.y))};
}

Rect RectTransform::ScreenBounds() const {
  const auto c = ScreenCorners();
  Vec2 lo = c[0], hi = c[0];
  for (const Vec2& p : c) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  return Rect::MinMax(lo, hi);
}

Vec2 RectTransform::ScreenCenter() const { return Apply(LocalToScreenMatrix(), GetRect().Center()); }

bool RectTransform::ScreenPointToLocal(Vec2 screen, Vec2& local) const {
  const Mat4 m = LocalToScreenMatrix();
  const Vec2 a(m[0].x, m[0].y), b(m[1].x, m[1].y), t(m[3].x, m[3].y);
  // Inverts the 2D part of the matrix by Cramer's rule. With scale 2 and translation 100, the
  // determinant is 4 and screen x 110 maps to 10 * 2 / 4 = 5.
  const float det = a.x * b.y - b.x * a.y;
  if (!std::isfinite(det) || std::fabs(det) < 1e-12f) return false;
  const Vec2 d = screen - t;
  local = Vec2((d.x * b.y - b.x * d.y) / det, (a.x * d.y - d.x * a.y) / det);
  return std::isfinite(local.x) && std::isfinite(local.y);
}

bool RectTransform::ContainsScreenPoint(Vec2 screen) const {
  Vec2 local;
  // Testing in local space makes this exact for rotated elements, unlike a test against
  // ScreenBounds.
  return ScreenPointToLocal(screen, local) && GetRect().Contains(local);
}

}  // namespace mq
