#pragma once
// PressRelay: calls one function when a finger goes down on its element and another when it
// comes up (or the platform takes the touch away). The cockpit's held controls use it: pedal and
// steering buttons, pressure areas, the handbrake, and the sliders' release.
#include <functional>

#include "platform/core/Component.h"
#include "platform/ui/EventSystem.h"

namespace mirquenta {

class PressRelay : public mq::Component, public mq::IPointerDownHandler, public mq::IPointerUpHandler {
 public:
  std::function<void()> onDown;
  std::function<void()> onUp;

  void OnPointerDown(mq::PointerEventData&) override {
    ++held;
    if (held == 1 && onDown) onDown();
  }
  void OnPointerUp(mq::PointerEventData&) override {
    if (held == 0) return;
    --held;
    if (held == 0 && onUp) onUp();
  }
  // A control that goes away while held lets go.
  void OnDisable() override {
    if (held > 0 && onUp) onUp();
    held = 0;
  }

 private:
  int held = 0;  // fingers down on the element
};

}  // namespace mirquenta
