#pragma once
// The assist page: the anti-lock brakes (ABS) and the traction control (TCS), each with an on/off
// switch and a level from 1 to 10. A higher ABS level is a smaller slip offset (offset = (10 −
// level) / 10); the TCS ratio is the level / 10. Switching an aid off puts its level to 1 and
// locks its slider and step buttons until it is switched on again. Edits go into the record
// only; the car takes them with the next apply.
#include "platform/ui/Graphic.h"
#include "platform/ui/Selectable.h"
#include "tuning/SettingUIContent.h"

namespace mirquenta {

class SettingUIAssist : public ISettingUIContent {
 public:
  static constexpr float kMinLevel = 1.0f;
  static constexpr float kMaxLevel = 10.0f;
  // The level an aid drops to when it is switched off.
  static constexpr float kOffLevel = 1.0f;

  mq::Ref<mq::Slider> absSlider;
  mq::Ref<mq::Text> absText;
  mq::Ref<mq::Toggle> absToggle;
  mq::Ref<mq::Button> absPlusBtn, absMinusBtn;
  mq::Ref<mq::Slider> tcsSlider;
  mq::Ref<mq::Text> tcsText;
  mq::Ref<mq::Toggle> tcsToggle;
  mq::Ref<mq::Button> tcsPlusBtn, tcsMinusBtn;

  // Lays the page out in the tuning screen's card.
  static SettingUIAssist* Build(mq::GameObject* card);

  SettingUIContent GetContent() const override { return SettingUIContent::Assist; }
  void Initialize(ITuningGarage& garageUI) override;

  void ABSToggle(bool isOn);
  void TCSToggle(bool isOn);
  void ABSSlider(float value);
  void TCSSlider(float value);
  void ABSPlusBtn() { StepSlider(absSlider.Get(), 1.0f); }
  void ABSMinusBtn() { StepSlider(absSlider.Get(), -1.0f); }
  void TCSPlusBtn() { StepSlider(tcsSlider.Get(), 1.0f); }
  void TCSMinsBtn() { StepSlider(tcsSlider.Get(), -1.0f); }

  // The slider levels of a record's ABS slip offset and TCS ratio.
  static float ABSLevel(float slipOffset) { return 10.0f - slipOffset * 10.0f; }
  static float TCSLevel(float ratio) { return ratio * 10.0f; }

 protected:
  // The explanation panel is left to ShowExplain and HideExplain.
  bool HidesExplainWithPage() const override { return false; }

 private:
  void SetRowInteractable(mq::Slider* slider, mq::Button* plus, mq::Button* minus, bool on);

  ITuningGarage* garageUI = nullptr;
};

}  // namespace mirquenta
