/*
 * Setters keep their value in the component's fields and then either mark the body dirty, for the
 * world to apply on its next flush, or write straight to the live Bullet body. Code that touches
 * the live body first goes through StateOf, which flushes pending changes, so a read made right
 * after a setter sees its effect. Where there is no state, getters fall back to stored values, the
 * transform or zero, and forces and velocities are dropped. Forces given outside a sub-step gather
 * in the state's stepForce and stepTorque, while impulses reach Bullet at once.
 */
#include "platform/physics/Rigidbody.h"

#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/physics/PhysicsInternal.h"

namespace mq {
namespace {
bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const Quat& q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}
bool CheckFinite(const Vec3& v, const char* what) {
  if (Finite(v)) return true;
  Log::Error(std::string("Rigidbody: ") + what + " must be finite; ignored");
  return false;
}
}  // namespace

// The body's state in its world, with pending changes applied; null outside a world.
static BodyState* StateOf(const Rigidbody& rb, PhysicsWorld* world) {
  if (!world) return nullptr;
  PhysicsWorld::Impl& impl = world->Internals();
  impl.Flush();
  // The map is keyed by non-const pointers, so the cast serves the lookup alone.
  auto it = impl.bodies.find(const_cast<Rigidbody*>(&rb));
  // An entry may exist for a body that is not in the world; callers see that the same way as no
  // entry.
  return it == impl.bodies.end() || !it->second->inWorld ? nullptr : it->second.get();
}

// Destruction, OnDisable and OnDestroy can follow one another. The world pointer is set only while
// registered, so whichever comes first unregisters and the rest do nothing.
Rigidbody::~Rigidbody() {
  if (world) world->Unregister(*this);
}

void Rigidbody::OnEnable() {
  if (PhysicsWorld* w = PhysicsWorld::TryCurrent()) w->Register(*this);
}
void Rigidbody::OnDisable() {
  if (world) world->Unregister(*this);
}
void Rigidbody::OnDestroy() {
  if (world) world->Unregister(*this);
}
// Outside a world the new value just stays in the fields.
void Rigidbody::Changed() {
  if (world) world->MarkDirty(*this);
}

void Rigidbody::SetMass(float kilograms) {
  // NaN compares false with everything, so the sign test alone would let it through.
  if (!std::isfinite(kilograms) || kilograms <= 0) {
    Log::Error("Rigidbody: the mass must be positive and finite; kept the previous one");
    return;
  }
  mass = kilograms;
  Changed();
}

void Rigidbody::SetKinematic(bool value) {
  if (value == kinematic) return;
  kinematic = value;
  Changed();
}

void Rigidbody::SetUseGravity(bool value) {
  if (value == useGravity) return;
  useGravity = value;
  // A non-null state implies a non-null world, so the lines below use world without a check. The
  // body is woken because a sleeping one would not react to the new gravity.
  if (BodyState* s = StateOf(*this, world); s && !s->kinematic) {
    s->body->setGravity(value ? world->Internals().gravity : btVector3(0, 0, 0));
    s->body->activate(true);
  }
}

void Rigidbody::SetDamping(float linear, float angular) {
  if (!std::isfinite(linear) || !std::isfinite(angular) || linear < 0 || linear > 1 || angular < 0 || angular > 1) {
    Log::Error("Rigidbody: damping must be within 0 to 1; kept the previous values");
    return;
  }
  linearDamping = linear;
  angularDamping = angular;
  // Damping goes to the live body directly, without marking it dirty. Bullet scales velocity by (1
  // - damping)^dt, so 0.2 leaves 80% of it after one second.
  if (BodyState* s = StateOf(*this, world)) s->body->setDamping(linear, angular);
}

Vec3 Rigidbody::CenterOfMass() const {
  if (customCenterOfMass) return centerOfMass;
  if (BodyState* s = StateOf(*this, world)) return FromBt(s->comFrame.getOrigin());
  return Vec3(0.0f);
}
void Rigidbody::SetCenterOfMass(const Vec3& local) {
  if (!CheckFinite(local, "the centre of mass")) return;
  customCenterOfMass = true;
  centerOfMass = local;
  Changed();
}
void Rigidbody::ResetCenterOfMass() {
  customCenterOfMass = false;
  Changed();
}

Vec3 Rigidbody::InertiaTensor() const {
  if (customInertia) return inertia;
  if (BodyState* s = StateOf(*this, world); s && !s->kinematic) return FromBt(s->body->getLocalInertia());
  // Kinematic bodies and those outside a world get an estimate from the mass alone: 10 kg gives 1
  // on each axis.
  return Vec3(0.1f * mass);
}
Quat Rigidbody::InertiaTensorRotation() const {
  if (customInertia) return Quat(1, 0, 0, 0);
  if (BodyState* s = StateOf(*this, world); s && !s->kinematic) return FromBt(s->comFrame.getRotation());
  return Quat(1, 0, 0, 0);
}
void Rigidbody::SetInertiaTensor(const Vec3& diagonal) {
  if (!Finite(diagonal) || diagonal.x <= 0 || diagonal.y <= 0 || diagonal.z <= 0) {
    Log::Error("Rigidbody: the inertia tensor must be positive and finite; kept the previous one");
    return;
  }
  customInertia = true;
  inertia = diagonal;
  Changed();
}
void Rigidbody::ResetInertiaTensor() {
  customInertia = false;
  Changed();
}

