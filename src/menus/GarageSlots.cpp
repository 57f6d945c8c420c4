/*
 * Keeps tuning records in the preferences store, one per car model and slot, plus a single current
 * slot number. Reading starts from the stock record and replaces it only when the stored text
 * parses and converts without error, so a caller gets a usable record either way and can tell the
 * cases apart by the state.
 */
#include "menus/GarageSlots.h"

#include <exception>

#include "common/Const.h"
#include "platform/core/Log.h"
#include "platform/prefs/Json.h"
#include "storage/PlayerPrefsEx.h"
#include "vehicle/GVehicleContext.h"
#include "vehicle/GVehicleSettingPreset.h"

namespace mirquenta::garage_slots {

std::string Key(GVehicleName name, int slot) { return GVehicleContext::GetSettingPrefsKey(name) + std::to_string(slot); }

SlotRead Read(GVehicleName name, int slot) {
  SlotRead read;
  read.record = GVehicleSettingPreset::Get(name).value_or(GVehicleSetting{});
  const std::string key = Key(name, slot);
  if (!PlayerPrefsEx::HasKey(key)) return read;
  const std::optional<std::string> text = PlayerPrefsEx::GetString(key);
  mq::json::Json parsed;
  // An object is required, so valid JSON such as a bare number or an array also counts as
  // unreadable.
  if (!text || text->empty() || !mq::json::Parse(*text, parsed) || !parsed.is_object()) {
    read.state = SlotState::Unreadable;
    mq::Log::Warning("Garage: slot " + std::to_string(slot) + " of " + GVehicleContext::GetShowName(name) +
                     " is unreadable; showing the stock tuning until the slot is saved again");
    return read;
  }
  // Fields the stored text lacks keep the stock values.
  GVehicleSetting record = read.record;
  std::string problems;
  bool fitted = false;
  try {
    // Converts into a copy, so a failure halfway leaves read.record at the stock values.
    fitted = mq::json::FromJson(parsed, record, &problems);
  } catch (const std::exception& e) {
    problems = e.what();
  }
  if (!fitted) {
    read.state = SlotState::Unreadable;
    mq::Log::Warning("Garage: slot " + std::to_string(slot) + " of " + GVehicleContext::GetShowName(name) +
                     " does not hold a tuning record (" + problems + "); showing the stock tuning until the slot is saved again");
    return read;
  }
  read.record = record;
  read.state = SlotState::Stored;
  return read;
}

bool Store(GVehicleName name, int slot, const GVehicleSetting& record) {
  if (slot < FirstSlot || slot > LastSlot) return false;
  PlayerPrefsEx::SetObject(Key(name, slot), record);
  PlayerPrefsEx::Save();
  return true;
}

int CurrentSlot() {
  const int slot = PlayerPrefsEx::GetInt(Const::PrefsKey::UserSettingNum, FirstSlot);
  // A stored 7 gives 1, so callers can use the result as a slot without checking it.
  return slot >= FirstSlot && slot <= LastSlot ? slot : FirstSlot;
}

// The number is stored unchecked; CurrentSlot does the range check when it is read.
void StoreCurrentSlot(int slot) {
  PlayerPrefsEx::SetInt(Const::PrefsKey::UserSettingNum, slot);
  PlayerPrefsEx::Save();
}

}  // namespace mirquenta::garage_slots
