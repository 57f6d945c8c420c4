#pragma once
// LongTapButton: tells a short tap from a long press on its button. A press held for
// LongTapFireSecond raises onLongTap while the finger is still down and nothing on release; a
// press released earlier raises onShortTap on release. While disabled it hears no presses.
#include "platform/core/Component.h"
#include "platform/core/Coroutine.h"
#include "platform/ui/Event.h"
#include "platform/ui/EventSystem.h"

namespace mirquenta {

class LongTapButton : public mq::Component, public mq::IPointerDownHandler, public mq::IPointerUpHandler {
 public:
  float LongTapFireSecond = 1.0f;
  mq::Event<> onLongTap;
  mq::Event<> onShortTap;

  void OnPointerDown(mq::PointerEventData& e) override;
  void OnPointerUp(mq::PointerEventData& e) override;
  void OnDisable() override;

  bool IsTapping() const { return isTapping; }
  float TappingTime() const { return tappingTime; }

 private:
  mq::Co CoWatch();
  bool isTapping = false;
  bool fired = false;
  float tappingTime = 0.0f;
};

}  // namespace mirquenta
