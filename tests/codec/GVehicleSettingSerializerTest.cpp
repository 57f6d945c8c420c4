#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/net/Wire.h"
#include "vehicle/GVehicleSettingPreset.h"
#include "vehicle/GVehicleSettingSerializer.h"

using namespace mirquenta;
using Serializer = GVehicleSettingSerializer;

namespace {

std::uint32_t At(const std::vector<std::uint8_t>& b, std::size_t offset) {
  return (std::uint32_t(b[offset]) << 24) | (std::uint32_t(b[offset + 1]) << 16) |
         (std::uint32_t(b[offset + 2]) << 8) | std::uint32_t(b[offset + 3]);
}

void Put(std::vector<std::uint8_t>& b, std::size_t offset, std::uint32_t v) {
  b[offset] = std::uint8_t(v >> 24);
  b[offset + 1] = std::uint8_t(v >> 16);
  b[offset + 2] = std::uint8_t(v >> 8);
  b[offset + 3] = std::uint8_t(v);
}

std::uint32_t Bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// Every transmitted field different from the others and from its zero value.
GVehicleSetting FullyPopulated() {
  GVehicleSetting s;
  float f = 1.25f;
  auto next = [&f] { return f += 0.5f; };
  s.GVehicleEngine = GVehicleEngine::v12_460hp_amdb9;
  s.IsAutoShift = true;
  s.GVehicleDrive = GVehicleDrive::FWD;
  s.clutchMaxTorqueTransfer = next();
  s.GearChangeTime = next();
  s.GearLength = 7;
  for (float* g : {&s.Gear1st, &s.Gear2nd, &s.Gear3rd, &s.Gear4th, &s.Gear5th, &s.Gear6th, &s.Gear7th, &s.Gear8th})
    *g = next();
  s.DifferentialGearRatio = next();
  s.GDifferential = GDifferential::LSD_ClutchPack;
  s.DifferentialInitial = 120;
  s.DifferentialAcceleration = -45;
  s.DifferentialDeceleration = 33;
  s.MaxSteeringAngle = next();
  s.UseAckerman = true;
  for (float* v : {&s.AckermanLocalPosZ, &s.SuspensionDistanceFront, &s.SuspensionDistanceRear,
                   &s.SuspensionSpringRateFront, &s.SuspensionSpringRateRear, &s.DampingRatioFront,
                   &s.DampingRatioRear, &s.HeightOffsetFront, &s.HeightOffsetRear, &s.AntiRollBarFront,
                   &s.AntiRollBarRear, &s.ToeAngleFront, &s.ToeAngleRear, &s.CamberFront, &s.CamberRear,
                   &s.OffsetFront, &s.OffsetRear})
    *v = -next();
  s.GVehicleTireFront = GVehicleTire::Racing_Soft;
  s.GVehicleTireRear = GVehicleTire::Sports_Mid;
  for (float* v : {&s.TireWidthFront, &s.TireRadiusFront, &s.TireWidthRear, &s.TireRadiusRear, &s.TireMassFront,
                   &s.TireMassRear})
    *v = next();
  s.TirePressureFront = 230;
  s.TirePressureRear = 390;
  s.BrakeTorque = next();
  s.BrakeBias = 0.625f;
  s.HandBrakeTorque = next();
  s.Weight = 1385;
  for (float* v : {&s.CoMZ, &s.CoMY, &s.AirDragFront, &s.AirDragRear, &s.AirDownforceFront, &s.AirDownforceRear})
    *v = next();
  s.BodyColor = {0.1f, 0.2f, 0.3f, 0.4f};
  s.BodyMaterialMetallic = 0.55f;
  s.BodyMaterialSmoothness = 0.65f;
  s.WheelColor = {0.6f, 0.7f, 0.8f, 0.9f};
  s.WheelGloss = 0.35f;
  s.IsABS = true;
  s.ABSSlipOffset = 0.3f;
  s.IsTCS = true;
  s.TCSRatio = 0.7f;
  s.GWheelName = GWheelName::Car_Wheel_44;
  s.CurrentTrack = Track::DriftRink2;
  return s;
}

}  // namespace

TEST(GVehicleSettingSerializer, StockTgt86BeginsWithTheKnownBytesAndEndsInZeros) {
  auto stock = GVehicleSettingPreset::Get(GVehicleName::tgt86);
  ASSERT_TRUE(stock.has_value());
  const auto bytes = Serializer::Serialize(*stock);
  ASSERT_EQ(bytes.size(), 500u);
  const std::vector<std::uint8_t> head = {0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00,
                                          0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x43, 0xC8, 0x00, 0x00};
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 20), head);
  for (std::size_t i = 300; i < 500; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
}

