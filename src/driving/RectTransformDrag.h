#pragma once
// RectTransformDrag: lets the player move one on-screen element with a finger while the
// component is enabled. The element's pivot goes under the finger (no grab offset), in the local
// coordinates of canvasRect (the element's parent), unclamped: what the element's local position
// ends up as is directly the offset the driving controls store. While enabled, the drag area
// (and the optional label) show and take touches.
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"

namespace mirquenta {

class RectTransformDrag : public mq::Component,
                          public mq::IBeginDragHandler,
                          public mq::IDragHandler,
                          public mq::IEndDragHandler,
                          public mq::IInitializePotentialDragHandler {
 public:
  mq::Ref<mq::Graphic> dragArea;
  mq::Ref<mq::Graphic> text;
  mq::Ref<mq::RectTransform> canvasRect;
  mq::Ref<mq::RectTransform> targetRectTransform;
  mq::Vec2 result{0.0f};

  void OnEnable() override;
  void OnDisable() override;
  void OnInitializePotentialDrag(mq::PointerEventData& e) override;
  void OnBeginDrag(mq::PointerEventData& e) override;
  void OnDrag(mq::PointerEventData& e) override;
  void OnEndDrag(mq::PointerEventData& e) override;

  // Whether the element was dragged since the component was last enabled.
  bool WasDragged() const { return dragged; }

 private:
  void Apply();
  bool dragged = false;
};

}  // namespace mirquenta
