#pragma once
// GameScene: drives the start-up of the common game scene. When it starts it silences the change
// sound for 60 frames, sets the network rates, loads the stored driving-controls, configuration
// and online-screen records into their screens and asks the track manager for the stored track.
// When that track is there (OnLoadedInitialTrackScene) it creates the player's stored car at the
// spawn point, removes the launch scene, opens the tutorial on the first run and starts the sound.
#include <optional>

#include "common/Track.h"
#include "platform/core/Component.h"
#include "platform/core/Coroutine.h"
#include "platform/core/Math.h"
#include "platform/core/Transform.h"

namespace mirquenta {

class GameNetwork;
class InGameUI;
class ConfigUI;
class OutGameUI;
class NetworkUI;
class TrackSceneManager;
class BGMController;

class GameScene : public mq::Component {
 public:
  mq::Ref<GameNetwork> gameNetwork;
  mq::Ref<InGameUI> inGameUI;
  mq::Ref<ConfigUI> configUI;
  mq::Ref<OutGameUI> outGameUI;
  mq::Ref<NetworkUI> networkUI;
  mq::Ref<TrackSceneManager> trackSceneManager;
  mq::Ref<BGMController> bgmController;

  void Start() override;
  // A track to start on instead of the stored one, for runs started from the command line
  // (the "Track" preference is left as it is).
  static std::optional<::mirquenta::Track>& StartTrackOverride();
  // Called once by the track manager when the first track scene has loaded, with its spawn point.
  void OnLoadedInitialTrackScene(const mq::Transform& toTransform);

  // Progress, for the console and for tests: set when each stage has run.
  bool TrackRequested() const { return trackRequested; }
  bool CarRequested() const { return carRequested; }
  bool StartupFinished() const { return startupFinished; }

 private:
  mq::Co CoStart();
  mq::Co CoInstantiateFirstVehicle(mq::Vec3 position, mq::Quat rotation);

  bool trackRequested = false;
  bool carRequested = false;
  bool startupFinished = false;
  bool firstTrackHandled = false;
};

}  // namespace mirquenta
