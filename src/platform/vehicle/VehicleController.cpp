/*
 * Couples one car's dynamics to its rigid body in the physics world. While enabled, it listens for
 * the start of each physics step, lets the car's behaviours write their inputs, then advances the
 * dynamics. These read the body, cast wheel rays and write velocities through a short-lived
 * adapter; a kinematic body is only animated. The wheel and caliper objects are posed separately
 * in LateUpdate from the latest dynamics state.
 */
#include "platform/vehicle/VehicleController.h"

#include <cmath>

#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/vehicle/VehicleBehaviours.h"

namespace mq {

namespace {

DVec3 D(const Vec3& v) { return DVec3(v.x, v.y, v.z); }
Vec3 F(const DVec3& v) { return Vec3(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)); }
// The quaternion constructors take w first.
DQuat D(const Quat& q) { return DQuat(q.w, q.x, q.y, q.z); }
Quat F(const DQuat& q) {
  return Quat(static_cast<float>(q.w), static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z));
}

// The dynamics' view of a rigid body in the physics world.
class RigidbodyChassis final : public IChassis {
 public:
  // Keeps references to body and world, so it must not outlive them; SimulationStep creates one
  // per step on the stack.
  RigidbodyChassis(Rigidbody& body, PhysicsWorld& world, std::uint32_t ignoreLayers)
      : body(body), world(world), ignoreLayers(ignoreLayers) {}

  ChassisState ReadState() override {
    ChassisState s;
    s.position = D(body.Position());
    s.rotation = D(body.Rotation());
    s.centerOfMass = D(body.WorldCenterOfMass());
    s.linearVelocity = D(body.Velocity());
    s.angularVelocity = D(body.AngularVelocity());
    s.mass = body.Mass();
    s.inertia = D(body.InertiaTensor());
    s.inertiaRotation = D(body.InertiaTensorRotation());
    // The dynamics get the gravity vector together with a flag saying that the world's integrator
    // adds it itself. A body without gravity reports zero and false.
    s.gravity = body.UseGravity() ? D(world.Gravity()) : DVec3(0.0);
    s.integratorAddsGravity = body.UseGravity();
    if (!body.UseGravity()) s.gravity = DVec3(0.0);
    return s;
  }
  void WriteVelocity(const DVec3& linear, const DVec3& angular) override {
    body.SetVelocity(F(linear));
    body.SetAngularVelocity(F(angular));
  }
  // Casts in float precision and converts the result back. On a miss it returns false and leaves
  // hit unchanged.
  bool CastWheelRay(const DVec3& origin, const DVec3& direction, double length, WheelRayHit& hit) override {
    QueryFilter filter;
    // Wheels can stand on the layers the car's own layer collides with, minus the ignored ones:
    // mask 1111 without 0100 leaves 1011. Ignoring the body keeps a ray from hitting its own car.
    filter.layerMask = world.LayerCollisionMask(body.GetGameObject().layer) & ~ignoreLayers;
    filter.hitTriggers = false;
    filter.ignoreBody = &body;
    RaycastHit h;
    if (!world.Raycast(F(origin), F(direction), static_cast<float>(length), h, filter)) return false;
    hit.point = D(h.point);
    hit.normal = D(h.normal);
    hit.distance = h.distance;
    // Ordinary ground has the default material friction: grip scales from it.
    hit.friction = h.friction > 0 ? std::clamp(static_cast<double>(h.friction) / PhysicsMaterial::kDefaultFriction, 0.0, 4.0) : 1.0;
    hit.surfaceId = h.surfaceId;
    return true;
  }

 private:
  Rigidbody& body;
  PhysicsWorld& world;
  std::uint32_t ignoreLayers;
};

// Splits q into a rotation about the y axis (twist) and the rest (swing): q = swing * twist.
DQuat SwingWithoutYaw(const DQuat& q) {
  // Keeping just w and y and normalising gives the turn about y. A pure yaw therefore returns the
  // identity.
  DQuat twist(q.w, 0, q.y, 0);
  const double n = glm::length(twist);
  // Both parts vanish for a half turn about a horizontal axis; the yaw is then undefined and q is
  // returned whole.
  if (n < 1e-9) return q;
  twist /= n;
  return q * glm::inverse(twist);
}

// Walks depth first, so a parent's behaviours run before those of its children. An inactive object
// cuts off its whole subtree.
void CollectBehaviours(GameObject& object, std::vector<VehicleBehaviour*>& out, VehicleController* owner) {
  if (!object.ActiveInHierarchy()) return;
  for (VehicleBehaviour* b : object.GetComponents<VehicleBehaviour>())
    if (b->IsEnabled()) out.push_back(b);
  for (Transform* child : object.GetTransform().Children()) {
    GameObject& c = child->GetGameObject();
    // A car parented under another car is driven by its own controller.
    if (auto* other = c.GetComponent<VehicleController>(); other && other != owner) continue;
    CollectBehaviours(c, out, owner);
  }
}

}  // namespace

