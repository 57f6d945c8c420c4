/*
 * Sizes a rim's tire and caliper with one shared scale, skipping absent objects; a radius of 0.3
 * gives 0.6, the diameter, on y and z.
 */
#include "vehicle/GWheel.h"

namespace mirquenta {

void GWheel::SetScale(float width, float radius, bool isInitializeClientMode) {
  const mq::Vec3 scale(width, 2.0f * radius, 2.0f * radius);
  if (mq::GameObject* t = tireScaleObject.Get()) t->GetTransform().localScale = scale;
  if (mq::GameObject* c = caliperScaleObject.Get()) c->GetTransform().localScale = scale;
  if (mq::GameObject* collider = caliperColliderObj.Get(); collider && isInitializeClientMode) collider->SetActive(true);
}

}  // namespace mirquenta
