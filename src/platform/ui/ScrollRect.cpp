/*
 * Scrolls a content rectangle behind a viewport by changing its anchored position, and lays out
 * the lists and grids that such content is made of. Drags, the wheel and inertia propose a move,
 * and CalculateOffset returns the correction that keeps it within the limits. LateUpdate measures
 * the velocity during a drag and lets the content coast afterwards. Each scrolling path takes the
 * normalized position before it moves anything, and NotifyIfMoved compares it with the one after.
 * Scrolling from code runs the content's layout groups first, because the limits depend on the
 * content's size.
 */
#include "platform/ui/ScrollRect.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/ui/Graphic.h"

namespace mq {

namespace {
Vec2 Apply(const Mat4& m, Vec2 p) {
  const Vec4 r = m * Vec4(p, 0.0f, 1.0f);
  return {r.x, r.y};
}
bool Finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
}  // namespace

RectTransform* ScrollRect::ViewRect() const {
  if (RectTransform* v = viewport.Get()) return v;
  return RectOf(GetGameObject());
}

Rect ScrollRect::ViewBounds() const {
  RectTransform* view = ViewRect();
  return view ? view->GetRect() : Rect();
}

// Gives the content's bounds in the viewport's local space, going through the canvas space both
// share. All four corners are mapped because rotation can make any of them the extreme one. A
// viewport scaled to zero has no usable inverse, and the finite check turns that into an empty
// rectangle.
Rect ScrollRect::ContentBounds() const {
  RectTransform* view = ViewRect();
  RectTransform* c = content.Get();
  if (!view || !c) return Rect();
  const Mat4 m = glm::inverse(view->LocalToCanvasMatrix()) * c->LocalToCanvasMatrix();
  const Rect r = c->GetRect();
  const Vec2 corners[4] = {r.Min(), Vec2(r.x, r.y + r.height), r.Max(), Vec2(r.x + r.width, r.y)};
  Vec2 lo(INFINITY), hi(-INFINITY);
  for (const Vec2& p : corners) {
    const Vec2 q = Apply(m, p);
    lo = glm::min(lo, q);
    hi = glm::max(hi, q);
  }
  if (!Finite(lo) || !Finite(hi)) return Rect();
  return Rect::MinMax(lo, hi);
}

// Returns what must be added to `delta` to stay within the limits, not the corrected move itself.
// If the view spans 0 to 100 and the content 0 to 300, a delta of 20 would open a gap at the
// minimum edge, so the result is -20.
Vec2 ScrollRect::CalculateOffset(Vec2 delta) const {
  Vec2 offset(0.0f);
  if (movementType == MovementType::Unrestricted) return offset;
  const Rect view = ViewBounds();
  Rect bounds = ContentBounds();
  RectTransform* c = content.Get();
  const Vec2 pivot = c ? c->pivot : Vec2(0.0f, 1.0f);
  // A content smaller than the viewport is treated as one of the viewport's size placed
  // around its pivot, so it stays where its pivot puts it.
  Vec2 lo = bounds.Min() + delta, hi = bounds.Max() + delta;
  for (int axis = 0; axis < 2; ++axis) {
    // For a view 100 high and a content 60 high with pivot y 1, all 40 of the excess goes below,
    // which holds the content at the top. After this the content spans at least the view, so at
    // most one of its edges can lie inside.
    const float excess = view.Size()[axis] - (hi[axis] - lo[axis]);
    if (excess > 0.0f) {
      lo[axis] -= excess * pivot[axis];
      hi[axis] += excess * (1.0f - pivot[axis]);
    }
  }
  const bool axes[2] = {horizontal, vertical};
  for (int axis = 0; axis < 2; ++axis) {
    if (!axes[axis]) continue;
    if (lo[axis] > view.Min()[axis])
      offset[axis] = view.Min()[axis] - lo[axis];
    else if (hi[axis] < view.Max()[axis])
      offset[axis] = view.Max()[axis] - hi[axis];
  }
  return offset;
}

namespace {
// Entries added this frame count at once (a chat list scrolled to its new last line).
void LayoutContent(RectTransform* c) {
  // Only groups on the content object itself run here, not those on its children.
  if (!c) return;
  GameObject& go = c->GetGameObject();
  if (auto* v = go.GetComponent<VerticalLayoutGroup>(); v && v->IsActiveAndEnabled()) v->LayoutNow();
  if (auto* h = go.GetComponent<HorizontalLayoutGroup>(); h && h->IsActiveAndEnabled()) h->LayoutNow();
  if (auto* g = go.GetComponent<GridLayoutGroup>(); g && g->IsActiveAndEnabled()) g->LayoutNow();
}
}  // namespace

void ScrollRect::SetContentPosition(Vec2 anchored) {
  RectTransform* c = content.Get();
  if (!c || !Finite(anchored)) return;
  // A locked axis keeps its current value whatever the caller asks for.
  const Vec2 cur = c->AnchoredPosition();
  if (!horizontal) anchored.x = cur.x;
  if (!vertical) anchored.y = cur.y;
  if (anchored == cur) return;
  c->SetAnchoredPosition(anchored);
}

void ScrollRect::ScrollBy(Vec2 delta) {
  RectTransform* c = content.Get();
  if (!c || !Finite(delta)) return;
  // Must come before `before` is taken and the limits are measured: the new size then counts, and
  // the layout's own shift is not reported as scrolling.
  LayoutContent(c);
  if (!horizontal) delta.x = 0.0f;
  if (!vertical) delta.y = 0.0f;
  const Vec2 before = NormalizedPosition();
  const Vec2 fixedDelta = delta + CalculateOffset(delta);
  SetContentPosition(c->AnchoredPosition() + fixedDelta);
  NotifyIfMoved(before);
}

// 0 shows the content's left or bottom end and 1 its right or top end. With a view from 0 to 100
// and a content from -50 to 250, 200 units are hidden and the result is 50 / 200 = 0.25. The
// negated test below also catches NaN.
float ScrollRect::NormalizedAxis(int axis) const {
  const Rect view = ViewBounds();
  const Rect bounds = ContentBounds();
  const float hidden = bounds.Size()[axis] - view.Size()[axis];
  if (!(hidden > 1e-4f)) return axis == 1 ? 1.0f : 0.0f;  // nothing to scroll: at the start
  return std::clamp((view.Min()[axis] - bounds.Min()[axis]) / hidden, 0.0f, 1.0f);
}

float ScrollRect::HorizontalNormalizedPosition() const { return NormalizedAxis(0); }
float ScrollRect::VerticalNormalizedPosition() const { return NormalizedAxis(1); }
Vec2 ScrollRect::NormalizedPosition() const { return {NormalizedAxis(0), NormalizedAxis(1)}; }

void ScrollRect::SetNormalizedAxis(float value, int axis) {
  RectTransform* c = content.Get();
  if (!c || !std::isfinite(value)) return;
  LayoutContent(c);
  value = std::clamp(value, 0.0f, 1.0f);
  const Vec2 before = NormalizedPosition();
  const Rect view = ViewBounds();
  const Rect bounds = ContentBounds();
  const float hidden = bounds.Size()[axis] - view.Size()[axis];
  if (!(hidden > 1e-4f)) return;
  // The inverse of NormalizedAxis: 0.25 with 200 hidden puts the content's minimum 50 below the
  // view's. The position is written directly, so this works even on an axis whose scrolling is
  // switched off.
  const float wantMin = view.Min()[axis] - value * hidden;
  Vec2 pos = c->AnchoredPosition();
  pos[axis] += wantMin - bounds.Min()[axis];
  c->SetAnchoredPosition(pos);
  velocity[axis] = 0.0f;
  NotifyIfMoved(before);
}

void ScrollRect::SetHorizontalNormalizedPosition(float value) { SetNormalizedAxis(value, 0); }
void ScrollRect::SetVerticalNormalizedPosition(float value) { SetNormalizedAxis(value, 1); }
// The axes are set one after the other, so listeners may run twice, the first time with only x
// changed.
void ScrollRect::SetNormalizedPosition(Vec2 value) {
  SetNormalizedAxis(value.x, 0);
  SetNormalizedAxis(value.y, 1);
}

// Stops a coasting content even if no drag follows.
void ScrollRect::OnInitializePotentialDrag(PointerEventData&) { velocity = Vec2(0.0f); }

void ScrollRect::OnBeginDrag(PointerEventData& e) {
  RectTransform* view = ViewRect();
  RectTransform* c = content.Get();
  if (!IsActiveAndEnabled() || !view || !c) return;
  Vec2 local;
  // From where the finger went down, so the content keeps to the finger past the drag threshold.
  if (!view->ScreenPointToLocal(e.pressPosition, local)) return;
  pointerStartLocal = local;
  contentStart = c->AnchoredPosition();
  dragging = true;
  // Drops the sample from before the drag, so the first LateUpdate only records a position and the
  // jump from the press point is not taken for speed.
  hasPrev = false;
}

void ScrollRect::OnDrag(PointerEventData& e) {
  RectTransform* view = ViewRect();
  RectTransform* c = content.Get();
  if (!dragging || !IsActiveAndEnabled() || !view || !c) return;
  Vec2 local;
  if (!view->ScreenPointToLocal(e.position, local)) return;
  const Vec2 before = NormalizedPosition();
  // Computed from the start of the drag, not step by step: a finger that went 50 units past a
  // limit must come back those 50 before the content moves again.
  Vec2 target = contentStart + (local - pointerStartLocal);
  if (!horizontal) target.x = c->AnchoredPosition().x;
  if (!vertical) target.y = c->AnchoredPosition().y;
  // CalculateOffset measures from where the content is now, so the target is passed as a
  // difference from that.
  const Vec2 offset = CalculateOffset(target - c->AnchoredPosition());
  SetContentPosition(target + offset);
  NotifyIfMoved(before);
}

// The velocity is kept, and LateUpdate coasts on it.
void ScrollRect::OnEndDrag(PointerEventData&) { dragging = false; }

void ScrollRect::OnScroll(PointerEventData& e) {
  if (!IsActiveAndEnabled() || dragging) return;
  // The wheel turned up shows what lies above: the content moves down.
  Vec2 d(e.scrollDelta.x, -e.scrollDelta.y);
  ScrollBy(d * scrollSensitivity);
  velocity = Vec2(0.0f);
}

void ScrollRect::OnDisable() {
  dragging = false;
  velocity = Vec2(0.0f);
  hasPrev = false;
}

void ScrollRect::LateUpdate() {
  RectTransform* c = content.Get();
  if (!c) return;
  const float dt = Engine::Current().UnscaledFrameTime();
  const Vec2 before = NormalizedPosition();
  const Vec2 offset = CalculateOffset(Vec2(0.0f));
  if (!dragging && dt > 0.0f) {
    if (offset != Vec2(0.0f)) {
      // Out of the limits (the content or the viewport changed size): back inside at once.
      SetContentPosition(c->AnchoredPosition() + offset);
      velocity = Vec2(0.0f);
    } else if (inertia && velocity != Vec2(0.0f)) {
      // decelerationRate is the share of the velocity left after one second, whatever the frame
      // rate: at 0.25, two steps of half a second keep 0.5 each. A rate of 1 never slows the
      // content, and 0 stops it at once.
      const float keep = std::pow(std::clamp(decelerationRate, 0.0f, 1.0f), dt);
      velocity *= keep;
      if (glm::length(velocity) < 1.0f) velocity = Vec2(0.0f);
      const Vec2 step = velocity * dt;
      const Vec2 fix = CalculateOffset(step);
      SetContentPosition(c->AnchoredPosition() + step + fix);
      // Only the axis that hit its limit stops; the other coasts on.
      if (fix.x != 0.0f) velocity.x = 0.0f;
      if (fix.y != 0.0f) velocity.y = 0.0f;
    } else {
      velocity = Vec2(0.0f);
    }
  }
  const Vec2 pos = c->AnchoredPosition();
  if (dragging && inertia && hasPrev && dt > 0.0f) {
    // Blends the measured speed in, so one uneven frame does not decide the throw, and a finger
    // held still lets the velocity fade. At 0.02 s the weight is 0.2: a move of 10 units is 500
    // per second and lifts a velocity of 0 to 100. From 0.1 s on, the sample replaces the old
    // value.
    const Vec2 v = (pos - prevContentPos) / dt;
    if (Finite(v)) velocity = glm::mix(velocity, v, std::min(1.0f, dt * 10.0f));
  }
  prevContentPos = pos;
  hasPrev = true;
  NotifyIfMoved(before);
}

// The normalized position is clamped to 0 to 1, so movement beyond the ends, or of a content that
// fits the view, notifies nobody.
void ScrollRect::NotifyIfMoved(Vec2 before) {
  const Vec2 n = NormalizedPosition();
  if (n != before) onValueChanged.Invoke(n);
}

// ----- VerticalLayoutGroup -----

void VerticalLayoutGroup::LayoutNow() {
  RectTransform* self = RectOf(GetGameObject());
  if (!self) return;
  float y = paddingTop;
  bool any = false;
  for (Transform* child : GetTransform().Children()) {
    GameObject& go = child->GetGameObject();
    // Skipped children take neither height nor spacing.
    if (!go.ActiveSelf() || go.IsDestroyPending()) continue;
    RectTransform* rt = RectOf(go);
    if (!rt) continue;
    if (any) y += spacing;
    any = true;
    // Read before the anchors change below, since Size depends on them.
    const float h = childHeight > 0.0f ? childHeight : rt->Size().y;
    if (controlChildWidth) {
      rt->anchorMin = Vec2(0.0f, 1.0f);
      rt->anchorMax = Vec2(1.0f, 1.0f);
      rt->sizeDelta = Vec2(-(paddingLeft + paddingRight), h);
      rt->pivot = Vec2(0.5f, 1.0f);
      // The shift makes up for unequal padding: 20 left and 10 right narrow the child by 30 and
      // move its centre 5 to the right.
      rt->SetAnchoredPosition(Vec2((paddingLeft - paddingRight) * 0.5f, -y));
    } else {
      rt->anchorMin = Vec2(rt->anchorMin.x, 1.0f);
      rt->anchorMax = Vec2(rt->anchorMax.x, 1.0f);
      rt->sizeDelta.y = h;
      rt->pivot.y = 1.0f;
      rt->SetAnchoredPosition(Vec2(rt->AnchoredPosition().x, -y));
    }
    y += h;
  }
  y += paddingBottom;
  // Safe after placing the children because they hang from the top edge, so a new height leaves
  // their distance from it unchanged.
  if (fitContentHeight) self->SetSizeWithCurrentAnchors(1, y);
}

// ----- HorizontalLayoutGroup -----

void HorizontalLayoutGroup::LayoutNow() {
  RectTransform* self = RectOf(GetGameObject());
  if (!self) return;
  float x = paddingLeft;
  bool any = false;
  for (Transform* child : GetTransform().Children()) {
    GameObject& go = child->GetGameObject();
    if (!go.ActiveSelf() || go.IsDestroyPending()) continue;
    RectTransform* rt = RectOf(go);
    if (!rt) continue;
    if (any) x += spacing;
    any = true;
    const float w = childWidth > 0.0f ? childWidth : rt->Size().x;
    if (controlChildHeight) {
      rt->anchorMin = Vec2(0.0f, 0.0f);
      rt->anchorMax = Vec2(0.0f, 1.0f);
      rt->sizeDelta = Vec2(w, -(paddingTop + paddingBottom));
      rt->pivot = Vec2(0.0f, 0.5f);
      // Bottom minus top, because y points up: 30 at the bottom and 10 at the top raise the centre
      // by 10.
      rt->SetAnchoredPosition(Vec2(x, (paddingBottom - paddingTop) * 0.5f));
    } else {
      rt->anchorMin = Vec2(0.0f, rt->anchorMin.y);
      rt->anchorMax = Vec2(0.0f, rt->anchorMax.y);
      rt->sizeDelta.x = w;
      rt->pivot.x = 0.0f;
      rt->SetAnchoredPosition(Vec2(x, rt->AnchoredPosition().y));
    }
    x += w;
  }
  x += paddingRight;
  if (fitContentWidth) self->SetSizeWithCurrentAnchors(0, x);
}

// ----- GridLayoutGroup -----

int GridLayoutGroup::ColumnCount() const {
  if (columns > 0) return columns;
  const RectTransform* self = RectOf(GetGameObject());
  if (!self || !(cellSize.x > 0.0f)) return 1;
  // n cells need n - 1 gaps, so one spacing is added to the width before dividing: 320 wide with
  // cells of 100 and spacing 10 gives 330 / 110 = 3. Negative spacing counts as 0 here, which
  // keeps the divisor positive.
  const float width = self->Size().x - paddingLeft - paddingRight;
  const float step = cellSize.x + std::max(0.0f, spacing.x);
  const int n = static_cast<int>(std::floor((width + std::max(0.0f, spacing.x)) / step));
  // At least 1, because LayoutNow divides by the result.
  return std::max(1, n);
}

void GridLayoutGroup::LayoutNow() {
  RectTransform* self = RectOf(GetGameObject());
  if (!self) return;
  const int cols = ColumnCount();
  int index = 0;
  for (Transform* child : GetTransform().Children()) {
    GameObject& go = child->GetGameObject();
    if (!go.ActiveSelf() || go.IsDestroyPending()) continue;
    RectTransform* rt = RectOf(go);
    if (!rt) continue;
    // `index` counts only the children placed, so skipped ones leave no hole. With 3 columns,
    // index 7 lands in column 1 of row 2.
    const int col = index % cols, row = index / cols;
    rt->anchorMin = rt->anchorMax = Vec2(0.0f, 1.0f);
    rt->pivot = Vec2(0.0f, 1.0f);
    rt->sizeDelta = cellSize;
    rt->SetAnchoredPosition(Vec2(paddingLeft + static_cast<float>(col) * (cellSize.x + spacing.x),
                                 -(paddingTop + static_cast<float>(row) * (cellSize.y + spacing.y))));
    ++index;
  }
  // Rounds up: 7 children in 3 columns make 3 rows. With no children there are 0 rows, and the max
  // below keeps the spacing term from going negative.
  const int rows = (index + cols - 1) / cols;
  const float height = paddingTop + paddingBottom + static_cast<float>(rows) * cellSize.y +
                       static_cast<float>(std::max(0, rows - 1)) * spacing.y;
  if (fitContentHeight) self->SetSizeWithCurrentAnchors(1, height);
}

// ----- ContentSizeFitter -----

void ContentSizeFitter::FitNow() {
  RectTransform* rt = RectOf(GetGameObject());
  const Text* text = GetGameObject().GetComponent<Text>();
  if (!rt || !text) return;
  // The width is set first, because a wrapped text's height below depends on it.
  if (horizontalFit == FitMode::PreferredSize) rt->SetSizeWithCurrentAnchors(0, text->PreferredSize(0.0f).x);
  if (verticalFit == FitMode::PreferredSize) {
    const float wrap = text->horizontalOverflow == WrapMode::Wrap ? rt->Size().x : 0.0f;
    rt->SetSizeWithCurrentAnchors(1, text->PreferredSize(wrap).y);
  }
}

}  // namespace mq
