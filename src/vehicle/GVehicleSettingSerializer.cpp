/*
 * Converts a GVehicleSetting to and from a fixed-size block of big-endian words and offers both
 * directions to the networking type registry. One templated field walk, ForEachWireField, serves
 * the writer and the reader, so the order of its calls is the wire layout and the two directions
 * cannot drift apart. Writing copies bits without judging them. Reading checks the payload length
 * first, then the values during the walk, then the gear count, and returns a record only if
 * everything passed. Register wraps the two directions in callbacks that carry the record inside a
 * std::any.
 */
#include "vehicle/GVehicleSettingSerializer.h"

#include <bit>
#include <cmath>
#include <stdexcept>
#include <string_view>
#include <type_traits>

#include "platform/net/Wire.h"

namespace mirquenta {

namespace {

// Calls f(name, field) for the 75 transmitted values in wire order. Colours contribute their
// four channels one by one.
template <class Record, class F>
void ForEachWireField(Record& s, F&& f) {
  // The place of a call fixes the offset: value n, counted from 0, sits at byte 4 * n. GearLength
  // is value 6 and sits at byte 24; CurrentTrack is value 74 and sits at byte 296. Swapping two
  // calls still compiles and still passes the length check in Serialize, yet it changes what the
  // bytes mean to the other players. Record is deduced as const when writing and as mutable when
  // reading.
  f("GWheelName", s.GWheelName);
  f("GVehicleEngine", s.GVehicleEngine);
  f("IsAutoShift", s.IsAutoShift);
  f("GVehicleDrive", s.GVehicleDrive);
  f("clutchMaxTorqueTransfer", s.clutchMaxTorqueTransfer);
  f("GearChangeTime", s.GearChangeTime);
  f("GearLength", s.GearLength);
  f("Gear1st", s.Gear1st);
  f("Gear2nd", s.Gear2nd);
  f("Gear3rd", s.Gear3rd);
  f("Gear4th", s.Gear4th);
  f("Gear5th", s.Gear5th);
  f("Gear6th", s.Gear6th);
  f("Gear7th", s.Gear7th);
  f("Gear8th", s.Gear8th);
  f("DifferentialGearRatio", s.DifferentialGearRatio);
  f("GDifferential", s.GDifferential);
  f("DifferentialInitial", s.DifferentialInitial);
  f("DifferentialAcceleration", s.DifferentialAcceleration);
  f("DifferentialDeceleration", s.DifferentialDeceleration);
  f("MaxSteeringAngle", s.MaxSteeringAngle);
  f("UseAckerman", s.UseAckerman);
  f("AckermanLocalPosZ", s.AckermanLocalPosZ);
  f("SuspensionDistanceFront", s.SuspensionDistanceFront);
  f("SuspensionDistanceRear", s.SuspensionDistanceRear);
  f("SuspensionSpringRateFront", s.SuspensionSpringRateFront);
  f("SuspensionSpringRateRear", s.SuspensionSpringRateRear);
  f("DampingRatioFront", s.DampingRatioFront);
  f("DampingRatioRear", s.DampingRatioRear);
  f("HeightOffsetFront", s.HeightOffsetFront);
  f("HeightOffsetRear", s.HeightOffsetRear);
  f("AntiRollBarFront", s.AntiRollBarFront);
  f("AntiRollBarRear", s.AntiRollBarRear);
  f("ToeAngleFront", s.ToeAngleFront);
  f("ToeAngleRear", s.ToeAngleRear);
  f("CamberFront", s.CamberFront);
  f("CamberRear", s.CamberRear);
  f("OffsetFront", s.OffsetFront);
  f("OffsetRear", s.OffsetRear);
  f("GVehicleTireFront", s.GVehicleTireFront);
  f("GVehicleTireRear", s.GVehicleTireRear);
  f("TireWidthFront", s.TireWidthFront);
  f("TireRadiusFront", s.TireRadiusFront);
  f("TireWidthRear", s.TireWidthRear);
  f("TireRadiusRear", s.TireRadiusRear);
  f("TireMassFront", s.TireMassFront);
  f("TireMassRear", s.TireMassRear);
  f("TirePressureFront", s.TirePressureFront);
  f("TirePressureRear", s.TirePressureRear);
  f("BrakeTorque", s.BrakeTorque);
  f("BrakeBias", s.BrakeBias);
  f("HandBrakeTorque", s.HandBrakeTorque);
  f("Weight", s.Weight);
  f("CoMZ", s.CoMZ);
  f("CoMY", s.CoMY);
  f("AirDragFront", s.AirDragFront);
  f("AirDragRear", s.AirDragRear);
  f("AirDownforceFront", s.AirDownforceFront);
  f("AirDownforceRear", s.AirDownforceRear);
  f("BodyColor.r", s.BodyColor.r);
  f("BodyColor.g", s.BodyColor.g);
  f("BodyColor.b", s.BodyColor.b);
  f("BodyColor.a", s.BodyColor.a);
  f("BodyMaterialMetallic", s.BodyMaterialMetallic);
  f("BodyMaterialSmoothness", s.BodyMaterialSmoothness);
  f("WheelColor.r", s.WheelColor.r);
  f("WheelColor.g", s.WheelColor.g);
  f("WheelColor.b", s.WheelColor.b);
  f("WheelColor.a", s.WheelColor.a);
  f("WheelGloss", s.WheelGloss);
  f("IsABS", s.IsABS);
  f("ABSSlipOffset", s.ABSSlipOffset);
  f("IsTCS", s.IsTCS);
  f("TCSRatio", s.TCSRatio);
  f("CurrentTrack", s.CurrentTrack);
}

// Builds the value with shifts, so the host's byte order does not matter. The casts come before
// the shifts because a plain byte would be promoted to signed int, where a shift by 24 can reach
// the sign bit. The caller must guarantee four readable bytes.
std::uint32_t ReadU32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

// The reverse of ReadU32. The float 1.0 has the bits 0x3F800000 and goes out as 3F 80 00 00.
void WriteU32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

// Whether a received enumeration value names something the game can build. Rims 0 and 33
// name no rim and are carried as they are; every other enumeration must be one of its members.
template <class E>
bool Acceptable(E value) {
  if constexpr (std::is_same_v<E, GWheelName>) {
    // A range test replaces IsDefined here so that 0 and 33 get through; -1 and 45 are refused. A
    // rim numbered above 44 needs this limit raised, or records that use it are turned away.
    const std::int32_t v = ToInt(value);
    return v >= 0 && v <= 44;
  } else {
    return IsDefined(value);
  }
}

// Gear tables hold eight forward ratios; a longer (or negative) gear count would index past them.
constexpr std::int32_t kMaxGearLength = 8;

}  // namespace

bool GVehicleSettingSerializer::Register() { return Register(mq::net::TypeRegistry::Default()); }

bool GVehicleSettingSerializer::Register(mq::net::TypeRegistry& registry) {
  mq::net::CustomType type;
  type.code = TypeCode;
  type.type = typeid(GVehicleSetting);
  type.name = "GVehicleSetting";
  type.serialize = [](const std::any& object, mq::net::Bytes& out, std::string& error) {
    return Serialize(object, out, error);
  };
  // Adapts the optional result to the registry's bool form. The any is assigned only on success
  // and then holds exactly a GVehicleSetting, the type the any_cast in Serialize asks for.
  type.deserialize = [](std::span<const std::uint8_t> bytes, std::any& out, std::string& error) {
    std::optional<GVehicleSetting> setting = Deserialize(bytes, &error);
    if (!setting) return false;
    out = std::move(*setting);
    return true;
  };
  return registry.Register(std::move(type));
}

std::vector<std::uint8_t> GVehicleSettingSerializer::Serialize(const GVehicleSetting& setting) {
  // Zero-filling the whole payload up front takes care of the tail: the walk writes bytes 0 to 299
  // and leaves 300 to 499 at zero.
  std::vector<std::uint8_t> bytes(PayloadBytes, 0);
  std::size_t offset = 0;
  ForEachWireField(setting, [&](std::string_view, const auto& field) {
    using T = std::decay_t<decltype(field)>;
    std::uint32_t raw = 0;
    // Floats travel as their exact bits, so a round trip loses nothing. Signed values go through
    // unsigned: -1 becomes FF FF FF FF, and the reader's cast turns it back into -1.
    if constexpr (std::is_same_v<T, float>) raw = std::bit_cast<std::uint32_t>(field);
    else if constexpr (std::is_same_v<T, bool>) raw = field ? 1u : 0u;
    else if constexpr (std::is_enum_v<T>) raw = static_cast<std::uint32_t>(ToInt(field));
    else raw = static_cast<std::uint32_t>(field);
    // The guard keeps an overlong field list from writing past the transmitted area, while the
    // offset still advances so that the check after the walk notices. With 76 fields the offset
    // would end at 304 instead of 300 and the function would throw.
    if (offset < TransmittedBytes) WriteU32(bytes.data() + offset, raw);
    offset += 4;
  });
  // The field list and the layout must agree; the tests hold both to the fixed offsets.
  if (offset != TransmittedBytes) throw std::logic_error("tuning record wire layout out of step");
  return bytes;
}

bool GVehicleSettingSerializer::Serialize(const std::any& customObject, std::vector<std::uint8_t>& out,
                                          std::string& error) {
  // The pointer form of any_cast yields null for an empty any or another type instead of throwing,
  // so a wrong object becomes an error text. In that case out is left untouched.
  const auto* setting = std::any_cast<GVehicleSetting>(&customObject);
  if (!setting) {
    error = "the value is not a GVehicleSetting";
    return false;
  }
  out = Serialize(*setting);
  return true;
}

std::optional<GVehicleSetting> GVehicleSettingSerializer::Deserialize(std::span<const std::uint8_t> bytes,
                                                                      std::string* error) {
  // Lets each check refuse in a single return statement; the text is dropped when the caller
  // passed no error pointer.
  auto fail = [error](std::string text) -> std::optional<GVehicleSetting> {
    if (error) *error = std::move(text);
    return std::nullopt;
  };
  // This must come before the walk, because ReadU32 has no bounds check of its own and relies on
  // the length tested here.
  if (bytes.size() != PayloadBytes)
    return fail("a tuning record must be " + std::to_string(PayloadBytes) + " bytes, not " +
                std::to_string(bytes.size()));
  GVehicleSetting setting;
  std::size_t offset = 0;
  std::string problem;
  ForEachWireField(setting, [&](std::string_view name, auto& field) {
    using T = std::decay_t<decltype(field)>;
    if (offset + 4 > TransmittedBytes) return;
    const std::uint32_t raw = ReadU32(bytes.data() + offset);
    const std::size_t at = offset;
    offset += 4;
    // A return inside the callback ends only that field's call, not the walk. Once a problem is
    // recorded the remaining fields are skipped here, so the error names the first bad field.
    if (!problem.empty()) return;
    auto bad = [&](const std::string& what) {
      problem = std::string(name) + " at offset " + std::to_string(at) + " " + what;
    };
    if constexpr (std::is_same_v<T, float>) {
      const float v = std::bit_cast<float>(raw);
      // Infinity and NaN are valid bit patterns, for example 7F 80 00 00, so they have to be
      // caught before the value is stored.
      if (!std::isfinite(v)) return bad("is not a finite number");
      field = v;
    } else if constexpr (std::is_same_v<T, bool>) {
      // A nonzero word of whatever value reads as true; a received 2 would be written again as 1.
      field = raw != 0;
    } else if constexpr (std::is_enum_v<T>) {
      const T v = FromInt<T>(static_cast<std::int32_t>(raw));
      if (!Acceptable(v))
        return bad("holds " + std::to_string(static_cast<std::int32_t>(raw)) + ", which names nothing");
      field = v;
    } else {
      field = static_cast<std::int32_t>(raw);
    }
  });
  if (!problem.empty()) return fail("tuning record refused: " + problem);
  // Runs after the walk, when the field has been filled in. Both ends are allowed: 0 and 8 pass,
  // -1 and 9 are refused.
  if (setting.GearLength < 0 || setting.GearLength > kMaxGearLength)
    return fail("tuning record refused: GearLength " + std::to_string(setting.GearLength) + " is outside 0 to " +
                std::to_string(kMaxGearLength));
  return setting;
}

}  // namespace mirquenta
