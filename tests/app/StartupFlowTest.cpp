// The way from the launch screen to the first car: terms of use, cipher keys, display set-up,
// the game scene's start-up order, and what a second run skips.
#include <sqlite3.h>

#include <algorithm>
#include <cctype>

#include "AppTestSupport.h"
#include "app/GameScene.h"
#include "app/LaunchScene.h"
#include "audio/BGMController.h"
#include "audio/TovikAudioMixer.h"
#include "common/SceneNames.h"
#include "menus/ConfigUI.h"
#include "driving/InGameUI.h"
#include "menus/OutGameUI.h"
#include "online/GameNetwork.h"
#include "online/NetworkUI.h"
#include "platform/core/GameObject.h"
#include "platform/input/Input.h"
#include "platform/net/Wire.h"
#include "storage/PlayerPrefsEx.h"
#include "tracks/TrackSceneManager.h"
#include "vehicle/GVehicleInstanceContainer.h"
#include "vehicle/GVehicleSettingPreset.h"
#include "vehicle/GVehicleSettingSerializer.h"

namespace mirquenta {
namespace {

using testing_support::DataDirTest;
using testing_support::GameProcess;
using ExposedParams = Const::Audio::ExposedParams;

bool IsCipherKey(const std::string& key) {
  return key.size() == 20 && key.substr(18) == "==" &&
         std::all_of(key.begin(), key.begin() + 18, [](char c) { return std::isxdigit(c) && !std::isupper(c); });
}

int LoadedScenesNamed(std::string_view name) {
  auto scenes = mq::SceneManager::LoadedScenes();
  return static_cast<int>(std::count_if(scenes.begin(), scenes.end(), [&](mq::Scene* s) { return s->Name() == name; }));
}

GVehicle* PlayerCar() {
  auto* container = mq::FindObjectOfType<GVehicleInstanceContainer>();
  return container ? container->GetPlayerGVehicle() : nullptr;
}

using StartupFlowTest = DataDirTest;

TEST_F(StartupFlowTest, FirstRunAgreesAndStartsThenSecondRunLoadsAtOnce) {
  std::string pass, salt;
  {
    GameProcess game(/*autoStart=*/true);
    // A short ready piece, so that the music's start does not wait for the synthesised ones.
    ASSERT_TRUE(game.Until([&] { return mq::FindObjectOfType<BGMController>() != nullptr; }));
    const mq::AudioClipPtr jingle = mq::AudioClip::Create("jingle", 1, 8000, std::vector<float>(800, 0.0f));
    mq::FindObjectOfType<BGMController>()->initialClip = jingle;
    mq::FindObjectOfType<BGMController>()->clips = {jingle};
    ASSERT_TRUE(game.Until([&] { return game.run->Finished(); })) << ::testing::PrintToString(game.log);
    EXPECT_TRUE(game.run->TermsShown());
    EXPECT_TRUE(game.run->TutorialShown());
    EXPECT_EQ(mq::Prefs::GetString(Const::PrefsKey::TermOfUseAgreement), Const::App::Agreement);
    EXPECT_EQ(mq::Prefs::GetString(Const::PrefsKey::Tutorial), Const::App::Agreement);
    pass = mq::Prefs::GetString(Const::PrefsKey::PASS);
    salt = mq::Prefs::GetString(Const::PrefsKey::SALT);
    EXPECT_TRUE(IsCipherKey(pass)) << pass;
    EXPECT_TRUE(IsCipherKey(salt)) << salt;
    EXPECT_NE(pass, salt);
    EXPECT_EQ(Const::App::PASS, pass);
    EXPECT_EQ(Const::App::SALT, salt);

    // No stored track or car: Darlingtom and tgt86 with its stock record.
    auto* tracks = mq::FindObjectOfType<TrackSceneManager>();
    ASSERT_NE(tracks, nullptr);
    EXPECT_EQ(tracks->CurrentTrack, Track::Darlingtom);
    ASSERT_NE(PlayerCar(), nullptr);
    EXPECT_EQ(PlayerCar()->gVehicleName, GVehicleName::tgt86);
    GVehicleSetting stock = *GVehicleSettingPreset::Get(GVehicleName::tgt86);
    stock.CurrentTrack = Track::Darlingtom;
    EXPECT_EQ(PlayerCar()->GetSettings(), stock);
    EXPECT_EQ(mq::FindObjectOfType<OutGameUI>()->GetState(), OutGameUIState::TutorialUI);

    // The end of the sequence: full master volume and the music playing.
    EXPECT_EQ(TovikAudioMixer::Instance()->MasterVolume(), ExposedParams::MaxDB);
    EXPECT_EQ(mq::FindObjectOfType<BGMController>()->CurrentClip(), jingle);

    // The launch screen fades for a second, then its scene goes.
    EXPECT_TRUE(game.Until([] { return LoadedScenesNamed(SceneNames::Launch) == 0; }, 120));
    EXPECT_EQ(LoadedScenesNamed(SceneNames::Game), 1);
  }
  {
    GameProcess game(/*autoStart=*/true);
    ASSERT_TRUE(game.Until([&] { return game.run->Finished(); }));
    EXPECT_FALSE(game.run->TermsShown());
    EXPECT_FALSE(game.run->TutorialShown());
    EXPECT_NE(mq::FindObjectOfType<OutGameUI>()->GetState(), OutGameUIState::TutorialUI);
    // The installation keeps its keys, so what the first run enciphered still reads back.
    EXPECT_EQ(Const::App::PASS, pass);
    EXPECT_EQ(Const::App::SALT, salt);
    EXPECT_EQ(PlayerPrefsEx::GetInt(Const::PrefsKey::GVehicleName, -1), static_cast<int>(GVehicleName::tgt86));
  }
}

TEST_F(StartupFlowTest, TermsPopupGatesLoadingAndRefusingLoadsNothing) {
  GameProcess game(/*autoStart=*/false);
  ASSERT_TRUE(game.Until([&] { return game.run->Launch() && game.run->Launch()->HasStarted(); }));
  LaunchScene* launch = game.run->Launch();
  mq::CanvasGroup* popup = launch->termOfUsePopup.Get();

  launch->TapToStart();
  EXPECT_TRUE(popup->blocksRaycasts);  // at the start of the fade
  EXPECT_FALSE(launch->IsLoadingGameScene());
  game.Frames(15);
  EXPECT_EQ(popup->alpha, 1.0f);

  launch->RefuseTermOfUse();
  EXPECT_FALSE(popup->blocksRaycasts);
  game.Frames(60);
  EXPECT_EQ(popup->alpha, 0.0f);
  EXPECT_FALSE(launch->IsLoadingGameScene());
  EXPECT_EQ(LoadedScenesNamed(SceneNames::Game), 0);
  EXPECT_EQ(mq::Prefs::GetString(Const::PrefsKey::TermOfUseAgreement), "");
  EXPECT_FALSE(mq::Prefs::HasKey(Const::PrefsKey::PASS));

  // Tapping twice quickly after agreeing starts one load.
  launch->ShowTermOfUsePopup();
  launch->AgreeTermOfUse();
  launch->TapToStart();
  launch->LoadGameScene();
  EXPECT_FALSE(launch->buttonImage->raycastTarget);
  ASSERT_TRUE(game.Until([&] { return game.run->Finished(); }));
  EXPECT_EQ(LoadedScenesNamed(SceneNames::Game), 1);
  EXPECT_EQ(mq::FindObjectsOfType<GameScene>().size(), 1u);
}

TEST_F(StartupFlowTest, DisplaySetUpFollowsTheNativeWidth) {
  struct Case {
    int nativeW, nativeH, renderW, renderH;
  };
  for (const Case c : {Case{1280, 720, 1024, 576}, Case{1600, 900, 1040, 585}, Case{1599, 899, 1279, 719}}) {
    SCOPED_TRACE(c.nativeW);
    mq::Screen::SetNative(c.nativeW, c.nativeH);
    GameProcess game(/*autoStart=*/true);
    game.engine->SetTargetFrameRate(30);
    ASSERT_TRUE(game.Until([&] { return game.run->TrackRequested(); }));
    EXPECT_EQ(mq::Screen::RenderWidth(), c.renderW);
    EXPECT_EQ(mq::Screen::RenderHeight(), c.renderH);
    EXPECT_TRUE(mq::Screen::FullScreen());
    EXPECT_EQ(game.engine->TargetFrameRate(), 58);
  }
}

// The game scene's first step fills every screen from the store before it asks for the track.
TEST_F(StartupFlowTest, StoredRecordsReachTheirScreensBeforeTheTrackRequest) {
  {
    GameProcess game(/*autoStart=*/true);
    ASSERT_TRUE(game.Until([&] { return game.run->Finished(); }));
    PedalSetting pedal = PedalSetting::GetDefault();
    pedal.inGameUIScale = 0.8f;
    pedal.steer = PedalSetting::Steer::Tilt;
    PlayerPrefsEx::SetObject(Const::PrefsKey::PedalSetting, pedal);
    ConfigSetting config = ConfigSetting::GetDefault();
    config.BgmValue = 50;
    config.SEValue = 0;
    PlayerPrefsEx::SetObject(Const::PrefsKey::ConfigSetting, config);
    NetworkUISetting online = NetworkUISetting::GetDefault();
    online.NickName = "Kei";
    PlayerPrefsEx::SetObject(Const::PrefsKey::NetworkUISetting, online);
    PlayerPrefsEx::SetInt(Const::PrefsKey::Track, static_cast<int>(Track::Macau));
    GVehicleSetting car = *GVehicleSettingPreset::Get(static_cast<GVehicleName>(3));
    car.SettingName = "slot 2";
    PlayerPrefsEx::SetInt(Const::PrefsKey::GVehicleName, 3);
    PlayerPrefsEx::SetObject(Const::PrefsKey::GVehicleSetting, car);
  }
  mq::net::TypeRegistry::Default().Unregister(GVehicleSettingSerializer::TypeCode);
  GameProcess game(/*autoStart=*/true);
  ASSERT_TRUE(game.Until([&] { return game.run->TrackRequested(); }));
  EXPECT_NE(mq::net::TypeRegistry::Default().Find(GVehicleSettingSerializer::TypeCode), nullptr);
  auto* controls = mq::FindObjectOfType<InGameUI>();
  ASSERT_TRUE(controls->HasPedalSetting());
  EXPECT_EQ(controls->GetPedalSetting().steer, PedalSetting::Steer::Tilt);
  EXPECT_EQ(controls->GetPedalSetting().inGameUIScale, 0.8f);
  EXPECT_EQ(mq::FindObjectOfType<ConfigUI>()->configSetting.BgmValue, 50);
  EXPECT_EQ(TovikAudioMixer::Instance()->BGMVolume(), -40.0f);
  EXPECT_EQ(TovikAudioMixer::Instance()->SEVolume(), -80.0f);
  EXPECT_EQ(mq::FindObjectOfType<NetworkUI>()->GetNetworkUISetting().NickName, "Kei");
  EXPECT_EQ(mq::FindObjectOfType<TrackSceneManager>()->CurrentTrack, Track::Macau);
  // Still silent, and the change sound held down while the screens were filled.
  EXPECT_EQ(TovikAudioMixer::Instance()->MasterVolume(), ExposedParams::MinDB);
  EXPECT_EQ(TovikAudioMixer::Instance()->Get(ExposedParams::ChangeSEVol), ExposedParams::MinDB);
  EXPECT_EQ(PlayerCar(), nullptr);

  ASSERT_TRUE(game.Until([&] { return game.run->Finished(); }));
  ASSERT_NE(PlayerCar(), nullptr);
  EXPECT_EQ(static_cast<int>(PlayerCar()->gVehicleName), 3);
  EXPECT_EQ(PlayerCar()->GetSettings().SettingName, "slot 2");
  EXPECT_EQ(PlayerCar()->GetSettings().CurrentTrack, Track::Macau);
}

TEST_F(StartupFlowTest, StoredNumbersThatNameNothingFallBackToTheFreshInstallChoice) {
  {
    GameProcess game(/*autoStart=*/true);
    ASSERT_TRUE(game.Until([&] { return game.run->Finished(); }));
    PlayerPrefsEx::SetInt(Const::PrefsKey::Track, static_cast<int>(Track::SummerHills));  // no scene
    PlayerPrefsEx::SetInt(Const::PrefsKey::GVehicleName, 99);
  }
  GameProcess game(/*autoStart=*/true);
  ASSERT_TRUE(game.Until([&] { return game.run->Finished(); }));
  EXPECT_EQ(mq::FindObjectOfType<TrackSceneManager>()->CurrentTrack, Track::Darlingtom);
  ASSERT_NE(PlayerCar(), nullptr);
  EXPECT_EQ(PlayerCar()->gVehicleName, GVehicleName::tgt86);
}

TEST_F(StartupFlowTest, LaunchScreenBlinksSpinsAndStaysSilent) {
  GameProcess game(/*autoStart=*/false);
  ASSERT_TRUE(game.Until([&] { return game.run->Launch() && game.run->Launch()->HasStarted(); }));
  LaunchScene* launch = game.run->Launch();
  EXPECT_EQ(TovikAudioMixer::Instance()->MasterVolume(), ExposedParams::MinDB);

  const mq::Vec3 before = launch->loadingImage->GetTransform().LocalEulerAngles();
  game.Frames(10);
  const mq::Vec3 after = launch->loadingImage->GetTransform().LocalEulerAngles();
  EXPECT_NEAR(std::fmod(before.z - after.z + 360.0f, 360.0f), 30.0f, 0.01f);

  // The tap text fades out over a second and back, for ever.
  std::vector<float> alphas;
  for (int i = 0; i < 58 * 3; ++i) {
    game.Frames(1);
    alphas.push_back(launch->tapToStartText->color.a);
  }
  EXPECT_LT(*std::min_element(alphas.begin(), alphas.end()), 0.05f);
  // Half a second in, a cubic ease-in has taken off only an eighth (a linear fade half).
  EXPECT_NEAR(alphas[18], 0.875f, 0.03f);
  EXPECT_GT(alphas[58 * 2 - 2], 0.95f);
  EXPECT_GT(alphas.back(), 0.0f);
}

// The launch screen plays through its buttons as a player does.
TEST_F(StartupFlowTest, LaunchButtonsTakeTapsThroughTheEventSystem) {
  GameProcess game(/*autoStart=*/false);
  ASSERT_TRUE(game.Until([&] { return game.run->Launch() && game.run->Launch()->HasStarted(); }));
  LaunchScene* launch = game.run->Launch();
  auto tap = [&](const std::string& path) {
    mq::GameObject* object = mq::GameObject::Find(path);
    ASSERT_NE(object, nullptr) << path;
    const mq::Vec2 at = object->GetComponent<mq::RectTransform>()->ScreenCenter();
    game.events->PointerDown(0, at);
    game.events->PointerUp(0, at);
  };
  tap("LaunchScene/StartButton");
  EXPECT_TRUE(launch->termOfUsePopup->blocksRaycasts);
  game.Frames(20);
  tap("LaunchScene/TermOfUsePopup/Card/Close");
  EXPECT_FALSE(launch->termOfUsePopup->blocksRaycasts);
  game.Frames(20);
  tap("LaunchScene/StartButton");
  game.Frames(20);
  // A tap on the shade around the card does not reach the start button below.
  game.events->PointerDown(0, mq::Vec2(20.0f, 20.0f));
  game.events->PointerUp(0, mq::Vec2(20.0f, 20.0f));
  EXPECT_FALSE(launch->IsLoadingGameScene());
  const mq::Vec2 readButton =
      mq::GameObject::Find("LaunchScene/TermOfUsePopup/Card/OpenTermsOfUse")->GetComponent<mq::RectTransform>()->ScreenCenter();
  tap("LaunchScene/TermOfUsePopup/Card/Agree");
  EXPECT_TRUE(launch->IsLoadingGameScene());
  EXPECT_EQ(mq::Prefs::GetString(Const::PrefsKey::TermOfUseAgreement), Const::App::Agreement);

  // The fading popup's buttons take no more taps, and the fading launch screen lets the game's
  // screens below it have them.
  mq::GameObject* top = game.events->RaycastTop(readButton);
  EXPECT_EQ(top, nullptr) << top->Name();
  ASSERT_TRUE(game.Until([&] { return game.run->CarCreated(); }));
  game.Frames(4);
  ASSERT_EQ(LoadedScenesNamed(SceneNames::Launch), 1);
  mq::GameObject* next = mq::GameObject::Find("OutGameUI/TutorialUI/Card/NextButton");
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(game.events->RaycastTop(next->GetComponent<mq::RectTransform>()->ScreenCenter()), next);
  // The tutorial is left for the menu.
  ASSERT_TRUE(game.Until([&] { return game.run->TutorialShown(); }));
  game.Frames(15);
  tap("OutGameUI/TutorialUI/Card/CloseButton");
  EXPECT_EQ(mq::FindObjectOfType<OutGameUI>()->GetState(), OutGameUIState::MenuUI);
}

// On a desktop the mouse is the finger: a click from the input devices presses the start button.
TEST_F(StartupFlowTest, AMouseClickFromTheInputDevicesPressesTheStartButton) {
  GameProcess game(/*autoStart=*/false, /*withRenderer=*/true);
  ASSERT_TRUE(game.Until([&] { return game.run->Launch() && game.run->Launch()->HasStarted(); }));
  const mq::Vec2 centre = mq::GameObject::Find("LaunchScene/StartButton")->GetComponent<mq::RectTransform>()->ScreenCenter();
  mq::Input::InjectMouseMove(centre);
  mq::Input::InjectMouseButton(mq::MouseButton::Left, true);
  game.Frames(2);
  EXPECT_FALSE(game.run->TermsShown());  // a button acts when the click ends
  mq::Input::InjectMouseButton(mq::MouseButton::Left, false);
  game.Frames(2);
  EXPECT_TRUE(game.run->TermsShown());
  mq::Input::Reset();
}

}  // namespace
}  // namespace mirquenta

