// The garage's "Tune" button on the real game scene: it opens the tuning screen over the garage
// on the record of the garage's current slot, the showroom car follows the edits, and the way
// back stores the slot, which the garage then shows. The scenario command's own slot garage uses
// the same screen without taking the garage's record, and gives the screen back afterwards.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include "../app/AppTestSupport.h"
#include "app/GameScene.h"
#include "app/GameScript.h"
#include "common/Const.h"
#include "menus/Garage.h"
#include "menus/GarageSlots.h"
#include "menus/GarageUI.h"
#include "menus/OutGameUI.h"
#include "platform/core/GameObject.h"
#include "platform/prefs/PrefsStore.h"
#include "platform/script/ScenarioRunner.h"
#include "tuning/SettingUI.h"
#include "vehicle/GVehicle.h"
#include "vehicle/GVehicleSettingPreset.h"

namespace mirquenta {
namespace {

using testing_support::DataDirTest;
using testing_support::GameProcess;

// Drives the running game with scripted taps, slider moves and waits, then compares what the
// tuning screen, the garage and the slot storage each report. The tests start by opening the
// garage on a model and slot, and go on to the tuning screen by the garage's own button or by the
// script command. An edit is followed through three places: the record the garage holds, the
// settings of the showroom vehicle, and the stored slot, which changes only on the way back. Fade
// alphas and the camera arm's x offset show which of the two screens is in front.
constexpr const char* kTune = "GarageUI/GarageScreen/SideCard/SettingBtn";
constexpr const char* kSteerAngle = "SettingUI/Card/SettingUISuspension/List/Content/SteerAngle/Slider";

class GarageTuningTest : public DataDirTest {
 protected:
  // The engine must run before the script is built on it, and the scene lookups come last, once
  // LaunchScene is gone. A failed assertion here skips the test body, but TearDown still runs.
  void SetUp() override {
    DataDirTest::SetUp();
    game = testing_support::StartAfterFirstRun();
    ASSERT_TRUE(game);
    script = std::make_unique<GameScript>(*game->engine, out);
    runner = &script->Runner();
    runner->WaitGone("LaunchScene", 20.0f);
    runner->WaitSeconds(0.5f);
    ui = mq::FindObjectOfType<GarageUI>();
    screen = mq::FindObjectOfType<SettingUI>();
    outGame = mq::FindObjectOfType<OutGameUI>();
    ASSERT_TRUE(ui && screen && outGame);
  }
  void TearDown() override {
    // The script refers to the game's engine, so it goes first; runner dangles from here on.
    script.reset();
    game.reset();
    DataDirTest::TearDown();
  }
  // Sets the menu state directly and reaches the rest by taps. The model and slot become part of
  // the object paths, so slot 2 taps "UserSetting2Btn". It also serves to reopen the garage after
  // it was hidden.
  void OpenGarageOn(GVehicleName model, int slot) {
    outGame->SetState(OutGameUIState::GarageMenuUI);
    runner->WaitSeconds(0.3f);
    runner->Tap("OutGameUI/GarageMenuUI/Card/VehicleGarageButton");
    runner->WaitSeconds(0.6f);
    runner->Tap("GarageUI/GarageScreen/CarCard/CarList/Content/" + std::string(ToString(model)));
    runner->WaitSeconds(0.6f);
    runner->Tap("GarageUI/GarageScreen/SideCard/Slots/UserSetting" + std::to_string(slot) + "Btn");
    runner->WaitSeconds(0.6f);
  }
  // The camera arm's sideways offset: 0 while the garage is in front, kCameraSlideX while its
  // tuning screen is open.
  float ArmX() const { return ui->garageVehicleCameraTransform->GetTransform().localPosition.x; }
  float ScreenAlpha() const { return screen->settingUICanvasGroup->alpha; }
  float GarageAlpha() const { return ui->garageUICanvasGroup->alpha; }

