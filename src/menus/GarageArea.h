#pragma once
// GarageArea: the zone of a track around its garage and the spawn point where cars are placed
// (TrackGarageArea, the part the tracks know). Once its track scene has loaded, the game scene's
// wiring of the track manager hands it the registry and the screens.
// While the player's car is inside the zone (a box around the area's origin) the menu offers the
// garage button; when the car leaves, the button goes and the garage menu and the track
// selection fall back to the main menu, and the garage closes. Inside, the player's car is a
// ghost that other cars pass through; leaving releases it (solid again after a second without
// touching another car). Other players' cars never count.
#include "platform/core/Math.h"
#include "vehicle/GVehicle.h"
#include "tracks/TrackGarageArea.h"

namespace mirquenta {

class GVehicleInstanceContainer;
class MenuUI;
class Garage;
class OutGameUI;

class GarageArea : public TrackGarageArea {
 public:
  // Half the zone's size along the area's own axes, in metres.
  mq::Vec3 zoneHalfExtents{14.0f, 8.0f, 14.0f};

  void Initialize(GVehicleInstanceContainer* container, MenuUI* menu, Garage* garageView, OutGameUI* outGame);
  bool IsInitialized() const { return initialized; }
  GVehicleInstanceContainer* Container() const { return gVehicleInstanceContainer; }
  MenuUI* Menu() const { return menuUI; }
  OutGameUI* OutGame() const { return outGameUI; }
  Garage* GarageView() const { return garage; }

  // Whether a world position lies in the zone.
  bool Contains(const mq::Vec3& worldPosition) const;
  bool PlayerVehicleInside() const { return playerInside; }
  // The reactions to the player's car entering and leaving the zone.
  void OnPlayerVehicleEnter();
  void OnPlayerVehicleExit();

  void Update() override;
  void OnDisable() override;

 private:
  // Plain pointers: the game scene that owns them outlives every track scene.
  GVehicleInstanceContainer* gVehicleInstanceContainer = nullptr;
  MenuUI* menuUI = nullptr;
  Garage* garage = nullptr;
  OutGameUI* outGameUI = nullptr;
  bool initialized = false;
  bool playerInside = false;
  // The player's car the zone holds (a car taken in the garage replaces it while inside).
  mq::Ref<GVehicle> insideCar;
};

}  // namespace mirquenta