Vec3 Rigidbody::WorldCenterOfMass() const {
  if (BodyState* s = StateOf(*this, world)) return FromBt(s->body->getCenterOfMassPosition());
  // Without a live body the local centre goes through the transform; it is the object's origin
  // unless a centre was set.
  return GetTransform().TransformPoint(CenterOfMass());
}

void Rigidbody::SetConstraints(RigidbodyConstraints value) {
  constraints = value;
  if (BodyState* s = StateOf(*this, world)) world->Internals().ApplyFactors(*s);
}

void Rigidbody::SetContinuousCollision(bool enabled) {
  if (enabled == continuous) return;
  continuous = enabled;
  Changed();
}

Vec3 Rigidbody::Position() const {
  // Bullet places a body by its centre of mass, so ObjectPose is used to get the object's own
  // origin.
  if (BodyState* s = StateOf(*this, world)) return FromBt(s->ObjectPose().getOrigin());
  return GetTransform().Position();
}
Quat Rigidbody::Rotation() const {
  if (BodyState* s = StateOf(*this, world)) return FromBt(s->ObjectPose().getRotation());
  return GetTransform().Rotation();
}

Vec3 Rigidbody::Velocity() const {
  if (BodyState* s = StateOf(*this, world)) return FromBt(s->body->getLinearVelocity());
  return Vec3(0.0f);
}
void Rigidbody::SetVelocity(const Vec3& value) {
  if (!CheckFinite(value, "the velocity")) return;
  if (BodyState* s = StateOf(*this, world); s && !s->kinematic) {
    // Bullet applies the linear factor to forces and impulses but not to a velocity set directly,
    // so it is applied here. A factor of (1, 0, 1) turns (3, 4, 5) into (3, 0, 5).
    s->body->setLinearVelocity(ToBt(value) * s->linearFactor);
    s->body->activate(true);
  }
}
Vec3 Rigidbody::AngularVelocity() const {
  if (BodyState* s = StateOf(*this, world)) return FromBt(s->body->getAngularVelocity());
  return Vec3(0.0f);
}
void Rigidbody::SetAngularVelocity(const Vec3& value) {
  if (!CheckFinite(value, "the angular velocity")) return;
  if (BodyState* s = StateOf(*this, world); s && !s->kinematic) {
    // As with linear velocity, the factor must be applied by hand to keep frozen axes still.
    s->body->setAngularVelocity(ToBt(value) * s->angularFactor);
    s->body->activate(true);
  }
}
Vec3 Rigidbody::GetPointVelocity(const Vec3& worldPoint) const {
  // Bullet wants the point as an offset from the centre of mass in world axes, and adds spin cross
  // offset to the linear velocity. A spin of (0, 1, 0) at offset (1, 0, 0) adds (0, 0, -1).
  if (BodyState* s = StateOf(*this, world))
    return FromBt(s->body->getVelocityInLocalPoint(ToBt(worldPoint) - s->body->getCenterOfMassPosition()));
  return Vec3(0.0f);
}

void Rigidbody::AddForce(const Vec3& force, ForceMode mode) {
  if (!CheckFinite(force, "a force")) return;
  BodyState* s = StateOf(*this, world);
  if (!s || s->kinematic) return;
  const btVector3 f = ToBt(force);
  switch (mode) {
    case ForceMode::Force:
    case ForceMode::Acceleration: {
      const btVector3 applied = mode == ForceMode::Force ? f : f * mass;
      // Inside a sub-step Bullet takes the force for that sub-step; outside, it is summed until
      // the next step so that it can act on every sub-step.
      if (world->InSubStep()) s->body->applyCentralForce(applied);
      else s->stepForce += applied;
      break;
    }
    case ForceMode::Impulse: s->body->applyCentralImpulse(f); break;
    // Bullet divides an impulse by the mass, so multiplying first cancels it: for 2 kg, a change
    // of 3 m/s becomes an impulse of 6, which gives 3 m/s again.
    case ForceMode::VelocityChange: s->body->applyCentralImpulse(f * mass); break;
  }
  s->body->activate(true);
}

void Rigidbody::AddRelativeForce(const Vec3& localForce, ForceMode mode) {
  AddForce(Rotation() * localForce, mode);
}