  std::unique_ptr<GameProcess> game;
  std::ostringstream out;
  std::unique_ptr<GameScript> script;
  // Points into script and is not owned, so it is valid only as long as script is.
  mq::script::ScenarioRunner* runner = nullptr;
  GarageUI* ui = nullptr;
  SettingUI* screen = nullptr;
  OutGameUI* outGame = nullptr;
};

TEST_F(GarageTuningTest, TuneOpensTheScreenOnTheSlotAndBackStoresItAndTheShowroomCarShowsIt) {
  OpenGarageOn(GVehicleName::mfd, 2);
  ASSERT_EQ(ui->UserSettingNum, 2);
  const float stockAngle = GVehicleSettingPreset::Get(GVehicleName::mfd)->MaxSteeringAngle;

  runner->Tap(kTune);
  runner->WaitSeconds(0.5f);
  EXPECT_TRUE(screen->IsOpen());
  EXPECT_EQ(screen->current, SettingUIContent::Engine);
  // The half second before this is long enough for the fade to finish, so the alphas are compared
  // with their end values.
  EXPECT_FLOAT_EQ(ScreenAlpha(), 1.0f);
  EXPECT_FLOAT_EQ(GarageAlpha(), 0.0f);
  EXPECT_NEAR(ArmX(), SettingUI::kCameraSlideX, 1e-3f);
  // A slot that was never stored shows the name "stock".
  EXPECT_EQ(runner->Property("SettingUI/Card/SettingNameInputField", "text"), "stock");

  // A suspension edit reaches the showroom car at once; the slot name only the record.
  runner->Tap("SettingUI/Card/SuspensionButton");
  runner->WaitSeconds(0.3f);
  // Picks a value that differs from the preset, so the edit can be seen: a stock angle of 50 gives
  // 45, any other gives 50.
  const float edited = stockAngle == 50.0f ? 45.0f : 50.0f;
  runner->SetSlider(kSteerAngle, edited);
  EXPECT_FLOAT_EQ(ui->GetGVehicleSetting().MaxSteeringAngle, edited);
  ASSERT_NE(ui->VehicleInstance(), nullptr);
  EXPECT_FLOAT_EQ(ui->VehicleInstance()->GetSettings().MaxSteeringAngle, edited);
  runner->Type("SettingUI/Card/SettingNameInputField", "street");
  // Both edits are still held in memory; nothing reaches the slot before Back is tapped.
  EXPECT_EQ(garage_slots::Read(GVehicleName::mfd, 2).state, garage_slots::SlotState::NeverStored);

  runner->Tap("SettingUI/Card/BackButton");
  runner->WaitSeconds(0.5f);
  EXPECT_FALSE(screen->IsOpen());
  EXPECT_FLOAT_EQ(ScreenAlpha(), 0.0f);
  EXPECT_FLOAT_EQ(GarageAlpha(), 1.0f);
  EXPECT_NEAR(ArmX(), 0.0f, 1e-3f);
  const garage_slots::SlotRead stored = garage_slots::Read(GVehicleName::mfd, 2);
  EXPECT_EQ(stored.state, garage_slots::SlotState::Stored);
  EXPECT_FLOAT_EQ(stored.record.MaxSteeringAngle, edited);
  EXPECT_EQ(stored.record.SettingName, "street");
  // The neighbouring slot stays empty, so Back wrote to the slot that was opened and not to the
  // first one.
  EXPECT_EQ(garage_slots::Read(GVehicleName::mfd, 1).state, garage_slots::SlotState::NeverStored);
  EXPECT_EQ(runner->Property("GarageUI/GarageScreen/SettingNameText", "text"), "street");
  EXPECT_FLOAT_EQ(ui->VehicleInstance()->GetSettings().MaxSteeringAngle, edited);
  // The typed name has reached the car too, which happens on the way back and not while typing.
  EXPECT_EQ(ui->VehicleInstance()->GetSettings().SettingName, "street");

  // Opening again shows the stored slot.
  runner->Tap(kTune);
  runner->WaitSeconds(0.5f);
  runner->Tap("SettingUI/Card/SuspensionButton");
  EXPECT_EQ(runner->Property("SettingUI/Card/SettingNameInputField", "text"), "street");
  // The label shows a whole number, so 50.0 is expected as "50".
  EXPECT_EQ(runner->Property("SettingUI/Card/SettingUISuspension/List/Content/SteerAngle/Value", "text"),
            std::to_string(static_cast<int>(edited)));
}

// The garage sits on mfd slot 1 while the command works on tgt86 slot 3. Model and slot both
// differ, so a write to the wrong record would show.
TEST_F(GarageTuningTest, TheScriptCommandTunesItsOwnSlotAndGivesTheScreenBackToTheGarage) {
  OpenGarageOn(GVehicleName::mfd, 1);
  // A copy, not a reference, so the later comparison is against the values from before the command
  // ran.
  const GVehicleSetting garageBefore = ui->GetGVehicleSetting();
  const float stockAngle = GVehicleSettingPreset::Get(GVehicleName::tgt86)->MaxSteeringAngle;
  const float edited = stockAngle == 50.0f ? 45.0f : 50.0f;

  ASSERT_TRUE(script->RunText("tuning tgt86 3\nwait 0.5s\ntap SettingUI/Card/SuspensionButton\n"
                              "slider " + std::string(kSteerAngle) + " " + std::to_string(edited) +
                              "\ntap SettingUI/Card/BackButton\nwait 0.5s\n",
                              "tune").ok)
      << out.str();
  // The command's slot is stored, the garage's record and screen are untouched.
  EXPECT_FLOAT_EQ(garage_slots::Read(GVehicleName::tgt86, 3).record.MaxSteeringAngle, edited);
  EXPECT_EQ(garage_slots::Read(GVehicleName::mfd, 1).state, garage_slots::SlotState::NeverStored);
  EXPECT_EQ(ui->GetGVehicleName(), GVehicleName::mfd);
  EXPECT_FLOAT_EQ(ui->GetGVehicleSetting().MaxSteeringAngle, garageBefore.MaxSteeringAngle);
  EXPECT_NEAR(ArmX(), 0.0f, 1e-3f);
  // The command's session is closed before the garage's own button is used again.
  ASSERT_TRUE(script->RunText("tuning close\n", "close").ok) << out.str();

  // Tune on the garage again edits the garage's slot of its own model.
  runner->Tap(kTune);
  runner->WaitSeconds(0.5f);
  EXPECT_NEAR(ArmX(), SettingUI::kCameraSlideX, 1e-3f);
  runner->Tap("SettingUI/Card/SuspensionButton");
  runner->SetSlider(kSteerAngle, edited);
  EXPECT_FLOAT_EQ(ui->VehicleInstance()->GetSettings().MaxSteeringAngle, edited);
  runner->Tap("SettingUI/Card/BackButton");
  runner->WaitSeconds(0.5f);
  EXPECT_FLOAT_EQ(garage_slots::Read(GVehicleName::mfd, 1).record.MaxSteeringAngle, edited);
  // The tap on Tune took the model from the garage, not the one the command had last worked on.
  EXPECT_EQ(garage_slots::Read(GVehicleName::tgt86, 1).state, garage_slots::SlotState::NeverStored);
}

// Leaving the garage area or changing track closes the garage under an open tuning screen.
TEST_F(GarageTuningTest, AGarageThatClosesUnderTheScreenClosesItWithoutStoring) {
  OpenGarageOn(GVehicleName::mfd, 1);
  runner->Tap(kTune);
  runner->WaitSeconds(0.5f);
  runner->Tap("SettingUI/Card/SuspensionButton");
  // Leaves an edit pending that has not been stored when the garage closes.
  runner->SetSlider(kSteerAngle, 33.0f);
  ASSERT_TRUE(screen->IsOpen());

  // Hides the garage directly, without Back, which is the path that stores.
  mq::FindObjectOfType<Garage>()->HideGarage();
  runner->WaitSeconds(0.5f);
  EXPECT_FALSE(screen->IsOpen());
  // The section falls back to Engine although Suspension was open.
  EXPECT_EQ(screen->current, SettingUIContent::Engine);
  EXPECT_FLOAT_EQ(ScreenAlpha(), 0.0f);
  // Unlike after Back, the garage does not fade in again, since it is closed as well.
  EXPECT_FLOAT_EQ(GarageAlpha(), 0.0f);
  EXPECT_NEAR(ArmX(), 0.0f, 1e-3f);
  EXPECT_EQ(garage_slots::Read(GVehicleName::mfd, 1).state, garage_slots::SlotState::NeverStored);

  // The garage opens again on the stored (stock) slot, and so does the tuning screen.
  OpenGarageOn(GVehicleName::mfd, 1);
  runner->Tap(kTune);
  runner->WaitSeconds(0.5f);
  EXPECT_TRUE(screen->IsOpen());
  // The slot was never stored, so the record comes from the preset again and the pending 33 is
  // gone.
  EXPECT_FLOAT_EQ(ui->GetGVehicleSetting().MaxSteeringAngle, GVehicleSettingPreset::Get(GVehicleName::mfd)->MaxSteeringAngle);
}

}  // namespace
}  // namespace mirquenta
