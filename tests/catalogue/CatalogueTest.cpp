/*
 * Checks the vehicle catalogue as data: show names and settings keys, the setting record of each
 * car, the engine and tire tables, and the component that serves engine rows. Several tests walk
 * kAll, so a value listed there is covered without being named here. A lookup with a value outside
 * the enum has to give an empty name or a result that tests false. The last test alone builds an
 * engine and a game object first; the others call the lookups directly.
 */
#include <gtest/gtest.h>

#include <set>

#include "vehicle/GVehicleContext.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "vehicle/GVehicleEngineData.h"
#include "vehicle/GVehicleEnginePreset.h"
#include "vehicle/GVehicleSettingPreset.h"
#include "vehicle/GVehicleTirePreset.h"

using namespace mirquenta;

TEST(Catalogue, ShowNamesAndSlotKeys) {
  struct Case {
    GVehicleName name;
    const char* show;
    const char* key;
  };
  for (Case c : {Case{GVehicleName::evoX, "mevoX", "evoX_v1"}, Case{GVehicleName::tgt86_dspec, "tgt86 st", "tgt86_dspec_v1"},
                 Case{GVehicleName::svgts13, "svgts '13", "svgts13_v1"}, Case{GVehicleName::mb190e2_5, "mb190e2.5", "mb190e2_5_v1"}}) {
    EXPECT_EQ(GVehicleContext::GetShowName(c.name), c.show);
    EXPECT_EQ(GVehicleContext::GetSettingPrefsKey(c.name), c.key);
  }
  // Every model has exactly one record and its own key prefix.
  std::set<std::string> keys;
  // The set swallows duplicates, so two models sharing a key would leave 41 entries instead of 42.
  for (GVehicleName name : kAll<GVehicleName>) keys.insert(GVehicleContext::GetSettingPrefsKey(name));
  EXPECT_EQ(keys.size(), 42u);
  EXPECT_EQ(GVehicleContext::GetShowName(static_cast<GVehicleName>(42)), "");
}

TEST(Presets, DefaultCarRecordAndFreshCopies) {
  auto a = GVehicleSettingPreset::Get(GVehicleName::tgt86);
  auto b = GVehicleSettingPreset::Get(GVehicleName::tgt86);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
  // Writing through one result and reading the other tells copies from a shared record: with a
  // shared one, b would read 999.
  a->Weight = 999;
  EXPECT_EQ(b->Weight, 1160) << "each call builds its own record";
  EXPECT_EQ(b->GVehicleEngine, GVehicleEngine::b4_200hp_tgt86);
  EXPECT_EQ(b->GearLength, 6);
  EXPECT_FLOAT_EQ(b->Gear6th, 0.767f);
  EXPECT_FLOAT_EQ(b->DifferentialGearRatio, 4.1f);
  EXPECT_FLOAT_EQ(b->SuspensionSpringRateFront, 40000);
  EXPECT_FLOAT_EQ(b->TireRadiusFront, 0.312f);
  EXPECT_FLOAT_EQ(b->CoMY, 0.465f);
  EXPECT_EQ(b->GWheelName, GWheelName::Car_Wheel_1);
  EXPECT_EQ(b->SettingName, "stock");
  EXPECT_FALSE(GVehicleSettingPreset::Get(static_cast<GVehicleName>(42)));
}

