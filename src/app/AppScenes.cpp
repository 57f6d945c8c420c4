/*
 * Puts together the launch scene and the game scene as trees of objects and components, and
 * registers both builders under their scene names. The launch builder makes one canvas driven by
 * LaunchScene. The game builder creates services, cameras and screens, then sets the references
 * between them and fills their hooks. Those hooks carry control between modules: tracks ask the
 * network to create or destroy cars, and the vehicle container points the minimap and the driving
 * controls at a car. Order counts, since several builders take pointers to objects made before
 * them.
 */
#include "app/AppScenes.h"

#include <functional>
#include <optional>
#include <string>

#include "vehicle/GamePhysics.h"
#include "app/GameScene.h"
#include "app/AdvertBuild.h"
#include "app/ChatBuild.h"
#include "app/InGameBuild.h"
#include "app/GarageBuild.h"
#include "app/GarageTuningLink.h"
#include "app/LaunchScene.h"
#include "audio/BGMController.h"
#include "audio/EngineSoundSetup.h"
#include "audio/GEngineSoundTemplates.h"
#include "audio/GTurboSoundTemplates.h"
#include "audio/TovikAudioMixer.h"
#include "audio/UISound.h"
#include "common/Const.h"
#include "common/SceneNames.h"
#include "common/TransitionScreen.h"
#include "common/UiBuild.h"
#include "menus/ConfigUI.h"
#include "driving/InGameUI.h"
#include "driving/MinimapCamera.h"
#include "menus/Garage.h"
#include "menus/GarageArea.h"
#include "menus/GarageMenuUI.h"
#include "menus/MenuUI.h"
#include "app/OutGameBuild.h"
#include "menus/Notice.h"
#include "menus/OutGameUI.h"
#include "menus/PopupBuild.h"
#include "menus/UiStyle.h"
#include "online/GameNetwork.h"
#include "online/NetworkUI.h"
#include "platform/audio/AudioComponents.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/render/Components.h"
#include "tracks/TrackSceneManager.h"
#include "tracks/TrackScenes.h"
#include "tracks/TrackScenery.h"
#include "vehicle/GVehicleEnginePreset.h"
#include "vehicle/GVehicleInstanceContainer.h"
#include "vehicle/GVehicleMinimap.h"
#include "platform/core/Layers.h"
#include "vehicle/GVehicleTemplates.h"
#include "vehicle/GWheelTemplates.h"
#include "platform/vehicle/VehicleBehaviours.h"

