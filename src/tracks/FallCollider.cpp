/*
 * Puts the player's car back at the garage when it enters a trigger. OnTriggerEnter finds the car
 * through VehicleOfCollider and OnVehicleEntered decides; until Initialize has supplied both the
 * container and the manager, entries are ignored.
 */
#include "tracks/FallCollider.h"

#include "common/Const.h"
#include "platform/core/GameObject.h"
#include "platform/physics/Collider.h"
#include "tracks/TrackSceneManager.h"
#include "vehicle/GVehicleCollider.h"
#include "vehicle/GVehicleInstanceContainer.h"

namespace mirquenta {

GVehicle* VehicleOfCollider(mq::Collider& collider) {
  mq::GameObject& object = collider.GetGameObject();
  // Testing the tag first spares untagged objects the component lookup.
  if (!object.CompareTag(Const::TagName::GVehicleCollider)) return nullptr;
  const GVehicleCollider* body = object.GetComponent<GVehicleCollider>();
  return body ? body->GetGVehicle() : nullptr;
}

void FallCollider::Initialize(GVehicleInstanceContainer* container, TrackSceneManager* manager) {
  gVehicleInstanceContainer = container;
  trackSceneManager = manager;
}

void FallCollider::OnTriggerEnter(mq::Collider& other) { OnVehicleEntered(VehicleOfCollider(other)); }

void FallCollider::OnVehicleEntered(GVehicle* vehicle) {
  if (!vehicle || !gVehicleInstanceContainer || !trackSceneManager) return;
  if (vehicle != gVehicleInstanceContainer->GetPlayerGVehicle()) return;
  trackSceneManager->ReInstantiateCurrentGarage();
}

}  // namespace mirquenta
