#pragma once
// GVehicleMinimap: the marker every car carries on the minimap (coloured for the player's car,
// white for others, floating above the car). The minimap camera itself is a driving screen.
#include "platform/core/Color.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"

namespace mirquenta {

class GVehicleMinimap : public mq::Component {
 public:
  // Holder of the marker, a child of the car.
  mq::Ref<mq::GameObject> minimapTransform;
  mq::Color triangleColor{1, 1, 1, 1};

  void Initialize(mq::Color color, float posY);
};

}  // namespace mirquenta
