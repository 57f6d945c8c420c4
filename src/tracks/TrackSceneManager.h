#pragma once
// TrackSceneManager: loads the track scenes next to the common game scene. The first load, at
// start-up, hands the track's spawn point to the game scene, which creates the player's car there.
// A change of track covers the view, silences the effects, removes the car, swaps the scenes,
// stores the new track and creates the car at its garage; a respawn puts the car back at the
// current track's garage, rebuilt from the stored model and record. What it needs from the screens
// and services above the tracks (the garage, the room, the game scene) it reaches through
// `hooks`, which the game scene wires when it builds "Game".
#include <functional>
#include <string>

#include "common/Track.h"
#include "platform/core/Component.h"
#include "platform/core/Coroutine.h"
#include "platform/core/Math.h"
#include "platform/core/Scene.h"
#include "platform/ui/Graphic.h"
#include "tracks/TrackGarageArea.h"
#include "vehicle/GVehicleEnums.h"
#include "vehicle/GVehicleSetting.h"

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
    // Creates the player's car (locally, or for everyone in a room).
    std::function<void(GVehicleName name, const mq::Vec3& position, const mq::Quat& rotation,
                       const GVehicleSetting& setting)>
        instantiateVehicle;
    // Destroys the player's car object (locally, or for everyone in a room).
    std::function<void(mq::GameObject& vehicle)> destroyVehicle;
    // The frame loop is about to stall while the old track goes and the new one is built (true),
    // or runs again (false): the room connection is kept alive meanwhile.
    std::function<void(bool stalling)> holdConnection;
  } hooks;

  // Loads the first track scene; once it is there its spawn point goes to the game scene.
  void InitializeTrackScene(::mirquenta::Track track);

  // CurrentTrack = track, then the change sequence.
  void ChangeTrackScene(::mirquenta::Track track);
  // The change sequence; the track selection sets CurrentTrack itself first.
  mq::Co CoChangeTrackScene(::mirquenta::Track track);
  // Resets the stopwatch and replaces the player's car by a new one at the garage spawn point,
  // built from the stored car model and tuning record.
  void ReInstantiateCurrentGarage();
  // From the start of a change until its car stands on the new track.
  bool IsChanging() const { return changing; }

  // The loaded track scene, or nullptr before the first load completed.
  mq::Scene* CurrentTrackScene() const;
  TrackScene* GetTrackScene(mq::Scene& scene) const;
  // The spawn transform of the current track's garage area (nullptr before the first load).
  mq::Transform* GetGarageAreaInstantiatePos() const;

  void OnDestroy() override;

 private:
  void OnInitializeTrackScene(mq::Scene& scene);
  mq::Co CoOnChangeTrackScene(std::string sceneName);
  void ResetStopwatch(TrackScene* trackScene);
  void HandOverGarageArea(mq::Scene& scene, TrackScene* trackScene);
  void DestoryGVehicle();
  void InstantiateGVehicle(const mq::Transform& toTransform);
  void Unsubscribe();

  bool changing = false;
  ::mirquenta::Track changeTarget = Track::Darlingtom;
  float seVolumeDuringChange = 0.0f;

  std::string currentTrackSceneName;
  int loadedListener = 0;
};

}  // namespace mirquenta
