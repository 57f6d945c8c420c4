#pragma once
// Fades of UI groups. A fade-in makes the group block touches and turns its canvas's touch
// receiver on at once, then tweens its opacity to 1; a fade-out stops the blocking and turns the
// receiver off at once, then tweens the opacity to 0. A group already at the target opacity is
// left alone. The default duration is Const::UI::FadeTime (0.2 s). A new fade of a group stops
// the one still running on it, so the last request wins.
#include "platform/tween/Tween.h"
#include "platform/ui/Canvas.h"

namespace mirquenta {

class UIAnimation {
 public:
  UIAnimation() = delete;
  static mq::Tween FadeIn(mq::CanvasGroup* canvasGroup);
  static mq::Tween FadeOut(mq::CanvasGroup* canvasGroup);
  static mq::Tween FadeIn(mq::CanvasGroup* canvasGroup, float sec);
  static mq::Tween FadeOut(mq::CanvasGroup* canvasGroup, float sec);
};

}  // namespace mirquenta
