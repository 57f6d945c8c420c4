#include "driving/LongTapButton.h"

#include "platform/core/Engine.h"

namespace mirquenta {

void LongTapButton::OnPointerDown(mq::PointerEventData&) {
  if (isTapping) return;  // a second finger on the same button is the same press
  isTapping = true;
  fired = false;
  tappingTime = 0.0f;
  StartCoroutine(CoWatch());
}

mq::Co LongTapButton::CoWatch() {
  // First in the frame of the press, then once a frame until the release or the long press.
  for (;;) {
    if (!isTapping) co_return;
    tappingTime += mq::Time::DeltaTime();
    if (tappingTime >= LongTapFireSecond) {
      fired = true;
      onLongTap.Invoke();
      co_return;
    }
    co_await mq::NextFrame{};
  }
}

void LongTapButton::OnPointerUp(mq::PointerEventData&) {
  if (!isTapping) return;
  const bool shortTap = !fired && tappingTime < LongTapFireSecond;
  tappingTime = 0.0f;
  isTapping = false;
  fired = false;
  if (shortTap) onShortTap.Invoke();
}

void LongTapButton::OnDisable() {
  // A press cut short by disabling raises nothing.
  isTapping = false;
  fired = false;
  tappingTime = 0.0f;
}

}  // namespace mirquenta