namespace mirquenta {
namespace {
// Slow frames (a busy device): the launch screen goes before the 60 frames of silenced change
// sound are over, and the change sound still comes back.
TEST_F(StartupFlowTest, ChangeSoundComesBackEvenWhenTheLaunchSceneGoesFirst) {
  GameProcess game(/*autoStart=*/true);
  auto slow = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 400 && !done(); ++i) game.engine->Frame(0.25f);
    return done();
  };
  ASSERT_TRUE(slow([&] { return game.run->CarCreated(); }));
  const int carFrame = game.engine->FrameCount();
  ASSERT_TRUE(slow([] { return LoadedScenesNamed(SceneNames::Launch) == 0; }));
  ASSERT_LT(game.engine->FrameCount() - carFrame, 60) << "the launch scene must go inside the silent frames";
  game.Frames(70);
  float changeDb = 1.0f;
  ASSERT_TRUE(TovikAudioMixer::Asset()->GetFloat(ExposedParams::ChangeSEVol, changeDb));
  EXPECT_EQ(changeDb, ExposedParams::MaxDB);
}
}  // namespace
}  // namespace mirquenta

namespace mirquenta {
namespace {
// The loading sequence's steps: the listener goes and the keys are settled at once with the fades
// of the title, popup and loading view; the display is set up only after 0.21 s, and the game
// scene is asked for after another 0.21 s.
TEST_F(StartupFlowTest, LoadingSequenceRunsItsStepsInOrderAndTime) {
  mq::Screen::SetNative(1280, 720);
  GameProcess game(/*autoStart=*/false);
  ASSERT_TRUE(game.Until([&] { return game.run->Launch() && game.run->Launch()->HasStarted(); }));
  LaunchScene* launch = game.run->Launch();
  game.engine->SetTargetFrameRate(30);
  mq::Prefs::SetString(Const::PrefsKey::TermOfUseAgreement, Const::App::Agreement);
  launch->TapToStart();
  game.Frames(1);
  EXPECT_FALSE(launch->audioListener->IsEnabled());
  EXPECT_EQ(Const::App::PASS, mq::Prefs::GetString(Const::PrefsKey::PASS));
  EXPECT_EQ(Const::App::SALT, mq::Prefs::GetString(Const::PrefsKey::SALT));
  EXPECT_EQ(Const::App::PASS.size(), 20u);
  EXPECT_NE(mq::Screen::RenderWidth(), 1024) << "the display waits for the fades";
  EXPECT_EQ(game.engine->TargetFrameRate(), 30);
  game.Frames(11);  // 0.207 s after the tap: the fades are over, the wait is not
  EXPECT_EQ(launch->TitleCanvasGroup->alpha, 0.0f);
  EXPECT_EQ(launch->loadingCanvasGroup->alpha, 1.0f);
  EXPECT_EQ(game.engine->TargetFrameRate(), 30);
  ASSERT_TRUE(game.Until([&] { return game.engine->TargetFrameRate() == Const::App::TargetFrameRate; }, 3));
  EXPECT_EQ(mq::Screen::RenderWidth(), 1024);
  EXPECT_EQ(mq::Screen::RenderHeight(), 576);
  const int displayFrame = game.engine->FrameCount();
  EXPECT_EQ(LoadedScenesNamed(SceneNames::Game), 0);
  ASSERT_TRUE(game.Until([&] { return game.run->Game() != nullptr; }, 30));
  // One frame, then 0.21 s (13 frames of 1/58 s), then the load completes on a later frame.
  EXPECT_GE(game.engine->FrameCount() - displayFrame, 14);
  EXPECT_LE(game.engine->FrameCount() - displayFrame, 17);
}
}  // namespace
}  // namespace mirquenta

