#pragma once
// GVehicleCollider: the car's set of body colliders (its object is tagged "GVehicleCollider").
// The state of the car moves them between the solid and the stand-by physics layer.
#include <string_view>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"

namespace mirquenta {

class GVehicle;

class GVehicleCollider : public mq::Component {
 public:
  mq::Ref<GVehicle> gVehicle;
  // Objects whose colliders change layer with the car's state.
  std::vector<mq::Ref<mq::GameObject>> colliders;

  GVehicle* GetGVehicle() const { return gVehicle.Get(); }
  // Puts every object of `colliders` on the named layer (registered on first use).
  void ChangeLayer(std::string_view layerName);
};

}  // namespace mirquenta