void Rigidbody::AddForceAtPosition(const Vec3& force, const Vec3& worldPoint, ForceMode mode) {
  if (!CheckFinite(force, "a force") || !CheckFinite(worldPoint, "a force's position")) return;
  BodyState* s = StateOf(*this, world);
  if (!s || s->kinematic) return;
  const btVector3 r = ToBt(worldPoint) - s->body->getCenterOfMassPosition();
  btVector3 f = ToBt(force);
  switch (mode) {
    case ForceMode::Force:
    case ForceMode::Acceleration:
      // Scaling f here lets both branches below use it, for the torque as well as the push. The
      // mass cancels for the linear part; the spin still depends on the inertia.
      if (mode == ForceMode::Acceleration) f *= mass;
      if (world->InSubStep()) {
        s->body->applyForce(f, r);
      } else {
        s->stepForce += f;
        // The offset is taken now, so the torque is fixed at the time of the call: r = (0, 0, 2)
        // and f = (3, 0, 0) give (0, 6, 0).
        s->stepTorque += r.cross(f);
      }
      break;
    case ForceMode::Impulse: s->body->applyImpulse(f, r); break;
    case ForceMode::VelocityChange: s->body->applyImpulse(f * mass, r); break;
  }
  s->body->activate(true);
}

void Rigidbody::AddTorque(const Vec3& torque, ForceMode mode) {
  if (!CheckFinite(torque, "a torque")) return;
  BodyState* s = StateOf(*this, world);
  if (!s || s->kinematic) return;
  btVector3 t = ToBt(torque);
  if (mode == ForceMode::Acceleration || mode == ForceMode::VelocityChange) {
    // Scale by the world inertia so the change ignores the body's inertia.
    const btMatrix3x3& invI = s->body->getInvInertiaTensorWorld();
    // Inverting the inverse gives the world inertia: with a moment of 4 about an axis, 2 rad/s^2
    // needs a torque of 8. A zero determinant cannot be inverted, and the torque then stays
    // unscaled.
    if (invI.determinant() != 0) t = invI.inverse() * t;
  }
  switch (mode) {
    case ForceMode::Force:
    case ForceMode::Acceleration:
      if (world->InSubStep()) s->body->applyTorque(t);
      else s->stepTorque += t;
      break;
    case ForceMode::Impulse:
    case ForceMode::VelocityChange: s->body->applyTorqueImpulse(t); break;
  }
  s->body->activate(true);
}

void Rigidbody::AddRelativeTorque(const Vec3& localTorque, ForceMode mode) {
  AddTorque(Rotation() * localTorque, mode);
}

void Rigidbody::MovePosition(const Vec3& position) {
  if (!CheckFinite(position, "a position")) return;
  BodyState* s = StateOf(*this, world);
  // The target waits in the state for the next step; a second call before then replaces it.
  if (s && s->kinematic) {
    s->hasMovePosition = true;
    s->movePosition = position;
    return;
  }
  GetTransform().SetPosition(position);
  // Syncing at once lets Position and queries see the teleport before the next step.
  if (s) world->Internals().SyncTransforms();
}

void Rigidbody::MoveRotation(const Quat& rotation) {
  // A near-zero quaternion has no direction to normalise. Other lengths are accepted and scaled to
  // 1, so (2, 0, 0, 0) becomes the identity.
  if (!Finite(rotation) || glm::length(rotation) < 1e-6f) {
    Log::Error("Rigidbody: a rotation must be finite and not zero; ignored");
    return;
  }
  BodyState* s = StateOf(*this, world);
  if (s && s->kinematic) {
    s->hasMoveRotation = true;
    s->moveRotation = glm::normalize(rotation);
    return;
  }
  GetTransform().SetRotation(glm::normalize(rotation));
  if (s) world->Internals().SyncTransforms();
}

bool Rigidbody::IsSleeping() const {
  BodyState* s = StateOf(*this, world);
  // A body that Bullet has only marked as wanting to sleep still counts as awake.
  return s && s->body->getActivationState() == ISLAND_SLEEPING;
}
void Rigidbody::Sleep() {
  BodyState* s = StateOf(*this, world);
  if (!s || s->kinematic) return;
  // Velocities are cleared first, so the body does not resume its old motion when woken.
  s->body->setLinearVelocity(btVector3(0, 0, 0));
  s->body->setAngularVelocity(btVector3(0, 0, 0));
  s->body->setActivationState(ISLAND_SLEEPING);
}
void Rigidbody::WakeUp() {
  if (BodyState* s = StateOf(*this, world); s && !s->kinematic) s->body->activate(true);
}

bool Rigidbody::IsInWorld() const { return StateOf(*this, world) != nullptr; }

// The state keeps ownership of the returned body, so callers must not delete it. Null means the
// body is not in a world.
btRigidBody* BulletBody(const Rigidbody& body) {
  BodyState* s = StateOf(body, body.World());
  return s ? s->body.get() : nullptr;
}

}  // namespace mq
