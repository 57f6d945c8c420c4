#pragma once
// The catalogue of the 42 car models: the name the player sees and the key prefix under which the
// garage keeps each model's three tuning slots (slot n is stored under the prefix followed by n).
// The prefixes are what stored data depends on: changing one orphans that model's slots.
#include <string>
#include <vector>

#include "vehicle/GVehicleEnums.h"

namespace mirquenta {

struct GVehicleData {
  ::mirquenta::GVehicleName GVehicleName{};
  std::string GVehicleShowName;
  std::string SettingPrefsKey;
};

class GVehicleContext {
 public:
  GVehicleContext() = delete;
  // The 42 records, in the order of the GVehicleName members.
  static const std::vector<GVehicleData>& gVehicleDataList();
  // Empty for a value that names no model.
  static std::string GetShowName(GVehicleName name);
  static std::string GetSettingPrefsKey(GVehicleName name);
};

}  // namespace mirquenta
