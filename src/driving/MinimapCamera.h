#pragma once
// The minimap: MinimapCamera follows the player's car from above, turned with the car's heading,
// and GVehicleMinimap is the marker every car carries (coloured for the player's car, white for
// others, floating above the car).
#include "platform/core/Color.h"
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

class GVehicleMinimap : public mq::Component {
 public:
  // Holder of the marker, a child of the car.
  mq::Ref<mq::GameObject> minimapTransform;
  mq::Color triangleColor{1, 1, 1, 1};

  void Initialize(mq::Color color, float posY);
};

}  // namespace mirquenta
