/*
 * Swaps the player's car and keeps the other players' cars together under one parent object.
 * Taking a player's car runs in a fixed order: the old car goes, the minimap follows the new one,
 * its local setup runs, then the driving controls and camera get it and it is stored. Other cars
 * have no list of their own: GetOthersVehicles searches othersVehicleParent each time, and
 * PlaceOthersForTrack works on that result.
 */
#include "vehicle/GVehicleInstanceContainer.h"

#include "common/Const.h"
#include "storage/PlayerPrefsEx.h"

namespace mirquenta {

void GVehicleInstanceContainer::SetPlayerGVehicle(GVehicle* newInstance, const GVehicleSetting& setting) {
  if (!newInstance) return;
  // Taking the current car again must not destroy it; the same instance is just set up and stored
  // anew.
  if (GVehicle* old = playerVehicle.Get(); old && old != newInstance) mq::Destroy(&old->GetGameObject());
  playerVehicle = newInstance;
  if (mq::GameObject* parent = playerVehicleParent.Get())
    newInstance->GetTransform().SetParent(&parent->GetTransform(), true);
  if (hooks.followWithMinimap) hooks.followWithMinimap(*newInstance);
  newInstance->InitializeLocalClientMode(setting, gameUICamera.Get());
  if (hooks.setDrivingTarget) hooks.setDrivingTarget(*newInstance);
  if (mq::VehicleCameraController* camera = vPCameraController.Get()) {
    camera->SetTarget(newInstance->vPCameraTarget.Get());
    camera->MoveToTarget();
  }

  PlayerPrefsEx::SetInt(Const::PrefsKey::GVehicleName, static_cast<std::int32_t>(newInstance->gVehicleName));
  PlayerPrefsEx::SetObject(Const::PrefsKey::GVehicleSetting, setting);
  PlayerPrefsEx::Save();
}

void GVehicleInstanceContainer::AddOthersVehicle(GVehicle* vehicle, const GVehicleSetting& setting,
                                                 const std::string& nickName) {
  if (!vehicle) return;
  if (mq::GameObject* parent = othersVehicleParent.Get())
    vehicle->GetTransform().SetParent(&parent->GetTransform(), true);
  vehicle->InitializeRemoteClientMode(setting, gameUICamera.Get(), nickName);
  if (hooks.isShownPlayerName) vehicle->SetIsShownPlayerName(hooks.isShownPlayerName());
  // With no hook or no known track, IsRemoteClientOffset keeps the value it had.
  if (hooks.currentTrack)
    if (const std::optional<Track> track = hooks.currentTrack())
      vehicle->IsRemoteClientOffset = setting.CurrentTrack != *track;
}

void GVehicleInstanceContainer::PlaceOthersForTrack(Track localTrack) {
  for (GVehicle* car : GetOthersVehicles()) {
    car->IsRemoteClientOffset = car->GetSettings().CurrentTrack != localTrack;
    car->SetIsRemoteClientTeleport(true);
  }
}

std::vector<GVehicle*> GVehicleInstanceContainer::GetOthersVehicles() const {
  mq::GameObject* parent = othersVehicleParent.Get();
  if (!parent) return {};
  auto cars = parent->GetComponentsInChildren<GVehicle>(false);
  // Also drops cars whose component is disabled on an active object.
  std::erase_if(cars, [](GVehicle* car) { return !car->IsActiveAndEnabled(); });
  return cars;
}

}  // namespace mirquenta
