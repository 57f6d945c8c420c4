/*
 * Checks the codec that turns a tuning record into a 500-byte payload and back: 75 big-endian
 * 32-bit words in bytes 0 to 299, then 200 bytes that are written as zero and ignored on reading.
 * A hand-written word table and a matching record test each direction on its own, so an error
 * mirrored in encoder and decoder cannot cancel out. A second record, filled from a counter, feeds
 * the round trips and is the valid base that other tests corrupt one word at a time. The last
 * tests register the codec as ext type 71 and send a record through the packed list format.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/net/Wire.h"
#include "vehicle/GVehicleSettingPreset.h"
#include "vehicle/GVehicleSettingSerializer.h"

using namespace mirquenta;
using Serializer = GVehicleSettingSerializer;

namespace {

// Reads four bytes as one word, most significant first, so FF FF FF D8 becomes 0xFFFFFFD8. Each
// byte is widened to 32 unsigned bits before the shift, because a plain byte would promote to
// signed int and a value of 0x80 or more would reach the sign bit. Nothing checks the range:
// offset + 3 must lie inside the vector.
std::uint32_t At(const std::vector<std::uint8_t>& b, std::size_t offset) {
  return (std::uint32_t(b[offset]) << 24) | (std::uint32_t(b[offset + 1]) << 16) |
         (std::uint32_t(b[offset + 2]) << 8) | std::uint32_t(b[offset + 3]);
}

// The inverse of At. It overwrites four bytes in place and does not grow the vector, so the buffer
// must already reach offset + 3. The offset counts from the start of the buffer, which is why a
// packed list needs its header length added.
void Put(std::vector<std::uint8_t>& b, std::size_t offset, std::uint32_t v) {
  b[offset] = std::uint8_t(v >> 24);
  b[offset + 1] = std::uint8_t(v >> 16);
  b[offset + 2] = std::uint8_t(v >> 8);
  b[offset + 3] = std::uint8_t(v);
}

// Copies the bit pattern rather than converting the value, which is what lets NaN and infinity be
// planted in a payload with Put.
std::uint32_t Bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// Every transmitted field different from the others and from its zero value.
GVehicleSetting FullyPopulated() {
  GVehicleSetting s;
  float f = 1.25f;
  // Adds before it returns, so the first value handed out is 1.75, then 2.25, 2.75 and so on.
  // Multiples of 0.25 of this size are exact in a float, so a round trip can be compared for plain
  // equality.
  auto next = [&f] { return f += 0.5f; };
  s.GVehicleEngine = GVehicleEngine::v12_460hp_amdb9;
  s.IsAutoShift = true;
  s.GVehicleDrive = GVehicleDrive::FWD;
  s.clutchMaxTorqueTransfer = next();
  s.GearChangeTime = next();
  s.GearLength = 7;
  // Continues the counter across the gears: Gear1st gets 2.75 and Gear8th 6.25, which leaves 6.75
  // for DifferentialGearRatio. Inserting a next() call shifts every later value but keeps them
  // distinct.
  for (float* g : {&s.Gear1st, &s.Gear2nd, &s.Gear3rd, &s.Gear4th, &s.Gear5th, &s.Gear6th, &s.Gear7th, &s.Gear8th})
    *g = next();
  s.DifferentialGearRatio = next();
  s.GDifferential = GDifferential::LSD_ClutchPack;
  s.DifferentialInitial = 120;
  // A negative integer between two positive ones shows that the sign survives the trip through an
  // unsigned word.
  s.DifferentialAcceleration = -45;
  s.DifferentialDeceleration = 33;
  s.MaxSteeringAngle = next();
  s.UseAckerman = true;
  // These seventeen fields run from -7.75 down to -15.75, so the float sign bit is exercised as
  // well as the magnitude.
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
  // 44 is the highest rim number the decoder accepts; 45 is among the refused cases further down.
  s.GWheelName = GWheelName::Car_Wheel_44;
  s.CurrentTrack = Track::DriftRink2;
  return s;
}

}  // namespace

// Pins the start of a stock record to literal bytes, so a change to the preset's first fields or
// to the word order fails here even if encoder and decoder still agree with each other.
TEST(GVehicleSettingSerializer, StockTgt86BeginsWithTheKnownBytesAndEndsInZeros) {
  auto stock = GVehicleSettingPreset::Get(GVehicleName::tgt86);
  ASSERT_TRUE(stock.has_value());
  const auto bytes = Serializer::Serialize(*stock);
  ASSERT_EQ(bytes.size(), 500u);
  // Five words in wire order: rim 1, engine 8, automatic shift on, drive 0, and 0x43C80000, which
  // is a clutch torque of 400.0f.
  const std::vector<std::uint8_t> head = {0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00,
                                          0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x43, 0xC8, 0x00, 0x00};
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 20), head);
  // 75 words of 4 bytes end at byte 300, so the remaining 200 bytes must be zero.
  for (std::size_t i = 300; i < 500; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
}

namespace {

// A known record and its 300 value bytes, worked out by hand (IEEE 754 single precision, most
// significant byte first), so a swapped, shifted, missing or little-endian field shows up.
struct WireWord {
  // Counted from the start of the payload, and equal to four times the entry's index in the table.
  std::size_t offset;
  // Held as separate bytes in wire order, so comparing them depends neither on the host's byte
  // order nor on At and Put.
  std::uint8_t bytes[4];
};
// To check a float entry by hand, take 43 C8 00 00: sign 0, exponent bits 135, and 135 - 127 = 8;
// the fraction is 0.5625, so the value is 1.5625 * 256 = 400. Negative integers are two's
// complement, so FF FF FF D8 is -40. The rim comes first and the track last. Any edit here needs
// the same edit in KnownRecord, since the tests compare the two.
constexpr WireWord kKnownWords[] = {
    {  0, {0x00, 0x00, 0x00, 0x2C}},  // GWheelName = GWheelName::Car_Wheel_44
    {  4, {0x00, 0x00, 0x00, 0x29}},  // GVehicleEngine = GVehicleEngine::i4_235hp_mb190e2_5
    {  8, {0x00, 0x00, 0x00, 0x01}},  // IsAutoShift = true
    { 12, {0x00, 0x00, 0x00, 0x02}},  // GVehicleDrive = GVehicleDrive::FWD
    { 16, {0x43, 0xC8, 0x00, 0x00}},  // clutchMaxTorqueTransfer = 400.0f
    { 20, {0x3E, 0x80, 0x00, 0x00}},  // GearChangeTime = 0.25f
    { 24, {0x00, 0x00, 0x00, 0x06}},  // GearLength = 6
    { 28, {0x40, 0x68, 0x00, 0x00}},  // Gear1st = 3.625f
    { 32, {0x40, 0x08, 0x00, 0x00}},  // Gear2nd = 2.125f
    { 36, {0x3F, 0xC0, 0x00, 0x00}},  // Gear3rd = 1.5f
    { 40, {0xBF, 0x80, 0x00, 0x00}},  // Gear4th = -1.0f
    { 44, {0x3F, 0x60, 0x00, 0x00}},  // Gear5th = 0.875f
    { 48, {0x3F, 0x40, 0x00, 0x00}},  // Gear6th = 0.75f
    { 52, {0x3F, 0x00, 0x00, 0x00}},  // Gear7th = 0.5f
    { 56, {0x3D, 0x80, 0x00, 0x00}},  // Gear8th = 0.0625f
    { 60, {0x40, 0x88, 0x00, 0x00}},  // DifferentialGearRatio = 4.25f
    { 64, {0x00, 0x00, 0x00, 0x02}},  // GDifferential = GDifferential::LSD_ClutchPack
    { 68, {0x00, 0x00, 0x00, 0xFA}},  // DifferentialInitial = 250
    { 72, {0xFF, 0xFF, 0xFF, 0xD8}},  // DifferentialAcceleration = -40
    { 76, {0x00, 0x00, 0x00, 0x4B}},  // DifferentialDeceleration = 75
    { 80, {0x42, 0x16, 0x00, 0x00}},  // MaxSteeringAngle = 37.5f
    { 84, {0x00, 0x00, 0x00, 0x00}},  // UseAckerman = false
    { 88, {0xBF, 0x90, 0x00, 0x00}},  // AckermanLocalPosZ = -1.125f
    { 92, {0x3D, 0xC0, 0x00, 0x00}},  // SuspensionDistanceFront = 0.09375f
    { 96, {0x3E, 0x40, 0x00, 0x00}},  // SuspensionDistanceRear = 0.1875f
    {100, {0x47, 0x4B, 0x20, 0x00}},  // SuspensionSpringRateFront = 52000.0f
    {104, {0x46, 0xF2, 0x30, 0x00}},  // SuspensionSpringRateRear = 31000.0f
    {108, {0x3E, 0xA0, 0x00, 0x00}},  // DampingRatioFront = 0.3125f
    {112, {0x3E, 0xE0, 0x00, 0x00}},  // DampingRatioRear = 0.4375f
    {116, {0xBC, 0x80, 0x00, 0x00}},  // HeightOffsetFront = -0.015625f
    {120, {0x3D, 0x00, 0x00, 0x00}},  // HeightOffsetRear = 0.03125f
    {124, {0x40, 0xD0, 0x00, 0x00}},  // AntiRollBarFront = 6.5f
    {128, {0x40, 0xF0, 0x00, 0x00}},  // AntiRollBarRear = 7.5f
    {132, {0x3E, 0x00, 0x00, 0x00}},  // ToeAngleFront = 0.125f
    {136, {0xBC, 0x00, 0x00, 0x00}},  // ToeAngleRear = -0.0078125f
    {140, {0xBF, 0xE0, 0x00, 0x00}},  // CamberFront = -1.75f
    {144, {0xC0, 0x20, 0x00, 0x00}},  // CamberRear = -2.5f
    {148, {0x3C, 0x40, 0x00, 0x00}},  // OffsetFront = 0.01171875f
    {152, {0x3C, 0xB0, 0x00, 0x00}},  // OffsetRear = 0.021484375f
    {156, {0x00, 0x00, 0x00, 0x08}},  // GVehicleTireFront = GVehicleTire::Racing_Mid
    {160, {0x00, 0x00, 0x00, 0x01}},  // GVehicleTireRear = GVehicleTire::Normal_Hard
    {164, {0x3E, 0x68, 0xF5, 0xC3}},  // TireWidthFront = 0.2275f
    {168, {0x3E, 0xA8, 0xF5, 0xC3}},  // TireRadiusFront = 0.33f
    {172, {0x3E, 0x7A, 0xE1, 0x48}},  // TireWidthRear = 0.245f
    {176, {0x3E, 0xAE, 0x14, 0x7B}},  // TireRadiusRear = 0.34f
    {180, {0x41, 0xAC, 0x00, 0x00}},  // TireMassFront = 21.5f
    {184, {0x41, 0xC6, 0x00, 0x00}},  // TireMassRear = 24.75f
    {188, {0x00, 0x00, 0x00, 0xE7}},  // TirePressureFront = 231
    {192, {0xFF, 0xFF, 0xFE, 0x7B}},  // TirePressureRear = -389
    {196, {0x45, 0x44, 0xE0, 0x00}},  // BrakeTorque = 3150.0f
    {200, {0x3F, 0x20, 0x00, 0x00}},  // BrakeBias = 0.625f
    {204, {0x44, 0xDA, 0xC0, 0x00}},  // HandBrakeTorque = 1750.0f
    {208, {0x00, 0x00, 0x05, 0x69}},  // Weight = 1385
    {212, {0xBD, 0xB0, 0x00, 0x00}},  // CoMZ = -0.0859375f
    {216, {0x3E, 0xF0, 0x00, 0x00}},  // CoMY = 0.46875f
    {220, {0x3E, 0xA8, 0x00, 0x00}},  // AirDragFront = 0.328125f
    {224, {0x3E, 0xB8, 0x00, 0x00}},  // AirDragRear = 0.359375f
    {228, {0x3C, 0xF5, 0xC2, 0x8F}},  // AirDownforceFront = 0.03f
    {232, {0x3D, 0x40, 0x00, 0x00}},  // AirDownforceRear = 0.046875f
    {236, {0x80, 0x00, 0x00, 0x00}},  // BodyColor.r = -0.0f
    {240, {0x3E, 0x4C, 0xCC, 0xCD}},  // BodyColor.g = 0.2f
    {244, {0x3F, 0x25, 0xA5, 0xA5}},  // BodyColor.b = 0.6470588f
    {248, {0x3F, 0x80, 0x00, 0x00}},  // BodyColor.a = 1.0f
    {252, {0x3E, 0xB3, 0x33, 0x33}},  // BodyMaterialMetallic = 0.35f
    {256, {0x3F, 0x6A, 0x00, 0x00}},  // BodyMaterialSmoothness = 0.9140625f
    {260, {0x3F, 0x00, 0x00, 0x00}},  // WheelColor.r = 0.5f
    {264, {0x3E, 0x80, 0x00, 0x00}},  // WheelColor.g = 0.25f
    {268, {0x3E, 0x00, 0x00, 0x00}},  // WheelColor.b = 0.125f
    {272, {0x3F, 0x7C, 0x00, 0x00}},  // WheelColor.a = 0.984375f
    {276, {0x3E, 0xD0, 0x00, 0x00}},  // WheelGloss = 0.40625f
    {280, {0x00, 0x00, 0x00, 0x01}},  // IsABS = true
    {284, {0x3F, 0x4C, 0xCC, 0xCD}},  // ABSSlipOffset = 0.8f
    {288, {0x00, 0x00, 0x00, 0x00}},  // IsTCS = false
    {292, {0x3D, 0xCC, 0xCC, 0xCD}},  // TCSRatio = 0.1f
    {296, {0x00, 0x00, 0x00, 0x10}},  // CurrentTrack = Track::AutumnHills3
};

// The same values as kKnownWords, set by field name. Front and rear partners differ throughout, so
// swapping a pair in the codec changes bytes. The literals must round to the table's bits:
// 0.2275f, for example, is not exact and is stored as 3E 68 F5 C3.
GVehicleSetting KnownRecord() {
  GVehicleSetting s;
  s.GWheelName = GWheelName::Car_Wheel_44;
  s.GVehicleEngine = GVehicleEngine::i4_235hp_mb190e2_5;
  s.IsAutoShift = true;
  s.GVehicleDrive = GVehicleDrive::FWD;
  s.clutchMaxTorqueTransfer = 400.0f;
  s.GearChangeTime = 0.25f;
  s.GearLength = 6;
  s.Gear1st = 3.625f;
  s.Gear2nd = 2.125f;
  s.Gear3rd = 1.5f;
  s.Gear4th = -1.0f;
  s.Gear5th = 0.875f;
  s.Gear6th = 0.75f;
  s.Gear7th = 0.5f;
  s.Gear8th = 0.0625f;
  s.DifferentialGearRatio = 4.25f;
  s.GDifferential = GDifferential::LSD_ClutchPack;
  s.DifferentialInitial = 250;
  s.DifferentialAcceleration = -40;
  s.DifferentialDeceleration = 75;
  s.MaxSteeringAngle = 37.5f;
  s.UseAckerman = false;
  s.AckermanLocalPosZ = -1.125f;
  s.SuspensionDistanceFront = 0.09375f;
  s.SuspensionDistanceRear = 0.1875f;
  s.SuspensionSpringRateFront = 52000.0f;
  s.SuspensionSpringRateRear = 31000.0f;
  s.DampingRatioFront = 0.3125f;
  s.DampingRatioRear = 0.4375f;
  s.HeightOffsetFront = -0.015625f;
  s.HeightOffsetRear = 0.03125f;
  s.AntiRollBarFront = 6.5f;
  s.AntiRollBarRear = 7.5f;
  s.ToeAngleFront = 0.125f;
  s.ToeAngleRear = -0.0078125f;
  s.CamberFront = -1.75f;
  s.CamberRear = -2.5f;
  s.OffsetFront = 0.01171875f;
  s.OffsetRear = 0.021484375f;
  s.GVehicleTireFront = GVehicleTire::Racing_Mid;
  s.GVehicleTireRear = GVehicleTire::Normal_Hard;
  s.TireWidthFront = 0.2275f;
  s.TireRadiusFront = 0.33f;
  s.TireWidthRear = 0.245f;
  s.TireRadiusRear = 0.34f;
  s.TireMassFront = 21.5f;
  s.TireMassRear = 24.75f;
  s.TirePressureFront = 231;
  // A negative pressure is deliberate test data: the decoder has to hand it back unchanged, so
  // this field carries a sign and is not limited to positive numbers.
  s.TirePressureRear = -389;
  s.BrakeTorque = 3150.0f;
  s.BrakeBias = 0.625f;
  s.HandBrakeTorque = 1750.0f;
  s.Weight = 1385;
  s.CoMZ = -0.0859375f;
  s.CoMY = 0.46875f;
  s.AirDragFront = 0.328125f;
  s.AirDragRear = 0.359375f;
  s.AirDownforceFront = 0.03f;
  s.AirDownforceRear = 0.046875f;
  // Negative zero differs from zero in the top bit alone, giving 80 00 00 00. An encoder that
  // skipped or normalised zeros would be caught by this word.
  s.BodyColor.r = -0.0f;
  s.BodyColor.g = 0.2f;
  s.BodyColor.b = 0.6470588f;
  s.BodyColor.a = 1.0f;
  s.BodyMaterialMetallic = 0.35f;
  s.BodyMaterialSmoothness = 0.9140625f;
  s.WheelColor.r = 0.5f;
  s.WheelColor.g = 0.25f;
  s.WheelColor.b = 0.125f;
  s.WheelColor.a = 0.984375f;
  s.WheelGloss = 0.40625f;
  s.IsABS = true;
  s.ABSSlipOffset = 0.8f;
  s.IsTCS = false;
  s.TCSRatio = 0.1f;
  s.CurrentTrack = Track::AutumnHills3;
  // Not transmitted: none of these may leak into the bytes.
  s.SettingName = "street";
  // Non-zero values matter here, because a leaked field holding zero would look the same as the
  // empty tail.
  s.DefaultWheelColliderPosXFront = 0.81f;
  s.DefaultWheelColliderPosXRear = 0.79f;
  s.MinBodyHeight = 0.142f;
  s.MaxBodyHeight = 0.6f;
  s.WheelColliderPosYOffsetFront = 0.36f;
  s.WheelColliderPosYOffsetRear = 0.37f;
  return s;
}

// Builds the payload from the table without calling Serialize, so the decoding test does not
// depend on the encoder being right. Starting from 500 zero bytes supplies the tail.
std::vector<std::uint8_t> KnownPayload() {
  std::vector<std::uint8_t> b(500, 0);
  for (const WireWord& w : kKnownWords) std::copy(std::begin(w.bytes), std::end(w.bytes), b.begin() + w.offset);
  return b;
}

}  // namespace

TEST(GVehicleSettingSerializer, AKnownRecordEncodesToItsHandWrittenBytes) {
  // Checks the table before using it: 75 entries at offsets 0, 4, 8 up to 296 leave no gap and no
  // duplicate, so every byte below 300 is compared.
  ASSERT_EQ(std::size(kKnownWords), 75u);
  for (std::size_t i = 0; i < std::size(kKnownWords); ++i) ASSERT_EQ(kKnownWords[i].offset, 4 * i);

  const auto bytes = Serializer::Serialize(KnownRecord());
  ASSERT_EQ(bytes.size(), 500u);
  // Compares word by word with EXPECT, so one run reports each offset that is wrong. The size
  // assertion above keeps the iterators in range.
  for (const WireWord& w : kKnownWords)
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + w.offset, bytes.begin() + w.offset + 4),
              std::vector<std::uint8_t>(std::begin(w.bytes), std::end(w.bytes)))
        << "offset " << w.offset;
  for (std::size_t i = 300; i < 500; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;

  // Each bool sits in its own word: flipping all four moves exactly those words.
  GVehicleSetting flipped = KnownRecord();
  flipped.IsAutoShift = !flipped.IsAutoShift;
  flipped.UseAckerman = !flipped.UseAckerman;
  flipped.IsABS = !flipped.IsABS;
  flipped.IsTCS = !flipped.IsTCS;
  const auto other = Serializer::Serialize(flipped);
  // A copy in which the four bool words are put back one after another. If it then equals the
  // first encoding, the flips touched no other byte.
  auto rest = other;
  for (std::size_t offset : {8u, 84u, 280u, 288u}) {
    // The known record has automatic shift and ABS on, Ackerman and TCS off, so the flips cover
    // both directions. Toggling the lowest bit of the whole word also proves that true is written
    // as exactly 1 and false as 0.
    EXPECT_EQ(At(other, offset), At(bytes, offset) ^ 1u) << "offset " << offset;
    Put(rest, offset, At(bytes, offset));
  }
  EXPECT_EQ(rest, bytes);
}

TEST(GVehicleSettingSerializer, HandWrittenBytesDecodeToTheKnownRecord) {
  std::string error;
  const auto got = Serializer::Deserialize(KnownPayload(), &error);
  ASSERT_TRUE(got.has_value()) << error;
  GVehicleSetting expected = KnownRecord();
  expected.SettingName.clear();
  // These fields have no word in the payload, so a decoded record holds them at zero whatever the
  // sender had.
  expected.DefaultWheelColliderPosXFront = expected.DefaultWheelColliderPosXRear = 0;
  expected.MinBodyHeight = expected.MaxBodyHeight = 0;
  expected.WheelColliderPosYOffsetFront = expected.WheelColliderPosYOffsetRear = 0;
  EXPECT_EQ(*got, expected);
  // Needs its own check because -0.0f == 0.0f is true, so comparing the floats by value would not
  // notice a lost sign.
  EXPECT_TRUE(std::signbit(got->BodyColor.r)) << "negative zero keeps its sign";
}

TEST(GVehicleSettingSerializer, RoundTripKeepsEveryTransmittedFieldAndDropsTheRest) {
  // Some fields outside the payload are given values on purpose; the expected record then clears
  // them, which shows that they are dropped and not rebuilt from something else.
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
    // Also requires a preset for each listed vehicle name, since the next line dereferences the
    // result.
    ASSERT_TRUE(stock.has_value());
    auto back = Serializer::Deserialize(Serializer::Serialize(*stock), &error);
    ASSERT_TRUE(back.has_value()) << ToString(name) << ": " << error;
    // Compares encodings rather than records: a stock record may hold values in fields that do not
    // travel, and those would make a direct comparison fail.
    EXPECT_EQ(Serializer::Serialize(*back), Serializer::Serialize(*stock)) << ToString(name);
  }
}

// The base record has all four bools on, so the one word set to zero must turn its field off,
// while the other three must read as true from values different from 1.
TEST(GVehicleSettingSerializer, AnyNonZeroBoolIsTrueAndTheTailIsIgnored) {
  auto b = Serializer::Serialize(FullyPopulated());
  Put(b, 8, 0);            // IsAutoShift
  // Only the top bit is set, so a decoder that looked at the last byte alone would read false.
  Put(b, 84, 0x80000000);  // UseAckerman
  // The lowest bit is clear here, which catches a decoder that tests bit 0 instead of the whole
  // word.
  Put(b, 280, 2);          // IsABS
  Put(b, 288, 0xFFFFFFFF); // IsTCS
  // Filling the tail with a non-zero byte shows that the decoder neither reads it into a field nor
  // insists on zeros there.
  for (std::size_t i = 300; i < 500; ++i) b[i] = 0xA5;
  auto got = Serializer::Deserialize(b);
  ASSERT_TRUE(got.has_value());
  EXPECT_FALSE(got->IsAutoShift);
  EXPECT_TRUE(got->UseAckerman);
  EXPECT_TRUE(got->IsABS);
  EXPECT_TRUE(got->IsTCS);
}

// Rims are accepted by range, 0 to 44, and not by having a name. The number must come back as it
// was sent, without being replaced by a default.
TEST(GVehicleSettingSerializer, RimsThatNameNoRimAreCarried) {
  for (std::uint32_t rim : {0u, 33u}) {
    auto b = Serializer::Serialize(FullyPopulated());
    Put(b, 0, rim);
    auto got = Serializer::Deserialize(b);
    ASSERT_TRUE(got.has_value()) << rim;
    EXPECT_EQ(ToInt(got->GWheelName), static_cast<std::int32_t>(rim));
  }
}

// The receiver's extra refusals must never turn away a record the game itself sends: a fresh
// record, any member the tuning pages offer, any gear count from 0 to 8, any rim number 0 to 44.
TEST(GVehicleSettingSerializer, AcceptsEveryValueTheGameCanSend) {
  std::vector<std::pair<std::string, GVehicleSetting>> records = {{"fresh record", GVehicleSetting{}}};
  // Starts each variant from a fresh FullyPopulated record and applies one edit, so a refusal
  // points at that edit. The label gives the kind of change, not the value.
  auto vary = [&](const std::string& what, auto edit) {
    GVehicleSetting s = FullyPopulated();
    edit(s);
    records.emplace_back(what, s);
  };
  for (auto v : kAll<GVehicleEngine>) vary("engine", [v](GVehicleSetting& s) { s.GVehicleEngine = v; });
  for (auto v : kAll<GVehicleDrive>) vary("drive", [v](GVehicleSetting& s) { s.GVehicleDrive = v; });
  for (auto v : kAll<GDifferential>) vary("differential", [v](GVehicleSetting& s) { s.GDifferential = v; });
  for (auto v : kAll<GVehicleTire>)
    vary("tire", [v](GVehicleSetting& s) { s.GVehicleTireFront = s.GVehicleTireRear = v; });
  for (auto v : kAll<Track>) vary("track", [v](GVehicleSetting& s) { s.CurrentTrack = v; });
  // Covers both ends of the gear range; 9 and -3 are refused in the next test.
  for (int n = 0; n <= 8; ++n) vary("gears", [n](GVehicleSetting& s) { s.GearLength = n; });
  // Counts through raw numbers instead of listing enum members, because the range includes rims
  // that have no name.
  for (int rim = 0; rim <= 44; ++rim) vary("rim", [rim](GVehicleSetting& s) { s.GWheelName = FromInt<GWheelName>(rim); });
  for (const auto& [what, sent] : records) {
    std::string error;
    const auto got = Serializer::Deserialize(Serializer::Serialize(sent), &error);
    ASSERT_TRUE(got.has_value()) << what << ": " << error;
    // Equal bytes mean that every transmitted word survived, including the varied one, without
    // caring about fields that stay behind.
    EXPECT_EQ(Serializer::Serialize(*got), Serializer::Serialize(sent)) << what;
  }
}

// Each case spoils a valid payload in one way and expects an empty result whose error text names
// the length or the field at fault.
TEST(GVehicleSettingSerializer, RefusesPayloadsThatCannotBecomeACar) {
  const auto good = Serializer::Serialize(FullyPopulated());
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* mention;  // part of the error text
  };
  // Copies the valid payload and replaces one word, leaving that word as the sole reason for a
  // refusal.
  auto with = [&](std::size_t offset, std::uint32_t v) {
    auto b = good;
    Put(b, offset, v);
    return b;
  };
  const std::uint32_t nan = Bits(std::numeric_limits<float>::quiet_NaN());
  const std::uint32_t inf = Bits(std::numeric_limits<float>::infinity());
  // Three groups: wrong lengths, floats that are not finite, and integers outside their range.
  // Several integers sit one step past the limit, such as rim 45 after 44 and 9 gears after 8.
  // 0x7F800001 is given as raw bits because moving a signalling NaN through a float may turn it
  // into a quiet one. Setting the top bit of +inf yields -inf, 0xFF800000.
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
    // Matching a fragment leaves the wording free while still tying each refusal to its own cause;
    // a payload refused for another reason fails here.
    EXPECT_NE(error.find(c.mention), std::string::npos) << c.what << ": " << error;
  }
  // The error pointer is optional, so the refusal path must also work when there is nowhere to
  // write the reason.
  EXPECT_FALSE(Serializer::Deserialize(with(16, nan)).has_value()) << "no error text wanted";
}

TEST(GVehicleSettingSerializer, TravelsAsExtValue71ThroughTheRoomWire) {
  // A local registry keeps this test independent of whatever has been registered in the default
  // one.
  mq::net::TypeRegistry registry;
  ASSERT_TRUE(Serializer::Register(registry));
  const GVehicleSetting sent = FullyPopulated();
  // The leading 7 takes one byte, which fixes the record's position: one byte for the array, one
  // for the 7, and four for the ext header put the payload at byte 6.
  const auto packed = mq::net::EncodeList({mq::net::Value(7), mq::net::Value::Custom(Serializer::TypeCode, sent)}, registry);

  // [7, ext8 len=500 type=71 ...]: fixarray, fixint, ext 16 with a 16-bit length, then the type byte.
  ASSERT_GE(packed.size(), 6u);
  EXPECT_EQ(packed[2], 0xC8);
  // The length is big-endian: 500 is 0x01F4, so the bytes are 01 and F4, and 256 + 244 = 500.
  EXPECT_EQ((packed[3] << 8) | packed[4], 500);
  EXPECT_EQ(packed[5], 71);
  EXPECT_EQ(std::vector<std::uint8_t>(packed.begin() + 6, packed.end()), Serializer::Serialize(sent));

  mq::net::ValueList values;
  std::string error;
  ASSERT_TRUE(mq::net::DecodeList(packed, values, &registry, error)) << error;
  ASSERT_EQ(values.size(), 2u);
  const GVehicleSetting* got = values[1].As<GVehicleSetting>();
  ASSERT_NE(got, nullptr);
  // No fields need clearing before this comparison, because FullyPopulated leaves those that do
  // not travel at their constructor values.
  EXPECT_EQ(*got, sent);

  // A poisoned record fails the whole parameter list with the codec's reason.
  auto poisoned = packed;
  // Six header bytes plus payload offset 100 land on SuspensionSpringRateFront, the name looked
  // for in the error.
  Put(poisoned, 6 + 100, Bits(std::numeric_limits<float>::quiet_NaN()));
  EXPECT_FALSE(mq::net::DecodeList(poisoned, values, &registry, error));
  EXPECT_NE(error.find("SuspensionSpringRateFront"), std::string::npos) << error;

  // Serialising something that is not a record is an encode error, not a crash.
  EXPECT_THROW(mq::net::EncodeList({mq::net::Value::Custom(Serializer::TypeCode, 5)}, registry), mq::net::EncodeError);
}

// Register without an argument has to reach the shared registry, the one that is used when a
// caller supplies none. The entry must be found under 71 and be bound to the record's C++ type, so
// that lookups by code lead to the right type.
TEST(GVehicleSettingSerializer, RegisterUsesTheDefaultRegistry) {
  ASSERT_TRUE(Serializer::Register());
  const mq::net::CustomType* type = mq::net::TypeRegistry::Default().Find(71);
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->type, std::type_index(typeid(GVehicleSetting)));
}
