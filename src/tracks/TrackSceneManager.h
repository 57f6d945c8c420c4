#pragma once
// TrackSceneManager: loads the track scenes next to the common game scene. The first load, at
// start-up, hands the track's spawn point to the game scene, which creates the player's car there.
// Changing tracks and respawning come with the track selection.
#include <string>

#include "common/Track.h"
#include "platform/core/Component.h"
#include "platform/core/Scene.h"
#include "platform/ui/Graphic.h"

namespace mirquenta {

class GVehicleInstanceContainer;
class OutGameUI;
class MenuUI;
class GameNetwork;
class GameScene;
class TrackScene;

class TrackSceneManager : public mq::Component {
 public:
  ::mirquenta::Track CurrentTrack = Track::Darlingtom;

  mq::Ref<GVehicleInstanceContainer> gVehicleInstanceContainer;
  mq::Ref<OutGameUI> outGameUI;
  mq::Ref<MenuUI> menuUI;
  mq::Ref<GameNetwork> gameNetwork;
  mq::Ref<GameScene> gameScene;
  // The world-map text naming the current track.
  mq::Ref<mq::Text> worldMapText;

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
