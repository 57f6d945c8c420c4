/*
 * Checks how the vehicle setting record is stored as JSON: its key order, an exact round trip, and
 * what happens to missing or wrong values. Sample supplies a fully filled record for the round
 * trip, while the other tests start from a default record whose fields are zero, false or empty.
 * Reading works field by field, so one bad value is reported and leaves its own field alone while
 * the rest are still read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "vehicle/GVehicleSetting.h"

using namespace mirquenta;
using mq::json::FromJsonText;
using mq::json::ToJson;
using mq::json::ToJsonText;

namespace {

// The expected keys in their stored order. A new field has to be added here at its place in the
// record, in Sample with a value other than zero, and in the count of 76 below.
const std::vector<std::string> kFieldOrder = {
    "GVehicleEngine", "IsAutoShift", "GVehicleDrive", "clutchMaxTorqueTransfer",
    "GearChangeTime", "GearLength", "Gear1st", "Gear2nd", "Gear3rd", "Gear4th", "Gear5th",
    "Gear6th", "Gear7th", "Gear8th", "DifferentialGearRatio", "GDifferential",
    "DifferentialInitial", "DifferentialAcceleration", "DifferentialDeceleration",
    "MaxSteeringAngle", "UseAckerman", "AckermanLocalPosZ", "SuspensionDistanceFront",
    "SuspensionDistanceRear", "SuspensionSpringRateFront", "SuspensionSpringRateRear",
    "DampingRatioFront", "DampingRatioRear", "HeightOffsetFront", "HeightOffsetRear",
    "AntiRollBarFront", "AntiRollBarRear", "ToeAngleFront", "ToeAngleRear", "CamberFront",
    "CamberRear", "OffsetFront", "OffsetRear", "GVehicleTireFront", "GVehicleTireRear",
    "TireWidthFront", "TireRadiusFront", "TireWidthRear", "TireRadiusRear", "TireMassFront",
    "TireMassRear", "TirePressureFront", "TirePressureRear", "BrakeTorque", "BrakeBias",
    "HandBrakeTorque", "Weight", "CoMZ", "CoMY", "AirDragFront", "AirDragRear",
    "AirDownforceFront", "AirDownforceRear", "BodyColor", "BodyMaterialMetallic",
    "BodyMaterialSmoothness", "WheelColor", "WheelGloss", "IsABS", "ABSSlipOffset", "IsTCS",
    "TCSRatio", "GWheelName", "CurrentTrack", "SettingName", "DefaultWheelColliderPosXFront",
    "DefaultWheelColliderPosXRear", "MinBodyHeight", "MaxBodyHeight",
    "WheelColliderPosYOffsetFront", "WheelColliderPosYOffsetRear"};

// A record with every field away from zero.
GVehicleSetting Sample() {
  // A field that the JSON code skipped would come back as zero. Because no field here is zero,
  // such a gap makes the round-trip comparison fail; a new field left at its default would escape
  // it.
  GVehicleSetting s;
  // Several members share their name with their enum type. On the left it is the member; on the
  // right, outside the record, it is the type.
  s.GVehicleEngine = GVehicleEngine::b4_200hp_tgt86;
  s.IsAutoShift = true;
  s.GVehicleDrive = GVehicleDrive::FWD;
  s.clutchMaxTorqueTransfer = 400.0f;
  s.GearChangeTime = 0.2f;
  s.GearLength = 6;
  s.Gear1st = 3.626f;
  s.Gear2nd = 2.188f;
  s.Gear3rd = 1.541f;
  s.Gear4th = 1.213f;
  s.Gear5th = 1.0f;
  s.Gear6th = 0.767f;
  s.Gear7th = 0.6f;
  s.Gear8th = 0.5f;
  s.DifferentialGearRatio = 4.1f;
  s.GDifferential = GDifferential::LSD_ClutchPack;
  s.DifferentialInitial = 50;
  s.DifferentialAcceleration = 60;
  s.DifferentialDeceleration = 30;
  s.MaxSteeringAngle = 35.0f;
  s.UseAckerman = true;
  // Some values are negative so that a lost sign shows up in the round trip.
  s.AckermanLocalPosZ = -1.28f;
  s.SuspensionDistanceFront = 0.15f;
  s.SuspensionDistanceRear = 0.16f;
  s.SuspensionSpringRateFront = 35000.0f;
  s.SuspensionSpringRateRear = 30000.0f;
  s.DampingRatioFront = 0.3f;
  s.DampingRatioRear = 0.35f;
  s.HeightOffsetFront = 0.01f;
  s.HeightOffsetRear = -0.005f;
  s.AntiRollBarFront = 3000.0f;
  s.AntiRollBarRear = 2000.0f;
  s.ToeAngleFront = -0.1f;
  s.ToeAngleRear = 0.2f;
  s.CamberFront = -2.5f;
  s.CamberRear = -1.5f;
  s.OffsetFront = 0.012f;
  s.OffsetRear = 0.02f;
  s.GVehicleTireFront = GVehicleTire::Sports_Mid;
  s.GVehicleTireRear = GVehicleTire::Racing_Soft;
  s.TireWidthFront = 0.215f;
  s.TireRadiusFront = 0.3165f;
  s.TireWidthRear = 0.225f;
  s.TireRadiusRear = 0.32f;
  s.TireMassFront = 20.0f;
  s.TireMassRear = 21.5f;
  s.TirePressureFront = 220;
  s.TirePressureRear = 230;
  s.BrakeTorque = 2500.0f;
  s.BrakeBias = 0.62f;
  s.HandBrakeTorque = 4000.0f;
  s.Weight = 1230;
  s.CoMZ = 0.05f;
  s.CoMY = 0.45f;
  s.AirDragFront = 0.3f;
  s.AirDragRear = 0.31f;
  s.AirDownforceFront = 0.1f;
  s.AirDownforceRear = 0.2f;
  s.BodyColor = {0.9f, 0.1f, 0.05f, 1.0f};
  s.BodyMaterialMetallic = 0.4f;
  s.BodyMaterialSmoothness = 0.8f;
  s.WheelColor = {0.2f, 0.2f, 0.25f, 1.0f};
  s.WheelGloss = 0.7f;
  s.IsABS = true;
  s.ABSSlipOffset = 0.3f;
  s.IsTCS = true;
  s.TCSRatio = 0.5f;
  s.GWheelName = GWheelName::Car_Wheel_44;
  s.CurrentTrack = Track::Darlingtom;
  // The inner quotes have to be escaped in the text and restored on reading.
  s.SettingName = "Street \"setup\" 1";
  s.DefaultWheelColliderPosXFront = 0.76f;
  s.DefaultWheelColliderPosXRear = 0.77f;
  s.MinBodyHeight = 0.3f;
  s.MaxBodyHeight = 0.6f;
  s.WheelColliderPosYOffsetFront = 0.35f;
  s.WheelColliderPosYOffsetRear = 0.36f;
  return s;
}

}  // namespace

TEST(GVehicleSettingJson, KeysFollowDeclarationOrder) {
  auto json = ToJson(GVehicleSetting{});
  std::vector<std::string> keys;
  // Iteration must give the keys in the order they were added. An object that sorted its keys
  // would start with ABSSlipOffset and fail.
  for (const auto& item : json.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, kFieldOrder);
  EXPECT_EQ(mq::json::FieldNames<GVehicleSetting>().size(), 76u);
}

TEST(GVehicleSettingJson, RoundTripsExactlyWithShortestFloatsIntegerEnumsAndColourObjects) {
  const GVehicleSetting s = Sample();
  const std::string text = ToJsonText(s);
  // Spot checks of the format: enums as numbers, such as 9 for Racing_Soft, whole floats with
  // ".0", and colours as objects with named channels. Each piece spans neighbouring fields, so it
  // also checks their order.
  for (const char* piece :
       {R"({"GVehicleEngine":8,"IsAutoShift":true,"GVehicleDrive":2,"clutchMaxTorqueTransfer":400.0,)",
        R"("GearChangeTime":0.2,"GearLength":6,"Gear1st":3.626,)", R"("GDifferential":2,)",
        R"("BrakeBias":0.62,)", R"("GVehicleTireFront":5,"GVehicleTireRear":9,)",
        R"("BodyColor":{"r":0.9,"g":0.1,"b":0.05,"a":1.0},)", R"("GWheelName":44,"CurrentTrack":5,)",
        R"("SettingName":"Street \"setup\" 1",)", R"("WheelColliderPosYOffsetRear":0.36})"})
    EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n in " << text;
  GVehicleSetting back;
  std::string error;
  ASSERT_TRUE(FromJsonText(text, back, &error)) << error;
  // Compares the floats for equality without tolerance, so the shortest printed form must still
  // identify each float exactly.
  EXPECT_EQ(back, s);
  EXPECT_EQ(ToJsonText(back), text);
}

TEST(GVehicleSettingJson, MissingKeysKeepTheZeroValue) {
  GVehicleSetting r;
  ASSERT_TRUE(FromJsonText(R"({"GearLength":4,"Gear5th":1.1,"BodyColor":{"r":1.0},"GWheelName":33})", r));
  GVehicleSetting expected;
  expected.GearLength = 4;
  expected.Gear5th = 1.1f;
  // Channels missing from a colour stay at 0, alpha included, so a colour stored with only r reads
  // back as fully transparent.
  expected.BodyColor = {1.0f, 0.0f, 0.0f, 0.0f};
  expected.GWheelName = FromInt<GWheelName>(33);  // kept as stored: names no rim
  EXPECT_EQ(r, expected);
  EXPECT_FALSE(IsDefined(r.GWheelName));

  GVehicleSetting empty;
  ASSERT_TRUE(FromJsonText("{}", empty));
  // An empty object is valid input and changes nothing.
  EXPECT_EQ(empty, GVehicleSetting{});
  EXPECT_EQ(empty.SettingName, "");
}

TEST(GVehicleSettingJson, WrongValuesLeaveTheirFieldsAtZeroAndNeverNaN) {
  GVehicleSetting r;
  std::string error;
  // Mixes four wrong values with a good one in the middle. The call returns false, yet Gear1st is
  // still read, and the error text collects every failed field instead of stopping at the first.
  // 1e12 is a proper number but exceeds the 2147483647 that a 32-bit integer can hold.
  EXPECT_FALSE(FromJsonText(
      R"({"Weight":"heavy","BrakeBias":null,"IsABS":"yes","Gear1st":3.5,"TirePressureFront":1e12})", r,
      &error));
  for (const char* field : {"Weight", "BrakeBias", "IsABS", "TirePressureFront"})
    EXPECT_NE(error.find(field), std::string::npos) << field << " in " << error;
  // Here npos is the wanted result: a field that was read correctly must not be named among the
  // errors.
  EXPECT_EQ(error.find("Gear1st"), std::string::npos);
  EXPECT_EQ(r.Weight, 0);
  EXPECT_EQ(r.BrakeBias, 0.0f);
  EXPECT_FALSE(r.IsABS);
  EXPECT_EQ(r.TirePressureFront, 0);
  EXPECT_EQ(r.Gear1st, 3.5f);

  GVehicleSetting nan;
  nan.CoMY = std::numeric_limits<float>::quiet_NaN();
  GVehicleSetting back;
  // NaN has no JSON form and is written as null, which a float field doesn't accept, so CoMY keeps
  // the zero it had in the new record.
  FromJsonText(ToJsonText(nan), back);
  EXPECT_EQ(back.CoMY, 0.0f);
}
