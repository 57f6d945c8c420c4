#pragma once
// FallCollider: the trigger volume under a track. The player's own car falling into it is put
// back at the garage's spawn point; other players' cars and anything else are left alone.
#include "platform/core/Component.h"

namespace mq {
class Collider;
}

namespace mirquenta {

class GVehicle;
class GVehicleInstanceContainer;
class TrackSceneManager;

class FallCollider : public mq::Component {
 public:
  void Initialize(GVehicleInstanceContainer* container, TrackSceneManager* manager);
  void OnTriggerEnter(mq::Collider& other) override;
  // What a car's collider entering the volume does.
  void OnVehicleEntered(GVehicle* vehicle);

 private:
  GVehicleInstanceContainer* gVehicleInstanceContainer = nullptr;
  mq::Ref<TrackSceneManager> trackSceneManager;
};

// The car a collider belongs to, when the collider is one of a car's body colliders (its object
// carries the "GVehicleCollider" tag); nullptr otherwise.
GVehicle* VehicleOfCollider(mq::Collider& collider);

}  // namespace mirquenta
