// Fuzzes the tuning-record codec: the 500-byte payload on its own, and inside MessagePack
// parameter lists where it arrives as ext value 71. Anything accepted must be a usable record
// that encodes back to the same values.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/net/Value.cpp"
#include "platform/net/Wire.cpp"
#include "vehicle/GVehicleSettingSerializer.cpp"

namespace {

using mirquenta::GVehicleSetting;
using mirquenta::GVehicleSettingSerializer;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void CheckRecord(const GVehicleSetting& s) {
  // Every transmitted value, not a sample: floats finite, enumerations within what the game builds.
  mirquenta::ForEachWireField(s, [](std::string_view, const auto& field) {
    using T = std::decay_t<decltype(field)>;
    if constexpr (std::is_same_v<T, float>) Check(std::isfinite(field));
    else if constexpr (std::is_enum_v<T>) Check(mirquenta::Acceptable(field));
  });
  Check(IsDefined(s.GVehicleEngine) && IsDefined(s.GVehicleDrive) && IsDefined(s.GDifferential));
  Check(IsDefined(s.GVehicleTireFront) && IsDefined(s.GVehicleTireRear) && IsDefined(s.CurrentTrack));
  Check(ToInt(s.GWheelName) >= 0 && ToInt(s.GWheelName) <= 44);
  Check(s.GearLength >= 0 && s.GearLength <= 8);
  Check(s.SettingName.empty());
  Check(s.DefaultWheelColliderPosXFront == 0.0f && s.DefaultWheelColliderPosXRear == 0.0f);
  Check(s.MinBodyHeight == 0.0f && s.MaxBodyHeight == 0.0f);
  Check(s.WheelColliderPosYOffsetFront == 0.0f && s.WheelColliderPosYOffsetRear == 0.0f);
}

void Payload(std::span<const std::uint8_t> bytes) {
  std::string error;
  auto setting = GVehicleSettingSerializer::Deserialize(bytes, &error);
  if (!setting) {
    Check(!error.empty());
    return;
  }
  Check(bytes.size() == GVehicleSettingSerializer::PayloadBytes);
  CheckRecord(*setting);
  const auto again = GVehicleSettingSerializer::Serialize(*setting);
  Check(again.size() == GVehicleSettingSerializer::PayloadBytes);
  for (std::size_t i = 300; i < again.size(); ++i) Check(again[i] == 0);
  auto back = GVehicleSettingSerializer::Deserialize(again, &error);
  Check(back.has_value() && *back == *setting);
}

void ParameterList(std::span<const std::uint8_t> bytes) {
  static mq::net::TypeRegistry* registry = [] {
    auto* r = new mq::net::TypeRegistry;
    GVehicleSettingSerializer::Register(*r);
    return r;
  }();
  mq::net::ValueList values;
  std::string error;
  if (!mq::net::DecodeList(bytes, values, registry, error)) return;
  for (const auto& v : values)
    if (const GVehicleSetting* s = v.As<GVehicleSetting>()) CheckRecord(*s);
  try {
    const auto packed = mq::net::EncodeList(values, *registry);
    mq::net::ValueList again;
    Check(mq::net::DecodeList(packed, again, registry, error));
    Check(again.size() == values.size());
  } catch (const mq::net::EncodeError&) {
    Check(false);  // everything decoded must encode again
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  // The first byte picks the door, so one corpus serves both.
  if (data[0] & 1) ParameterList(rest);
  else Payload(rest);
  return 0;
}
