/*
 * Puts the car's listed collider objects on a named physics layer, passing over references that no
 * longer resolve.
 */
#include "vehicle/GVehicleCollider.h"

#include "platform/core/Layers.h"

namespace mirquenta {

void GVehicleCollider::ChangeLayer(std::string_view layerName) {
  const int layer = mq::Layers::NameToLayer(layerName);
  // A negative index leaves every object where it is.
  if (layer < 0) return;
  for (const auto& object : colliders)
    if (mq::GameObject* o = object.Get()) o->layer = layer;
}

}  // namespace mirquenta