namespace mirquenta {
namespace {
// A run whose store finds its file locked goes on with defaults and fresh keys, and once the file
// is free again it saves without replacing the installation's keys: the next run reads all.
TEST_F(StartupFlowTest, ALockedStoreAtLaunchKeepsTheInstallationsKeys) {
  std::string pass;
  {
    GameProcess game(/*autoStart=*/true);
    ASSERT_TRUE(game.Until([&] { return game.run->Finished(); }));
    pass = Const::App::PASS;
    PlayerPrefsEx::SetInt(Const::PrefsKey::Track, static_cast<int>(Track::Macau));
  }
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "prefs.db").string().c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  {
    GameProcess game(/*autoStart=*/true);
    ASSERT_TRUE(game.Until([&] { return !Const::App::PASS.empty(); }));
    EXPECT_EQ(mq::Prefs::Store().GetStatus(), mq::PrefsStore::Status::Locked);
    EXPECT_NE(Const::App::PASS, pass) << "the stored key could not be read";
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    ASSERT_TRUE(game.Until([&] { return game.run->Finished(); }));
    EXPECT_FALSE(mq::Prefs::Store().HasUnsavedChanges()) << "the file took this run's writes";
  }
  sqlite3_close(holder);
  GameProcess game(/*autoStart=*/true);
  ASSERT_TRUE(game.Until([&] { return game.run->Finished(); }));
  EXPECT_EQ(Const::App::PASS, pass);
  EXPECT_EQ(mq::FindObjectOfType<TrackSceneManager>()->CurrentTrack, Track::Macau);
}
}  // namespace
}  // namespace mirquenta
