// The out-game screens of the real game scene, driven through their controls: the state machine
// and its edge cases, the menu's slide, network colours and home-garage lock, the tutorial's
// numbering, the configuration's volumes and records, the track selection, the credits.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "../app/AppTestSupport.h"
#include "common/Const.h"
#include "common/Browser.h"
#include "app/GameScene.h"
#include "audio/TovikAudioMixer.h"
#include "menus/ConfigUI.h"
#include "driving/LongTapButton.h"
#include "menus/Credits.h"
#include "menus/MenuUI.h"
#include "menus/Notice.h"
#include "menus/OkCancelPopup.h"
#include "menus/OutGameUI.h"
#include "menus/TrackUI.h"
#include "platform/core/GameObject.h"
#include "platform/render/RenderSystem.h"
#include "platform/script/ScenarioRunner.h"
#include "storage/PlayerPrefsEx.h"
#include "tracks/TrackContext.h"
#include "tracks/TrackPictures.h"
#include "tracks/TrackSceneManager.h"
#include "vehicle/GVehicle.h"
#include "vehicle/GVehicleInstanceContainer.h"
#include "vehicle/GVehicleSettingPreset.h"

namespace mirquenta {
namespace {

using testing_support::DataDirTest;
using testing_support::GameProcess;

// Starts the game for each test and works its screens by object path through a ScenarioRunner on
// the game's own engine. The raw pointers are looked up in the running scene and not owned, so
// they are good only while game lives.
class ScreensTest : public DataDirTest {
 protected:
  void SetUp() override {
    DataDirTest::SetUp();
    // Start on the menu, as every run after the first does.
    game = testing_support::StartAfterFirstRun();
    ASSERT_TRUE(game);
    runner = std::make_unique<mq::script::ScenarioRunner>(*game->engine, out);
    outGame = mq::FindObjectOfType<OutGameUI>();
    menu = mq::FindObjectOfType<MenuUI>();
    config = mq::FindObjectOfType<ConfigUI>();
    // A fatal failure in SetUp keeps the test body from running, which is why the tests use these
    // three pointers without checking them again.
    ASSERT_TRUE(outGame && menu && config);
    // The launch scene, with its own handle on the mixer, is gone before the screens are used.
    runner->WaitGone("LaunchScene", 20.0f);
    runner->WaitSeconds(0.5f);
  }
  // The runner refers to the engine inside game, so it goes first. The game is then closed before
  // the base fixture does its own clean-up.
  void TearDown() override {
    runner.reset();
    game.reset();
    DataDirTest::TearDown();
  }
  std::string Prop(const std::string& path, const std::string& property) { return runner->Property(path, property); }
  // Properties come back as text, so the flag is compared with the word and not with a bool.
  bool Visible(const std::string& panel) { return Prop("OutGameUI/" + panel, "visible") == "true"; }
  // The panels on screen once the fades have run.
  std::set<std::string> Shown() {
    runner->WaitSeconds(0.3f);
    // Returning a set lets one comparison check both sides: equal to {"MenuUI"} means the menu is
    // visible and the seven other panels are not. A call also moves game time on by 0.3 s.
    std::set<std::string> shown;
    // A new panel has to be added to this list, or the checks for a single visible panel will not
    // notice it.
    for (const char* panel : {"MenuUI", "NetworkUI", "ConfigUI", "WorldMapUI", "GarageMenuUI", "TrackUI",
                              "CreditAndLisenseUI", "TutorialUI"})
      if (Visible(panel)) shown.insert(panel);
    return shown;
  }

