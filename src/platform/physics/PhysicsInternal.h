#pragma once
// Bookkeeping shared by the physics world, its bodies and its colliders (platform-private).
#include <btBulletDynamicsCommon.h>

#include <array>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/core/Object.h"
#include "platform/core/Transform.h"
#include "platform/physics/BulletConvert.h"
#include "platform/physics/PhysicsWorld.h"

namespace mq {

struct BodyState;
struct ColliderState;

// Stored as the user pointer of every Bullet collision object of the world.
struct ObjectRef {
  BodyState* body = nullptr;          // the object is a body's compound
  ColliderState* collider = nullptr;  // the object is one standalone collider
};

// The local pose of one transform in a collider's parent chain, as last seen.
struct TransformLink {
  const Transform* transform = nullptr;
  Vec3 position{0.0f};
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 scale{1.0f};
};

struct ColliderState {
  // What every step reads of every collider first, together.
  Collider* collider = nullptr;
  const GameObject* gameObject = nullptr;  // the collider's
  BodyState* body = nullptr;  // attached body (member of its compound or following it)
  // Static colliders: the chain of local poses up to the root when last synced. While it is
  // unchanged the collider has not moved, and the world pose need not be computed again.
  std::vector<TransformLink> chain;
  int layer = 0;
  std::size_t order = 0;  // index in the world's colliderOrder

  ObjectRef ref;
  const PhysicsWorld::Impl* owner = nullptr;
  std::shared_ptr<LifeFlag> life;
  std::uint64_t id = 0;
  bool inCompound = false;
  bool trigger = false;
  Vec3 scale{1.0f};
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btCollisionObject> object;  // standalone colliders only
  bool objectInWorld = false;
  btTransform shapeLocal = btTransform::getIdentity();  // shape relative to the body's object
  Vec3 lastPosition{0.0f};  // object pose last pushed (standalone, static)
  Quat lastRotation{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 lastRelPosition{0.0f};  // pose relative to the body's object last used
  Quat lastRelRotation{1.0f, 0.0f, 0.0f, 0.0f};
  bool badPose = false;  // its transform was non-finite at the last sync (reported once)
  bool Alive() const { return life && life->alive; }
};

struct BodyState {
  ObjectRef ref;
  const PhysicsWorld::Impl* owner = nullptr;
  Rigidbody* rigidbody = nullptr;
  std::shared_ptr<LifeFlag> life;
  std::uint64_t id = 0;
  std::unique_ptr<btDefaultMotionState> motion;
  std::unique_ptr<btRigidBody> body;
  std::unique_ptr<btCompoundShape> compound;
  btEmptyShape empty;
  bool inWorld = false;
  std::vector<ColliderState*> children;     // compound members
  std::vector<ColliderState*> attachments;  // standalone colliders following the body
  btTransform comFrame = btTransform::getIdentity();  // body frame relative to its object
  std::uint32_t layerMask = 0;
  bool kinematic = false;
  Vec3 lastPosition{0.0f};
  Quat lastRotation{1.0f, 0.0f, 0.0f, 0.0f};
  btVector3 stepForce{0, 0, 0};
  btVector3 stepTorque{0, 0, 0};
  bool hasMovePosition = false, hasMoveRotation = false;
  Vec3 movePosition{0.0f};
  Quat moveRotation{1.0f, 0.0f, 0.0f, 0.0f};
  btTransform kinematicStart = btTransform::getIdentity();
  btTransform kinematicTarget = btTransform::getIdentity();
  bool ccd = false;          // continuous collision on
  double ccdThreshold = 0;   // motion per sub-step above which the body's shapes are swept
  double ccdReach = 0;       // distance of the body's farthest point from its centre of mass
  btTransform ccdStart = btTransform::getIdentity();  // body pose at the start of the sub-step
  // One convex shape around all the body's shapes, swept first: only when it meets something
  // are the body's own shapes swept. Built when first needed; none when a shape is not a
  // polyhedron or the body has a single shape.
  std::unique_ptr<btConvexHullShape> ccdGate;
  btTransform ccdGateLocal = btTransform::getIdentity();  // in the body frame
  double ccdGateReach = 0;  // farthest distance of a child shape's origin from the gate's origin
  bool ccdGateStale = true;
  btVector3 linearFactor{1, 1, 1};
  btVector3 angularFactor{1, 1, 1};
  bool badPose = false;  // its transform was non-finite at the last sync (reported once)
  bool Alive() const { return life && life->alive; }
  // Pose of the body's object (origin and rotation, no scale) from the Bullet body.
  btTransform ObjectPose() const { return body->getWorldTransform() * comFrame.inverse(); }
};

struct PhysicsWorld::Impl {
  Impl();
  ~Impl();

  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  std::unique_ptr<btOverlapFilterCallback> filter;

