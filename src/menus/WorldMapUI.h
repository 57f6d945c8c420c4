#pragma once
// The world map panel: the current track's name and its map, a picture filmed from high above
// the track by a camera that runs only while the panel is on screen.
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/ui/Canvas.h"

namespace mq {
class Camera;
}

namespace mirquenta {

class GVehicleInstanceContainer;

class WorldMapUI : public mq::Component {
 public:
  mq::Ref<mq::CanvasGroup> panel;
  mq::Ref<mq::Camera> mapCamera;
  mq::Ref<GVehicleInstanceContainer> gVehicleInstanceContainer;
  float height = 400.0f;  // metres above the centre of the map

  void Update() override;
};

}  // namespace mirquenta
