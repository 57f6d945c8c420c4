#pragma once
// GarageArea: the zone of a track around its garage and the spawn point where cars are placed.
// The track manager hands it the registry and the screens once its track scene has loaded.
// Reacting to the player's car entering and leaving the zone comes with the physics triggers.
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"

namespace mirquenta {

class GVehicleInstanceContainer;
class MenuUI;
class Garage;
class OutGameUI;

class GarageArea : public mq::Component {
 public:
  // The spawn point (position and rotation).
  mq::Ref<mq::GameObject> vehicleInstantiateTransform;

  void Initialize(GVehicleInstanceContainer* container, MenuUI* menu, Garage* garageView, OutGameUI* outGame);
  // The spawn point's transform, or this area's own when no spawn point is set.
  mq::Transform& GetVehicleInstantiateTransform() const;
  bool IsInitialized() const { return initialized; }
  GVehicleInstanceContainer* Container() const { return gVehicleInstanceContainer; }
  MenuUI* Menu() const { return menuUI; }
  OutGameUI* OutGame() const { return outGameUI; }

 private:
  // Plain pointers: the game scene that owns them outlives every track scene.
  GVehicleInstanceContainer* gVehicleInstanceContainer = nullptr;
  MenuUI* menuUI = nullptr;
  Garage* garage = nullptr;
  OutGameUI* outGameUI = nullptr;
  bool initialized = false;
};

}  // namespace mirquenta
