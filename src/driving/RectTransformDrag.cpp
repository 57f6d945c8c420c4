/*
 * Turns pointer drags into the local position of the element this component sits on. OnEnable
 * looks the element up, each usable OnDrag keeps the point in result, and Apply writes it to the
 * element.
 */
#include "driving/RectTransformDrag.h"

#include <cmath>

#include "platform/core/GameObject.h"

namespace mirquenta {

void RectTransformDrag::OnEnable() {
  if (mq::Graphic* area = dragArea.Get()) {
    area->SetEnabled(true);
    area->raycastTarget = true;
  }
  targetRectTransform = mq::RectOf(GetGameObject());
  if (mq::Graphic* label = text.Get()) label->SetEnabled(true);
  // Cleared here and not in OnDisable, so WasDragged still answers after the component has been
  // switched off.
  dragged = false;
}

void RectTransformDrag::OnDisable() {
  if (mq::Graphic* area = dragArea.Get()) area->SetEnabled(false);
  if (mq::Graphic* label = text.Get()) label->SetEnabled(false);
}

// The element follows the finger from its first movement.
void RectTransformDrag::OnInitializePotentialDrag(mq::PointerEventData& e) { e.useDragThreshold = false; }

void RectTransformDrag::OnBeginDrag(mq::PointerEventData&) {}

void RectTransformDrag::OnDrag(mq::PointerEventData& e) {
  mq::RectTransform* area = canvasRect.Get();
  mq::Vec2 local;
  // A point that cannot be projected, or projects to a non-finite value, is dropped, and the
  // element keeps its last good position.
  if (!area || !area->ScreenPointToLocal(e.position, local) || !std::isfinite(local.x) || !std::isfinite(local.y)) return;
  result = local;
  dragged = true;
  Apply();
}

void RectTransformDrag::OnEndDrag(mq::PointerEventData&) {
  if (dragged) Apply();
}

void RectTransformDrag::Apply() {
  if (mq::RectTransform* rect = targetRectTransform.Get())
    rect->GetTransform().localPosition = mq::Vec3(result.x, result.y, 0.0f);
}

}  // namespace mirquenta
