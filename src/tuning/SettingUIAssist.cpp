/*
 * Connects the ABS and TCS controls to the garage's current record. Build creates the controls and
 * their listeners, and Initialize later supplies the garage and loads the record's values; until
 * then the handlers return without doing anything. A slider handler writes the level's text and
 * the converted value into the record. A toggle handler writes the flag and, when switching off,
 * also moves the slider, so the level reaches the record through the slider's own handler.
 */
#include "tuning/SettingUIAssist.h"

#include <cmath>

#include "menus/UiStyle.h"
#include "tuning/SettingUIBuildParts.h"
#include "tuning/TuningFormat.h"
#include "tuning/TuningGarage.h"

namespace mirquenta {
namespace {

void SetText(const mq::Ref<mq::Text>& text, const std::string& value) {
  if (mq::Text* t = text.Get()) t->text = value;
}

}  // namespace

// Can run again for another record. The garage is stored first because the handlers need it as
// soon as a control changes.
void SettingUIAssist::Initialize(ITuningGarage& garage) {
  garageUI = &garage;
  const GVehicleSetting& record = garage.CurrentSetting();
  for (mq::Slider* slider : {absSlider.Get(), tcsSlider.Get()})
    if (slider) {
      slider->SetWholeNumbers(true);
      slider->SetRange(kMinLevel, kMaxLevel);
    }
  // Each toggle after its slider: a toggle that changes moves its slider.
  const bool isABS = record.IsABS;
  // The record is a live reference that the handlers write through, so these values are copied
  // before the first slider is loaded.
  const bool isTCS = record.IsTCS;
  const float tcsLevel = TCSLevel(record.TCSRatio);
  LoadSlider(absSlider.Get(), ABSLevel(record.ABSSlipOffset), [this](float v) { ABSSlider(v); });
  if (mq::Toggle* toggle = absToggle.Get()) toggle->SetIsOn(isABS);
  LoadSlider(tcsSlider.Get(), tcsLevel, [this](float v) { TCSSlider(v); });
  if (mq::Toggle* toggle = tcsToggle.Get()) toggle->SetIsOn(isTCS);
}

void SettingUIAssist::SetRowInteractable(mq::Slider* slider, mq::Button* plus, mq::Button* minus, bool on) {
  if (slider) slider->SetInteractable(on);
  if (plus) plus->SetInteractable(on);
  if (minus) minus->SetInteractable(on);
}

// Switching off sends the slider to level 1, and ABSSlider then stores an offset of 0.9. Switching
// on only unlocks the row; the level from before is not brought back.
void SettingUIAssist::ABSToggle(bool isOn) {
  if (!garageUI) return;
  garageUI->CurrentSetting().IsABS = isOn;
  if (!isOn)
    if (mq::Slider* slider = absSlider.Get()) slider->SetValue(kOffLevel);
  SetRowInteractable(absSlider.Get(), absPlusBtn.Get(), absMinusBtn.Get(), isOn);
}

// Works like ABSToggle; level 1 is stored as a ratio of 0.1, not as 0, so IsTCS is what tells that
// the aid is off.
void SettingUIAssist::TCSToggle(bool isOn) {
  if (!garageUI) return;
  garageUI->CurrentSetting().IsTCS = isOn;
  if (!isOn)
    if (mq::Slider* slider = tcsSlider.Get()) slider->SetValue(kOffLevel);
  SetRowInteractable(tcsSlider.Get(), tcsPlusBtn.Get(), tcsMinusBtn.Get(), isOn);
}

// The inverse of ABSLevel: level 7 stores (10 - 7) / 10 = 0.3. A value that is not finite is
// dropped before it can reach the text or the record.
void SettingUIAssist::ABSSlider(float value) {
  if (!garageUI || !std::isfinite(value)) return;
  SetText(absText, tuning_format::General(value));
  garageUI->CurrentSetting().ABSSlipOffset = (10.0f - value) / 10.0f;
}

// The inverse of TCSLevel: level 7 stores 0.7.
void SettingUIAssist::TCSSlider(float value) {
  if (!garageUI || !std::isfinite(value)) return;
  SetText(tcsText, tuning_format::General(value));
  garageUI->CurrentSetting().TCSRatio = value / 10.0f;
}

SettingUIAssist* SettingUIAssist::Build(mq::GameObject* card) {
  using namespace tuning_build;
  auto* page = PageObject<SettingUIAssist>(card, "SettingUIAssist");
  PageParts parts = Page(card, page, "Assist",
                         "ABS keeps the wheels from locking under braking. A higher level lets the tires slip "
                         "less before it eases the brakes.\n\nTraction control (TCS) cuts the power when the "
                         "driven wheels spin. A higher level cuts it harder.\n\nSwitching an aid off puts its "
                         "level to 1. The car takes these changes when you leave the tuning screen.");
  mq::GameObject* content = parts.list.content;
  // The listeners hold this reference instead of a plain pointer, so a control that outlives the
  // page finds null and does nothing.
  mq::Ref<SettingUIAssist> ref(page);
  struct Aid {
    const char* heading;
    const char* name;
    const char* toggleLabel;
    const char* sliderLabel;
    mq::Ref<mq::Toggle>* toggle;
    mq::Ref<mq::Slider>* slider;
    mq::Ref<mq::Text>* text;
    mq::Ref<mq::Button>* plus;
    mq::Ref<mq::Button>* minus;
    void (SettingUIAssist::*onToggle)(bool);
    void (SettingUIAssist::*onSlider)(float);
  };
  // One entry per aid, holding addresses of the page's members and its handlers, so a single loop
  // builds both rows and fills in the references that Initialize uses.
  const Aid aids[] = {
      {"ANTI-LOCK BRAKES", "ABS", "ABS", "ABS level", &page->absToggle, &page->absSlider, &page->absText, &page->absPlusBtn,
       &page->absMinusBtn, &SettingUIAssist::ABSToggle, &SettingUIAssist::ABSSlider},
      {"TRACTION CONTROL", "TCS", "TCS", "TCS level", &page->tcsToggle, &page->tcsSlider, &page->tcsText, &page->tcsPlusBtn,
       &page->tcsMinusBtn, &SettingUIAssist::TCSToggle, &SettingUIAssist::TCSSlider},
  };
  for (const Aid& aid : aids) {
    Heading(content, aid.heading);
    mq::Toggle* toggle = ui_style::Switch(content, std::string(aid.name) + "Toggle", aid.toggleLabel, mq::Vec2(0.0f), kRowWidth);
    ui_style::SliderRow row = SliderIn(content, std::string(aid.name) + "Level", aid.sliderLabel,
                                       [ref, handler = aid.onSlider](float v) {
                                         if (SettingUIAssist* p = ref.Get()) (p->*handler)(v);
                                       });
    // The handler is already attached here, but a change caused by the new range cannot reach a
    // record, because garageUI is still null.
    row.slider->SetWholeNumbers(true);
    row.slider->SetRange(kMinLevel, kMaxLevel);
    *aid.toggle = toggle;
    *aid.slider = row.slider;
    *aid.text = row.valueText;
    *aid.plus = row.plusButton->GetComponent<mq::Button>();
    *aid.minus = row.minusButton->GetComponent<mq::Button>();
    // Off, with a locked level, until a record switches the aid on.
    toggle->SetIsOnWithoutNotify(false);
    page->SetRowInteractable(row.slider, aid.plus->Get(), aid.minus->Get(), false);
    // Attached after the toggle has been set to off, so building the page does not call the toggle
    // handler.
    toggle->onValueChanged.AddListener([ref, handler = aid.onToggle](bool on) {
      if (SettingUIAssist* p = ref.Get()) (p->*handler)(on);
    });
  }
  Spacer(content, 20.0f);
  return page;
}

}  // namespace mirquenta
