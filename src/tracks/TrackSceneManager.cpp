#include "tracks/TrackSceneManager.h"

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "tracks/TimeChacker.h"
#include "tracks/TrackContext.h"
#include "tracks/TrackScene.h"

namespace mirquenta {

void TrackSceneManager::InitializeTrackScene(::mirquenta::Track track) {
  CurrentTrack = track;
  const std::string sceneName = TrackContext::GetTrackSceneName(track);
  Unsubscribe();
  mq::Ref<TrackSceneManager> self(this);
  loadedListener = mq::SceneManager::AddSceneLoaded([self, sceneName](mq::Scene& scene) {
    if (TrackSceneManager* manager = self.Get(); manager && scene.Name() == sceneName)
      manager->OnInitializeTrackScene(scene);
  });
  mq::SceneManager::LoadSceneAsync(sceneName);
}

void TrackSceneManager::OnInitializeTrackScene(mq::Scene& scene) {
  Unsubscribe();
  currentTrackSceneName = scene.Name();
  TrackScene* trackScene = GetTrackScene(scene);
  if (!trackScene || !trackScene->GetGarageArea()) {
    mq::Log::Error("Track scene '" + scene.Name() + "' has no TrackScene with a garage area on its first root object.");
    return;
  }
  if (mq::Text* timer = timerText.Get()) timer->text = "-- : -- : ---";
  if (TimeChacker* stopwatch = trackScene->GetTimeChecker())
    stopwatch->Initialize(timerText.Get(), gVehicleInstanceContainer.Get());
  if (hooks.initializeGarageArea) hooks.initializeGarageArea(*trackScene->GetGarageArea());
  mq::SceneManager::SetActiveScene(&scene);
  const std::string& showName = TrackContext::GetShowName(trackScene->GetTrack());
  if (hooks.setLocalTrackSceneName) hooks.setLocalTrackSceneName(showName);
  if (worldMapText) worldMapText->text = showName;
  if (hooks.onLoadedInitialTrackScene)
    hooks.onLoadedInitialTrackScene(trackScene->GetGarageArea()->GetVehicleInstantiateTransform());
}

mq::Scene* TrackSceneManager::CurrentTrackScene() const {
  if (currentTrackSceneName.empty()) return nullptr;
  return mq::SceneManager::GetSceneByName(currentTrackSceneName);
}

TrackScene* TrackSceneManager::GetTrackScene(mq::Scene& scene) const {
  auto roots = scene.GetRootGameObjects();
  return roots.empty() ? nullptr : roots.front()->GetComponent<TrackScene>();
}

mq::Transform* TrackSceneManager::GetGarageAreaInstantiatePos() const {
  mq::Scene* scene = CurrentTrackScene();
  if (!scene) return nullptr;
  TrackScene* trackScene = GetTrackScene(*scene);
  if (!trackScene || !trackScene->GetGarageArea()) return nullptr;
  return &trackScene->GetGarageArea()->GetVehicleInstantiateTransform();
}

void TrackSceneManager::Unsubscribe() {
  if (loadedListener != 0 && mq::Engine::TryCurrent()) mq::SceneManager::RemoveSceneLoaded(loadedListener);
  loadedListener = 0;
}

void TrackSceneManager::OnDestroy() { Unsubscribe(); }

}  // namespace mirquenta
