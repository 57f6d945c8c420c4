/*
 * Fades the cover through UIAnimation in 0.1 s; without a canvas group nothing happens.
 */
#include "common/TransitionScreen.h"

#include "common/UIAnimation.h"

namespace mirquenta {

void TransitionScreen::Show() { UIAnimation::FadeIn(canvasGroup.Get(), 0.1f); }
void TransitionScreen::Hide() { UIAnimation::FadeOut(canvasGroup.Get(), 0.1f); }

}  // namespace mirquenta
