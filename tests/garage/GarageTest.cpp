// The garage on the real game scene: its area (ghost on entering, release and close on leaving,
// other cars ignored), the focus and slot blockers, slots read and stored, the take-car path,
// and the orbit camera's pitch bands.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <sstream>
#include <string>

#include "../app/AppTestSupport.h"
#include "app/GameScene.h"
#include "common/Const.h"
#include "menus/EngineWheelPopup.h"
#include "menus/Garage.h"
#include "menus/GarageArea.h"
#include "menus/GarageSlots.h"
#include "menus/GarageUI.h"
#include "menus/ObservationCamera.h"
#include "menus/OutGameUI.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/prefs/PrefsStore.h"
#include "platform/script/ScenarioRunner.h"
#include "storage/Enc.h"
#include "storage/PlayerPrefsEx.h"
#include "vehicle/GVehicle.h"
#include "vehicle/GVehicleContext.h"
#include "vehicle/GVehicleInstanceContainer.h"
#include "vehicle/GVehicleSettingPreset.h"
#include "vehicle/GVehicleTemplates.h"

namespace mirquenta {
namespace {

using testing_support::DataDirTest;
using testing_support::GameProcess;

// ---- The orbit camera's pitch bands -------------------------------------------------------------

struct DragCase {
  const char* name;
  // Degrees on a scale where looking up wraps round, so 340 stands for 20 above level.
  float pitch;
  float dy;  // pixels, up positive
  // The start pitch minus 0.3 degrees per pixel, or the start pitch unchanged when the result
  // falls outside the bands.
  float expectedPitch;
};

// GoogleTest finds this by argument lookup and prints the case name instead of the raw bytes of
// the struct.
void PrintTo(const DragCase& c, std::ostream* os) { *os << c.name; }

class OrbitPitch : public ::testing::TestWithParam<DragCase> {};

TEST_P(OrbitPitch, StaysInItsBandsWhileTheYawAlwaysFollows) {
  const DragCase c = GetParam();
  // 100 px of drag at the start speed is 30 degrees.
  const mq::Vec3 out = ObservationCamera::DraggedAngles(mq::Vec3(c.pitch, 40.0f, 5.0f), mq::Vec2(50.0f, c.dy), 30.0f, 310.0f, 20.0f);
  EXPECT_NEAR(out.x, c.expectedPitch, 1e-3f);
  // The yaw moves by 50 * 0.3 = 15 from 40, even in the cases where the pitch is refused.
  EXPECT_NEAR(out.y, 55.0f, 1e-3f);  // 50 px sideways
  EXPECT_EQ(out.z, 0.0f);
}

// A refused drag is dropped whole, not clamped to the edge: 15 + 9 = 24 stays at 15, and 315 - 9 =
// 306 stays at 315. The edge itself is allowed, as 14 + 6 = 20 shows. From 0, a drag to -12 is
// refused although -12 and 348 are the same direction, because the result is not wrapped before
// the check. The names become part of the test names, so they have to be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(
    Bands, OrbitPitch,
    ::testing::Values(DragCase{"DownWithinLowerBand", 0.0f, -30.0f, 9.0f}, DragCase{"PastTwentyRefused", 15.0f, -30.0f, 15.0f},
                      DragCase{"ExactlyTwentyTaken", 14.0f, -20.0f, 20.0f}, DragCase{"BelowMinusTenInLowerBandRefused", 0.0f, 40.0f, 0.0f},
                      DragCase{"UpperBandMovesUp", 340.0f, 30.0f, 331.0f}, DragCase{"PastThreeTenRefused", 315.0f, 30.0f, 315.0f},
                      DragCase{"UpperBandUpToThreeSeventy", 360.0f, -30.0f, 369.0f},
                      DragCase{"GapBetweenBandsRefused", 100.0f, -3.0f, 100.0f}),
    [](const ::testing::TestParamInfo<DragCase>& info) { return std::string(info.param.name); });

// ---- The game scene with its garage -------------------------------------------------------------

class GarageTest : public DataDirTest {
 protected:
  void SetUp() override {
    DataDirTest::SetUp();
    game = testing_support::StartAfterFirstRun();
    ASSERT_TRUE(game);
    runner = std::make_unique<mq::script::ScenarioRunner>(*game->engine, out);
    // The lookups below need the game scene in place, so the launch scene has to be gone first.
    runner->WaitGone("LaunchScene", 20.0f);
    runner->WaitSeconds(0.5f);
    garage = mq::FindObjectOfType<Garage>();
    ui = mq::FindObjectOfType<GarageUI>();
    area = mq::FindObjectOfType<GarageArea>();
    outGame = mq::FindObjectOfType<OutGameUI>();
    container = mq::FindObjectOfType<GVehicleInstanceContainer>();
    // A fatal failure here makes GoogleTest skip the test body, so the tests use these pointers
    // without checking them again.
    ASSERT_TRUE(garage && ui && area && outGame && container && container->GetPlayerGVehicle());
  }
  void TearDown() override {
    // The runner works on the game's engine, so it goes first, and the game goes before the base
    // fixture cleans up.
    runner.reset();
    game.reset();
    DataDirTest::TearDown();
  }
  // Asked afresh on each call, because taking a car from the garage replaces the player's vehicle
  // and a kept pointer would name the old one.
  GVehicle* Player() const { return container->GetPlayerGVehicle(); }
  // Goes through the real menu button, so the garage's own opening code runs. The waits give each
  // screen time to appear before the next tap or check.
  void Open() {
    outGame->SetState(OutGameUIState::GarageMenuUI);
    runner->WaitSeconds(0.3f);
    runner->Tap("OutGameUI/GarageMenuUI/Card/VehicleGarageButton");
    runner->WaitSeconds(0.6f);
  }
  // Values come back as text, so the tests compare with strings such as "true" or "1".
  std::string Prop(const std::string& path, const std::string& property) { return runner->Property(path, property); }
  // List entries are named after their model, which lets a test tap a car without knowing its
  // place in the list.
  static std::string Entry(GVehicleName name) { return "GarageUI/GarageScreen/CarCard/CarList/Content/" + std::string(ToString(name)); }