  std::array<std::uint32_t, Layers::kCount> collideMask;
  btVector3 gravity{0, -9.81, 0};
  int subSteps = 1;
  bool inSubStep = false;
  std::uint64_t stepCount = 0;
  std::uint64_t nextId = 1;

  std::unordered_map<Collider*, std::unique_ptr<ColliderState>> colliders;
  std::vector<ColliderState*> colliderOrder;  // the same states in an array, walked every step
  std::unordered_map<Rigidbody*, std::unique_ptr<BodyState>> bodies;
  std::unordered_set<Collider*> dirtyColliders;
  std::unordered_set<ColliderState*> triggers;  // trigger colliders in the world
  std::unordered_set<Rigidbody*> dirtyBodies;
  bool dirty = false;

  // Trigger pairs by (trigger id, other id); the values are the two states.
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::pair<ColliderState*, ColliderState*>> contacts;

  struct Listener {
    int id;
    StepPhase phase;
    std::function<void(float)> fn;
  };
  std::vector<Listener> listeners;
  int nextListenerId = 1;

  bool Collides(int layerA, int layerB) const {
    return layerA >= 0 && layerA < Layers::kCount && layerB >= 0 && layerB < Layers::kCount &&
           (collideMask[layerA] >> layerB & 1u);
  }
  bool MasksCollide(std::uint32_t a, std::uint32_t b) const {
    for (int i = 0; a; ++i, a >>= 1)
      if ((a & 1u) && (collideMask[i] & b)) return true;
    return false;
  }

  BodyState* FindBodyFor(const Collider& collider) const;
  BodyState* EnsureBody(Rigidbody& rb);
  void Flush();
  void Detach(ColliderState& state);
  void Attach(ColliderState& state);
  void RebuildBody(BodyState& body);
  void AddBodyToWorld(BodyState& body);
  void RemoveBodyFromWorld(BodyState& body);
  void AddObjectToWorld(ColliderState& state);
  void RemoveObjectFromWorld(ColliderState& state);
  void SyncTransforms();
  void WriteBack();
  void UpdateTriggers();
  void EndContactsOf(ColliderState& state);
  void Deliver(int kind, ColliderState* a, ColliderState* b);
  bool IsRegistered(const ColliderState* state) const;
  void RunListeners(StepPhase phase, float dt);
  void ApplyFactors(BodyState& body);
  void ContinuousCollision(BodyState& body);
  void BuildContinuousGate(BodyState& body);
};

// Object-level facts used by filters and queries.
ObjectRef* RefOf(const btCollisionObject* object);
BodyState* OwnerOf(const ObjectRef* ref);
std::uint32_t LayerMaskOf(const ObjectRef* ref);
bool IsTriggerObject(const ObjectRef* ref);
// The collider behind a leaf of a contact or query (walks up from a child shape).
ColliderState* StateFromWrapper(const btCollisionObjectWrapper* wrapper);
ColliderState* StateFromHit(const btCollisionObject* object, int shapePart, int triangleIndex);

// Bullet access for platform code built on the physics layer. The public headers name no Bullet
// type; code that needs the Bullet side includes this header (and links Bullet itself).
// The world, with pending changes applied.
btDiscreteDynamicsWorld& BulletWorld(PhysicsWorld& world);
// The body, built on demand; null while it is not in a world (inactive, disabled, no world).
btRigidBody* BulletBody(const Rigidbody& body);
// The live collider behind a Bullet hit (shapePart and triangleIndex as Bullet reports them in
// its local shape info; -1 if none), or null.
Collider* ColliderFromBullet(const btCollisionObject* object, int shapePart, int triangleIndex);
// A collider's Bullet shape for the given world scale of its object (never null: a mesh, hull
// or grid not given yet builds an empty shape).
struct ShapeFactory {
  static std::unique_ptr<btCollisionShape> Create(const Collider& collider, const Vec3& scale);
};

}  // namespace mq
