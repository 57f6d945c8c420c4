#pragma once
// GVehicleSettingSerializer: the byte codec of a tuning record as it travels with the room's
// remote calls. Every copy of the game in a room shares this layout, so it never changes:
// 75 big-endian 4-byte values from offset 0 (GWheelName first, then the record's declaration
// order without SettingName and the six per-model constants), zeros up to 500 bytes.
//
// The receiver trusts nothing: a payload that is not exactly 500 bytes, a float that is not a
// finite number, or an enumeration value that names nothing the game knows is refused with an
// error text instead of becoming a car.
#include <any>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vehicle/GVehicleSetting.h"

namespace mq::net {
class TypeRegistry;
}

namespace mirquenta {

class GVehicleSettingSerializer {
 public:
  GVehicleSettingSerializer() = delete;

  // The custom parameter type code ('G').
  static constexpr std::uint8_t TypeCode = 71;
  static constexpr std::size_t PayloadBytes = 500;
  static constexpr std::size_t TransmittedValues = 75;
  static constexpr std::size_t TransmittedBytes = TransmittedValues * 4;

  // Registers the type with the room client's registry (once, before any room is joined).
  static bool Register();
  static bool Register(mq::net::TypeRegistry& registry);

  // The record as a new 500-byte array.
  static std::vector<std::uint8_t> Serialize(const GVehicleSetting& setting);
  // The networking service's form: customObject must hold a GVehicleSetting.
  static bool Serialize(const std::any& customObject, std::vector<std::uint8_t>& out, std::string& error);

  // A new record from the 75 transmitted values; every other field keeps its constructor value.
  // Nothing (with error set when given) for a payload the game must not use.
  static std::optional<GVehicleSetting> Deserialize(std::span<const std::uint8_t> bytes,
                                                    std::string* error = nullptr);
};

}  // namespace mirquenta
