/*
 * Keeps the current slot's record of one car model in memory, backed by the preference store. Load
 * sets the model and builds the car before it applies the slot, since the store key comes from the
 * model and the record goes onto that car. Edits made through CurrentSetting stay in memory; only
 * ResetSetting writes to the store here.
 */
#include "tuning/TuningSlotGarage.h"

#include <algorithm>

#include "storage/PlayerPrefsEx.h"
#include "vehicle/GVehicle.h"
#include "vehicle/GVehicleContext.h"
#include "vehicle/GVehicleSettingPreset.h"
#include "vehicle/GVehicleTemplates.h"

namespace mirquenta {

void TuningSlotGarage::Load(GVehicleName name, int newSlot, mq::Vec3 position) {
  if (mq::GameObject* old = car.Get()) mq::Destroy(old);
  model = name;
  if (GVehicle* built = GVehicleTemplates::Build(model, position, mq::Quat(1, 0, 0, 0))) {
    built->InitializeGarageMode();
    car = &built->GetGameObject();
  }
  ApplyUserSetting(newSlot, false);
}

void TuningSlotGarage::Unload() {
  if (mq::GameObject* object = car.Get()) mq::Destroy(object);
  car = nullptr;
}

GVehicle* TuningSlotGarage::ShownVehicle() {
  mq::GameObject* object = car.Get();
  return object ? object->GetComponent<GVehicle>() : nullptr;
}

std::string TuningSlotGarage::SlotKey(int n) const {
  return GVehicleContext::GetSettingPrefsKey(model) + std::to_string(n);
}

void TuningSlotGarage::ApplyUserSetting(int newSlot, bool isLift) {
  // Slot 0 becomes 1 and slot 7 becomes 3.
  slot = std::clamp(newSlot, 1, 3);
  const auto stock = GVehicleSettingPreset::Get(model);
  // Replaces the whole record, so edits not yet stored are dropped.
  setting = PlayerPrefsEx::GetObject(SlotKey(slot), stock.value_or(GVehicleSetting{}));
  if (GVehicle* shown = ShownVehicle()) {
    if (isLift) {
      mq::Transform& t = shown->GetTransform();
      t.SetPosition(t.Position() + mq::Vec3(0.0f, 0.15f, 0.0f));
    }
    shown->SetGVehicleSettings(setting, false);
  }
}

void TuningSlotGarage::ResetSetting() {
  if (const auto stock = GVehicleSettingPreset::Get(model)) {
    PlayerPrefsEx::SetObject(SlotKey(slot), *stock);
    PlayerPrefsEx::Save();
  }
  // Reads the slot back from the store, so record and car both follow what was just written.
  ApplyUserSetting(slot, true);
}

void TuningSlotGarage::OnDestroy() {
  if (mq::GameObject* object = car.Get()) mq::Destroy(object);
}

}  // namespace mirquenta
