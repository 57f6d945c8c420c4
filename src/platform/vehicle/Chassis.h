#pragma once
// The narrow interface between the vehicle dynamics and the body that carries it. The dynamics
// read the body's state once per step, integrate the body's velocity themselves through their
// sub-steps (applying every suspension, tire and aerodynamic impulse at its point) and write
// the resulting velocity back; the body's own integrator then moves it and resolves its
// collisions with the world.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace mq {

using DVec3 = glm::dvec3;
using DQuat = glm::dquat;
using DMat3 = glm::dmat3;

struct ChassisState {
  DVec3 position{0.0};       // origin of the car's own frame, world
  DQuat rotation{1, 0, 0, 0};  // car frame to world
  DVec3 centerOfMass{0.0};   // world
  DVec3 linearVelocity{0.0};
  DVec3 angularVelocity{0.0};
  double mass = 1000;
  DVec3 inertia{1000, 1000, 500};  // principal moments about the centre of mass
  DQuat inertiaRotation{1, 0, 0, 0};  // their axes relative to the car's axes
  DVec3 gravity{0, -9.81, 0};
  // True when the body's integrator adds gravity itself after the dynamics have run; the
  // dynamics then subtract it from the velocity they write back.
  bool integratorAddsGravity = false;
};

struct WheelRayHit {
  DVec3 point{0.0};
  DVec3 normal{0, 1, 0};
  double distance = 0;
  double friction = 1;  // surface grip multiplier (1 for ordinary tarmac)
  int surfaceId = 0;
};

class IChassis {
 public:
  virtual ~IChassis() = default;
  virtual ChassisState ReadState() = 0;
  virtual void WriteVelocity(const DVec3& linear, const DVec3& angular) = 0;
  // Cast from `origin` along unit `direction` up to `length`; the body's own colliders are
  // never hit.
  virtual bool CastWheelRay(const DVec3& origin, const DVec3& direction, double length,
                            WheelRayHit& hit) = 0;
};

}  // namespace mq
