#include "driving/MinimapCamera.h"

namespace mirquenta {

void MinimapCamera::Update() {
  mq::GameObject* car = target.Get();
  if (!car) return;
  mq::Transform& t = GetTransform();
  const mq::Transform& ct = car->GetTransform();
  t.SetPosition(ct.Position() + deltaY);
  // Looking straight down, turned with the car's yaw; pitch and roll do not matter.
  t.SetEulerAngles(mq::Vec3(90.0f, ct.EulerAngles().y, 0.0f));
}

}  // namespace mirquenta
