/*
 * Watches whether the player's car is in the zone and reacts to changes only. Update compares this
 * frame's answer with playerInside and insideCar, and calls the enter or exit reaction, which
 * drive the menu, the garage and the car's state. Initialize must come first, since Update does
 * nothing until then.
 */
#include "menus/GarageArea.h"

#include <cmath>

#include "menus/Garage.h"
#include "menus/MenuUI.h"
#include "menus/OutGameUI.h"
#include "vehicle/GVehicle.h"
#include "vehicle/GVehicleInstanceContainer.h"

namespace mirquenta {

void GarageArea::Initialize(GVehicleInstanceContainer* container, MenuUI* menu, Garage* garageView,
                            OutGameUI* outGame) {
  gVehicleInstanceContainer = container;
  menuUI = menu;
  garage = garageView;
  outGameUI = outGame;
  initialized = true;
}

bool GarageArea::Contains(const mq::Vec3& worldPosition) const {
  const mq::Transform& transform = GetTransform();
  // Undoing the area's rotation lets the box be tested along its own axes however the track has
  // turned it. The border counts as inside: with a half extent of 14, an offset of 14 is in and 15
  // is out.
  const mq::Vec3 local = glm::inverse(transform.Rotation()) * (worldPosition - transform.Position());
  return std::fabs(local.x) <= zoneHalfExtents.x && std::fabs(local.y) <= zoneHalfExtents.y &&
         std::fabs(local.z) <= zoneHalfExtents.z;
}

void GarageArea::Update() {
  if (!initialized) return;
  GVehicle* car = gVehicleInstanceContainer ? gVehicleInstanceContainer->GetPlayerGVehicle() : nullptr;
  const bool inside = car && Contains(car->GetTransform().Position());
  // Nothing to do while outside, or while the same car stays inside. A different car inside runs
  // the enter reaction again, without an exit for the one before.
  if (inside == playerInside && (!inside || insideCar.Get() == car)) return;
  playerInside = inside;
  if (inside) {
    insideCar = car;
    OnPlayerVehicleEnter();
  } else {
    // The exit reaction reads insideCar, so the reference is cleared only afterwards.
    OnPlayerVehicleExit();
    insideCar = mq::Ref<GVehicle>();
  }
}

void GarageArea::OnPlayerVehicleEnter() {
  if (menuUI) menuUI->ShowGarageButton();
  if (GVehicle* car = insideCar.Get()) car->SetStateRPC(GVehicleState::Stealth);
}

void GarageArea::OnPlayerVehicleExit() {
  // Uses the remembered car, as the container may by now have another player car or none.
  if (GVehicle* car = insideCar.Get()) car->SetStateRPC(GVehicleState::Release_Stealth);
  if (menuUI) menuUI->HideGarageButton();
  if (garage) garage->HideGarage();
  if (outGameUI) {
    const OutGameUIState state = outGameUI->GetState();
    if (state == OutGameUIState::GarageMenuUI || state == OutGameUIState::TrackUI)
      outGameUI->SetState(OutGameUIState::MenuUI);
  }
}

void GarageArea::OnDisable() {
  // The track goes away (a change of track): its zone no longer holds the car.
  if (playerInside) {
    // With the flag cleared, a second disable does nothing, and a car found inside after enabling
    // again counts as a new entry.
    playerInside = false;
    insideCar = mq::Ref<GVehicle>();
    if (menuUI) menuUI->HideGarageButton();
    if (garage) garage->HideGarage();
  }
}

}  // namespace mirquenta
