#pragma once
// TrackSceneManager: loads the track scenes next to the common game scene. The first load, at
// start-up, hands the track's spawn point to the game scene, which creates the player's car there.
// Changing tracks and respawning come with the track selection. What it needs from the screens
// and services above the tracks (the garage, the room, the game scene) it reaches through
// `hooks`, which the game scene wires when it builds "Game".
#include <functional>
#include <string>

#include "common/Track.h"
#include "platform/core/Component.h"
#include "platform/core/Scene.h"
#include "platform/ui/Graphic.h"
#include "tracks/TrackGarageArea.h"

namespace mirquenta {

class GVehicleInstanceContainer;
class TrackScene;

class TrackSceneManager : public mq::Component {
 public:
  ::mirquenta::Track CurrentTrack = Track::Darlingtom;

  mq::Ref<GVehicleInstanceContainer> gVehicleInstanceContainer;
  // The main menu's stopwatch text.
  mq::Ref<mq::Text> timerText;
  // The world-map text naming the current track.
  mq::Ref<mq::Text> worldMapText;

  // Each hook may be left unset; it is then skipped.
  struct Hooks {
    // Hands the registry, the menu, the garage and the out-game screens to a loaded track's
    // garage area.
    std::function<void(TrackGarageArea& area)> initializeGarageArea;
    // The local player's "TrackSceneName" property in a room: the show name of the track.
    std::function<void(const std::string& showName)> setLocalTrackSceneName;
    // The first track has loaded: the game scene creates the player's car at the spawn point.
    std::function<void(const mq::Transform& spawn)> onLoadedInitialTrackScene;
  } hooks;

  // Loads the first track scene; once it is there its spawn point goes to the game scene.
  void InitializeTrackScene(::mirquenta::Track track);

  // The loaded track scene, or nullptr before the first load completed.
  mq::Scene* CurrentTrackScene() const;
  TrackScene* GetTrackScene(mq::Scene& scene) const;
  // The spawn transform of the current track's garage area (nullptr before the first load).
  mq::Transform* GetGarageAreaInstantiatePos() const;

  void OnDestroy() override;

 private:
  void OnInitializeTrackScene(mq::Scene& scene);
  void Unsubscribe();

  std::string currentTrackSceneName;
  int loadedListener = 0;
};

}  // namespace mirquenta