TEST(GVehicleSettingSerializer, FieldsSitAtTheirOffsetsBigEndian) {
  GVehicleSetting s = FullyPopulated();
  s.ToeAngleFront = -0.5f;
  const auto b = Serializer::Serialize(s);
  struct Expect {
    std::size_t offset;
    std::uint32_t value;
  };
  const Expect table[] = {
      {0, 44},                                   // GWheelName first
      {4, 25},                                   // GVehicleEngine
      {8, 1},                                    // IsAutoShift
      {12, 2},                                   // GVehicleDrive FWD
      {16, Bits(s.clutchMaxTorqueTransfer)},
      {24, 7},                                   // GearLength
      {56, Bits(s.Gear8th)},
      {64, 2},                                   // GDifferential LSD
      {72, static_cast<std::uint32_t>(-45)},     // two's complement
      {84, 1},                                   // UseAckerman
      {132, 0xBF000000},                         // ToeAngleFront -0.5
      {156, 9},                                  // tire front
      {160, 5},                                  // tire rear
      {188, 230},                                // TirePressureFront
      {200, Bits(0.625f)},                       // BrakeBias
      {208, 1385},                               // Weight
      {236, Bits(0.1f)},                         // BodyColor r
      {248, Bits(0.4f)},                         // BodyColor a
      {260, Bits(0.6f)},                         // WheelColor r
      {272, Bits(0.9f)},                         // WheelColor a
      {276, Bits(0.35f)},                        // WheelGloss
      {280, 1},                                  // IsABS
      {292, Bits(0.7f)},                         // TCSRatio
      {296, 17},                                 // CurrentTrack
  };
  for (const auto& e : table) EXPECT_EQ(At(b, e.offset), e.value) << "offset " << e.offset;
}

TEST(GVehicleSettingSerializer, RoundTripKeepsEveryTransmittedFieldAndDropsTheRest) {
  GVehicleSetting sent = FullyPopulated();
  sent.SettingName = "my drift setup";
  sent.DefaultWheelColliderPosXFront = 0.75f;
  sent.MaxBodyHeight = 1.2f;
  sent.WheelColliderPosYOffsetRear = 0.3f;
  std::string error;
  auto got = Serializer::Deserialize(Serializer::Serialize(sent), &error);
  ASSERT_TRUE(got.has_value()) << error;

  GVehicleSetting expected = sent;
  expected.SettingName.clear();
  expected.DefaultWheelColliderPosXFront = expected.DefaultWheelColliderPosXRear = 0;
  expected.MinBodyHeight = expected.MaxBodyHeight = 0;
  expected.WheelColliderPosYOffsetFront = expected.WheelColliderPosYOffsetRear = 0;
  EXPECT_EQ(*got, expected);
  EXPECT_TRUE(got->SettingName.empty());

  // Every stock record survives too.
  for (GVehicleName name : kAll<GVehicleName>) {
    auto stock = GVehicleSettingPreset::Get(name);
    ASSERT_TRUE(stock.has_value());
    auto back = Serializer::Deserialize(Serializer::Serialize(*stock), &error);
    ASSERT_TRUE(back.has_value()) << ToString(name) << ": " << error;
    EXPECT_EQ(Serializer::Serialize(*back), Serializer::Serialize(*stock)) << ToString(name);
  }
}

TEST(GVehicleSettingSerializer, AnyNonZeroBoolIsTrueAndTheTailIsIgnored) {
  auto b = Serializer::Serialize(FullyPopulated());
  Put(b, 8, 0);            // IsAutoShift
  Put(b, 84, 0x80000000);  // UseAckerman
  Put(b, 280, 2);          // IsABS
  Put(b, 288, 0xFFFFFFFF); // IsTCS
  for (std::size_t i = 300; i < 500; ++i) b[i] = 0xA5;
  auto got = Serializer::Deserialize(b);
  ASSERT_TRUE(got.has_value());
  EXPECT_FALSE(got->IsAutoShift);
  EXPECT_TRUE(got->UseAckerman);
  EXPECT_TRUE(got->IsABS);
  EXPECT_TRUE(got->IsTCS);
}

TEST(GVehicleSettingSerializer, RimsThatNameNoRimAreCarried) {
  for (std::uint32_t rim : {0u, 33u}) {
    auto b = Serializer::Serialize(FullyPopulated());
    Put(b, 0, rim);
    auto got = Serializer::Deserialize(b);
    ASSERT_TRUE(got.has_value()) << rim;
    EXPECT_EQ(ToInt(got->GWheelName), static_cast<std::int32_t>(rim));
  }
}

