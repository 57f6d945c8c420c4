#pragma once
// GVehicleMinimap: the marker every car carries on the minimap (coloured for the player's car,
// white for others, floating above the car). The marker is a flat triangle pointing along the
// car's heading, on its own layer, so that the minimap camera sees it and the game camera, which
// leaves that layer out, does not. The minimap camera itself is a driving screen.
#include <memory>

#include "platform/core/Color.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"

namespace mq {
class Material;
}

namespace mirquenta {

class GVehicleMinimap : public mq::Component {
 public:
  // The layer of the markers ("Minimap").
  static int MarkerLayer();

  // Holder of the marker, a child of the car.
  mq::Ref<mq::GameObject> minimapTransform;
  mq::Color triangleColor{1, 1, 1, 1};

  // Colours the marker and floats its holder posY above the car.
  void Initialize(mq::Color color, float posY);
  // The triangle's object (made on first use).
  mq::GameObject* Triangle();

 private:
  mq::Ref<mq::GameObject> triangle;
  std::shared_ptr<mq::Material> material;
};

}  // namespace mirquenta
