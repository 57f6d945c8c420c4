#pragma once
// The minimap: MinimapCamera follows the player's car from above, turned with the car's heading.
// Each car carries its own marker (GVehicleMinimap, src/vehicle).
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"

namespace mirquenta {

class MinimapCamera : public mq::Component {
 public:
  // The car to follow (its object); none until the first car is placed.
  mq::Ref<mq::GameObject> target;
  mq::Vec3 deltaY{0.0f, 200.0f, 0.0f};

  void Update() override;
};

}  // namespace mirquenta
