/*
 * Looks up a tire compound's curve coefficients in a constant table; the row is the enum's numeric
 * value, so the rows must keep the enum's order.
 */
#include "vehicle/GVehicleTirePreset.h"

#include <array>

namespace mirquenta {

std::optional<GVehicleTireData> GVehicleTirePreset::GetTireData(GVehicleTire tire) {
  static constexpr std::array<GVehicleTireData, 10> table{{
      {0.67f, 0.88f, 1.44f, 0.83f, -2.0f},    // Waste
      {0.95f, 0.8f, 1.5f, 1.1f, -2.0f},       // Normal_Hard
      {0.95f, 0.8f, 1.508f, 1.18f, -2.0f},    // Normal_Mid
      {0.95f, 0.8f, 1.563f, 1.25f, -2.0f},    // Normal_Soft
      {1.13f, 0.65f, 1.43f, 1.35f, -20.0f},   // Sports_Hard
      {1.13f, 0.65f, 1.477f, 1.43f, -20.0f},  // Sports_Mid
      {1.13f, 0.65f, 1.508f, 1.5f, -20.0f},   // Sports_Soft
      {1.5f, 1.29f, 1.5f, 1.7f, -15.0f},      // Racing_Hard
      {1.58f, 1.29f, 1.48f, 1.8f, -15.0f},    // Racing_Mid
      {1.65f, 1.29f, 1.5f, 1.9f, -15.0f},     // Racing_Soft
  }};
  const auto index = static_cast<std::int32_t>(tire);
  // The signed cast lets negative raw values be refused as well as those from 10 up;
  // SafeForDynamics uses the empty result to recognise an unknown compound.
  if (index < 0 || index >= static_cast<std::int32_t>(table.size())) return std::nullopt;
  return table[static_cast<std::size_t>(index)];
}

}  // namespace mirquenta
