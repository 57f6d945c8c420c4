#pragma once
// The pages of the tuning screen. Every page has its page button in the frame, a panel that
// fades in and out, a vertical scroll view and (most pages) an explanation panel. Showing a page
// marks its button, scrolls it to the top and fades it in; hiding it does the reverse.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/Component.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Selectable.h"

namespace mirquenta {

class ITuningGarage;

enum class SettingUIContent : std::int32_t {
  Engine = 0,
  Drivetrain = 1,
  Suspension = 2,
  Brake = 3,
  Tire = 4,
  Body = 5,
  Paint = 6,
  Assist = 7,
  Wheel = 8,
};

class ISettingUIContent : public mq::Component {
 public:
  mq::Ref<mq::Button> button;
  mq::Ref<mq::CanvasGroup> canvasGroup;
  mq::Ref<mq::ScrollRect> scrollRect;
  mq::Ref<mq::CanvasGroup> explainCanvasGroup;
  // The mark beside the page button of the visible page (optional).
  mq::Ref<mq::GameObject> buttonMark;

  virtual SettingUIContent GetContent() const = 0;
  // Loads the controls from the garage's current record; may be called again at any time.
  virtual void Initialize(ITuningGarage& garageUI) = 0;
  virtual void Show();
  virtual void Hide();
  void ShowExplain();
  void HideExplain();

 protected:
  // Whether Show and Hide also fade the explanation panel out.
  virtual bool HidesExplainWithPage() const { return true; }
};

// Writes a text of a page (nothing when the layout has none).
void WriteText(const mq::Ref<mq::Text>& text, const std::string& value);

// Steps a slider by `delta` units; the slider clamps.
void StepSlider(mq::Slider* slider, float delta);

// Loads a slider with `value`: sets it (its change handler runs when the value changes) and runs
// `handler` with the slider's value when it did not change, so the texts and the record follow
// the slider either way. Returns whether `value` lay within the slider's range, that is whether
// the slider at most rounded it.
bool LoadSlider(mq::Slider* slider, float value, const std::function<void(float)>& handler);

}  // namespace mirquenta
