#pragma once
// GarageArea: the zone of a track around its garage and the spawn point where cars are placed
// (TrackGarageArea, the part the tracks know). Once its track scene has loaded, the game scene's
// wiring of the track manager hands it the registry and the screens.
// Reacting to the player's car entering and leaving the zone comes with the physics triggers.
#include "tracks/TrackGarageArea.h"

namespace mirquenta {

class GVehicleInstanceContainer;
class MenuUI;
class Garage;
class OutGameUI;

class GarageArea : public TrackGarageArea {
 public:
  void Initialize(GVehicleInstanceContainer* container, MenuUI* menu, Garage* garageView, OutGameUI* outGame);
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
