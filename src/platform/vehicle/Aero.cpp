#include "platform/vehicle/Aero.h"

namespace mq::vehicle {

void ApplyAero(BodyMotion& body, const std::array<AeroSurfaceSettings, 2>& surfaces, double airDensity,
               double dt) {
  for (const auto& a : surfaces) {
    const DVec3 p = body.ToWorld(a.localPosition);
    const DVec3 vel = body.VelocityAt(p);
    const double speed = glm::length(vel);
    if (speed < 1e-3) continue;
    const double q = 0.5 * airDensity * a.area;
    const double vf = glm::dot(vel, body.forward);
    DVec3 force = -vel * (q * a.dragCoefficient * speed) - body.up * (q * a.downforceCoefficient * vf * vf);
    // An impulse larger than the momentum along the velocity would reverse it: cap it.
    const double along = -glm::dot(force, vel) / speed * dt * body.InverseMassAt(p, vel / speed);
    if (along > speed) force *= speed / along;
    body.ApplyImpulse(force * dt, p);
  }
}

}  // namespace mq::vehicle
