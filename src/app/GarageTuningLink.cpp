#include "app/GarageTuningLink.h"

#include "menus/GarageUI.h"
#include "tuning/SettingUI.h"
#include "tuning/SettingUIBuild.h"

namespace mirquenta {

GVehicleSetting& GarageTuningLink::CurrentSetting() {
  if (GarageUI* ui = garageUI.Get()) return ui->GetGVehicleSetting();
  return detached;
}

GVehicleName GarageTuningLink::CurrentVehicleName() const {
  const GarageUI* ui = garageUI.Get();
  return ui ? ui->GetGVehicleName() : GVehicleName::tgt86;
}

int GarageTuningLink::CurrentSlot() const {
  const GarageUI* ui = garageUI.Get();
  return ui ? ui->UserSettingNum : 1;
}

GVehicle* GarageTuningLink::ShownVehicle() {
  GarageUI* ui = garageUI.Get();
  return ui ? ui->VehicleInstance() : nullptr;
}

void GarageTuningLink::ApplyUserSetting(int slot, bool isLift) {
  if (GarageUI* ui = garageUI.Get()) ui->ApplyUserSetting(slot, isLift);
}

void GarageTuningLink::ResetSetting() {
  if (GarageUI* ui = garageUI.Get()) ui->ResetSetting();
}

SettingUI* BuildGarageTuning(GarageUI& garage) {
  auto* link = garage.GetGameObject().AddComponent<GarageTuningLink>();
  link->garageUI = &garage;
  SettingUI* screen = BuildSettingUI(nullptr, link, garage.garageUICanvasGroup.Get(), garage.garageVehicleCameraTransform.Get());
  garage.settingUICanvasGroup = screen->settingUICanvasGroup;
  // The garage's button fades the two screens and slides the camera arm itself; the tuning
  // screen then prepares its pages.
  garage.hooks.showSettingUI = [ref = mq::Ref<SettingUI>(screen)] {
    if (SettingUI* ui = ref.Get()) ui->InitializeUI();
  };
  // The garage fades both screens itself when it hides; the tuning screen only lets go, unless a
  // script holds it on a slot garage of its own.
  garage.hooks.hideSettingUI = [ref = mq::Ref<SettingUI>(screen), link] {
    if (SettingUI* ui = ref.Get(); ui && ui->garageUI == link) ui->Close(/*fadeGarageIn=*/false);
  };
  return screen;
}

}  // namespace mirquenta
