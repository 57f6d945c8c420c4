/*
 * Answers engine queries from the static table and checks sample names, case included, against the
 * three public fields.
 */
#include "vehicle/GVehicleEnginePreset.h"

namespace mirquenta {

std::optional<GVehicleEngineData> GVehicleEnginePreset::GetEngineData(
    GVehicleEngine gVehicleEngine) const {
  return BuildEngineData(gVehicleEngine);
}

bool GVehicleEnginePreset::HoldsSample(const std::string& name) const {
  return name == rotary_x7_idle || name == v6_japanese_idle || name == v8_italian_idle;
}

}  // namespace mirquenta
