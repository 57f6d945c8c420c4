#pragma once
// The factory tuning of every car model.
#include <optional>

#include "vehicle/GVehicleSetting.h"

namespace mirquenta {

class GVehicleSettingPreset {
 public:
  GVehicleSettingPreset() = delete;
  // A new stock record of the model on every call, so callers may edit it freely; nothing for a
  // value that names no model.
  static std::optional<GVehicleSetting> Get(GVehicleName name);
};

}  // namespace mirquenta
