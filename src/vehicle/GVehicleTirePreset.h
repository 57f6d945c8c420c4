#pragma once
// Friction-curve coefficients of the ten tire compounds. D is the curve's peak and rises from
// Waste to Racing_Soft; the width, pressure and camber rules of the car adjust C and D per car.
#include <optional>

#include "vehicle/GVehicleEnums.h"

namespace mirquenta {

struct GVehicleTireData {
  float A{};
  float B{};
  float C{};
  float D{};
  float E{};
};

class GVehicleTirePreset {
 public:
  GVehicleTirePreset() = delete;
  // A new record on every call; nothing for a value that names no compound.
  static std::optional<GVehicleTireData> GetTireData(GVehicleTire tire);
};

}  // namespace mirquenta
