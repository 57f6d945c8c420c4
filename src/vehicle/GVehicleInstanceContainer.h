#pragma once
// The register of the cars in the game scene: the player's own car (one at a time) and the cars
// of the other players. Taking a car as the player's car sets it up, points the minimap and the
// driving controls at it, and persists it as the player's current car.
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "vehicle/GVehicle.h"
#include "vehicle/GVehicleSetting.h"

namespace mirquenta {

class MinimapCamera;
class InGameUI;
class ConfigUI;
class TrackSceneManager;

class GVehicleInstanceContainer : public mq::Component {
 public:
  mq::Ref<MinimapCamera> minimapCamera;
  mq::Ref<InGameUI> inGameUI;
  mq::Ref<mq::GameObject> gameUICamera;
  mq::Ref<ConfigUI> configUI;
  mq::Ref<TrackSceneManager> trackSceneManager;
  mq::Ref<mq::GameObject> playerVehicleParent;
  mq::Ref<mq::GameObject> othersVehicleParent;

  // Makes newInstance the player's car with `setting`, replacing (destroying) the previous one,
  // and stores its model and record as the current car.
  void SetPlayerGVehicle(GVehicle* newInstance, const GVehicleSetting& setting);
  GVehicle* GetPlayerGVehicle() const { return playerVehicle.Get(); }
  void AddOthersVehicle(GVehicle* vehicle, const GVehicleSetting& setting, const std::string& nickName);
  // Every active car under othersVehicleParent.
  std::vector<GVehicle*> GetOthersVehicles() const;

 private:
  mq::Ref<GVehicle> playerVehicle;
};

}  // namespace mirquenta
