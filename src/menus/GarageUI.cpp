/*
 * Runs the garage screen around three pieces of shared state: the focused model, the current slot
 * number and the record being edited. Choosing a car reloads the showroom copy and then applies
 * the current slot; applying a slot reads its record, puts it on the car and marks the matching
 * rim. Edits live only in the record in memory until SaveSetting or SelectButtonAction stores
 * them. The two coroutines do their work before their wait, and the wait only keeps a blocker up
 * against further presses.
 */
#include "menus/GarageUI.h"

#include "audio/GarageUIEngineSoundButton.h"
#include "common/TovikColor.h"
#include "common/UIAnimation.h"
#include "menus/EngineWheelPopup.h"
#include "menus/Garage.h"
#include "menus/GarageSlots.h"
#include "menus/MessagePopup.h"
#include "menus/ObservationCamera.h"
#include "menus/UiStyle.h"
#include "platform/tween/Tween.h"
#include "tracks/TrackSceneManager.h"
#include "vehicle/GVehicleAssets.h"
#include "vehicle/GVehicleContext.h"
#include "vehicle/GVehicleInstanceContainer.h"
#include "vehicle/GVehicleSettingPreset.h"
#include "vehicle/GVehicleTemplates.h"
#include "vehicle/GWheelTemplates.h"

