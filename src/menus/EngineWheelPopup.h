#pragma once
// EngineWheelPopup: the garage screen's small panel with the focused model's stock engine (name
// and torque-and-power curve) and stock wheel (name and picture). Focusing another model
// refreshes its contents without opening or closing it; its toggle opens and closes it.
#include "platform/core/Component.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "vehicle/GVehicleEnums.h"

namespace mirquenta {

class EngineWheelPopup : public mq::Component {
 public:
  mq::Ref<mq::CanvasGroup> canvasGroup;
  mq::Ref<mq::Text> engineText;
  mq::Ref<mq::RawImage> engineCurveImage;
  mq::Ref<mq::Text> wheelText;
  mq::Ref<mq::RawImage> wheelImage;
  bool isShowing = false;

  void Set(GVehicleName gVehicleName);
  void Show();
  void Hide();
  // The toggle button.
  void ButotnAction();
};

}  // namespace mirquenta
