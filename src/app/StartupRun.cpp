/*
 * Polls the live scene objects at the end of each frame and turns what it finds into one-way
 * flags, each set just before its report line, so a getter that has become true stays true. A
 * state that comes and goes between two frame ends goes unnoticed. The flags also order the steps:
 * agreeing waits for the terms to have been seen, and the loaded track for its request.
 */
#include "app/StartupRun.h"

#include "app/AppScenes.h"
#include "app/GameScene.h"
#include "app/LaunchScene.h"
#include "common/SceneNames.h"
#include "menus/OutGameUI.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/RectTransform.h"
#include "tracks/TrackContext.h"
#include "tracks/TrackSceneManager.h"
#include "vehicle/GVehicleInstanceContainer.h"

namespace mirquenta {

StartupRun::StartupRun(mq::Engine& e, Options o) : engine(e), options(std::move(o)) {
  // After the systems that draw and play: the report of a frame sees all of its work.
  engine.AddSystem(this, 1000);
}

// The engine was given a plain pointer to this object, so the pointer is taken back before the
// object goes; the engine must outlive the run.
StartupRun::~StartupRun() { engine.RemoveSystem(this); }

void StartupRun::Report(const std::string& line) const {
  if (options.report) options.report("frame " + std::to_string(engine.FrameCount()) + ": " + line);
}

void StartupRun::Begin() {
  RegisterAppScenes();
  mq::SceneManager::LoadSceneAsync(SceneNames::Launch);
}

LaunchScene* StartupRun::Launch() const { return mq::FindObjectOfType<LaunchScene>(); }
GameScene* StartupRun::Game() const { return mq::FindObjectOfType<GameScene>(); }

// True says only that the press and release were sent; whether a control reacted is not checked.
bool StartupRun::Tap(const std::string& path) {
  mq::EventSystem* events = mq::EventSystem::Current();
  mq::GameObject* object = mq::GameObject::Find(path);
  mq::RectTransform* rect = object ? object->GetComponent<mq::RectTransform>() : nullptr;
  if (!events || !rect) {
    mq::Log::Error("Cannot tap " + path + (events ? ": no such element" : ": no UI event system"));
    return false;
  }
  const mq::Vec2 at = rect->ScreenCenter();
  constexpr int kPointer = 0;
  events->PointerDown(kPointer, at);
  events->PointerUp(kPointer, at);
  return true;
}

void StartupRun::OnFrameEnd() {
  LaunchScene* launch = Launch();
  mq::CanvasGroup* popup = launch ? launch->termOfUsePopup.Get() : nullptr;
  // The flag is set before the tap and the result is ignored, so a missing button logs one error
  // instead of one every frame.
  if (launch && !tapped && options.autoStart && launch->HasStarted()) {
    tapped = true;
    Report("tap to start");
    Tap("LaunchScene/StartButton");
  }
  if (popup && !termsShown && !launch->IsLoadingGameScene() && popup->blocksRaycasts) {
    termsShown = true;
    Report("terms of use shown");
  }
  // Blocking raycasts is enough to count as shown, but the tap waits for full opacity: at alpha
  // 0.6 the terms are reported and the agreement follows in a later frame.
  if (popup && termsShown && !agreed && options.autoStart && !launch->IsLoadingGameScene() && popup->alpha >= 1.0f) {
    agreed = true;
    Report("agree to the terms of use");
    Tap("LaunchScene/TermOfUsePopup/Card/Agree");
  }
  if (launch && !loading && launch->IsLoadingGameScene()) {
    loading = true;
    Report("loading the game scene");
  }
  GameScene* game = Game();
  if (game && !gameLoaded) {
    gameLoaded = true;
    Report("game scene loaded");
  }
  if (game && !trackRequested && game->TrackRequested()) {
    trackRequested = true;
    trackRequestFrame = engine.FrameCount();
    Track track = Track::Darlingtom;
    if (auto* manager = mq::FindObjectOfType<TrackSceneManager>()) track = manager->CurrentTrack;
    Report("track requested: " + TrackContext::GetShowName(track));
  }
  if (trackRequested && !trackLoaded) {
    if (auto* manager = mq::FindObjectOfType<TrackSceneManager>(); manager && manager->CurrentTrackScene()) {
      trackLoaded = true;
      Report("track scene loaded: " + manager->CurrentTrackScene()->Name());
    }
  }
  if (!carCreated) {
    if (auto* container = mq::FindObjectOfType<GVehicleInstanceContainer>())
      if (GVehicle* car = container->GetPlayerGVehicle()) {
        carCreated = true;
        Report("car created: " + std::string(ToString(car->gVehicleName)));
      }
  }
  // The name also finds nothing before the launch scene has loaded, so its absence counts as an
  // unload only once a car exists.
  if (carCreated && !launchGone && !mq::SceneManager::GetSceneByName(SceneNames::Launch)) {
    launchGone = true;
    Report("launch scene unloaded");
  }
  if (!tutorialShown)
    if (auto* outGame = mq::FindObjectOfType<OutGameUI>(); outGame && outGame->GetState() == OutGameUIState::TutorialUI) {
      tutorialShown = true;
      Report("tutorial shown");
    }
  if (game && !finished && game->StartupFinished()) {
    finished = true;
    Report("start-up finished");
  }
}

}  // namespace mirquenta
