#include "common/UIAnimation.h"

#include "common/Const.h"
#include "platform/core/GameObject.h"

namespace mirquenta {
namespace {
mq::Tween FadeTo(mq::CanvasGroup* group, float alpha, float sec) {
  // The newest fade decides: an older, longer one must not finish later and undo it.
  mq::tween::Kill(group);
  return mq::tween::Fade(
      group, [group] { return group->alpha; }, [group](float a) { group->alpha = a; }, alpha, sec);
}
void SetReceiver(mq::CanvasGroup* group, bool enabled) {
  if (auto* receiver = group->GetGameObject().GetComponent<mq::GraphicRaycaster>()) receiver->SetEnabled(enabled);
}
}  // namespace

mq::Tween UIAnimation::FadeIn(mq::CanvasGroup* canvasGroup) { return FadeIn(canvasGroup, Const::UI::FadeTime); }
mq::Tween UIAnimation::FadeOut(mq::CanvasGroup* canvasGroup) { return FadeOut(canvasGroup, Const::UI::FadeTime); }

mq::Tween UIAnimation::FadeIn(mq::CanvasGroup* canvasGroup, float sec) {
  if (!canvasGroup) return {};
  // At the target already, unless a fade the other way has just begun from there.
  if (canvasGroup->alpha == 1.0f && mq::tween::Kill(canvasGroup) == 0) return {};
  canvasGroup->blocksRaycasts = true;
  SetReceiver(canvasGroup, true);
  return FadeTo(canvasGroup, Const::UI::FadeInAlpha, sec);
}

mq::Tween UIAnimation::FadeOut(mq::CanvasGroup* canvasGroup, float sec) {
  if (!canvasGroup) return {};
  if (canvasGroup->alpha == 0.0f && mq::tween::Kill(canvasGroup) == 0) return {};
  canvasGroup->blocksRaycasts = false;
  SetReceiver(canvasGroup, false);
  return FadeTo(canvasGroup, Const::UI::FadeOutAlpha, sec);
}

}  // namespace mirquenta