TEST(GVehicleSettingSerializer, RefusesPayloadsThatCannotBecomeACar) {
  const auto good = Serializer::Serialize(FullyPopulated());
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* mention;  // part of the error text
  };
  auto with = [&](std::size_t offset, std::uint32_t v) {
    auto b = good;
    Put(b, offset, v);
    return b;
  };
  const std::uint32_t nan = Bits(std::numeric_limits<float>::quiet_NaN());
  const std::uint32_t inf = Bits(std::numeric_limits<float>::infinity());
  const std::vector<Case> cases = {
      {"empty", {}, "500 bytes"},
      {"one short", std::vector<std::uint8_t>(good.begin(), good.end() - 1), "not 499"},
      {"one long", [&] { auto b = good; b.push_back(0); return b; }(), "not 501"},
      {"only the values", std::vector<std::uint8_t>(good.begin(), good.begin() + 300), "not 300"},
      {"NaN clutch", with(16, nan), "clutchMaxTorqueTransfer"},
      {"signalling NaN gear", with(28, 0x7F800001), "Gear1st"},
      {"+inf spring", with(100, inf), "SuspensionSpringRateFront"},
      {"-inf paint alpha", with(248, inf | 0x80000000u), "BodyColor.a"},
      {"NaN traction ratio", with(292, nan), "TCSRatio"},
      {"unknown engine", with(4, 42), "GVehicleEngine"},
      {"negative drive", with(12, static_cast<std::uint32_t>(-1)), "GVehicleDrive"},
      {"unknown differential", with(64, 3), "GDifferential"},
      {"unknown tire", with(160, 10), "GVehicleTireRear"},
      {"rim past the last", with(0, 45), "GWheelName"},
      {"unknown track", with(296, 18), "CurrentTrack"},
      {"too many gears", with(24, 9), "GearLength"},
      {"negative gears", with(24, static_cast<std::uint32_t>(-3)), "GearLength"},
  };
  for (const Case& c : cases) {
    std::string error;
    auto got = Serializer::Deserialize(c.bytes, &error);
    EXPECT_FALSE(got.has_value()) << c.what;
    EXPECT_NE(error.find(c.mention), std::string::npos) << c.what << ": " << error;
  }
  EXPECT_FALSE(Serializer::Deserialize(with(16, nan)).has_value()) << "no error text wanted";
}

TEST(GVehicleSettingSerializer, TravelsAsExtValue71ThroughTheRoomWire) {
  mq::net::TypeRegistry registry;
  ASSERT_TRUE(Serializer::Register(registry));
  const GVehicleSetting sent = FullyPopulated();
  const auto packed = mq::net::EncodeList({mq::net::Value(7), mq::net::Value::Custom(Serializer::TypeCode, sent)}, registry);

  // [7, ext8 len=500 type=71 ...]: fixarray, fixint, ext 16 with a 16-bit length, then the type byte.
  ASSERT_GE(packed.size(), 6u);
  EXPECT_EQ(packed[2], 0xC8);
  EXPECT_EQ((packed[3] << 8) | packed[4], 500);
  EXPECT_EQ(packed[5], 71);
  EXPECT_EQ(std::vector<std::uint8_t>(packed.begin() + 6, packed.end()), Serializer::Serialize(sent));

  mq::net::ValueList values;
  std::string error;
  ASSERT_TRUE(mq::net::DecodeList(packed, values, &registry, error)) << error;
  ASSERT_EQ(values.size(), 2u);
  const GVehicleSetting* got = values[1].As<GVehicleSetting>();
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(*got, sent);

  // A poisoned record fails the whole parameter list with the codec's reason.
  auto poisoned = packed;
  Put(poisoned, 6 + 100, Bits(std::numeric_limits<float>::quiet_NaN()));
  EXPECT_FALSE(mq::net::DecodeList(poisoned, values, &registry, error));
  EXPECT_NE(error.find("SuspensionSpringRateFront"), std::string::npos) << error;

  // Serialising something that is not a record is an encode error, not a crash.
  EXPECT_THROW(mq::net::EncodeList({mq::net::Value::Custom(Serializer::TypeCode, 5)}, registry), mq::net::EncodeError);
}

TEST(GVehicleSettingSerializer, RegisterUsesTheDefaultRegistry) {
  ASSERT_TRUE(Serializer::Register());
  const mq::net::CustomType* type = mq::net::TypeRegistry::Default().Find(71);
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->type, std::type_index(typeid(GVehicleSetting)));
}
