#include "app/AppScenes.h"

#include <string>

#include "app/GameScene.h"
#include "app/LaunchScene.h"
#include "app/SceneNames.h"
#include "app/TransitionScreen.h"
#include "app/UiBuild.h"
#include "driving/ConfigUI.h"
#include "driving/InGameUI.h"
#include "driving/MinimapCamera.h"
#include "menus/MenuUI.h"
#include "menus/OutGameUI.h"
#include "online/GameNetwork.h"
#include "online/NetworkUI.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "tracks/TrackSceneManager.h"
#include "tracks/TrackScenes.h"
#include "vehicle/GVehicleInstanceContainer.h"

namespace mirquenta {

using namespace ui_build;

namespace {
const mq::Color kInk = mq::Color(0.93f, 0.94f, 0.96f, 1.0f);
const mq::Color kNight = mq::Color(0.05f, 0.06f, 0.09f, 1.0f);
const mq::Color kCard = mq::Color(0.11f, 0.13f, 0.18f, 0.96f);
const mq::Color kAccent = mq::Color(69 / 255.0f, 93 / 255.0f, 200 / 255.0f, 1.0f);
const mq::Color kShade = mq::Color(0.0f, 0.0f, 0.0f, 0.55f);

mq::GameObject* TextButton(const std::string& name, mq::GameObject* parent, const std::string& label,
                           mq::Vec2 size, mq::Vec2 position, mq::Color color) {
  mq::GameObject* button = Element(name, parent, size, position);
  Panel(button, color, 12.0f);
  Label(Stretched("Text", button), label, 40.0f, kInk);
  return button;
}
}  // namespace

void BuildLaunchScene() {
  mq::GameObject* root = CanvasRoot("LaunchScene", nullptr, 50);
  auto* launch = root->AddComponent<LaunchScene>();
  launch->launchSceneCanvasGroup = Group(root, 1.0f);

  Panel(Stretched("Background", root), kNight);

  mq::GameObject* title = Stretched("Title", root);
  launch->TitleCanvasGroup = Group(title, 1.0f);
  Label(Element("Name", title, mq::Vec2(1400, 220), mq::Vec2(0, 160)), "MIRQUENTA", 180.0f, kInk);
  Label(Element("Tagline", title, mq::Vec2(1400, 80), mq::Vec2(0, 20)), "tune it. drive it. share the road.",
        44.0f, mq::Color(0.7f, 0.74f, 0.85f, 1.0f));

  // The whole screen is the start button; its image takes the taps.
  mq::GameObject* start = Stretched("StartButton", root);
  launch->buttonImage = Panel(start, mq::Color(0, 0, 0, 0));
  launch->tapToStartText =
      Label(Element("TapToStart", root, mq::Vec2(900, 90), mq::Vec2(0, -300)), "Tap to start", 56.0f, kInk);

  mq::GameObject* loading = Stretched("Loading", root);
  launch->loadingCanvasGroup = Group(loading, 0.0f);
  Panel(Stretched("Shade", loading), kNight);
  mq::GameObject* spinner = Element("LoadingImage", loading, mq::Vec2(120, 120), mq::Vec2(0, 40));
  auto* ring = Panel(spinner, kAccent);
  ring->type = mq::ImageType::Filled;
  ring->fillMethod = mq::FillMethod::Radial360;
  ring->fillAmount = 0.8f;
  launch->loadingImage = spinner;
  Label(Element("LoadingText", loading, mq::Vec2(600, 80), mq::Vec2(0, -90)), "Loading", 48.0f, kInk);

  mq::GameObject* popup = Stretched("TermOfUsePopup", root);
  launch->termOfUsePopup = Group(popup, 0.0f);
  Panel(Stretched("Shade", popup), kShade);
  mq::GameObject* card = Element("Card", popup, mq::Vec2(1200, 640), mq::Vec2(0, 0));
  Panel(card, kCard, 24.0f);
  Label(Element("Title", card, mq::Vec2(1100, 100), mq::Vec2(0, 230)), "Terms of use", 64.0f, kInk);
  Label(Element("Message", card, mq::Vec2(1060, 220), mq::Vec2(0, 60)),
        "Please read the terms of use before you play.\nTap Agree to accept them and start.", 40.0f, kInk);
  TextButton("OpenTermsOfUse", card, "Read the terms", mq::Vec2(520, 90), mq::Vec2(0, -90), kAccent);
  TextButton("Refuse", card, "Refuse", mq::Vec2(360, 100), mq::Vec2(-220, -230), mq::Color(0.35f, 0.36f, 0.4f, 1));
  TextButton("Agree", card, "Agree", mq::Vec2(360, 100), mq::Vec2(220, -230), kAccent);
  TextButton("Close", card, "X", mq::Vec2(80, 80), mq::Vec2(550, 270), mq::Color(0.35f, 0.36f, 0.4f, 1));
}

void BuildGameScene() {
  auto* gameScene = mq::GameObject::Create("GameScene")->AddComponent<GameScene>();
  auto* network = mq::GameObject::Create("GameNetwork")->AddComponent<GameNetwork>();
  auto* tracks = mq::GameObject::Create("TrackSceneManager")->AddComponent<TrackSceneManager>();
  auto* container = mq::GameObject::Create("GVehicleInstanceContainer")->AddComponent<GVehicleInstanceContainer>();
  mq::GameObject* playerParent = mq::GameObject::Create("PlayerVehicleParent");
  mq::GameObject* othersParent = mq::GameObject::Create("OthersVehicleParent");
  auto* minimap = mq::GameObject::Create("MinimapCamera")->AddComponent<MinimapCamera>();
  mq::GameObject* gameCamera = mq::GameObject::Create("GameCamera");
  gameCamera->GetTransform().localPosition = mq::Vec3(0.0f, 3.0f, -8.0f);

  // Driving controls.
  mq::GameObject* inGameCanvas = CanvasRoot("InGameUI", nullptr, 0);
  auto* inGame = inGameCanvas->AddComponent<InGameUI>();

  // Out-game panels: the menu shows at start, everything else is hidden.
  mq::GameObject* outGameCanvas = CanvasRoot("OutGameUI", nullptr, 10);
  auto* outGame = outGameCanvas->AddComponent<OutGameUI>();
  auto panel = [&](const std::string& name, float alpha) {
    mq::GameObject* object = Stretched(name, outGameCanvas);
    return std::make_pair(object, Group(object, alpha));
  };
  auto [guardObject, guardGroup] = panel("Guard", 0.0f);
  Panel(guardObject, mq::Color(0, 0, 0, 0.01f));
  outGame->guardCanvasGroup = guardGroup;

  auto [menuObject, menuGroup] = panel("MenuUI", 1.0f);
  outGame->menuUI = menuGroup;
  auto* menu = menuObject->AddComponent<MenuUI>();
  menu->TimerText = Label(Element("TimerText", menuObject, mq::Vec2(520, 70), mq::Vec2(0, -50), mq::Vec2(0.5f, 1.0f)),
                          "-- : -- : ---", 48.0f, kInk);

  auto [networkObject, networkGroup] = panel("NetworkUI", 0.0f);
  outGame->networkUI = networkGroup;
  Panel(networkObject, kShade);
  auto* networkScreen = networkObject->AddComponent<NetworkUI>();
  networkScreen->gameNetwork = network;
  networkScreen->outRoomUI = Group(Stretched("OutRoomUI", networkObject), 1.0f);
  networkScreen->connectingUI = Group(Stretched("ConnectingUI", networkObject), 0.0f);
  networkScreen->inRoomUI = Group(Stretched("InRoomUI", networkObject), 0.0f);

  auto [configObject, configGroup] = panel("ConfigUI", 0.0f);
  outGame->configUI = configGroup;
  Panel(configObject, kShade);
  auto* config = configObject->AddComponent<ConfigUI>();
  config->bgmText = Label(Element("BGMText", configObject, mq::Vec2(200, 60), mq::Vec2(300, 120)), "", 40.0f, kInk);
  config->seText = Label(Element("SEText", configObject, mq::Vec2(200, 60), mq::Vec2(300, 20)), "", 40.0f, kInk);
  config->versionText =
      Label(Element("VersionText", configObject, mq::Vec2(400, 60), mq::Vec2(0, -400)), "", 36.0f, kInk);
  config->gVehicleInstanceContainer = container;

  auto [worldMapObject, worldMapGroup] = panel("WorldMapUI", 0.0f);
  outGame->worldMapUI = worldMapGroup;
  tracks->worldMapText =
      Label(Element("TrackName", worldMapObject, mq::Vec2(900, 90), mq::Vec2(0, 380)), "", 56.0f, kInk);

  outGame->garageMenuUI = panel("GarageMenuUI", 0.0f).second;
  outGame->trackUI = panel("TrackUI", 0.0f).second;
  outGame->creditAndLisenseUI = panel("CreditAndLisenseUI", 0.0f).second;

  auto [tutorialObject, tutorialGroup] = panel("TutorialUI", 0.0f);
  outGame->tutorialUI = tutorialGroup;
  Panel(tutorialObject, kShade);
  auto* tutorial = tutorialObject->AddComponent<TutorialUI>();
  static const char* const kSlides[5] = {
      "Hold the right pedal to accelerate, the left one to brake.",
      "Steer with the buttons, the slider, pressure or by tilting; pick the kind in the layout editor.",
      "Drive into the garage area to pick a car and tune it in three slots.",
      "Pick a track from the garage menu; four gates time your run.",
      "Go online to share a room with up to three players and chat.",
  };
  for (int i = 0; i < 5; ++i) {
    mq::GameObject* slide = Element("Slide" + std::to_string(i + 1), tutorialObject, mq::Vec2(1300, 600), mq::Vec2(0, 40));
    tutorial->tutorialSlide.emplace_back(Group(slide, 0.0f));
    Panel(slide, kCard, 24.0f);
    Label(Stretched("Text", slide), kSlides[i], 48.0f, kInk);
  }
  tutorial->numberText = Label(Element("NumberText", tutorialObject, mq::Vec2(200, 60), mq::Vec2(0, -330)), "1", 40.0f, kInk);
  tutorial->nextButton = TextButton("NextButton", tutorialObject, ">", mq::Vec2(120, 120), mq::Vec2(760, 40), kAccent);
  tutorial->backButton = TextButton("BackButton", tutorialObject, "<", mq::Vec2(120, 120), mq::Vec2(-760, 40), kAccent);
  tutorial->backButton->SetActive(false);

  mq::GameObject* transitionCanvas = CanvasRoot("TransitionScreen", nullptr, 100);
  auto* transition = transitionCanvas->AddComponent<TransitionScreen>();
  transition->canvasGroup = Group(transitionCanvas, 0.0f);
  Panel(Stretched("Cover", transitionCanvas), kNight);

  gameScene->gameNetwork = network;
  gameScene->inGameUI = inGame;
  gameScene->configUI = config;
  gameScene->outGameUI = outGame;
  gameScene->networkUI = networkScreen;
  gameScene->trackSceneManager = tracks;

  network->gVehicleInstanceContainer = container;
  network->networkUI = networkScreen;
  network->trackSceneManager = tracks;

  tracks->gVehicleInstanceContainer = container;
  tracks->outGameUI = outGame;
  tracks->menuUI = menu;
  tracks->gameNetwork = network;
  tracks->gameScene = gameScene;

  container->minimapCamera = minimap;
  container->inGameUI = inGame;
  container->gameUICamera = gameCamera;
  container->configUI = config;
  container->trackSceneManager = tracks;
  container->playerVehicleParent = playerParent;
  container->othersVehicleParent = othersParent;
}

void RegisterAppScenes() {
  mq::SceneManager::RegisterScene(std::string(SceneNames::Launch), [](mq::Scene&) { BuildLaunchScene(); });
  mq::SceneManager::RegisterScene(std::string(SceneNames::Game), [](mq::Scene&) { BuildGameScene(); });
  RegisterTrackScenes();
}

}  // namespace mirquenta
