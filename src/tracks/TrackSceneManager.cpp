/*
 * Loads the track scenes and connects what each holds to the rest of the game: garage area, fall
 * and water volumes, stopwatch, shown track name and the player's car. The first load runs from
 * InitializeTrackScene to OnInitializeTrackScene. A later change runs as two coroutines,
 * CoChangeTrackScene up to the load request and CoOnChangeTrackScene from the scene-loaded
 * callback on. Both paths share one listener id, so at most one load is being waited for, and
 * `changing` stays true across both coroutines to refuse a second change.
 */
#include "tracks/TrackSceneManager.h"

#include "audio/TovikAudioMixer.h"
#include "common/Const.h"
#include "common/TransitionScreen.h"
#include "storage/PlayerPrefsEx.h"
#include "vehicle/GVehicle.h"
#include "vehicle/GVehicleInstanceContainer.h"
#include "vehicle/GVehicleSettingPreset.h"

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "tracks/FallCollider.h"
#include "tracks/TimeChacker.h"
#include "tracks/TrackContext.h"
#include "tracks/TrackScene.h"

namespace mirquenta {

void TrackSceneManager::InitializeTrackScene(::mirquenta::Track track) {
  CurrentTrack = track;
  const std::string sceneName = TrackContext::GetTrackSceneName(track);
  // The id of an earlier listener would be overwritten below, and that listener could then no
  // longer be removed.
  Unsubscribe();
  mq::Ref<TrackSceneManager> self(this);
  // Subscribed before the load is requested, so its end cannot be missed. The callback fires for
  // other scenes too, hence the name test, and it holds a Ref because the manager may be gone by
  // then.
  loadedListener = mq::SceneManager::AddSceneLoaded([self, sceneName](mq::Scene& scene) {
    if (TrackSceneManager* manager = self.Get(); manager && scene.Name() == sceneName)
      manager->OnInitializeTrackScene(scene);
  });
  mq::SceneManager::LoadSceneAsync(sceneName);
}

void TrackSceneManager::OnInitializeTrackScene(mq::Scene& scene) {
  Unsubscribe();
  // Recorded before the check below, so a scene without a garage area is still unloaded by the
  // next change.
  currentTrackSceneName = scene.Name();
  TrackScene* trackScene = GetTrackScene(scene);
  if (!trackScene || !trackScene->GetGarageArea()) {
    mq::Log::Error("Track scene '" + scene.Name() + "' has no TrackScene with a garage area on its first root object.");
    return;
  }
  ResetStopwatch(trackScene);
  HandOverGarageArea(scene, trackScene);
  const std::string& showName = TrackContext::GetShowName(trackScene->GetTrack());
  if (hooks.setLocalTrackSceneName) hooks.setLocalTrackSceneName(showName);
  if (worldMapText) worldMapText->text = showName;
  if (hooks.onLoadedInitialTrackScene)
    hooks.onLoadedInitialTrackScene(trackScene->GetGarageArea()->GetVehicleInstantiateTransform());
}

// Accepts null. The text is reset even on a track without a stopwatch, so no time from the
// previous track stays on screen.
void TrackSceneManager::ResetStopwatch(TrackScene* trackScene) {
  if (mq::Text* timer = timerText.Get()) timer->text = "-- : -- : ---";
  if (TimeChacker* stopwatch = trackScene ? trackScene->GetTimeChecker() : nullptr)
    stopwatch->Initialize(timerText.Get(), gVehicleInstanceContainer.Get());
}

// The caller must have checked the scene component and its garage area: both are dereferenced here
// without a test. The fall and water volumes are optional, and empty references are skipped.
void TrackSceneManager::HandOverGarageArea(mq::Scene& scene, TrackScene* trackScene) {
  if (hooks.initializeGarageArea) hooks.initializeGarageArea(*trackScene->GetGarageArea());
  if (FallCollider* fall = trackScene->fallCollider.Get()) fall->Initialize(gVehicleInstanceContainer.Get(), this);
  for (auto& water : trackScene->waterColliders)
    if (FallCollider* fall = water.Get()) fall->Initialize(gVehicleInstanceContainer.Get(), this);
  mq::SceneManager::SetActiveScene(&scene);
}

void TrackSceneManager::ChangeTrackScene(::mirquenta::Track track) {
  CurrentTrack = track;
  StartCoroutine(CoChangeTrackScene(track));
}

mq::Co TrackSceneManager::CoChangeTrackScene(::mirquenta::Track track) {
  if (changing) {
    // The transition screen covers the controls that start a change; one that gets through
    // anyway waits for nothing and changes nothing.
    mq::Log::Info("Change of track to '" + TrackContext::GetTrackSceneName(track) + "' ignored: a change to '" +
                  TrackContext::GetTrackSceneName(changeTarget) + "' is running.");
    // ChangeTrackScene has already stored the refused track. With a change to A running and B
    // asked for, CurrentTrack went to B and returns to A here; otherwise the other players' cars
    // would be placed for a track that is not loaded.
    CurrentTrack = changeTarget;
    co_return;
  }
  changing = true;
  changeTarget = track;
  if (TransitionScreen* cover = TransitionScreen::Instance()) cover->Show();
  co_await mq::WaitSeconds{0.1f};

  TovikAudioMixer* mixer = TovikAudioMixer::Instance();
  // Read before muting. The value travels through the callback into seVolumeDuringChange, from
  // which the second coroutine restores it.
  const float seVolume = mixer ? mixer->SEVolume() : 0.0f;
  if (mixer) mixer->SetSEVolume(Const::Audio::ExposedParams::MinDB);
  co_await mq::WaitFrames{10};

  DestoryGVehicle();
  // Taking the old track down and building the new one hold the frame loop up (for seconds on a
  // busy machine): the room connection is kept alive meanwhile, until the new track is there or
  // two frames have passed without it.
  if (hooks.holdConnection) hooks.holdConnection(true);
  // The name is empty when no track has been loaded yet, and then there is nothing to take down.
  if (!currentTrackSceneName.empty()) mq::SceneManager::UnloadSceneAsync(currentTrackSceneName);
  const std::string sceneName = TrackContext::GetTrackSceneName(track);
  Unsubscribe();
  mq::Ref<TrackSceneManager> self(this);
  loadedListener = mq::SceneManager::AddSceneLoaded([self, sceneName, seVolume](mq::Scene& scene) {
    TrackSceneManager* manager = self.Get();
    if (!manager || scene.Name() != sceneName) return;
    manager->Unsubscribe();
    if (manager->hooks.holdConnection) manager->hooks.holdConnection(false);
    manager->seVolumeDuringChange = seVolume;
    manager->StartCoroutine(manager->CoOnChangeTrackScene(scene.Name()));
  });
  mq::SceneManager::LoadSceneAsync(sceneName);
  co_await mq::WaitFrames{2};
  // The callback releases the hold as well, whichever of the two comes first, so the hook must
  // accept false twice for one true.
  if (hooks.holdConnection) hooks.holdConnection(false);
}

// The name is taken by value: the coroutine keeps its own copy, while a reference into the scene
// could dangle after a wait.
mq::Co TrackSceneManager::CoOnChangeTrackScene(std::string sceneName) {
  mq::Scene* scene = mq::SceneManager::GetSceneByName(sceneName);
  TrackScene* trackScene = scene ? GetTrackScene(*scene) : nullptr;
  TovikAudioMixer* mixer = TovikAudioMixer::Instance();
  // A failed change must still undo what the first coroutine did. Without these steps the cover
  // would stay up, the effects muted and every later change refused. No car is made and the stored
  // track stays as it was.
  if (!trackScene || !trackScene->GetGarageArea()) {
    mq::Log::Error("Track scene '" + sceneName + "' has no TrackScene with a garage area on its first root object.");
    if (mixer) mixer->SetSEVolume(seVolumeDuringChange);
    if (TransitionScreen* cover = TransitionScreen::Instance()) cover->Hide();
    changing = false;
    co_return;
  }
  currentTrackSceneName = sceneName;
  const ::mirquenta::Track track = trackScene->GetTrack();
  PlayerPrefsEx::SetInt(Const::PrefsKey::Track, static_cast<std::int32_t>(track));
  PlayerPrefsEx::Save();
  HandOverGarageArea(*scene, trackScene);
  ResetStopwatch(trackScene);
  InstantiateGVehicle(trackScene->GetGarageArea()->GetVehicleInstantiateTransform());
  // The new car exists during this wait while the cover is up and the effects are muted; at 60
  // frames per second it lasts half a second.
  co_await mq::WaitFrames{30};

  const std::string& showName = TrackContext::GetShowName(track);
  if (hooks.setLocalTrackSceneName) hooks.setLocalTrackSceneName(showName);
  if (worldMapText) worldMapText->text = showName;
  // Looked up again: the mixer found before the wait may have gone with its scene meanwhile.
  if (TovikAudioMixer* after = TovikAudioMixer::Instance()) after->SetSEVolume(seVolumeDuringChange);
  // Other players' cars show only while they are on the same track.
  if (GVehicleInstanceContainer* container = gVehicleInstanceContainer.Get())
    container->PlaceOthersForTrack(CurrentTrack);
  if (TransitionScreen* cover = TransitionScreen::Instance()) cover->Hide();
  changing = false;
}

// Replaces the car without reloading the track. InstantiateGVehicle reads the stored model and
// setting afresh, so a choice saved since the last car takes effect here.
void TrackSceneManager::ReInstantiateCurrentGarage() {
  mq::Scene* scene = CurrentTrackScene();
  TrackScene* trackScene = scene ? GetTrackScene(*scene) : nullptr;
  if (!trackScene || !trackScene->GetGarageArea()) return;  // nothing loaded yet
  ResetStopwatch(trackScene);
  // A reference into the garage area, not the car, so it can still be used after the car is
  // destroyed.
  const mq::Transform& spawn = trackScene->GetGarageArea()->GetVehicleInstantiateTransform();
  DestoryGVehicle();
  InstantiateGVehicle(spawn);
}

void TrackSceneManager::DestoryGVehicle() {
  GVehicleInstanceContainer* container = gVehicleInstanceContainer.Get();
  GVehicle* car = container ? container->GetPlayerGVehicle() : nullptr;
  if (!car) return;
  if (hooks.destroyVehicle) hooks.destroyVehicle(car->GetGameObject());
}

void TrackSceneManager::InstantiateGVehicle(const mq::Transform& toTransform) {
  constexpr GVehicleName defaultName = GVehicleName::tgt86;
  // The cast accepts any stored integer, so the name may match no model until IsDefined has been
  // asked.
  auto name = static_cast<GVehicleName>(
      PlayerPrefsEx::GetInt(Const::PrefsKey::GVehicleName, static_cast<std::int32_t>(defaultName)));
  const GVehicleSetting stock = GVehicleSettingPreset::Get(IsDefined(name) ? name : defaultName).value_or(GVehicleSetting{});
  GVehicleSetting setting = PlayerPrefsEx::GetObject(Const::PrefsKey::GVehicleSetting, stock);
  if (!IsDefined(name)) {
    // A stored number that names no model: the default car, as a fresh install has.
    name = defaultName;
    // The stored setting was saved alongside the unknown model, so it is dropped too and not
    // applied to the default car.
    setting = stock;
  }
  if (hooks.instantiateVehicle) hooks.instantiateVehicle(name, toTransform.Position(), toTransform.Rotation(), setting);
}

mq::Scene* TrackSceneManager::CurrentTrackScene() const {
  if (currentTrackSceneName.empty()) return nullptr;
  return mq::SceneManager::GetSceneByName(currentTrackSceneName);
}

// Only the first root object is searched; a TrackScene on any other root is not found.
TrackScene* TrackSceneManager::GetTrackScene(mq::Scene& scene) const {
  auto roots = scene.GetRootGameObjects();
  return roots.empty() ? nullptr : roots.front()->GetComponent<TrackScene>();
}

// Null until a track with a garage area is loaded. The pointer leads into that scene, so it must
// not be kept across a change of track.
mq::Transform* TrackSceneManager::GetGarageAreaInstantiatePos() const {
  mq::Scene* scene = CurrentTrackScene();
  if (!scene) return nullptr;
  TrackScene* trackScene = GetTrackScene(*scene);
  if (!trackScene || !trackScene->GetGarageArea()) return nullptr;
  return &trackScene->GetGarageArea()->GetVehicleInstantiateTransform();
}

void TrackSceneManager::Unsubscribe() {
  // An id of 0 means no subscription, which makes repeated calls harmless. During shutdown the
  // engine may already be gone, and then only the id is cleared.
  if (loadedListener != 0 && mq::Engine::TryCurrent()) mq::SceneManager::RemoveSceneLoaded(loadedListener);
  loadedListener = 0;
}

void TrackSceneManager::OnDestroy() { Unsubscribe(); }

}  // namespace mirquenta
