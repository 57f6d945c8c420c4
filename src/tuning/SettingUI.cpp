/*
 * Runs the setting screen that opens over the garage and edits the garage's current record. Open
 * switches the screens and calls InitializeUI, which gathers the pages and starts the coroutine
 * that hands the record to the name field, the shown car and the pages. One page is current at a
 * time, and both ways out ask for the Engine page again. ShowGarageUI stores the record in the
 * preferences, while Close leaves without storing it.
 */
#include "tuning/SettingUI.h"

#include "audio/TovikAudioMixer.h"
#include "common/UIAnimation.h"
#include "menus/OkCancelPopup.h"
#include "platform/tween/Tween.h"
#include "storage/PlayerPrefsEx.h"
#include "tuning/SettingUIAllList.h"
#include "tuning/SettingUISuspension.h"
#include "tuning/TuningFormat.h"
#include "tuning/TuningGarage.h"
#include "vehicle/GVehicle.h"
#include "vehicle/GVehicleContext.h"

namespace mirquenta {

void SettingUI::Open() {
  UIAnimation::FadeOut(garageUICanvasGroup.Get());
  UIAnimation::FadeIn(settingUICanvasGroup.Get());
  if (mq::GameObject* rig = garageVehicleCameraTransform.Get())
    mq::tween::MoveLocalX(rig->GetTransform(), kCameraSlideX, kCameraSlideTime);
  InitializeUI();
}

void SettingUI::InitializeUI() {
  isOpen = true;
  // Cleared first, so opening the screen again does not list a page twice.
  contents.clear();
  for (const auto& page : rawContents)
    if (ISettingUIContent* p = page.Get()) contents.push_back(p);
  if (current != SettingUIContent::Engine) SetContent(SettingUIContent::Engine);
  if (garageUI) LoadGVehicleSetting(garageUI->CurrentSetting());
}

ISettingUIContent* SettingUI::Page(SettingUIContent content) const {
  for (ISettingUIContent* page : contents)
    if (page->GetContent() == content) return page;
  // Also finds pages before InitializeUI has filled contents.
  for (const auto& page : rawContents)
    if (ISettingUIContent* p = page.Get(); p && p->GetContent() == content) return p;
  return nullptr;
}

bool SettingUI::SetContent(SettingUIContent newContent) {
  if (newContent == current) return true;
  ISettingUIContent* from = Page(current);
  ISettingUIContent* to = Page(newContent);
  // Both pages are looked up before either changes, so a missing one leaves the display and
  // current as they were.
  if (!from || !to) return false;
  from->Hide();
  to->Show();
  current = newContent;
  return true;
}

void SettingUI::OnPageButton(SettingUIContent page) {
  if (page != current) SetContent(page);
}

// The slot number follows the vehicle's key, so the slots of one vehicle are stored apart.
std::string SettingUI::SlotKey() const {
  if (!garageUI) return "";
  return GVehicleContext::GetSettingPrefsKey(garageUI->CurrentVehicleName()) + std::to_string(garageUI->CurrentSlot());
}

void SettingUI::ShowGarageUI() {
  UIAnimation::FadeIn(garageUICanvasGroup.Get());
  UIAnimation::FadeOut(settingUICanvasGroup.Get());
  if (mq::GameObject* rig = garageVehicleCameraTransform.Get())
    mq::tween::MoveLocalX(rig->GetTransform(), 0.0f, kCameraSlideTime);
  SetContent(SettingUIContent::Engine);
  isOpen = false;
  // Without a garage the screens still switch, and just the saving is skipped.
  if (!garageUI) return;
  PlayerPrefsEx::SetObject(SlotKey(), garageUI->CurrentSetting());
  PlayerPrefsEx::Save();
  garageUI->ApplyUserSetting(garageUI->CurrentSlot(), false);
}

// Does nothing once the screen is closed, including after ShowGarageUI. With fadeGarageIn false
// the canvas groups and the camera stay as they are, but the list is still hidden and the page
// reset.
void SettingUI::Close(bool fadeGarageIn) {
  if (!isOpen) return;
  if (fadeGarageIn) {
    UIAnimation::FadeIn(garageUICanvasGroup.Get());
    UIAnimation::FadeOut(settingUICanvasGroup.Get());
    if (mq::GameObject* rig = garageVehicleCameraTransform.Get())
      mq::tween::MoveLocalX(rig->GetTransform(), 0.0f, kCameraSlideTime);
  }
  if (SettingUIAllList* list = settingUIAllList.Get()) list->Hide();
  SetContent(SettingUIContent::Engine);
  isOpen = false;
}

void SettingUI::ShowAllList() {
  if (!garageUI) return;
  GVehicle* car = garageUI->ShownVehicle();
  const std::string name = GVehicleContext::GetShowName(car ? car->gVehicleName : garageUI->CurrentVehicleName());
  if (SettingUIAllList* list = settingUIAllList.Get()) list->Show(garageUI->CurrentSetting(), name);
}

void SettingUI::ResetBtnAction() {
  OkCancelPopup* popup = OkCancelPopup::Instance();
  if (!popup) return;
  // The popup answers later, when this object may be gone, so the callback holds a Ref and checks
  // it instead of capturing this.
  mq::Ref<SettingUI> ref(this);
  popup->Show("Reset", "Do you want to reset setting?", [ref] {
    if (SettingUI* ui = ref.Get()) ui->ResetSetting();
  });
}

void SettingUI::ResetSetting() {
  if (!garageUI) return;
  // The garage resets first; the load after it then brings the new values to the car and the
  // pages.
  garageUI->ResetSetting();
  LoadGVehicleSetting(garageUI->CurrentSetting());
}

void SettingUI::ChangeUserSettingNameBtn() {
  if (mq::InputField* field = settingNameInputField.Get()) field->ActivateInputField();
}

void SettingUI::OnChangedSettingNameChar() {
  mq::InputField* field = settingNameInputField.Get();
  if (!field || !garageUI) return;
  // Each change goes straight into the garage's record, but reaches the preferences only through
  // ShowGarageUI.
  garageUI->CurrentSetting().SettingName = field->GetText();
  if (mq::Text* text = settingNameText.Get()) text->text = field->GetText();
}

void SettingUI::OnChangedSteeringSlider(float value) {
  if (mq::Text* text = steeringText.Get()) text->text = tuning_format::General(value);
  // The slider counts in percent, so 50 becomes a steer of 0.5.
  if (garageUI)
    if (GVehicle* car = garageUI->ShownVehicle())
      if (car->vPStandardInput) car->vPStandardInput->externalSteer = value / 100.0f;
  if (SettingUISuspension* page = settingUISuspension.Get()) page->UpdateWheelDegrees();
}

// The sequence loads the garage's current record when it runs: a reset replaces the record the
// garage holds, and the pages must edit the one it holds.
void SettingUI::LoadGVehicleSetting(GVehicleSetting&) { StartCoroutine(CoLoadGVehicleSetting()); }

mq::Co SettingUI::CoLoadGVehicleSetting() {
  if (TovikAudioMixer* mixer = TovikAudioMixer::Instance()) mixer->DiableChangeSE();
  co_await mq::NextFrame{};
  if (!garageUI) co_return;
  // Taken after the wait, because a reset during that frame could leave an earlier reference
  // pointing at the replaced record.
  GVehicleSetting& record = garageUI->CurrentSetting();
  if (mq::InputField* field = settingNameInputField.Get()) field->SetText(record.SettingName);
  if (mq::Text* text = settingNameText.Get()) text->text = record.SettingName;
  if (mq::Slider* slider = steeringSlider.Get()) {
    slider->SetValue(0.0f);
    // Called directly, so the label and the car's steering return to zero whether or not SetValue
    // reports a change.
    OnChangedSteeringSlider(0.0f);
  }
  if (GVehicle* car = garageUI->ShownVehicle()) car->SetGVehicleSettings(record, false);
  // Goes through rawContents, so hidden pages are initialized too and hold the current record's
  // values when shown.
  for (const auto& page : rawContents)
    if (ISettingUIContent* p = page.Get()) p->Initialize(*garageUI);
}

}  // namespace mirquenta