VehicleController::VehicleController() = default;
VehicleController::~VehicleController() { Detach(); }

void VehicleController::OnEnable() { Attach(); }
void VehicleController::OnDisable() { Detach(); }
void VehicleController::OnDestroy() { Detach(); }

void VehicleController::Attach() {
  // Detaching first keeps a repeated enable from leaving two listeners, which would step the car
  // twice.
  Detach();
  world = PhysicsWorld::TryCurrent();
  if (!world) return;
  // The callback captures this, so it has to be removed before the controller dies; the destructor
  // calls Detach for that.
  listener = world->AddStepListener(StepPhase::BeforeStep, [this](float dt) {
    if (IsActiveAndEnabled()) SimulationStep(dt);
  });
  // A value no real setting equals, so the first step applies the centre of mass.
  appliedCenterOfMass = Vec3(1e30f);
}

void VehicleController::Detach() {
  // The stored world is used only if it is still the current one, since the pointer may otherwise
  // be stale. Clearing both fields makes repeated calls harmless.
  if (world && listener > 0 && PhysicsWorld::TryCurrent() == world) world->RemoveStepListener(listener);
  listener = 0;
  world = nullptr;
}

void VehicleController::SimulationStep(float dt) {
  Rigidbody* body = GetGameObject().GetComponent<Rigidbody>();
  PhysicsWorld* w = world ? world : PhysicsWorld::TryCurrent();
  if (!body || !w || !body->IsActiveAndEnabled() || !body->IsInWorld()) return;
  const bool comFinite = std::isfinite(centerOfMass.x) && std::isfinite(centerOfMass.y) && std::isfinite(centerOfMass.z);
  // Written to the body just when the setting changes; a non-finite setting leaves the last one in
  // force.
  if (comFinite && centerOfMass != appliedCenterOfMass) {
    body->SetCenterOfMass(centerOfMass);
    appliedCenterOfMass = centerOfMass;
  }
  std::vector<VehicleBehaviour*> behaviours;
  // Collected anew each step, so added or disabled behaviours count from the next one. The list is
  // complete before the first call: a behaviour disabled by an earlier one still runs in this
  // step.
  CollectBehaviours(GetGameObject(), behaviours, this);
  for (VehicleBehaviour* b : behaviours) b->UpdateVehicle();
  if (body->IsKinematic()) {
    // A kinematic copy (moved by the network) still animates wheels, engine and gearbox from
    // its inputs; it only does not push the body.
    dynamics.StepKinematic(D(body->Velocity()), D(body->Rotation()), dt);
  } else {
    RigidbodyChassis chassis(*body, *w, wheelRayIgnoreLayers);
    dynamics.Step(chassis, dt);
  }
  // Steps abandoned by the early return above are not counted.
  ++stepCount;
}

void VehicleController::UpdateWheelTransforms() {
  const Transform& car = GetTransform();
  const DQuat carRot = D(car.Rotation());
  for (int i = 0; i < 4; ++i) {
    const WheelPose pose = dynamics.GetWheelPose(i);
    // The pose is in the car's frame, so it is rotated and moved into the world here.
    const Vec3 world = car.Position() + F(carRot * pose.position);
    if (GameObject* tire = wheelTransforms[i].Get()) {
      Transform& t = tire->GetTransform();
      DQuat tilt(1, 0, 0, 0);
      // The parent's rotation relative to the car, less its yaw, is the tilt the wheel hangs at.
      // Yaw is dropped because the pose already supplies the steering.
      if (const Transform* parent = t.Parent()) tilt = SwingWithoutYaw(glm::inverse(carRot) * D(parent->Rotation()));
      const DQuat yaw = pose.caliperRotation;
      // Separates the rolling from the steering so that the tilt can go between them. The wheel
      // then rolls about its tilted axle; applied last, the tilt would turn with the wheel and
      // make it wobble.
      const DQuat spin = glm::inverse(yaw) * pose.wheelRotation;
      t.SetPositionAndRotation(world, F(carRot * yaw * tilt * spin));
    }
    if (GameObject* caliper = caliperTransforms[i].Get()) {
      Transform& t = caliper->GetTransform();
      DQuat tilt(1, 0, 0, 0);
      if (const Transform* parent = t.Parent()) tilt = SwingWithoutYaw(glm::inverse(carRot) * D(parent->Rotation()));
      // The caliper steers and tilts with the wheel but leaves out the spin.
      t.SetPositionAndRotation(world, F(carRot * pose.caliperRotation * tilt));
    }
  }
}

void VehicleController::LateUpdate() { UpdateWheelTransforms(); }

}  // namespace mq