namespace mirquenta {

void SelectVehicleNode::SelectVehicle() {
  if (GarageUI* ui = garageUI.Get()) ui->FocusProduct(gVehicleName);
}

void SelectWheelNode::SelectWheelNodeButtonAction() {
  if (GarageUI* ui = garageUI.Get()) ui->ChangeGWheel(gWheelName);
}

void GarageUI::FocusProduct(GVehicleName name) {
  // A model without a template is ignored, so the focus and the showroom car stay as they are.
  if (!GVehicleTemplates::HasTemplate(name)) return;
  StartCoroutine(CoFocus(name));
}

mq::Co GarageUI::CoFocus(GVehicleName name) {
  // Set before the slot is started, because ApplyUserSetting reads the slot of whichever model is
  // named here.
  gVehicleName = name;
  if (EngineWheelPopup* popup = engineWheelPopup.Get()) popup->Set(name);
  if (GarageUIEngineSoundButton* sound = engineSoundButton.Get()) sound->Set(name);
  focusRunning = true;
  if (mq::GameObject* blocker = gVehicleScrollViewPreventImage.Get()) blocker->SetActive(true);
  if (mq::GameObject* button = selectButton.Get()) button->SetActive(true);
  for (mq::Button* button : {SettingBtn.Get(), UserSetting1Btn.Get(), UserSetting2Btn.Get(), UserSetting3Btn.Get()})
    if (button) button->SetInteractable(true);
  for (const mq::Ref<SelectVehicleNode>& node : vehicleNodes)
    if (SelectVehicleNode* n = node.Get())
      if (auto* button = n->GetGameObject().GetComponent<mq::Button>()) ui_style::SetEntryChosen(button, n->gVehicleName == name);
  // The car has to be loaded before the slot starts, since the slot's record is put on
  // vehicleInstance. The slot number is shared by the models, so leaving one car on slot 2 opens
  // the next on its own slot 2.
  LoadVehicle(name);
  const int slot = garage_slots::CurrentSlot();
  StartSlot(slot);
  // The car list opens again after 0.4 s, while the slot blocker raised by CoSlot has its own wait
  // of 0.5 s.
  co_await mq::WaitSeconds{FocusBlockSeconds};
  if (mq::GameObject* blocker = gVehicleScrollViewPreventImage.Get()) blocker->SetActive(false);
  focusRunning = false;
}

void GarageUI::StartSlot(int slot) {
  if (slot < garage_slots::FirstSlot || slot > garage_slots::LastSlot) return;
  StartCoroutine(CoSlot(slot));
}

mq::Co GarageUI::CoSlot(int slot) {
  slotRunning = true;
  if (mq::GameObject* blocker = preventRepeatedPressImage.Get()) blocker->SetActive(true);
  ApplyUserSetting(slot, true);
  const mq::Ref<mq::Button> buttons[3] = {UserSetting1Btn, UserSetting2Btn, UserSetting3Btn};
  for (int i = 0; i < 3; ++i)
    if (mq::Button* button = buttons[i].Get()) {
      // Button i stands for slot i + 1: for slot 2 only buttons[1] gets the able colours and a
      // visible marker.
      button->SetColors(i + 1 == slot ? TovikColor::AbleBtnColorBlock() : TovikColor::DisableBtnColorBlock());
      if (mq::Transform* marker = button->GetTransform().Find("Marker")) marker->GetGameObject().SetActive(i + 1 == slot);
    }
  co_await mq::WaitSeconds{SlotBlockSeconds};
  if (mq::GameObject* blocker = preventRepeatedPressImage.Get()) blocker->SetActive(false);
  slotRunning = false;
}

void GarageUI::LoadVehicle(GVehicleName name) {
  if (GVehicle* old = vehicleInstance.Get()) mq::Destroy(&old->GetGameObject());
  // Cleared at once, so if the parent or the templates are missing the reference stays empty and
  // later steps skip the car.
  vehicleInstance = mq::Ref<GVehicle>();
  mq::GameObject* parent = targetParent.Get();
  const GVehicleTemplates* templates = GVehicleTemplates::Instance();
  GVehicle* car = nullptr;
  if (parent && templates) {
    const mq::Transform& at = parent->GetTransform();
    car = templates->Instantiate(name, at.Position(), at.Rotation());
  }
  if (car) {
    car->GetTransform().SetParent(&parent->GetTransform(), true);
    vehicleInstance = car;
  }
  if (mq::Text* text = nameText.Get()) text->text = GVehicleContext::GetShowName(name);
  if (car) car->InitializeGarageMode();
}

// Makes a slot current and shows it. The record is replaced whole by what the slot holds, so edits
// not stored before this call are lost.
void GarageUI::ApplyUserSetting(int userSettingNum, bool isJump) {
  UserSettingNum = userSettingNum;
  garage_slots::StoreCurrentSlot(userSettingNum);
  gVehicleSetting = garage_slots::Read(gVehicleName, userSettingNum).record;
  GVehicle* car = vehicleInstance.Get();
  if (car) car->SetGVehicleSettings(gVehicleSetting, false);
  if (mq::Text* text = SettingNameText.Get()) text->text = gVehicleSetting.SettingName;
  if (car && isJump) {
    mq::Transform& t = car->GetTransform();
    // The offset is turned by the car's own rotation, so a tilted car is lifted 0.15 along its own
    // y axis. It adds to the present position and nothing here brings the car back down.
    t.localPosition += t.localRotation * mq::Vec3(0.0f, JumpHeight, 0.0f);
  }
  MarkChosenRim();
}

// Writes the stock record to the slot and reads it back through ApplyUserSetting, so the record,
// car, name and rim mark all follow. Without a stock record the slot is kept and applied again.
void GarageUI::ResetSetting() {
  if (auto stock = GVehicleSettingPreset::Get(gVehicleName)) garage_slots::Store(gVehicleName, UserSettingNum, *stock);
  ApplyUserSetting(UserSettingNum, true);
}

void GarageUI::SaveSetting() { garage_slots::Store(gVehicleName, UserSettingNum, gVehicleSetting); }

// Stores the edits, then swaps the player's car, removing the old one before the new one is made
// from the same record. The garage is hidden even when the track manager or the container is
// missing.
void GarageUI::SelectButtonAction() {
  SaveSetting();
  TrackSceneManager* tracks = trackSceneManager.Get();
  GVehicleInstanceContainer* container = gVehicleInstanceContainer.Get();
  if (tracks && container) {
    if (GVehicle* current = container->GetPlayerGVehicle())
      if (tracks->hooks.destroyVehicle) tracks->hooks.destroyVehicle(current->GetGameObject());
    const mq::Transform* spawn = tracks->GetGarageAreaInstantiatePos();
    const mq::Vec3 position = spawn ? spawn->Position() : mq::Vec3(0.0f);
    const mq::Quat rotation = spawn ? spawn->Rotation() : mq::Quat(1.0f, 0.0f, 0.0f, 0.0f);
    if (tracks->hooks.instantiateVehicle) tracks->hooks.instantiateVehicle(gVehicleName, position, rotation, gVehicleSetting);
  }
  if (garage) garage->HideGarage();
}

void GarageUI::ShowSettingUI() {
  // Tested before the fades, so without a tuning screen the garage stays visible behind the
  // message.
  if (!hooks.showSettingUI) {
    if (MessagePopup* popup = MessagePopup::Instance())
      popup->Show("Tuning", "The tuning screen cannot be opened in this version of the game.");
    return;
  }
  UIAnimation::FadeOut(garageUICanvasGroup.Get());
  UIAnimation::FadeIn(settingUICanvasGroup.Get());
  if (mq::GameObject* arm = garageVehicleCameraTransform.Get()) {
    // Stops a slide still running, so two tweens do not move the arm at once.
    mq::tween::Kill(arm);
    mq::tween::MoveLocalX(arm->GetTransform(), SettingCameraShiftX, SettingCameraShiftSeconds);
  }
  hooks.showSettingUI();
}

// Changes the record in memory and the showroom car; the stored slot keeps its old rim until the
// record is saved.
void GarageUI::ChangeGWheel(GWheelName gWheelName) {
  gVehicleSetting.GWheelName = gWheelName;
  if (GVehicle* car = vehicleInstance.Get()) car->SetGWheel(gWheelName, false);
  MarkChosenRim();
}

// Compares each entry with the record, so it has to run after the record's rim changes.
void GarageUI::MarkChosenRim() {
  for (const mq::Ref<SelectWheelNode>& node : wheelNodes)
    if (SelectWheelNode* n = node.Get())
      if (auto* button = n->GetGameObject().GetComponent<mq::Button>())
        ui_style::SetEntryChosen(button, n->gWheelName == gVehicleSetting.GWheelName);
}

// Only fades the layers. Hide destroys the showroom car, and it takes a new FocusProduct or
// LoadVehicle to bring one back.
void GarageUI::Show() {
  showing = true;
  UIAnimation::FadeIn(garageUICanvasGroup.Get());
  UIAnimation::FadeOut(settingUICanvasGroup.Get(), 0.01f);
}

void GarageUI::Hide() {
  showing = false;
  // Called while the showroom car still exists, so the tuning screen can leave before
  // VehicleInstance becomes empty.
  if (hooks.hideSettingUI) hooks.hideSettingUI();
  if (EngineWheelPopup* popup = engineWheelPopup.Get()) popup->Hide();
  if (GVehicle* car = vehicleInstance.Get()) mq::Destroy(&car->GetGameObject());
  vehicleInstance = mq::Ref<GVehicle>();
  UIAnimation::FadeOut(garageUICanvasGroup.Get());
  UIAnimation::FadeOut(settingUICanvasGroup.Get(), 0.01f);
}

void GarageUI::EnableObservationCamera() {
  if (ObservationCamera* camera = observationCamera.Get()) camera->SetEnabled(true);
}

void GarageUI::DisableObservationCamera() {
  if (ObservationCamera* camera = observationCamera.Get()) camera->SetEnabled(false);
}

void GarageUI::Update() {
  if (!showing) return;
  // One picture per frame, so opening the garage never stalls.
  const std::size_t total = vehicleNodes.size() + wheelNodes.size();
  // nextPicture counts through the cars and then the rims: with 10 cars, index 12 is
  // wheelNodes[2]. It only grows, so each index is tried once; entries without an image or already
  // drawn are passed over within the same frame.
  while (nextPicture < total) {
    const std::size_t i = nextPicture++;
    if (i < vehicleNodes.size()) {
      SelectVehicleNode* node = vehicleNodes[i].Get();
      mq::RawImage* image = node ? node->picture.Get() : nullptr;
      if (!image || image->texture) continue;
      image->texture = GVehicleAssets::CarPicture(node->gVehicleName);
      if (image->texture) image->color = mq::Color(1.0f, 1.0f, 1.0f, 1.0f);
      return;
    }
    SelectWheelNode* node = wheelNodes[i - vehicleNodes.size()].Get();
    mq::RawImage* image = node ? node->picture.Get() : nullptr;
    if (!image || image->texture) continue;
    if (const GWheelTemplates* wheels = GWheelTemplates::Instance()) image->texture = wheels->GetWheelData(node->gWheelName).Sprite;
    if (image->texture) image->color = mq::Color(1.0f, 1.0f, 1.0f, 1.0f);
    return;
  }
}

}  // namespace mirquenta