  std::unique_ptr<GameProcess> game;
  std::ostringstream out;
  std::unique_ptr<mq::script::ScenarioRunner> runner;
  OutGameUI* outGame = nullptr;
  MenuUI* menu = nullptr;
  ConfigUI* config = nullptr;
};

TEST_F(ScreensTest, AtMostOnePanelShowsNoneHidesAllAndStatesOutsideTheEnumerationChangeNothing) {
  EXPECT_EQ(Shown(), std::set<std::string>{"MenuUI"});
  outGame->SetState(OutGameUIState::None);
  EXPECT_TRUE(Shown().empty());
  outGame->SetState(OutGameUIState::MenuUI);
  EXPECT_EQ(Shown(), std::set<std::string>{"MenuUI"});

  // The drawer has to be open, and its slide finished, before a button inside it is tapped.
  runner->Tap("OutGameUI/MenuUI/MenuUIParent/Tab/OpenButton");
  runner->WaitSeconds(0.3f);
  runner->Tap("OutGameUI/MenuUI/MenuUIParent/Drawer/WorldMapButton");
  EXPECT_EQ(Shown(), std::set<std::string>{"WorldMapUI"});
  // The value is stored and read back as given, but the panel on screen stays. The world map is in
  // front here, so a fallback to the menu would be noticed.
  for (int value : {9, -1, 1000}) {
    outGame->SetState(static_cast<OutGameUIState>(value));
    EXPECT_EQ(static_cast<int>(outGame->GetState()), value);
    EXPECT_EQ(Shown(), std::set<std::string>{"WorldMapUI"}) << value;
  }
  // The guard lies over the driving controls only when asked.
  EXPECT_EQ(Prop("OutGameUI/Guard", "blocks"), "false");
  outGame->EnableGuard();
  EXPECT_EQ(Prop("OutGameUI/Guard", "blocks"), "true");
  // Closed again in the same frame: the last request wins.
  outGame->DisableGuard();
  EXPECT_EQ(Prop("OutGameUI/Guard", "blocks"), "false");
  // No frame ran between the two requests. The wait shows that nothing started by EnableGuard goes
  // on to raise the alpha afterwards.
  runner->WaitSeconds(0.3f);
  EXPECT_EQ(Prop("OutGameUI/Guard", "alpha"), "0");
}

// Compares screen rectangles right after each SetState. No frame runs in between, so the banners
// must have their new place by the time the call returns.
TEST_F(ScreensTest, NoticeBannersStayClearOfEachScreensTitleTheOnlineCardAndTheStopwatch) {
  Notice* notice = mq::FindObjectOfType<Notice>();
  ASSERT_NE(notice, nullptr);
  for (const char* text : {"join room harbour", "joined bob", "joined carl"}) notice->Run(text);
  // Both sides must be above zero, so two rectangles that merely share an edge count as clear of
  // each other.
  auto overlaps = [](const mq::Rect& a, const mq::Rect& b) {
    const mq::Rect both = a.Intersect(b);
    return both.width > 0.0f && both.height > 0.0f;
  };
  // A missing object is recorded as a failure here, and the default rectangle returned lets the
  // test go on to the remaining screens.
  auto bounds = [&](const std::string& path) {
    mq::GameObject* object = mq::GameObject::Find(path);
    EXPECT_NE(object, nullptr) << path;
    auto* rect = object ? object->GetComponent<mq::RectTransform>() : nullptr;
    return rect ? rect->ScreenBounds() : mq::Rect{};
  };
  // Goes through the slots whether or not they show a text at the moment, since a later notice may
  // use them. The message counts slots from 1.
  auto expectClear = [&](const std::string& what, const mq::Rect& area) {
    for (std::size_t i = 0; i < notice->nodes.size(); ++i)
      EXPECT_FALSE(overlaps(notice->nodes[i]->GetGameObject().GetComponent<mq::RectTransform>()->ScreenBounds(), area))
          << "notice slot " << i + 1 << " over " << what;
  };
  struct Case {
    OutGameUIState state;
    const char* panel;
  };
  // These seven screens have a titled card, found by the panel's name: "TrackUI" gives
  // "OutGameUI/TrackUI/Card/Title". MenuUI and None are measured against the stopwatch further
  // down.
  for (const Case& c : {Case{OutGameUIState::NetworkUI, "NetworkUI"}, Case{OutGameUIState::ConfigUI, "ConfigUI"},
                        Case{OutGameUIState::WorldMapUI, "WorldMapUI"}, Case{OutGameUIState::GarageMenuUI, "GarageMenuUI"},
                        Case{OutGameUIState::TrackUI, "TrackUI"}, Case{OutGameUIState::CreditAndLisenseUI, "CreditAndLisenseUI"},
                        Case{OutGameUIState::TutorialUI, "TutorialUI"}}) {
    outGame->SetState(c.state);
    expectClear(std::string(c.panel) + "'s title", bounds("OutGameUI/" + std::string(c.panel) + "/Card/Title"));
  }
  // The online card, where room events happen, is kept clear altogether.
  outGame->SetState(OutGameUIState::NetworkUI);
  expectClear("the online card", bounds("OutGameUI/NetworkUI/Card"));
  // Over the drive the banners stand under the stopwatch, in a column again.
  for (OutGameUIState state : {OutGameUIState::MenuUI, OutGameUIState::None}) {
    outGame->SetState(state);
    EXPECT_FALSE(notice->IsOverScreen());
    expectClear("the stopwatch", menu->TimerText->GetRectTransform()->ScreenBounds());
    // The centre of the first slot is the reference; slots that share its x stand in one column,
    // whatever their heights.
    const float x = notice->nodes[0]->GetGameObject().GetComponent<mq::RectTransform>()->ScreenCenter().x;
    for (const auto& node : notice->nodes)
      EXPECT_FLOAT_EQ(node->GetGameObject().GetComponent<mq::RectTransform>()->ScreenCenter().x, x) << "one column";
  }
}

TEST_F(ScreensTest, MenuSlidesOutAndBackAndTheNetworkButtonFollowsTheRoom) {
  runner->Tap("OutGameUI/MenuUI/MenuUIParent/Tab/OpenButton");
  runner->WaitSeconds(0.3f);
  // The slide runs between -1165 when closed and -699 when open. The text is compared exactly, so
  // the movement must have ended within the 0.3 s wait.
  EXPECT_EQ(Prop("OutGameUI/MenuUI/MenuUIParent", "anchored"), "(-699, 0)");
  EXPECT_EQ(Prop("OutGameUI/MenuUI/MenuUIParent/Tab/OpenButton", "active"), "false");
  runner->Tap("OutGameUI/MenuUI/MenuUIParent/Tab/CloseButton");
  runner->WaitSeconds(0.3f);
  EXPECT_EQ(Prop("OutGameUI/MenuUI/MenuUIParent", "anchored"), "(-1165, 0)");
  EXPECT_EQ(Prop("OutGameUI/MenuUI/MenuUIParent/Tab/OpenButton", "active"), "true");
  EXPECT_EQ(Prop("OutGameUI/MenuUI/MenuUIParent/Tab/CloseButton", "active"), "false");

  // A copy taken before the change, to show that joining a room recolours the normal state and
  // leaves the pressed one alone. The room callbacks are called directly, so the test needs no
  // connection.
  const mq::ColorBlock before = menu->networkButton->Colors();
  menu->OnJoinedRoom();
  EXPECT_EQ(menu->networkButton->Colors().normalColor, mq::Color(0.0f, 1.0f, 0.0f, 1.0f));
  EXPECT_EQ(menu->networkButton->Colors().pressedColor, before.pressedColor);
  menu->OnDisconnected();
  EXPECT_EQ(menu->networkButton->Colors().normalColor, mq::Color(1.0f, 1.0f, 1.0f, 1.0f));
}

// Follows the car through a short tap, a tap during the lock and a long press. The name of the
// setting tells which record a new car was built from: "tuned" for the stored one, the preset's
// own name for the stock one.
TEST_F(ScreensTest, HomeGarageRespawnsLocksForASecondAndTheLongPressStoresTheStockRecord) {
  auto* container = mq::FindObjectOfType<GVehicleInstanceContainer>();
  ASSERT_NE(container->GetPlayerGVehicle(), nullptr);
  const GVehicleName model = container->GetPlayerGVehicle()->gVehicleName;
  // The tuned record is the preset under another name, so it is valid for this model and differs
  // in nothing but the name. value() throws if the model has no preset, which fails the test.
  GVehicleSetting tuned = GVehicleSettingPreset::Get(model).value();
  tuned.SettingName = "tuned";
  PlayerPrefsEx::SetObject(Const::PrefsKey::GVehicleSetting, tuned);

  runner->Tap("OutGameUI/MenuUI/MenuUIParent/Tab/OpenButton");
  runner->WaitSeconds(0.3f);
  mq::GameObject* first = &container->GetPlayerGVehicle()->GetGameObject();
  // The Ref turns false once its object is destroyed. A raw pointer could not show this, as a new
  // car may be given the same address.
  mq::Ref<mq::GameObject> firstRef(first);
  runner->Tap("OutGameUI/MenuUI/MenuUIParent/Drawer/HomeGarageButton");  // short
  runner->WaitFrames(2);
  EXPECT_FALSE(firstRef) << "the car was replaced";
  ASSERT_NE(container->GetPlayerGVehicle(), nullptr);
  EXPECT_EQ(container->GetPlayerGVehicle()->GetSettings().SettingName, "tuned");
  EXPECT_EQ(Prop("OutGameUI/MenuUI/MenuUIParent/Drawer/HomeGarageButton", "interactable"), "false");
  // The long-tap component is switched off together with the button, because it takes presses by
  // itself and would still raise its events.
  EXPECT_FALSE(menu->homeGarageButton->GetGameObject().GetComponent<LongTapButton>()->IsEnabled());
  // A press during the lock does nothing.
  mq::Ref<mq::GameObject> second(&container->GetPlayerGVehicle()->GetGameObject());
  // The first car's replacement must survive this tap, so second is still set two frames later.
  runner->Tap("OutGameUI/MenuUI/MenuUIParent/Drawer/HomeGarageButton");
  runner->WaitFrames(2);
  EXPECT_TRUE(second);
  // The lock began with the first tap, and the frames since then already count towards it, so
  // another full second is enough to see it end.
  runner->WaitSeconds(1.0f);
  EXPECT_EQ(Prop("OutGameUI/MenuUI/MenuUIParent/Drawer/HomeGarageButton", "interactable"), "true");

  runner->Hold("OutGameUI/MenuUI/MenuUIParent/Drawer/HomeGarageButton", 1.3f);  // long
  runner->WaitFrames(2);
  EXPECT_FALSE(second);
  const std::string stockName = GVehicleSettingPreset::Get(model)->SettingName;
  // If the preset were itself called "tuned", the two checks below would pass without the long
  // press having changed anything.
  ASSERT_NE(stockName, "tuned");
  EXPECT_EQ(PlayerPrefsEx::GetObject(Const::PrefsKey::GVehicleSetting, GVehicleSetting{}).SettingName, stockName);
  EXPECT_EQ(container->GetPlayerGVehicle()->GetSettings().SettingName, stockName);
}

TEST_F(ScreensTest, TutorialNumbersItsFiveSlidesAndAlwaysStartsAtTheFirst) {
  outGame->SetState(OutGameUIState::TutorialUI);
  runner->WaitSeconds(0.3f);
  const std::string card = "OutGameUI/TutorialUI/Card/";
  EXPECT_EQ(Prop(card + "NumberText", "text"), "1");
  EXPECT_EQ(Prop(card + "BackButton", "active"), "false");
  // The taps follow each other without waiting for the fades, and each one must count: from slide
  // 1, three taps lead to slide 4.
  for (int i = 0; i < 3; ++i) runner->Tap(card + "NextButton");
  runner->WaitSeconds(0.3f);
  EXPECT_EQ(Prop(card + "Slide4", "visible"), "true");
  runner->Tap(card + "NextButton");
  runner->WaitSeconds(0.3f);
  EXPECT_EQ(Prop(card + "NumberText", "text"), "5");
  EXPECT_EQ(Prop(card + "Slide5", "visible"), "true");
  EXPECT_EQ(Prop(card + "Slide4", "visible"), "false");
  EXPECT_EQ(Prop(card + "NextButton", "active"), "false");
  // Three steps back from slide 5 lead to slide 2, where BackButton is still needed for the last
  // step.
  for (int i = 0; i < 3; ++i) runner->Tap(card + "BackButton");
  runner->WaitSeconds(0.3f);
  EXPECT_EQ(Prop(card + "NumberText", "text"), "2");
  runner->Tap(card + "BackButton");
  runner->WaitSeconds(0.3f);
  EXPECT_EQ(Prop(card + "NumberText", "text"), "1");
  EXPECT_EQ(Prop(card + "Slide1", "visible"), "true");
  EXPECT_EQ(Prop(card + "BackButton", "active"), "false");
  EXPECT_EQ(Prop(card + "NextButton", "active"), "true");
  runner->Tap(card + "NextButton");
  runner->Tap(card + "NextButton");
  // The state is TutorialUI already, so setting it again must not be skipped as no change: slide 3
  // has to give way to slide 1.
  outGame->SetState(OutGameUIState::TutorialUI);  // entered again: back at the first slide
  runner->WaitSeconds(0.3f);
  EXPECT_EQ(Prop(card + "NumberText", "text"), "1");
  EXPECT_EQ(Prop(card + "Slide3", "visible"), "false");
}

// Follows a volume from the slider to the text, the mixer and the record in memory, and at the end
// to the store. The steps build on each other: the values checked in the store are those left by
// the earlier ones.
TEST_F(ScreensTest, VolumesStartAtTheirDefaultsFollowTheSlidersAndReachTheStoreOnlyWhenLeaving) {
  auto* mixer = TovikAudioMixer::Instance();
  ASSERT_NE(mixer, nullptr);
  outGame->SetState(OutGameUIState::ConfigUI);
  runner->WaitSeconds(0.3f);
  const std::string card = "OutGameUI/ConfigUI/Card/";
  EXPECT_EQ(Prop(card + "BGM/Value", "text"), "70");
  EXPECT_EQ(Prop(card + "SE/Value", "text"), "85");
  // The decibels checked in this test lie on one line, 0.8 times the value minus 80: 70 gives 56 -
  // 80 = -24, and 85 gives 68 - 80 = -12.
  EXPECT_NEAR(mixer->BGMVolume(), -24.0f, 1e-3f);
  EXPECT_NEAR(mixer->SEVolume(), -12.0f, 1e-3f);
  EXPECT_EQ(Prop(card + "NameToggle", "on"), "true");

  struct Case {
    float value;
    float decibels;
  };
  for (const Case c : {Case{50.0f, -40.0f}, Case{0.0f, -80.0f}, Case{100.0f, 0.0f}}) {
    runner->SetSlider(card + "BGM/Slider", c.value);
    EXPECT_NEAR(mixer->BGMVolume(), c.decibels, 1e-3f) << c.value;
  }
  // Minus at the bottom of the range stays there.
  runner->SetSlider(card + "SE/Slider", 0.0f);
  // The range ends at 0, so the button may neither make the value negative nor take the mixer
  // below -80 dB.
  runner->Tap(card + "SE/MinusButton");
  EXPECT_EQ(Prop(card + "SE/Slider", "value"), "0");
  EXPECT_NEAR(mixer->SEVolume(), -80.0f, 1e-3f);
  runner->Tap(card + "SE/PlusButton");
  runner->Tap(card + "SE/PlusButton");
  // Each tap on plus adds one, so two taps from 0 give 2.
  EXPECT_EQ(config->configSetting.SEValue, 2);
  // A fraction is kept on the text and truncated in the record.
  config->SESlider(37.5f);
  EXPECT_EQ(config->configSetting.SEValue, 37);
  // The mixer gets the fraction as well: 0.8 * 37.5 - 80 = -50, while the truncated 37 would give
  // -50.4 and miss the tolerance.
  EXPECT_NEAR(mixer->SEVolume(), -50.0f, 1e-3f);
  EXPECT_EQ(Prop(card + "SE/Value", "text"), "37.5");
  runner->SetToggle(card + "NameToggle", false);
  EXPECT_FALSE(config->configSetting.IsShownPlayerName);

  // A damaged record outside the range is taken as the sliders hold it.
  const ConfigSetting edited = config->configSetting;
  // 150 is held at 100 and -5 at 0, in the record as well as on screen, so a later save writes
  // values within the range.
  config->LoadConfigSetting(ConfigSetting{.BgmValue = 150, .SEValue = -5, .IsShownPlayerName = true});
  EXPECT_EQ(Prop(card + "BGM/Value", "text"), "100");
  EXPECT_EQ(Prop(card + "SE/Value", "text"), "0");
  EXPECT_EQ(config->configSetting.BgmValue, 100);
  EXPECT_EQ(config->configSetting.SEValue, 0);
  EXPECT_NEAR(TovikAudioMixer::Instance()->SEVolume(), -80.0f, 1e-3f);
  config->LoadConfigSetting(edited);
  // The fraction was lost when the record took 37, so loading it back shows 37 and no longer 37.5.
  EXPECT_EQ(Prop(card + "SE/Value", "text"), "37");

  // Nothing stored until the screen is left through its back button.
  EXPECT_EQ(PlayerPrefsEx::GetObject(Const::PrefsKey::ConfigSetting, ConfigSetting{}), ConfigSetting{});
  // Going on to the tutorial leaves the screen by another way, which must not store the settings.
  runner->Tap(card + "TutorialButton");
  runner->WaitSeconds(0.3f);
  EXPECT_EQ(PlayerPrefsEx::GetObject(Const::PrefsKey::ConfigSetting, ConfigSetting{}), ConfigSetting{});
  outGame->SetState(OutGameUIState::ConfigUI);
  runner->WaitSeconds(0.3f);
  runner->Tap(card + "SaveButton");
  // 100 is left from the last slider case and 37 from the truncated fraction, so the edits also
  // outlived the visit to the tutorial.
  const ConfigSetting stored = PlayerPrefsEx::GetObject(Const::PrefsKey::ConfigSetting, ConfigSetting{});
  EXPECT_EQ(stored.BgmValue, 100);
  EXPECT_EQ(stored.SEValue, 37);
  EXPECT_FALSE(stored.IsShownPlayerName);
  EXPECT_EQ(Shown(), std::set<std::string>{"MenuUI"});
}

TEST_F(ScreensTest, LinkButtonsAskFirstAndOpenOnlyOnOk) {
  std::vector<std::string> opened;
  // Takes the place of the real browser and notes the addresses it is given. It holds a reference
  // to the local vector, so it has to be removed before the test returns.
  mq::RenderSystem::SetUrlHandler([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  Browser::SetAllowed(true);
  outGame->SetState(OutGameUIState::ConfigUI);
  runner->WaitSeconds(0.3f);
  runner->Tap("OutGameUI/ConfigUI/Card/TwitterButton");
  runner->WaitSeconds(0.3f);
  EXPECT_EQ(Prop("Popups/OkCancelPopup/Card/Title", "text"), "Open URL");
  EXPECT_EQ(Prop("Popups/OkCancelPopup/Card/Message", "text"), "Open twitter?");
  runner->Tap("Popups/OkCancelPopup/Card/CancelButton");
  runner->WaitSeconds(0.3f);
  EXPECT_TRUE(opened.empty());
  runner->Tap("OutGameUI/ConfigUI/Card/DocsButton");
  runner->WaitSeconds(0.3f);
  runner->Tap("Popups/OkCancelPopup/Card/OkButton");
  EXPECT_EQ(opened, std::vector<std::string>{Const::App::Mirquenta_docs_URL});
  // Only web addresses open.
  const std::string saved = Const::App::Youtube_URL;
  // The address is changed for the whole process, so it is put back after the OK tap, once the
  // popup's action has used it.
  Const::App::Youtube_URL = "file:///etc/passwd";
  runner->WaitSeconds(0.3f);
  runner->Tap("OutGameUI/ConfigUI/Card/YoutubeButton");
  runner->WaitSeconds(0.3f);
  runner->Tap("Popups/OkCancelPopup/Card/OkButton");
  Const::App::Youtube_URL = saved;
  // The one entry is the documentation page from before; confirming the file address added
  // nothing.
  EXPECT_EQ(opened.size(), 1u);
  Browser::SetAllowed(false);
  mq::RenderSystem::SetUrlHandler({});
  // The scheme, the path and the query are cut off, and the host name remains.
  EXPECT_EQ(ConfigUI::HostOf("https://www.example.org/a?b"), "www.example.org");
}

TEST_F(ScreensTest, TrackSelectionOpensOnItsFirstEntryAndSelectingChangesTheTrackBehindTheMenu) {
  // The garage button is visible only while the car stands in the garage area. The rest of the
  // test starts from that button, so the test ends here if it never shows.
  ASSERT_TRUE(game->Until([&] { return Prop("OutGameUI/MenuUI/GarageButton", "visible") == "true"; }, 200))
      << "the car starts inside the garage area";
  runner->Tap("OutGameUI/MenuUI/GarageButton");
  runner->WaitSeconds(0.3f);
  runner->Tap("OutGameUI/GarageMenuUI/Card/TrackButton");
  runner->WaitSeconds(0.3f);
  const std::string card = "OutGameUI/TrackUI/Card/";
  const Track first = TrackContext::Rows().front().Track;
  EXPECT_EQ(Prop(card + "TrackName", "text"), TrackContext::GetShowName(first));
  // The fourth row, so that its name and track differ from the entry focused on opening. The list
  // names its entries by the track's number, which is how the path below is built.
  const TrackData& other = TrackContext::Rows()[3];
  runner->Tap(card + "TrackList/Content/Track " + std::to_string(static_cast<int>(other.Track)));
  EXPECT_EQ(Prop(card + "TrackName", "text"), other.TrackShowName);
  // Entering again focuses the initial entry again.
  outGame->SetState(OutGameUIState::TrackUI);
  // This also shows that a tap on an entry moves the focus and no more; the entry has to be tapped
  // again before SelectButton.
  EXPECT_EQ(Prop(card + "TrackName", "text"), TrackContext::GetShowName(first));
  runner->Tap(card + "TrackList/Content/Track " + std::to_string(static_cast<int>(other.Track)));
  runner->Tap(card + "SelectButton");
  // The menu shows at once; the change runs behind the cover.
  EXPECT_EQ(outGame->GetState(), OutGameUIState::MenuUI);
  auto* tracks = mq::FindObjectOfType<TrackSceneManager>();
  EXPECT_EQ(tracks->CurrentTrack, other.Track);
  // CurrentTrack already names the new track while the change is still running, so the results
  // below are read after IsChanging turns false.
  ASSERT_TRUE(game->Until([&] { return !tracks->IsChanging(); }, 600));
  EXPECT_EQ(PlayerPrefsEx::GetInt(Const::PrefsKey::Track, -1), static_cast<int>(other.Track));
  EXPECT_EQ(Prop("OutGameUI/WorldMapUI/Card/TrackName", "text"), other.TrackShowName);
  auto* container = mq::FindObjectOfType<GVehicleInstanceContainer>();
  ASSERT_NE(container->GetPlayerGVehicle(), nullptr);
  EXPECT_EQ(container->GetPlayerGVehicle()->GetSettings().CurrentTrack, other.Track);
  // -80 dB is what the slider gives at 0, so anything above it means the effects are not left
  // muted after the change.
  EXPECT_GT(TovikAudioMixer::Instance()->SEVolume(), -80.0f) << "the effects are audible again";

  // Leaving the garage area falls back from the garage screens to the menu.
  outGame->SetState(OutGameUIState::GarageMenuUI);
  // Puts the car far outside the garage area without driving it there. The game should notice
  // within two frames and leave the garage screen by itself.
  container->GetPlayerGVehicle()->GetTransform().SetPosition(mq::Vec3(0.0f, 0.5f, 300.0f));
  runner->WaitFrames(2);
  EXPECT_EQ(outGame->GetState(), OutGameUIState::MenuUI);
  runner->WaitSeconds(0.3f);
  EXPECT_EQ(Prop("OutGameUI/MenuUI/GarageButton", "visible"), "false");
}

TEST_F(ScreensTest, TrackEntriesGetTheirOwnPicturesAndMapsDrawnOnceAndKeptInTheDataFolder) {
  TrackUI* trackUI = outGame->_trackUI.Get();
  ASSERT_NE(trackUI, nullptr);
  ASSERT_GE(trackUI->nodes.size(), 2u);
  const SelectTrackSceneNode* first = trackUI->nodes[0].Get();
  const SelectTrackSceneNode* second = trackUI->nodes[1].Get();
  EXPECT_TRUE(first->trackSprite.Empty()) << "nothing is drawn before the list first opens";
  outGame->SetState(OutGameUIState::TrackUI);
  // The worker draws in real time, whatever the frames do.
  const auto arrived = [&](const SelectTrackSceneNode* node) {
    // Up to 6000 rounds of at least 10 ms give the worker a minute or more of real time, and the
    // frames in between let the game take over what is finished. The loop waits for the picture
    // alone, so the map must have arrived by then too.
    for (int i = 0; i < 6000 && node->trackSprite.Empty(); ++i) {
      game->Frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !node->trackSprite.Empty() && !node->mapSprite.Empty();
  };
  ASSERT_TRUE(arrived(first));
  ASSERT_TRUE(arrived(second));
  // Shown at once on the focused display and in the list.
  EXPECT_EQ(trackUI->trackImage->sprite.texture, first->trackSprite.texture);
  EXPECT_EQ(trackUI->mapImage->sprite.texture, first->mapSprite.texture);
  EXPECT_TRUE(trackUI->mapImage->GetGameObject().ActiveSelf());
  EXPECT_EQ(first->pictureImage->sprite.texture, first->trackSprite.texture);
  EXPECT_LT(first->pictureImage->sprite.uv.width, 1.0f) << "the tile shows the middle of the picture";
  EXPECT_NE(first->trackSprite.texture, second->trackSprite.texture);
  // Opening the list again draws nothing again.
  const auto kept = first->trackSprite.texture;
  outGame->SetState(OutGameUIState::GarageMenuUI);
  outGame->SetState(OutGameUIState::TrackUI);
  game->Frames(2);
  EXPECT_EQ(first->trackSprite.texture, kept);
  // Picture and map share the track's key and differ in the ending: ".png" for one, ".map.png" for
  // the other.
  EXPECT_TRUE(std::filesystem::exists(dir / "track-pictures" / (TrackPictures::FileKey(first->track) + ".png")));
  EXPECT_TRUE(std::filesystem::exists(dir / "track-pictures" / (TrackPictures::FileKey(first->track) + ".map.png")));
}

// Needs no running game: it reads the build's dependency list as text and looks for a licence
// entry for each name found there.
TEST(Credits, EveryLinkedLibraryAndTheFontsHaveTheirInstalledLicence) {
  // Every third-party library the build imports is a dep:: target of this file.
  std::ifstream deps(std::string(MQ_SOURCE_DIR) + "/cmake/Dependencies.cmake");
  ASSERT_TRUE(deps.good());
  std::stringstream text;
  text << deps.rdbuf();
  const std::string content = text.str();
  // Takes the name from both ways of declaring a library: add_library(dep::foo and mq_pkg(foo both
  // give foo. The set below drops repeated names.
  const std::regex declared(R"((?:add_library\(dep::|mq_pkg\()([A-Za-z0-9_]+))");
  // The fonts are not declared as a library, so their entry is asked for by hand.
  std::set<std::string> needed{"font"};
  for (auto it = std::sregex_iterator(content.begin(), content.end(), declared); it != std::sregex_iterator(); ++it)
    needed.insert((*it)[1].str());
  // Guards against an expression that no longer fits the file: with nothing but "font" found, the
  // loop would pass and prove very little.
  ASSERT_GT(needed.size(), 10u);
  for (const std::string& dep : needed) {
    const LicenceEntry* found = nullptr;
    for (const LicenceEntry& entry : Credits::Licences())
      if (entry.dependency == dep) found = &entry;
    // Must be fatal, since the next check reads through the pointer.
    ASSERT_NE(found, nullptr) << "no licence entry for dep::" << dep << " (cmake/Licences.cmake)";
    EXPECT_NE(found->text.find("opyright"), std::string_view::npos) << dep << ": " << found->package;
  }
}

}  // namespace
}  // namespace mirquenta