TEST(Presets, EveryModelIsDrivable) {
  int drift = 0;
  for (GVehicleName name : kAll<GVehicleName>) {
    SCOPED_TRACE(std::string(ToString(name)));
    auto s = GVehicleSettingPreset::Get(name);
    ASSERT_TRUE(s);
    EXPECT_GE(s->GearLength, 4);
    EXPECT_LE(s->GearLength, 8);
    // Listed in gear order, so index i holds gear i + 1: with GearLength 6, indexes 0 to 5 must be
    // positive.
    const float gears[] = {s->Gear1st, s->Gear2nd, s->Gear3rd, s->Gear4th, s->Gear5th, s->Gear6th, s->Gear7th, s->Gear8th};
    for (int i = 0; i < s->GearLength; ++i) EXPECT_GT(gears[i], 0.0f) << "gear " << i + 1;
    // Together with the loop above this limits cars to seven gears in practice, since a GearLength
    // of 8 would need a positive eighth ratio.
    EXPECT_FLOAT_EQ(s->Gear8th, 0.0f);
    EXPECT_TRUE(IsDefined(s->GWheelName));
    EXPECT_EQ(s->GVehicleTireFront, s->GVehicleTireRear);
    EXPECT_GT(s->BrakeTorque, 0.0f);
    // Ties two tables together: raising an engine's torque figure may require a higher clutch
    // limit in each car that uses it.
    EXPECT_GE(s->clutchMaxTorqueTransfer, BuildEngineData(s->GVehicleEngine)->PeakRpmTorque);
    EXPECT_FLOAT_EQ(s->BodyColor.a, 1.0f);
    drift += s->SettingName == "drift";
    if (s->SettingName == "drift") {
      EXPECT_EQ(s->GDifferential, GDifferential::Locked);
      EXPECT_FLOAT_EQ(s->MaxSteeringAngle, 45.0f);
    }
  }
  EXPECT_EQ(drift, 5);
}

TEST(Presets, EngineAndTireTables) {
  auto be89 = BuildEngineData(GVehicleEngine::i6_340hp_be89);
  ASSERT_TRUE(be89);
  EXPECT_EQ(be89->ShowName, "i6 330hp - be89");
  // Power comes from the row, not from the enumerator's name: i6_340hp_be89 holds 330.
  EXPECT_EQ(be89->HorsePower, 330);
  EXPECT_EQ(BuildEngineData(GVehicleEngine::v12_460hp_amdb9)->IdleRpm, 1000);
  EXPECT_FLOAT_EQ(BuildEngineData(GVehicleEngine::i4_140hp_t68ea)->RealisticEngineSoundDopplerAmount, 0.86f);
  EXPECT_FALSE(BuildEngineData(static_cast<GVehicleEngine>(42)));

  // Starting at zero forces the first compound to have a positive D; after that each must be
  // strictly greater than the one before, so equal values fail too.
  float lastPeak = 0.0f;
  for (GVehicleTire tire : kAll<GVehicleTire>) {
    auto data = GVehicleTirePreset::GetTireData(tire);
    ASSERT_TRUE(data);
    EXPECT_GT(data->D, lastPeak) << "peak grip rises from Waste to Racing_Soft";
    lastPeak = data->D;
  }
  EXPECT_FALSE(GVehicleTirePreset::GetTireData(static_cast<GVehicleTire>(10)));
}

TEST(Presets, EnginePresetServiceHoldsEverySampleItsRowsName) {
  mq::Engine engine;
  mq::GameObject::Create("EnginePreset")->AddComponent<GVehicleEnginePreset>();
  GVehicleEnginePreset* preset = GVehicleEnginePreset::Instance();
  ASSERT_NE(preset, nullptr);
  for (GVehicleEngine e : kAll<GVehicleEngine>) {
    auto row = preset->GetEngineData(e);
    ASSERT_TRUE(row) << ToString(e);
    // Catches a row filed under another engine's value.
    EXPECT_EQ(row->GVehicleEngine, e);
    EXPECT_TRUE(preset->HoldsSample(row->VPAudioEngineClip)) << row->VPAudioEngineClip;
  }
  // Each call hands out its own record.
  auto a = preset->GetEngineData(GVehicleEngine::i4_140hp_t68ea);
  a->ShowName = "changed";
  EXPECT_EQ(preset->GetEngineData(GVehicleEngine::i4_140hp_t68ea)->ShowName, "i4 140hp - tae86");
  // Probes below the range, where the table tests probe above it.
  EXPECT_FALSE(preset->GetEngineData(static_cast<GVehicleEngine>(-1)));
}
