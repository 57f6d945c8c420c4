#include "app/StartupRun.h"

#include "app/AppScenes.h"
#include "app/GameScene.h"
#include "app/LaunchScene.h"
#include "app/SceneNames.h"
#include "platform/core/GameObject.h"
#include "tracks/TrackContext.h"
#include "tracks/TrackSceneManager.h"
#include "vehicle/GVehicleInstanceContainer.h"

namespace mirquenta {

StartupRun::StartupRun(Options o) : options(std::move(o)) {}

void StartupRun::Report(const std::string& line) const {
  if (options.report) options.report(line);
}

void StartupRun::Begin() {
  RegisterAppScenes();
  mq::SceneManager::LoadSceneAsync(SceneNames::Launch);
}

LaunchScene* StartupRun::Launch() const { return mq::FindObjectOfType<LaunchScene>(); }
GameScene* StartupRun::Game() const { return mq::FindObjectOfType<GameScene>(); }

void StartupRun::AfterFrame() {
  const int frame = mq::Time::FrameCount();
  auto at = [frame](const std::string& what) { return "frame " + std::to_string(frame) + ": " + what; };
  LaunchScene* launch = Launch();
  if (launch && !tapped && options.autoStart) {
    tapped = true;
    Report(at("tap to start"));
    launch->TapToStart();
  }
  if (launch && !termsShown && !launch->IsLoadingGameScene() && launch->termOfUsePopup &&
      launch->termOfUsePopup->blocksRaycasts) {
    termsShown = true;
    Report(at("terms of use shown"));
  }
  if (launch && termsShown && !agreed && options.autoStart && launch->termOfUsePopup->alpha >= 1.0f) {
    agreed = true;
    Report(at("agree to the terms of use"));
    launch->AgreeTermOfUse();
  }
  if (launch && !loading && launch->IsLoadingGameScene()) {
    loading = true;
    Report(at("loading the game scene"));
  }
  GameScene* game = Game();
  if (game && !gameLoaded) {
    gameLoaded = true;
    Report(at("game scene loaded"));
  }
  if (game && !trackRequested && game->TrackRequested()) {
    trackRequested = true;
    Track track = Track::Darlingtom;
    if (auto* manager = mq::FindObjectOfType<TrackSceneManager>()) track = manager->CurrentTrack;
    Report(at("track requested: " + TrackContext::GetShowName(track)));
  }
  if (trackRequested && !trackLoaded) {
    if (auto* manager = mq::FindObjectOfType<TrackSceneManager>(); manager && manager->CurrentTrackScene()) {
      trackLoaded = true;
      Report(at("track scene loaded: " + manager->CurrentTrackScene()->Name()));
    }
  }
  if (!carCreated) {
    if (auto* container = mq::FindObjectOfType<GVehicleInstanceContainer>())
      if (GVehicle* car = container->GetPlayerGVehicle()) {
        carCreated = true;
        Report(at("car created: " + std::string(ToString(car->gVehicleName))));
      }
  }
  if (carCreated && !launchGone && !mq::SceneManager::GetSceneByName(SceneNames::Launch)) {
    launchGone = true;
    Report(at("launch scene unloaded"));
  }
  if (game && !finished && game->StartupFinished()) {
    finished = true;
    Report(at("start-up finished"));
  }
}

}  // namespace mirquenta
