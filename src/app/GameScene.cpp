#include "app/GameScene.h"

#include "app/LaunchScene.h"
#include "audio/BGMController.h"
#include "audio/TovikAudioMixer.h"
#include "common/Const.h"
#include "menus/ConfigUI.h"
#include "driving/InGameUI.h"
#include "menus/OutGameUI.h"
#include "online/GameNetwork.h"
#include "online/NetworkUI.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/prefs/PrefsStore.h"
#include "storage/PlayerPrefsEx.h"
#include "tracks/TrackContext.h"
#include "tracks/TrackSceneManager.h"
#include "vehicle/GVehicleSettingPreset.h"
#include "vehicle/GVehicleSettingSerializer.h"

namespace mirquenta {

namespace {
// The mixer component that lives as long as the game scene. The launch scene has its own, found
// first while it is loaded; a sequence started on that one would stop when the launch scene goes,
// which on slow frames is within the 60 silent frames, and leave the change sound muted.
TovikAudioMixer* GameSceneMixer(const mq::GameObject& owner) {
  for (TovikAudioMixer* mixer : mq::FindObjectsOfType<TovikAudioMixer>())
    if (mixer->GetGameObject().GetScene() == owner.GetScene()) return mixer;
  return TovikAudioMixer::Instance();
}
}  // namespace

void GameScene::Start() { StartCoroutine(CoStart()); }

mq::Co GameScene::CoStart() {
  // The change sound would play for every control the screens fill in now.
  if (TovikAudioMixer* mixer = GameSceneMixer(GetGameObject())) mixer->DiableChangeSE();
  co_await mq::NextFrame{};

  GVehicleSettingSerializer::Register();
  if (GameNetwork* network = gameNetwork.Get()) network->SetSendRates(Const::Net::SendRate, Const::Net::SendRateOnSerialize);

  const PedalSetting pedal = PlayerPrefsEx::GetObject(Const::PrefsKey::PedalSetting, PedalSetting::GetDefault());
  if (InGameUI* controls = inGameUI.Get()) controls->LoadPedalSetting(pedal);

  const ConfigSetting config = PlayerPrefsEx::GetObject(Const::PrefsKey::ConfigSetting, ConfigSetting::GetDefault());
  if (ConfigUI* screen = configUI.Get()) screen->LoadConfigSetting(config);

  const NetworkUISetting online =
      PlayerPrefsEx::GetObject(Const::PrefsKey::NetworkUISetting, NetworkUISetting::GetDefault());
  if (NetworkUI* screen = networkUI.Get()) screen->LoadNetworkUISetting(online);

  auto track = static_cast<Track>(PlayerPrefsEx::GetInt(Const::PrefsKey::Track, static_cast<std::int32_t>(Track::Darlingtom)));
  // A stored number without a track scene (damaged, or from a build with other tracks).
  if (!TrackContext::HasRow(track)) track = Track::Darlingtom;
  if (StartTrackOverride() && TrackContext::HasRow(*StartTrackOverride())) track = *StartTrackOverride();
  trackRequested = true;
  if (TrackSceneManager* tracks = trackSceneManager.Get()) tracks->InitializeTrackScene(track);
}

std::optional<Track>& GameScene::StartTrackOverride() {
  static std::optional<Track> track;
  return track;
}

void GameScene::OnLoadedInitialTrackScene(const mq::Transform& toTransform) {
  if (firstTrackHandled) return;
  firstTrackHandled = true;
  StartCoroutine(CoInstantiateFirstVehicle(toTransform.Position(), toTransform.Rotation()));
}

mq::Co GameScene::CoInstantiateFirstVehicle(mq::Vec3 position, mq::Quat rotation) {
  constexpr GVehicleName defaultName = GVehicleName::tgt86;
  const GVehicleSetting defaultSetting = GVehicleSettingPreset::Get(defaultName).value_or(GVehicleSetting{});
  auto name = static_cast<GVehicleName>(
      PlayerPrefsEx::GetInt(Const::PrefsKey::GVehicleName, static_cast<std::int32_t>(defaultName)));
  GVehicleSetting setting = PlayerPrefsEx::GetObject(Const::PrefsKey::GVehicleSetting, defaultSetting);
  if (!IsDefined(name)) {
    // A stored number that names no model: start with the default car as a fresh install does.
    name = defaultName;
    setting = defaultSetting;
  }
  carRequested = true;
  if (GameNetwork* network = gameNetwork.Get()) network->InstantiateRPC(name, position, rotation, setting);
  mq::Ref<LaunchScene> launchScene;
  if (mq::GameObject* launch = mq::GameObject::Find("LaunchScene")) launchScene = launch->GetComponent<LaunchScene>();
  co_await mq::NextFrame{};

  co_await mq::NextFrame{};

  if (LaunchScene* launch = launchScene.Get()) launch->Destroy();
  co_await mq::NextFrame{};

  if (mq::Prefs::GetString(Const::PrefsKey::Tutorial) != Const::App::Agreement) {
    if (OutGameUI* outGame = outGameUI.Get()) outGame->SetState(OutGameUIState::TutorialUI);
    mq::Prefs::SetString(Const::PrefsKey::Tutorial, Const::App::Agreement);
    mq::Prefs::Save();
  }
  co_await mq::NextFrame{};

  co_await mq::NextFrame{};

  if (TovikAudioMixer* mixer = TovikAudioMixer::Instance()) mixer->SetMasterVolume(Const::Audio::ExposedParams::MaxDB);
  if (BGMController* music = bgmController.Get()) music->PlayInitialClip();
  startupFinished = true;
}

}  // namespace mirquenta