namespace mirquenta {

using namespace ui_build;
using ui_style::Bind;

namespace {
namespace style = ui_style;

// A long translucent band across the screen, tilted: the launch screen's backdrop.
void Band(mq::GameObject* parent, const std::string& name, float y, float height, float degrees, mq::Color color) {
  // A turn of 8 degrees leaves about 3169 of the 3200 units in horizontal reach, so the tilt
  // hardly shortens the band. Its panel must not catch taps, because it is decoration on a screen
  // that is itself a button.
  mq::GameObject* band = Element(name, parent, mq::Vec2(3200.0f, height), mq::Vec2(0.0f, y));
  band->GetTransform().SetLocalEulerAngles(mq::Vec3(0.0f, 0.0f, degrees));
  Panel(band, color)->raycastTarget = false;
}

// The configuration screen's way into the driving controls' layout editing; it lives on the
// cockpit's canvas, so it goes with the controls.
class InGameLayoutEditing : public mq::Component, public ILayoutEditing {
 public:
  // Held as a Ref and resolved on each call; if the controls are gone, Get gives null and the
  // request does nothing.
  mq::Ref<InGameUI> inGameUI;
  void StartLayoutEditing() override {
    if (InGameUI* controls = inGameUI.Get()) controls->StartLayoutEditing();
  }
};

}  // namespace

// The layers are added back to front: background, title, start button, loading cover, terms popup.
// The start button fills the screen, so moving it behind or ahead of the others changes which of
// them can receive taps. Title, loading and popup have separate canvas groups so that LaunchScene
// can show them independently.
void BuildLaunchScene() {
  mq::GameObject* root = CanvasRoot("LaunchScene", nullptr, 50);
  auto* launch = root->AddComponent<LaunchScene>();
  launch->launchSceneCanvasGroup = Group(root, 1.0f);
  // The launch scene's own ear and its handle on the game's mixer (silenced until the game runs).
  launch->audioListener = root->AddComponent<mq::AudioListener>();
  launch->tovikAudioMixer = root->AddComponent<TovikAudioMixer>();

  mq::GameObject* background = Stretched("Background", root);
  Panel(background, style::Night())->raycastTarget = false;
  Band(background, "BandWide", -250.0f, 260.0f, 8.0f, mq::Color(style::Accent().r, style::Accent().g, style::Accent().b, 0.16f));
  Band(background, "BandAccent", -120.0f, 18.0f, 8.0f, mq::Color(style::Accent().r, style::Accent().g, style::Accent().b, 0.85f));
  Band(background, "BandHot", -160.0f, 8.0f, 8.0f, mq::Color(style::Hot().r, style::Hot().g, style::Hot().b, 0.9f));
  Band(background, "BandFaint", 330.0f, 120.0f, 8.0f, mq::Color(1.0f, 1.0f, 1.0f, 0.03f));

  mq::GameObject* title = Stretched("Title", root);
  launch->TitleCanvasGroup = Group(title, 1.0f);
  mq::Text* name = Label(Element("Name", title, mq::Vec2(1600, 240), mq::Vec2(0, 170)), "MIRQUENTA", 200.0f, style::Ink());
  name->fontStyle = mq::FontStyle::Bold;
  name->color = style::Ink();
  Panel(Element("Underline", title, mq::Vec2(520, 10), mq::Vec2(0, 40)), style::Hot(), 5.0f)->raycastTarget = false;
  Label(Element("Tagline", title, mq::Vec2(1400, 80), mq::Vec2(0, -20)), "TUNE IT.  DRIVE IT.  SHARE THE ROAD.", 42.0f,
        style::Muted());

  // The whole screen is the start button; its image takes the taps.
  mq::GameObject* start = Stretched("StartButton", root);
  // The colour has zero alpha, so the button is invisible but its image still exists as a tap
  // target. With the transition set to None, no pressed or disabled tint is applied to it.
  mq::Button* startButton = ButtonOn(start, mq::Color(0, 0, 0, 0), 0.0f, Bind(launch, &LaunchScene::TapToStart));
  startButton->transition = mq::SelectableTransition::None;
  // ButtonOn has put the image on this object, so it can only be fetched after that call.
  launch->buttonImage = start->GetComponent<mq::Image>();
  mq::Text* tap = Label(Element("TapToStart", root, mq::Vec2(900, 90), mq::Vec2(0, -330)), "TAP TO START", 58.0f, style::Ink());
  tap->fontStyle = mq::FontStyle::Bold;
  launch->tapToStartText = tap;
  // Anchor and pivot are both the lower right corner, so the offset (-30, 30) is the margin
  // between the label's own corner and the screen's, whatever the label's size.
  Label(Element("Version", root, mq::Vec2(400, 50), mq::Vec2(-30, 30), mq::Vec2(1.0f, 0.0f)), "ver " + Const::App::Version,
        30.0f, style::Muted(), mq::TextAnchor::LowerRight)
      ->GetRectTransform()
      ->pivot = mq::Vec2(1.0f, 0.0f);

  mq::GameObject* loading = Stretched("Loading", root);
  // Starts at 0, as does the terms popup below, so the title and the start prompt are what the
  // player first sees.
  launch->loadingCanvasGroup = Group(loading, 0.0f);
  Panel(Stretched("Shade", loading), style::Night())->raycastTarget = false;
  // A ring with a gap, turned every frame.
  mq::GameObject* spinner = Element("LoadingImage", loading, mq::Vec2(140, 140), mq::Vec2(0, 40));
  // A 140 unit square with corner radius 70 is a disc. Filling 0.78 of the circle leaves a gap of
  // 0.22 * 360, about 79 degrees, which makes the turning visible.
  mq::Image* ring = Panel(spinner, style::Accent(), 70.0f);
  ring->type = mq::ImageType::Filled;
  ring->fillMethod = mq::FillMethod::Radial360;
  ring->fillAmount = 0.78f;
  ring->raycastTarget = false;
  // A smaller disc in the shade's colour turns the filled disc into a ring (140 - 104) / 2 = 18
  // units thick. It must keep the shade's colour, or it would show as a disc. Being a centred
  // child, it can turn with the spinner unnoticed.
  Panel(Element("Hole", spinner, mq::Vec2(104, 104), mq::Vec2(0, 0)), style::Night(), 52.0f)->raycastTarget = false;
  launch->loadingImage = spinner;
  Label(Element("LoadingText", loading, mq::Vec2(600, 80), mq::Vec2(0, -100)), "LOADING", 44.0f, style::Muted());

  mq::GameObject* popup = Stretched("TermOfUsePopup", root);
  launch->termOfUsePopup = Group(popup, 0.0f);
  Panel(Stretched("Shade", popup), style::Shade());  // takes the taps around the card
  mq::GameObject* card = Element("Card", popup, mq::Vec2(1200, 660), mq::Vec2(0, 0));
  Panel(card, style::Card(), 26.0f);
  // The width is the card's 1200 less its corner radius of 26 on both sides, so the stripe ends
  // where the rounding begins. Change it along with the card's width or radius.
  Panel(Element("Stripe", card, mq::Vec2(1148, 8), mq::Vec2(0, -5), mq::Vec2(0.5f, 1.0f)), style::Accent(), 4.0f)->raycastTarget =
      false;
  mq::Text* heading = Label(Element("Title", card, mq::Vec2(1000, 100), mq::Vec2(0, 240)), "Terms of Use", 64.0f, style::Ink());
  heading->fontStyle = mq::FontStyle::Bold;
  Label(Element("Message", card, mq::Vec2(1040, 200), mq::Vec2(0, 80)),
        "Before you play, please read the terms of use.\nBy tapping Agree you accept them.", 40.0f, style::Ink());
  // The game's sounds are not there yet: the launch scene's buttons are silent.
  style::Button(card, "OpenTermsOfUse", "Read the terms of use", mq::Vec2(560, 90), mq::Vec2(0, -70),
                style::ButtonKind::Ghost, style::Sound::None, Bind(launch, &LaunchScene::OpenTermsOfUse));
  style::Button(card, "Refuse", "Refuse", mq::Vec2(380, 110), mq::Vec2(-220, -220), style::ButtonKind::Secondary,
                style::Sound::None, Bind(launch, &LaunchScene::RefuseTermOfUse));
  style::Button(card, "Agree", "Agree", mq::Vec2(380, 110), mq::Vec2(220, -220), style::ButtonKind::Primary,
                style::Sound::None, Bind(launch, &LaunchScene::AgreeTermOfUse));
  style::IconButton(card, "Close", "Cross", 84.0f, mq::Vec2(-62.0f, -66.0f), style::ButtonKind::Secondary, style::Sound::None,
                    Bind(launch, &LaunchScene::HideTermOfUsePopup), 0.0f, mq::Vec2(1.0f, 1.0f));
}

// Objects come first, links second and hooks last. The network, container, track manager, wheel
// templates and cameras must exist before the screen builders, which receive them as plain
// pointers.
void BuildGameScene() {
  EngineSoundSetup::InstallCarSounds();
  // The physics world first, so that everything after it can join it.
  mq::GameObject::Create("GamePhysics")->AddComponent<GamePhysics>();
  auto* gameScene = mq::GameObject::Create("GameScene")->AddComponent<GameScene>();
  auto* network = mq::GameObject::Create("GameNetwork")->AddComponent<GameNetwork>();
  auto* tracks = mq::GameObject::Create("TrackSceneManager")->AddComponent<TrackSceneManager>();
  auto* container = mq::GameObject::Create("GVehicleInstanceContainer")->AddComponent<GVehicleInstanceContainer>();
  mq::GameObject::Create("GVehicleTemplates")->AddComponent<GVehicleTemplates>();
  auto* wheelTemplates = mq::GameObject::Create("GWheelTemplates")->AddComponent<GWheelTemplates>();
  // Scene services the cars and screens look up by type.
  mq::GameObject::Create("GVehicleEnginePreset")->AddComponent<GVehicleEnginePreset>();
  mq::GameObject::Create("GEngineSoundTemplates")->AddComponent<GEngineSoundTemplates>();
  mq::GameObject::Create("GTurboSoundTemplates")->AddComponent<GTurboSoundTemplates>();
  mq::GameObject::Create("UISound")->AddComponent<UISound>();
  // Two empty objects that serve as parents for cars, one for the player's and one for the
  // others'; the container receives them at the end.
  mq::GameObject* playerParent = mq::GameObject::Create("PlayerVehicleParent");
  mq::GameObject* othersParent = mq::GameObject::Create("OthersVehicleParent");
  auto* minimap = mq::GameObject::Create("MinimapCamera")->AddComponent<MinimapCamera>();
  mq::GameObject* gameCamera = mq::GameObject::Create("GameCamera");
  gameCamera->tag = "MainCamera";
  gameCamera->GetTransform().SetPositionAndRotation(mq::Vec3(0.0f, 3.2f, -8.5f),
                                                     mq::EulerToQuat(mq::Vec3(12.0f, 0.0f, 0.0f)));
  auto* camera = gameCamera->AddComponent<mq::Camera>();
  camera->fieldOfView = 55.0f;
  camera->farClipPlane = 2000.0f;
  // Small track scenery stops short of the far plane.
  SetTrackCullDistances(*camera);
  // The minimap's markers float above the cars for the minimap camera only.
  camera->cullingMask = mq::Layers::kAll & ~mq::Layers::Mask(GVehicleMinimap::MarkerLayer());
  gameCamera->AddComponent<mq::AudioListener>();
  // The follow camera: it takes the player's car when the car is registered.
  auto* follow = gameCamera->AddComponent<mq::VehicleCameraController>();
  mq::GameObject* sun = mq::GameObject::Create("Sun");
  sun->GetTransform().SetLocalEulerAngles(mq::Vec3(48.0f, -35.0f, 0.0f));
  sun->AddComponent<mq::Light>();

  mq::GameObject::Create("TovikAudioMixer")->AddComponent<TovikAudioMixer>();
  auto* music = mq::GameObject::Create("BGMController")->AddComponent<BGMController>();

  // Driving controls.
  mq::GameObject* inGameCanvas = CanvasRoot("InGameUI", nullptr, 0);
  auto* inGame = inGameCanvas->AddComponent<InGameUI>();
  // Must come before BuildChat, which dereferences chatMiniPanel without a null test and so needs
  // the panel to be in place.
  BuildInGameUI(inGameCanvas, inGame, minimap, follow);
  BuildChat(&inGame->chatMiniPanel.Get()->GetGameObject(), network);

  // Out-game screens: the menu shows at start, everything else is hidden.
  const OutGameScreens screens = BuildOutGameScreens(container, tracks, network);
  OutGameUI* outGame = screens.outGame;
  MenuUI* menu = screens.menu;
  ConfigUI* config = screens.config;
  NetworkUI* networkScreen = screens.network;
  // The garage needs the out-game screens and the garage menu needs the garage, so the menu is
  // built first without it and given its pointer just below.
  const GarageParts garage = BuildGarage(outGame, container, tracks, wheelTemplates, camera);
  screens.garageMenu->garage = garage.garage;
  // The garage gets the canvas component rather than InGameUI, so it can act on the drawing of the
  // controls as a whole.
  garage.garage->drivingControls = inGameCanvas->GetComponent<mq::Canvas>();
  BuildGarageTuning(*garage.garageUI);

  outGame->notice = BuildPopups().notice;
  BuildHouseAdvert();

  // Sort 100 lays the cover over the house advert at 80 and the driving controls at 0. Its group
  // starts at 0, so the dark panel stays unseen until the transition raises it.
  mq::GameObject* transitionCanvas = CanvasRoot("TransitionScreen", nullptr, 100);
  auto* transition = transitionCanvas->AddComponent<TransitionScreen>();
  transition->canvasGroup = Group(transitionCanvas, 0.0f);
  Panel(Stretched("Cover", transitionCanvas), style::Night());

  gameScene->gameNetwork = network;
  gameScene->inGameUI = inGame;
  gameScene->configUI = config;
  gameScene->outGameUI = outGame;
  gameScene->networkUI = networkScreen;
  gameScene->trackSceneManager = tracks;
  gameScene->bgmController = music;

  // The chat and screen builders were handed this network before these three fields were assigned
  // here, so work that depends on them belongs after this point.
  network->gVehicleInstanceContainer = container;
  network->networkUI = networkScreen;
  network->trackSceneManager = tracks;

  // The hooks run long after this function has returned, so they capture Refs by value; capturing
  // the local pointers by reference would leave them dangling. Resolving a Ref at call time also
  // covers an object destroyed in the meantime.
  mq::Ref<GVehicleInstanceContainer> containerRef(container);
  mq::Ref<MenuUI> menuRef(menu);
  mq::Ref<OutGameUI> outGameRef(outGame);
  mq::Ref<GameNetwork> networkRef(network);
  mq::Ref<GameScene> gameSceneRef(gameScene);
  tracks->gVehicleInstanceContainer = container;
  // Taken from the menu, so the out-game screens must be built before this line.
  tracks->timerText = menu->TimerText;
  mq::Ref<Garage> garageRef(garage.garage);
  // The tracks know a zone only by its base type, TrackGarageArea, and the cast finds the ones
  // this program made as GarageArea; others are left alone. Unlike the hooks below, this one
  // passes on what Get returns without testing it, so Initialize may receive null.
  tracks->hooks.initializeGarageArea = [containerRef, menuRef, outGameRef, garageRef](TrackGarageArea& zone) {
    if (auto* area = dynamic_cast<GarageArea*>(&zone))
      area->Initialize(containerRef.Get(), menuRef.Get(), garageRef.Get(), outGameRef.Get());
  };
  tracks->hooks.setLocalTrackSceneName = [networkRef](const std::string& showName) {
    if (GameNetwork* room = networkRef.Get()) room->SetLocalTrackSceneName(showName);
  };
  tracks->hooks.onLoadedInitialTrackScene = [gameSceneRef](const mq::Transform& spawn) {
    if (GameScene* game = gameSceneRef.Get()) game->OnLoadedInitialTrackScene(spawn);
  };
  // Car creation goes through the room's InstantiateRPC and removal through DestroyRPC in the hook
  // further down. Keep the two paired: both do nothing once the network is gone, so a caller can't
  // take the call itself as proof that a car was made.
  tracks->hooks.instantiateVehicle = [networkRef](GVehicleName name, const mq::Vec3& position, const mq::Quat& rotation,
                                                  const GVehicleSetting& setting) {
    if (GameNetwork* room = networkRef.Get()) room->InstantiateRPC(name, position, rotation, setting);
  };
  // The flag is passed through unchanged: true when a stall begins and false when it is over, so a
  // caller that sends true must send false later.
  tracks->hooks.holdConnection = [networkRef](bool stalling) {
    if (GameNetwork* room = networkRef.Get()) room->HoldConnection(stalling);
  };
  tracks->hooks.destroyVehicle = [networkRef](mq::GameObject& vehicle) {
    if (GameNetwork* room = networkRef.Get()) room->DestroyRPC(&vehicle);
  };

  // Further Refs for the container's and the controls' hooks, captured by value for the same
  // reason as those above.
  mq::Ref<MinimapCamera> minimapRef(minimap);
  mq::Ref<InGameUI> inGameRef(inGame);
  mq::Ref<ConfigUI> configRef(config);
  mq::Ref<TrackSceneManager> tracksRef(tracks);
  container->vPCameraController = follow;
  container->gameUICamera = gameCamera;
  // The minimap follows the car's game object, not the GVehicle component, hence the conversion
  // here.
  container->hooks.followWithMinimap = [minimapRef](GVehicle& car) {
    if (MinimapCamera* camera = minimapRef.Get()) camera->target = &car.GetGameObject();
  };
  inGame->hooks.showMenu = [outGameRef] {
    if (OutGameUI* screens = outGameRef.Get()) screens->SetState(OutGameUIState::MenuUI);
  };
  // ConfigUI receives this adapter through the ILayoutEditing interface, so the configuration
  // screen needs no knowledge of InGameUI.
  auto* layoutEditing = inGameCanvas->AddComponent<InGameLayoutEditing>();
  layoutEditing->inGameUI = inGame;
  config->layoutEditing = layoutEditing;
  container->hooks.setDrivingTarget = [inGameRef](GVehicle& car) {
    if (InGameUI* controls = inGameRef.Get()) controls->SetTarget(&car);
  };
  // The setting is read on every call, so a change in the configuration screen takes effect
  // without wiring anything again. If the screen is gone, the answer is false and names stay
  // hidden.
  container->hooks.isShownPlayerName = [configRef] {
    const ConfigUI* screen = configRef.Get();
    return screen && screen->configSetting.IsShownPlayerName;
  };
  // The return type has to be spelled out, because the two returns have different types and could
  // not be deduced to one. An empty result means there is no track manager to ask.
  container->hooks.currentTrack = [tracksRef]() -> std::optional<Track> {
    if (const TrackSceneManager* manager = tracksRef.Get()) return manager->CurrentTrack;
    return std::nullopt;
  };
  container->playerVehicleParent = playerParent;
  container->othersVehicleParent = othersParent;
}

// Registration only stores the builders; no object is created until a scene is built, so this has
// to run before the first load by name. The track scenes get a factory as well: it adds a
// GarageArea to a zone and returns it as the base type, which is what lets the cast in the
// initializeGarageArea hook succeed.
void RegisterAppScenes() {
  mq::SceneManager::RegisterScene(std::string(SceneNames::Launch), [](mq::Scene&) { BuildLaunchScene(); });
  mq::SceneManager::RegisterScene(std::string(SceneNames::Game), [](mq::Scene&) { BuildGameScene(); });
  RegisterTrackScenes([](mq::GameObject& zone) -> TrackGarageArea* { return zone.AddComponent<GarageArea>(); });
}

}  // namespace mirquenta
