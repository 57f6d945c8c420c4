#include "vehicle/GVehicleMinimap.h"

namespace mirquenta {

void GVehicleMinimap::Initialize(mq::Color color, float posY) {
  triangleColor = color;
  if (mq::GameObject* holder = minimapTransform.Get()) holder->GetTransform().localPosition = mq::Vec3(0.0f, posY, 0.0f);
}

}  // namespace mirquenta
