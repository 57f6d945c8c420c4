/*
 * Switches a page between shown and hidden, and holds the small helpers pages use to write texts
 * and move sliders. References to the parts are read at the moment of use, so a layout may lack a
 * button, mark or scroll view.
 */
#include "tuning/SettingUIContent.h"

#include <cmath>

#include "common/TovikColor.h"
#include "common/UIAnimation.h"

namespace mirquenta {

void ISettingUIContent::Show() {
  if (mq::Button* b = button.Get()) b->SetColors(TovikColor::AbleBtnColorBlock());
  if (mq::GameObject* mark = buttonMark.Get()) mark->SetActive(true);
  if (mq::ScrollRect* scroll = scrollRect.Get()) scroll->SetVerticalNormalizedPosition(1.0f);
  UIAnimation::FadeIn(canvasGroup.Get());
  // Closes an explanation left open earlier, so the page comes back with its list uncovered.
  if (HidesExplainWithPage()) UIAnimation::FadeOut(explainCanvasGroup.Get());
}

void ISettingUIContent::Hide() {
  if (mq::Button* b = button.Get()) b->SetColors(TovikColor::DisableBtnColorBlock());
  if (mq::GameObject* mark = buttonMark.Get()) mark->SetActive(false);
  UIAnimation::FadeOut(canvasGroup.Get());
  if (HidesExplainWithPage()) UIAnimation::FadeOut(explainCanvasGroup.Get());
}

void ISettingUIContent::ShowExplain() { UIAnimation::FadeIn(explainCanvasGroup.Get()); }
void ISettingUIContent::HideExplain() { UIAnimation::FadeOut(explainCanvasGroup.Get()); }

void WriteText(const mq::Ref<mq::Text>& text, const std::string& value) {
  if (mq::Text* t = text.Get()) t->text = value;
}

void StepSlider(mq::Slider* slider, float delta) {
  if (slider) slider->SetValue(slider->Value() + delta);
}

// The result judges the value asked for, not the one the slider took: with a range of 0 to 100,
// loading 120 leaves the slider at 100 and returns false. A value that is not finite touches
// neither slider nor handler.
bool LoadSlider(mq::Slider* slider, float value, const std::function<void(float)>& handler) {
  if (!slider || !std::isfinite(value)) return false;
  const float before = slider->Value();
  slider->SetValue(value);
  if (slider->Value() == before && handler) handler(slider->Value());
  return value >= slider->MinValue() && value <= slider->MaxValue();
}

}  // namespace mirquenta
