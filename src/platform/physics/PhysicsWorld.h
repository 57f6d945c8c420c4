#pragma once
// The physics world: a Bullet dynamics world (double precision) driven by the engine's fixed step.
//
// Every fixed step (OnFixedStep, after the components' FixedUpdate):
//   1. moved transforms are pushed into the world: kinematic bodies get their target pose,
//      simulated bodies whose transform was set from code are teleported, static colliders move;
//      colliders and bodies added, removed, enabled or changed are rebuilt;
//   2. BeforeStep listeners run (dt = the fixed step);
//   3. the step is split into SubSteps() equal sub-steps; for each: BeforeSubStep listeners
//      (forces added here act on this sub-step only), Bullet steps, AfterSubStep listeners.
//      Forces added outside a sub-step act on every sub-step of the next step;
//   4. simulated bodies write their pose to their objects; kinematic ones reach their target;
//   5. AfterStep listeners run;
//   6. trigger contacts are delivered: for every pair of a trigger and another collider, in this
//      order over all pairs: OnTriggerExit for pairs that stopped overlapping, OnTriggerEnter for
//      pairs that started, OnTriggerStay for pairs that overlapped before and still do. A collider
//      that leaves the world (disabled, deactivated, destroyed) ends its pairs at once with
//      OnTriggerExit. The components of both colliders' objects get the call, and so do those of
//      the objects of their bodies, each with the other collider as argument.
//
// Sub-steps resolve fast impacts more finely (a box landing at 20 m/s sinks up to ~0.45 m for a
// step with 1 sub-step, ~0.1 m with 4) but move a body by its velocity plus part of the step's
// gravity, (n + 1) / 2n of g dt^2 rather than all of it: code that writes a body's velocity and
// predicts its next position from it (the vehicle dynamics) assumes the default of 1.
//
// Pairs are filtered by the layer collision matrix (all layers collide unless told otherwise),
// and colliders of the same body never meet each other. Static colliders never meet static
// colliders, and triggers need a body (kinematic or simulated) on at least one side.
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/Layers.h"
#include "platform/core/Math.h"

namespace mq {

class Collider;
class Rigidbody;
class GameObject;

struct RaycastHit {
  Vec3 point{0.0f};
  Vec3 normal{0.0f};
  float distance = 0.0f;
  Collider* collider = nullptr;
  Rigidbody* rigidbody = nullptr;  // the body the collider belongs to, if any
  int triangleIndex = -1;          // mesh and height-field hits
  int surfaceId = 0;               // the collider's surface at the hit point
  float friction = 0.0f;           // the collider's material at the hit point
  GameObject* GetGameObject() const;
};

struct QueryFilter {
  std::uint32_t layerMask = Layers::kAll;
  bool hitTriggers = false;
  const Rigidbody* ignoreBody = nullptr;  // colliders of this body are skipped
};

enum class StepPhase { BeforeStep, BeforeSubStep, AfterSubStep, AfterStep };

class PhysicsWorld final : public EngineSystem {
 public:
  // Registers itself with the engine as a system (if one is given) and becomes the current
  // world; components enabled from then on join it, and those already active join at once.
  explicit PhysicsWorld(Engine* engine = Engine::TryCurrent(), int systemOrder = 0);
  ~PhysicsWorld() override;
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  static PhysicsWorld* TryCurrent();
  static PhysicsWorld& Current();

  // Settings.
  Vec3 Gravity() const;
  void SetGravity(const Vec3& gravity);
  int SubSteps() const;
  // 1 to 100 sub-steps per fixed step; others log an error and are ignored.
  void SetSubSteps(int count);

  // Layer collision matrix (symmetric). Names are registered in the layer registry.
  void SetLayerCollision(int layerA, int layerB, bool collide);
  bool SetLayerCollision(std::string_view layerA, std::string_view layerB, bool collide);
  bool GetLayerCollision(int layerA, int layerB) const;
  // Layers that collide with `layer`, as a mask.
  std::uint32_t LayerCollisionMask(int layer) const;

  // Stepping. OnFixedStep calls Step; tests and tools may call Step directly.
  void OnFixedStep(float dt) override { Step(dt); }
  void Step(float dt);
  std::uint64_t StepCount() const;
  bool InSubStep() const;
  // Listener ids are positive; listeners may add or remove listeners while they run.
  int AddStepListener(StepPhase phase, std::function<void(float dt)> listener);
  void RemoveStepListener(int id);
  // Pushes pending changes and moved transforms into the world now (steps do this themselves).
  void SyncTransforms();

  // Queries. Directions need not be normalised (zero gives no hit). maxDistance is clamped to
  // 1e6 m. Hits are against the world as of the last step or sync (pending additions included).
  bool Raycast(const Vec3& origin, const Vec3& direction, float maxDistance, RaycastHit& hit,
               const QueryFilter& filter = {});
  // Every hit along the ray, nearest first.
  std::vector<RaycastHit> RaycastAll(const Vec3& origin, const Vec3& direction, float maxDistance,
                                     const QueryFilter& filter = {});
  bool SphereCast(const Vec3& origin, float radius, const Vec3& direction, float maxDistance,
                  RaycastHit& hit, const QueryFilter& filter = {});
  bool BoxCast(const Vec3& center, const Vec3& halfExtents, const Quat& orientation,
               const Vec3& direction, float maxDistance, RaycastHit& hit,
               const QueryFilter& filter = {});
  // Capsule between two end-cap centres.
  bool CapsuleCast(const Vec3& point1, const Vec3& point2, float radius, const Vec3& direction,
                   float maxDistance, RaycastHit& hit, const QueryFilter& filter = {});
  std::vector<Collider*> OverlapSphere(const Vec3& center, float radius, const QueryFilter& filter = {});
  std::vector<Collider*> OverlapBox(const Vec3& center, const Vec3& halfExtents, const Quat& orientation,
                                    const QueryFilter& filter = {});

  // Component registration (Collider and Rigidbody call these).
  void Register(Collider& collider);
  void Unregister(Collider& collider);
  void MarkDirty(Collider& collider);
  void Register(Rigidbody& body);
  void Unregister(Rigidbody& body);
  void MarkDirty(Rigidbody& body);

  // Platform-private bookkeeping (defined in PhysicsInternal.h).
  struct Impl;
  Impl& Internals() { return *impl; }

 private:
  friend class Rigidbody;
  std::unique_ptr<Impl> impl;
  Engine* engine = nullptr;
  PhysicsWorld* previous = nullptr;
};

}  // namespace mq
