#pragma once
// The register of the cars in the game scene: the player's own car (one at a time) and the cars
// of the other players. Taking a car as the player's car sets it up, points the minimap and the
// driving controls at it, and persists it as the player's current car. The screens above the
// cars (minimap, driving controls, configuration, track manager) are reached through `hooks`,
// which the game scene wires when it builds "Game".
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/Track.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/vehicle/VehicleBehaviours.h"
#include "vehicle/GVehicle.h"
#include "vehicle/GVehicleSetting.h"

namespace mirquenta {

class GVehicleInstanceContainer : public mq::Component {
 public:
  // The follow camera, pointed at each newly taken player's car.
  mq::Ref<mq::VehicleCameraController> vPCameraController;
  mq::Ref<mq::GameObject> gameUICamera;
  mq::Ref<mq::GameObject> playerVehicleParent;
  mq::Ref<mq::GameObject> othersVehicleParent;

  // Each hook may be left unset; it is then skipped.
  struct Hooks {
    // Points the minimap at a newly taken player's car (before the car is set up).
    std::function<void(GVehicle& car)> followWithMinimap;
    // Hands a newly taken and set-up player's car to the driving controls.
    std::function<void(GVehicle& car)> setDrivingTarget;
    // Whether other players' names show above their cars (the configuration's switch).
    std::function<bool()> isShownPlayerName;
    // The track this player is on; none when it is not known.
    std::function<std::optional<::mirquenta::Track>()> currentTrack;
  } hooks;

  // Makes newInstance the player's car with `setting`, replacing (destroying) the previous one,
  // and stores its model and record as the current car.
  void SetPlayerGVehicle(GVehicle* newInstance, const GVehicleSetting& setting);
  GVehicle* GetPlayerGVehicle() const { return playerVehicle.Get(); }
  // Registers another player's car; it is parked out of sight when its record names another
  // track than this player's.
  void AddOthersVehicle(GVehicle* vehicle, const GVehicleSetting& setting, const std::string& nickName);
  // After this player's track changed: every other player's car whose record names `localTrack`
  // is hidden until its next state message places it (it jumps there instead of gliding in from
  // where it was parked); every other one is parked out of sight, hidden.
  void PlaceOthersForTrack(::mirquenta::Track localTrack);
  // Every active car under othersVehicleParent.
  std::vector<GVehicle*> GetOthersVehicles() const;

 private:
  mq::Ref<GVehicle> playerVehicle;
};

}  // namespace mirquenta
