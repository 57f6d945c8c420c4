#pragma once
// A rigid body: mass, centre of mass, kinematic or simulated motion, axis constraints, forces.
// Its shape is the set of colliders on its object and on descendants without a body of their own.
// Simulated bodies write their pose to their object's transform after every physics step; moving
// the transform from code teleports them. Kinematic bodies follow their transform (or
// MovePosition/MoveRotation) and push simulated bodies they meet.
// Units: kilograms, metres, seconds, newtons; angular velocity in radians per second.
#include <cstdint>

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace mq {

class PhysicsWorld;

// Axes held fixed in world space.
enum class RigidbodyConstraints : std::uint32_t {
  None = 0,
  FreezePositionX = 1u << 1,
  FreezePositionY = 1u << 2,
  FreezePositionZ = 1u << 3,
  FreezeRotationX = 1u << 4,
  FreezeRotationY = 1u << 5,
  FreezeRotationZ = 1u << 6,
  FreezePosition = (1u << 1) | (1u << 2) | (1u << 3),
  FreezeRotation = (1u << 4) | (1u << 5) | (1u << 6),
  FreezeAll = FreezePosition | FreezeRotation,
};
constexpr RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
  return static_cast<RigidbodyConstraints>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr bool HasFlag(RigidbodyConstraints set, RigidbodyConstraints flag) {
  return (static_cast<std::uint32_t>(set) & static_cast<std::uint32_t>(flag)) != 0;
}

enum class ForceMode {
  Force,           // newtons, applied over the whole physics step
  Acceleration,    // metres per second squared, over the whole step, ignoring mass
  Impulse,         // newton-seconds, at once
  VelocityChange,  // metres per second, at once, ignoring mass
};

class Rigidbody final : public Component {
 public:
  ~Rigidbody() override;

  float Mass() const { return mass; }
  // Positive and finite; otherwise an error is logged and the mass is kept.
  void SetMass(float kilograms);
  bool IsKinematic() const { return kinematic; }
  void SetKinematic(bool value);
  bool UseGravity() const { return useGravity; }
  void SetUseGravity(bool value);
  // Linear and angular damping, each in [0, 1] per second of velocity lost (Bullet damping).
  void SetDamping(float linear, float angular);
  float LinearDamping() const { return linearDamping; }
  float AngularDamping() const { return angularDamping; }

  // Centre of mass in the object's local space. Unless set, it is the volume-weighted centre of
  // the colliders.
  Vec3 CenterOfMass() const;
  void SetCenterOfMass(const Vec3& local);
  void ResetCenterOfMass();
  // Principal moments of inertia about the centre of mass, along the principal axes given by
  // InertiaTensorRotation (relative to the object's local axes). Unless set, they are computed
  // from the colliders; a set tensor is along the object's local axes.
  Vec3 InertiaTensor() const;
  // Identity for a set tensor and for colliders symmetric about the object's axes.
  Quat InertiaTensorRotation() const;
  void SetInertiaTensor(const Vec3& diagonal);
  void ResetInertiaTensor();
  Vec3 WorldCenterOfMass() const;

  RigidbodyConstraints Constraints() const { return constraints; }
  void SetConstraints(RigidbodyConstraints value);

  // Continuous collision for fast bodies: when a body moves more than a quarter of its smallest
  // extent in a sub-step, its shapes are swept along the motion and it stops where they first
  // meet something it collides with (moving into it), so it cannot pass through thin walls.
  void SetContinuousCollision(bool enabled);
  bool ContinuousCollision() const { return continuous; }

  Vec3 Position() const;
  Quat Rotation() const;
  Vec3 Velocity() const;
  void SetVelocity(const Vec3& value);
  Vec3 AngularVelocity() const;
  void SetAngularVelocity(const Vec3& value);
  // Velocity of a world-space point moving with the body.
  Vec3 GetPointVelocity(const Vec3& worldPoint) const;

  void AddForce(const Vec3& force, ForceMode mode = ForceMode::Force);
  void AddRelativeForce(const Vec3& localForce, ForceMode mode = ForceMode::Force);
  void AddForceAtPosition(const Vec3& force, const Vec3& worldPoint, ForceMode mode = ForceMode::Force);
  void AddTorque(const Vec3& torque, ForceMode mode = ForceMode::Force);
  void AddRelativeTorque(const Vec3& localTorque, ForceMode mode = ForceMode::Force);

  // Kinematic bodies: move to this pose over the next physics step (the object's transform
  // follows at the end of the step). Simulated bodies: teleport there at once.
  void MovePosition(const Vec3& position);
  void MoveRotation(const Quat& rotation);

  bool IsSleeping() const;
  void Sleep();
  void WakeUp();

  // Whether the body takes part in a world's simulation now (pending changes applied); false
  // while it is inactive, disabled, or no world exists.
  bool IsInWorld() const;
  PhysicsWorld* World() const { return world; }

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend class PhysicsWorld;
  void Changed();

  float mass = 1.0f;
  bool kinematic = false;
  bool useGravity = true;
  bool continuous = false;
  float linearDamping = 0.0f;
  float angularDamping = 0.05f;
  bool customCenterOfMass = false;
  Vec3 centerOfMass{0.0f};
  bool customInertia = false;
  Vec3 inertia{1.0f};
  RigidbodyConstraints constraints = RigidbodyConstraints::None;
  PhysicsWorld* world = nullptr;  // set while registered
};

}  // namespace mq