  std::unique_ptr<GameProcess> game;
  std::ostringstream out;
  std::unique_ptr<mq::script::ScenarioRunner> runner;
  // These point into the running game's scene and own nothing; they are valid until TearDown
  // resets the game.
  Garage* garage = nullptr;
  GarageUI* ui = nullptr;
  GarageArea* area = nullptr;
  OutGameUI* outGame = nullptr;
  GVehicleInstanceContainer* container = nullptr;
};

TEST_F(GarageTest, TheAreaGhostsOnlyThePlayersCarAndLeavingItReleasesTheCarAndClosesTheGarage) {
  // The first car stands at the spawn point, inside the area.
  EXPECT_TRUE(area->PlayerVehicleInside());
  EXPECT_EQ(Player()->GetState(), GVehicleState::Stealth);

  // Another car driven into the zone is left as it is, and the player's car going away still counts.
  GVehicle* other = GVehicleTemplates::Build(GVehicleName::nr35, area->GetTransform().Position() + mq::Vec3(3.0f, 0.5f, 0.0f),
                                             mq::Quat(1.0f, 0.0f, 0.0f, 0.0f));
  ASSERT_NE(other, nullptr);
  // Set to a known state, so any change made by the area would show in the later checks.
  other->SetState(GVehicleState::Show);
  Open();
  ASSERT_TRUE(garage->IsOpen());
  EXPECT_EQ(Prop("GarageUI/GarageScreen", "visible"), "true");
  EXPECT_NE(ui->VehicleInstance(), nullptr);
  // Exactly one of the two cameras is enabled at a time: the garage's while open, the game's after
  // closing.
  EXPECT_FALSE(garage->gameCamera->IsEnabled());
  EXPECT_TRUE(garage->garageCamera->IsEnabled());

  // Moved directly rather than driven, far enough to be outside the area by the next check.
  Player()->GetTransform().SetPosition(mq::Vec3(0.0f, 0.5f, 300.0f));
  runner->WaitFrames(2);
  EXPECT_FALSE(area->PlayerVehicleInside());
  EXPECT_EQ(other->GetState(), GVehicleState::Show);
  // Leaving does not make the car solid at once; it passes through this waiting state first.
  EXPECT_EQ(Player()->GetState(), GVehicleState::Release_Stealth);
  EXPECT_FALSE(garage->IsOpen());
  EXPECT_TRUE(garage->gameCamera->IsEnabled());
  EXPECT_FALSE(garage->garageCamera->IsEnabled());
  EXPECT_EQ(outGame->GetState(), OutGameUIState::MenuUI);
  // The state changes at once, but the screens need a moment to disappear, so visibility is
  // checked after a wait.
  runner->WaitSeconds(0.3f);
  EXPECT_EQ(Prop("GarageUI/GarageScreen", "visible"), "false");
  // The way into the garage is hidden while the player's car stands outside the area.
  EXPECT_EQ(Prop("OutGameUI/MenuUI/GarageButton", "visible"), "false");
  EXPECT_EQ(ui->VehicleInstance(), nullptr);
  // Released: solid again once a second has passed without touching another car.
  runner->WaitSeconds(1.3f);
  // About 1.6 seconds have passed since the car left, well over the second it needs.
  EXPECT_EQ(Player()->GetState(), GVehicleState::Show);
  // Back in: a ghost again.
  Player()->GetTransform().SetPosition(area->GetTransform().Position() + mq::Vec3(0.0f, 0.5f, 0.0f));
  runner->WaitFrames(2);
  EXPECT_EQ(Player()->GetState(), GVehicleState::Stealth);
  EXPECT_EQ(other->GetState(), GVehicleState::Show);
}

TEST_F(GarageTest, OpeningFreezesThePlayersCarInNeutralAndFocusesItsModel) {
  Open();
  EXPECT_EQ(ui->GetGVehicleName(), Player()->gVehicleName);
  // The focused model's entry is marked, the others are not.
  const GVehicleName another = Player()->gVehicleName == GVehicleName::mfd ? GVehicleName::nr35 : GVehicleName::mfd;
  // Compares two entries with each other, so the test does not depend on the actual highlight
  // colour.
  EXPECT_NE(Prop(Entry(Player()->gVehicleName), "color"), Prop(Entry(another), "color"));
  EXPECT_EQ(Player()->rigidBody->Constraints(), mq::RigidbodyConstraints::FreezeAll);
  // The guard over the outer menu is up as long as the garage is open and drops when it closes.
  EXPECT_EQ(Prop("OutGameUI/Guard", "alpha"), "1");
  runner->Tap("GarageUI/GarageScreen/BottomBar/CloseButton");
  runner->WaitSeconds(0.3f);
  EXPECT_FALSE(garage->IsOpen());
  // Closing has to lift the freeze, or the car could not be driven afterwards.
  EXPECT_EQ(Player()->rigidBody->Constraints(), mq::RigidbodyConstraints::None);
  EXPECT_EQ(Prop("OutGameUI/Guard", "alpha"), "0");
}

TEST_F(GarageTest, BlockersRefuseASecondPressWhileAFocusOrASlotChangeRuns) {
  Open();
  runner->Tap(Entry(GVehicleName::nr35));
  EXPECT_EQ(ui->GetGVehicleName(), GVehicleName::nr35);
  // The list is covered for 0.4 s: the next entry's press does not reach it.
  EXPECT_ANY_THROW(runner->Tap(Entry(GVehicleName::mfd)));  // the blocker is on top of it
  // The refused press changes nothing and is not queued for later either.
  EXPECT_EQ(ui->GetGVehicleName(), GVehicleName::nr35);
  // Slightly longer than the 0.4 s cover, so the same tap now gets through.
  runner->WaitSeconds(0.45f);
  runner->Tap(Entry(GVehicleName::mfd));
  EXPECT_EQ(ui->GetGVehicleName(), GVehicleName::mfd);
  runner->WaitSeconds(0.6f);

  runner->Tap("GarageUI/GarageScreen/SideCard/Slots/UserSetting2Btn");
  EXPECT_EQ(ui->UserSettingNum, 2);
  // The slot buttons have a cover of their own after a change; the same tap succeeds once 0.55 s
  // have passed.
  EXPECT_ANY_THROW(runner->Tap("GarageUI/GarageScreen/SideCard/Slots/UserSetting3Btn"));
  EXPECT_EQ(ui->UserSettingNum, 2);
  runner->WaitSeconds(0.55f);
  runner->Tap("GarageUI/GarageScreen/SideCard/Slots/UserSetting3Btn");
  EXPECT_EQ(ui->UserSettingNum, 3);
  // The slot is shared by all models: the next model opens on slot 3.
  runner->WaitSeconds(0.6f);
  runner->Tap(Entry(GVehicleName::be89));
  EXPECT_EQ(ui->GetGVehicleName(), GVehicleName::be89);
  EXPECT_EQ(ui->UserSettingNum, 3);
}

TEST_F(GarageTest, AnUnstoredSlotReadsAsStockWithoutAWriteAndAWheelChangeIsLostOnASlotChange) {
  Open();
  const GVehicleName model = ui->GetGVehicleName();
  const auto stock = GVehicleSettingPreset::Get(model);
  ASSERT_TRUE(stock);
  // Checked before and after the edits: reading, changing a wheel and switching slots must all
  // leave the three slots without a key.
  for (int slot = 1; slot <= 3; ++slot) EXPECT_FALSE(PlayerPrefsEx::HasKey(garage_slots::Key(model, slot))) << slot;
  EXPECT_EQ(ui->GetGVehicleSetting(), *stock);
  EXPECT_EQ(Prop("GarageUI/GarageScreen/SettingNameText", "text"), stock->SettingName);
  runner->WaitSeconds(0.6f);
  // Picks a wheel that differs from stock, since otherwise the change and its loss could not be
  // seen: stock wheel 4 gives 5, any other stock wheel gives 4.
  const GWheelName other = stock->GWheelName == GWheelName::Car_Wheel_4 ? GWheelName::Car_Wheel_5 : GWheelName::Car_Wheel_4;
  ui->ChangeGWheel(other);
  EXPECT_EQ(ui->GetGVehicleSetting().GWheelName, other);
  // Slot 2 is unstored too, so loading it brings the stock record back and drops the wheel held
  // only in memory.
  ui->ApplyUserSetting(2, false);
  EXPECT_EQ(ui->GetGVehicleSetting().GWheelName, stock->GWheelName);
  for (int slot = 1; slot <= 3; ++slot) EXPECT_FALSE(PlayerPrefsEx::HasKey(garage_slots::Key(model, slot))) << slot;
}

TEST_F(GarageTest, AnUnreadableSlotReadsAsStockLogsOnceAndKeepsItsValueUntilSaved) {
  const GVehicleName model = GVehicleName::nr35;
  const std::string key = garage_slots::Key(model, 2);
  // The slot number is appended to the model's key, so each model has its own set of slots.
  EXPECT_EQ(key, GVehicleContext::GetSettingPrefsKey(model) + "2");
  struct Case {
    const char* what;
    // Decides which layer fails: false puts plain text where cipher text is expected, true stores
    // text that deciphers well but is no usable record.
    bool enciphered;
    const char* text;
  };
  for (const Case c : {Case{"not enciphered", false, "not-a-cipher-text"}, Case{"not JSON", true, "{broken"},
                       Case{"not a record", true, "[1, 2, 3]"}, Case{"wrong field types", true, R"({"GVehicleEngine":"fast"})"}}) {
    // The plain case bypasses PlayerPrefsEx but still enciphers the key, so the entry is found and
    // only its value is bad. This relies on EncryptString giving the same result for the same key
    // each time.
    if (c.enciphered)
      PlayerPrefsEx::SetString(key, c.text);
    else
      mq::Prefs::SetString(Enc::EncryptString(key), c.text);
    mq::Prefs::Save();
    // The raw stored text, compared again after the read to show that reading does not repair or
    // erase it.
    const std::string before = mq::Prefs::GetString(Enc::EncryptString(key));
    // Created anew in each round, so the count of one warning belongs to this case alone.
    mq::LogCapture log;
    const garage_slots::SlotRead read = garage_slots::Read(model, 2);
    EXPECT_EQ(read.state, garage_slots::SlotState::Unreadable) << c.what;
    EXPECT_EQ(read.record, *GVehicleSettingPreset::Get(model)) << c.what;
    EXPECT_EQ(log.Count(mq::LogLevel::Warning), 1) << c.what;
    EXPECT_EQ(mq::Prefs::GetString(Enc::EncryptString(key)), before) << c.what;
  }
  // The garage shows stock for it and leaves it alone until the player stores the slot.
  GVehicleSetting mine = *GVehicleSettingPreset::Get(model);
  mine.SettingName = "mine";
  // Storing replaces the unreadable value left by the last case.
  ASSERT_TRUE(garage_slots::Store(model, 2, mine));
  const garage_slots::SlotRead read = garage_slots::Read(model, 2);
  EXPECT_EQ(read.state, garage_slots::SlotState::Stored);
  EXPECT_EQ(read.record, mine);
  // Slots run from 1 to 3; a number outside is refused and leaves no key behind.
  EXPECT_FALSE(garage_slots::Store(model, 4, mine));
  EXPECT_FALSE(PlayerPrefsEx::HasKey(garage_slots::Key(model, 4)));
  // A record that lacks fields keeps the stock values for them.
  PlayerPrefsEx::SetString(key, R"({"SettingName":"short"})");
  const garage_slots::SlotRead partial = garage_slots::Read(model, 2);
  EXPECT_EQ(partial.state, garage_slots::SlotState::Stored);
  EXPECT_EQ(partial.record.SettingName, "short");
  EXPECT_EQ(partial.record.GVehicleEngine, GVehicleSettingPreset::Get(model)->GVehicleEngine);
}

TEST_F(GarageTest, TakingACarStoresTheSlotAndDrivesItFromTheGarageSpawnAsAGhost) {
  Open();
  runner->Tap(Entry(GVehicleName::be89));
  // Outlasts the cover that follows a focus change, or the slot tap would throw; the next wait
  // does the same for the slot cover.
  runner->WaitSeconds(0.5f);
  runner->Tap("GarageUI/GarageScreen/SideCard/Slots/UserSetting2Btn");
  runner->WaitSeconds(0.6f);
  runner->Tap("GarageUI/GarageScreen/SideCard/RimList/Content/Rim 4");
  // Kept only to compare addresses; the old car is not used after the switch.
  GVehicle* before = Player();
  runner->Tap("GarageUI/GarageScreen/BottomBar/SelectButton");
  runner->WaitFrames(3);
  GVehicle* taken = Player();
  ASSERT_NE(taken, nullptr);
  EXPECT_NE(taken, before);
  EXPECT_EQ(taken->gVehicleName, GVehicleName::be89);
  EXPECT_EQ(taken->GetSettings().GWheelName, GWheelName::Car_Wheel_4);
  EXPECT_EQ(taken->GetState(), GVehicleState::Stealth);
  EXPECT_FALSE(garage->IsOpen());
  // Taking the car saves the chosen slot as well, with no separate save step.
  EXPECT_EQ(garage_slots::Read(GVehicleName::be89, 2).record.GWheelName, GWheelName::Car_Wheel_4);
  // The fallback of -1 keeps a missing key from passing as a model.
  EXPECT_EQ(PlayerPrefsEx::GetInt(Const::PrefsKey::GVehicleName, -1), static_cast<int>(GVehicleName::be89));
  // The driven car's record is kept under its own key, apart from the slot it came from.
  EXPECT_EQ(PlayerPrefsEx::GetObject(Const::PrefsKey::GVehicleSetting, GVehicleSetting{}).GWheelName, GWheelName::Car_Wheel_4);
  // The next opening focuses the car being driven, on the slot chosen last.
  Open();
  EXPECT_EQ(ui->GetGVehicleName(), GVehicleName::be89);
  EXPECT_EQ(ui->UserSettingNum, 2);
  EXPECT_EQ(ui->GetGVehicleSetting().GWheelName, GWheelName::Car_Wheel_4);
}

TEST_F(GarageTest, ResetStoresTheStockRecordAndThePopupTogglesWithoutFocusChangingIt) {
  Open();
  GVehicleSetting edited = ui->GetGVehicleSetting();
  edited.SettingName = "edited";
  // Written straight to storage, so the garage does not show it until the slot is applied again on
  // the next line.
  ASSERT_TRUE(garage_slots::Store(ui->GetGVehicleName(), ui->UserSettingNum, edited));
  ui->ApplyUserSetting(ui->UserSettingNum, true);
  EXPECT_EQ(ui->GetGVehicleSetting().SettingName, "edited");
  ui->ResetSetting();
  EXPECT_EQ(ui->GetGVehicleSetting(), *GVehicleSettingPreset::Get(ui->GetGVehicleName()));
  // Reset writes the stock record instead of removing the key, so the slot counts as stored even
  // though its contents equal stock.
  EXPECT_EQ(garage_slots::Read(ui->GetGVehicleName(), ui->UserSettingNum).state, garage_slots::SlotState::Stored);

  EngineWheelPopup* popup = ui->engineWheelPopup.Get();
  ASSERT_NE(popup, nullptr);
  runner->WaitSeconds(0.5f);
  runner->Tap("GarageUI/GarageScreen/BottomBar/EngineWheelButton");
  EXPECT_TRUE(popup->isShowing);
  // Focusing another car leaves the popup open, and its text follows the new model.
  runner->Tap(Entry(GVehicleName::mfd));
  EXPECT_TRUE(popup->isShowing);
  EXPECT_NE(Prop("GarageUI/GarageScreen/EngineWheelPopup/EngineText", "text").find("mfd"), std::string::npos);
  // The button that opened the popup also closes it.
  runner->Tap("GarageUI/GarageScreen/BottomBar/EngineWheelButton");
  EXPECT_FALSE(popup->isShowing);
}

}  // namespace
}  // namespace mirquenta
