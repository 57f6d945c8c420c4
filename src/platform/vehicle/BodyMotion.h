#pragma once
// The car body's motion during one vehicle step: the dynamics integrate its velocity themselves
// (every suspension, aerodynamic and tire impulse applied at its point) and write the result
// back to the chassis at the end.
#include "platform/vehicle/Chassis.h"
#include "platform/vehicle/VehicleMath.h"

namespace mq::vehicle {

struct BodyMotion {
  DVec3 position{0.0};  // origin of the car's frame, world
  DMat3 rot{1.0};       // car frame to world
  DVec3 up{0, 1, 0}, forward{0, 0, 1};
  DVec3 com{0.0};  // centre of mass, world
  double mass = 1;
  double invMass = 1;
  DMat3 invInertia{1.0};  // world
  DVec3 v{0.0}, w{0.0};  // linear and angular velocity

  // From the chassis state, with the wheels' mass added to the body's. False if the state is
  // not usable (non-finite).
  bool Read(const ChassisState& cs, double wheelMass) {
    if (!FiniteVec(cs.position) || !FiniteVec(cs.linearVelocity) || !FiniteVec(cs.angularVelocity) ||
        !std::isfinite(cs.rotation.w))
      return false;
    position = cs.position;
    rot = glm::mat3_cast(glm::normalize(cs.rotation));
    up = rot[1];
    forward = rot[2];
    mass = std::max(1.0, Finite(cs.mass, 1000)) + wheelMass;
    invMass = 1.0 / mass;
    DVec3 inertia = cs.inertia;
    for (int k = 0; k < 3; ++k) inertia[k] = Clamp(inertia[k], 1e-3, 1e9, 1000);
    // Principal axes of the body's inertia, in the world.
    const DQuat principalQ = std::isfinite(cs.inertiaRotation.w) && glm::length(cs.inertiaRotation) > 1e-6
                                 ? glm::normalize(cs.inertiaRotation)
                                 : DQuat(1, 0, 0, 0);
    const DMat3 principal = rot * glm::mat3_cast(principalQ);
    invInertia =
        principal * DMat3(1 / inertia.x, 0, 0, 0, 1 / inertia.y, 0, 0, 0, 1 / inertia.z) * glm::transpose(principal);
    com = FiniteVec(cs.centerOfMass) ? cs.centerOfMass : cs.position;
    v = cs.linearVelocity;
    w = cs.angularVelocity;
    return true;
  }

  DVec3 VelocityAt(const DVec3& p) const { return v + glm::cross(w, p - com); }
  void ApplyImpulse(const DVec3& impulse, const DVec3& p) {
    v += impulse * invMass;
    w += invInertia * glm::cross(p - com, impulse);
  }
  // Inverse of the mass the body presents at p along dir.
  double InverseMassAt(const DVec3& p, const DVec3& dir) const {
    const DVec3 a = glm::cross(p - com, dir);
    return invMass + glm::dot(a, invInertia * a);
  }
  DVec3 ToWorld(const DVec3& local) const { return position + rot * local; }
  // The car's frame: heading of a wheel steered by `yawDegrees`, in the world.
  DVec3 Heading(double yawDegrees) const {
    return rot * (glm::angleAxis(yawDegrees * kDeg, DVec3(0, 1, 0)) * DVec3(0, 0, 1));
  }
};

}  // namespace mq::vehicle
