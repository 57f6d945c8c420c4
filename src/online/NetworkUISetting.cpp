/*
 * Converts region codes to list positions and back, closing the gap at code 4: code 5 is position
 * 4, code 12 position 11; values out of range become 0.
 */
#include "online/NetworkUISetting.h"

namespace mirquenta {

std::int32_t RegionCodeExtension::ToDropdownValue(std::int32_t regionCode) {
  if (regionCode < 0 || regionCode > 12 || regionCode == 4) return 0;
  return regionCode < 4 ? regionCode : regionCode - 1;
}

std::int32_t RegionCodeExtension::ToRegionCode(std::int32_t value) {
  if (value < 0 || value > 11) return 0;
  return value < 4 ? value : value + 1;
}

}  // namespace mirquenta
