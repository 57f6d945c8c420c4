/*
 * Runs a Bullet dynamics world on behalf of game objects: colliders and rigidbodies register here,
 * their changes are marked dirty, and Flush turns the marks into Bullet shapes, compounds and mass
 * properties. A step reads the transforms, runs the sub-steps with their continuous collision
 * pass, writes the resulting poses back and then reports trigger events, in that order. Convex
 * non-trigger colliders under a rigidbody are merged into its compound, while other colliders get
 * a collision object of their own. Layer masks are tested coarsely per object first and exactly
 * per collider later, for contacts, triggers and queries alike. Queries flush pending changes
 * before they search but do not re-read transforms.
 */
#include "platform/physics/PhysicsWorld.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btContinuousConvexCollision.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <LinearMath/btConvexHullComputer.h>
#include <LinearMath/btGeometryUtil.h>

#include <glm/gtx/quaternion.hpp>

#include <algorithm>
#include <cassert>
#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsInternal.h"
#include "platform/physics/Rigidbody.h"

namespace mq {
namespace {

// The most recently constructed world. Each constructor keeps the former value in previous, and
// the destructor puts that back if this world is still the current one.
PhysicsWorld* currentWorld = nullptr;
constexpr int kObjectMarker = 0x4d51;  // user index of the world's own collision objects
// An infinite maxDistance is accepted by queries and cut to this length, because an infinite end
// point would turn the ray arithmetic into NaN.
constexpr float kMaxQueryDistance = 1e6f;

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const Quat& q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

btTransform ObjectWorldPose(const Transform& t) { return ToBt(t.Position(), t.Rotation()); }

// Offset of a collider's shape from its object's origin (scale applied, rotation not).
btTransform ShapeOffset(const Collider& c, const Vec3& scale) {
  // The product is per component: a shape origin of (0, 1, 0) under scale (2, 3, 2) sits at (0, 3,
  // 0). Callers multiply this on the right of the collider's pose, which adds the rotation.
  return btTransform(btQuaternion::getIdentity(), ToBt(c.ShapeOrigin() * scale));
}

// Bullet calls this for every pair of compound children (and a child against a whole shape):
// children on layers that do not collide are skipped.
bool ChildPairAllowed(const btCollisionShape* a, const btCollisionShape* b) {
  // Attach stores the ColliderState in the shape's user pointer. A body's compound gets no such
  // pointer here, so a test against the whole compound is let through and the decision falls to
  // its children.
  auto* sa = static_cast<ColliderState*>(a->getUserPointer());
  auto* sb = static_cast<ColliderState*>(b->getUserPointer());
  // The broadphase filter sees one merged mask per body, so a pair of bodies may pass because of a
  // single child. The remaining children are sorted out here by their own layers. The check on
  // owners matters because the callback is global to Bullet and shared by several worlds.
  if (!sa || !sb || !sa->owner || sa->owner != sb->owner) return true;
  return sa->owner->Collides(sa->layer, sb->layer);
}

// A body's shapes. Bullet keeps contacts up to a distance that grows with the size of the
// shapes (2 cm for a body reaching 1 m from its centre); a car reaches over 2 m, and its body,
// riding a few centimetres over the road, would be within that distance of every road triangle
// under it. Past 1 m the distance stays at 2 cm.
class BodyCompound final : public btCompoundShape {
 public:
  explicit BodyCompound(int children) : btCompoundShape(true, children) {}
  btScalar getContactBreakingThreshold(btScalar factor) const override {
    // With a factor of 0.02, a reach of 0.5 m gives 0.01, while a reach of 2.5 m would give 0.05
    // and is cut to 0.02.
    return std::min(btCompoundShape::getContactBreakingThreshold(factor), factor);
  }
};

// Internal-edge smoothing expects the triangle on side B; this runs it with the sides swapped.
void AdjustEdgesWithMeshOnA(btManifoldPoint& cp, const btCollisionObjectWrapper* mesh,
                            const btCollisionObjectWrapper* other, int part, int index) {
  btManifoldPoint swapped = cp;
  swapped.m_localPointA = cp.m_localPointB;
  swapped.m_localPointB = cp.m_localPointA;
  swapped.m_positionWorldOnA = cp.m_positionWorldOnB;
  swapped.m_positionWorldOnB = cp.m_positionWorldOnA;
  // Bullet's contact normal points from B towards A, so exchanging the sides also reverses it. The
  // result is reversed once more when it is copied back.
  swapped.m_normalWorldOnB = -cp.m_normalWorldOnB;
  btAdjustInternalEdgeContacts(swapped, mesh, other, part, index);
  cp.m_normalWorldOnB = -swapped.m_normalWorldOnB;
  cp.m_positionWorldOnA = swapped.m_positionWorldOnB;
  cp.m_positionWorldOnB = swapped.m_positionWorldOnA;
  cp.m_localPointA = swapped.m_localPointB;
  // Worked out afresh from the world point in the other object's frame, so that the local and
  // world forms of B's contact point agree.
  cp.m_localPointB = other->getWorldTransform().invXform(cp.m_positionWorldOnB);
}

// A contact that is not touching yet (positive distance) with a triangle pushes only along the
// triangle's face. Near an edge the closest points give a normal tilted by that edge, and a body
// moving fast a few centimetres over a surface of many triangles (a car's body over a road) was
// thrown by it before it ever touched; once touching, the edge's own normal applies as before.
void FaceNormalWhileApart(btManifoldPoint& cp, const btCollisionObjectWrapper* triangle) {
  if (cp.getDistance() <= 0) return;
  btVector3 face;
  static_cast<const btTriangleShape*>(triangle->getCollisionShape())->calcNormal(face);
  face = triangle->getWorldTransform().getBasis() * face;
  if (face.fuzzyZero()) return;
  // The sign follows the normal the contact already had, so the push stays on the side the body is
  // on. A face normal of (0, 1, 0) with a contact normal of (0.3, -0.95, 0) has a dot product of
  // -0.95 and gives (0, -1, 0).
  cp.m_normalWorldOnB = face.dot(cp.m_normalWorldOnB) < 0 ? -face : face;
}

// Bullet calls this as contact points are added for objects carrying CF_CUSTOM_MATERIAL_CALLBACK,
// which Attach and RebuildBody set. Edge smoothing runs before FaceNormalWhileApart, because the
// latter overwrites the normal of a point that is still apart and must have the last word.
bool ContactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int part0, int index0,
                  const btCollisionObjectWrapper* w1, int part1, int index1) {
  if (w1->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE) {
    btAdjustInternalEdgeContacts(cp, w1, w0, part1, index1);
    FaceNormalWhileApart(cp, w1);
  } else if (w0->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE) {
    AdjustEdgesWithMeshOnA(cp, w0, w1, part0, index0);
    FaceNormalWhileApart(cp, w0);
  }
  const ColliderState* a = StateFromWrapper(w0);
  const ColliderState* b = StateFromWrapper(w1);
  // Materials are read through the collider component, so both must still be alive. Otherwise the
  // point keeps the values Bullet combined itself.
  if (a && b && a->Alive() && b->Alive()) {
    const PhysicsMaterial& ma = a->collider->Material();
    const PhysicsMaterial& mb = b->collider->Material();
    // The mean of both sides replaces Bullet's default product: friction 0.8 against 0.4 gives 0.6
    // rather than 0.32.
    cp.m_combinedFriction = 0.5 * (ma.friction + mb.friction);
    cp.m_combinedRestitution = 0.5 * (ma.restitution + mb.restitution);
  }
  return true;
}

// Pair filter of the broadphase: layers, same-body exclusion, static pairs, triggers.
class LayerFilter final : public btOverlapFilterCallback {
 public:
  explicit LayerFilter(const PhysicsWorld::Impl& impl) : impl(impl) {}
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    const ObjectRef* a = RefOf(static_cast<btCollisionObject*>(p0->m_clientObject));
    const ObjectRef* b = RefOf(static_cast<btCollisionObject*>(p1->m_clientObject));
    if (!a || !b)  // objects added by other platform code keep Bullet's group rules
      return (p0->m_collisionFilterGroup & p1->m_collisionFilterMask) &&
             (p1->m_collisionFilterGroup & p0->m_collisionFilterMask);
    if (IsTriggerObject(a) || IsTriggerObject(b)) return false;  // triggers are tested separately
    const BodyState* oa = OwnerOf(a);
    const BodyState* ob = OwnerOf(b);
    if (oa && oa == ob) return false;
    // A ref names either a body or a standalone collider, so static colliders and the meshes
    // attached to a body count as not moving, as do kinematic bodies. At least one side has to be
    // a simulated body for contacts to have an effect.
    const bool movingA = a->body && !a->body->kinematic;
    const bool movingB = b->body && !b->body->kinematic;
    if (!movingA && !movingB) return false;
    // For a body this is the union of its children's layers, so passing here means that some child
    // may collide. ChildPairAllowed and the narrow phase settle which one.
    return impl.MasksCollide(LayerMaskOf(a), LayerMaskOf(b));
  }

 private:
  const PhysicsWorld::Impl& impl;
};

// Object-level part of query filtering, shared by rays, sweeps and overlaps.
bool QueryAccepts(const btCollisionObject* object, const QueryFilter& filter) {
  // A coarse test made before any shape is touched. A body passes if one of its children is on a
  // wanted layer, so the callbacks must still run QueryAcceptsCollider on the child that was hit.
  // Objects without a ref are invisible to queries.
  const ObjectRef* ref = RefOf(object);
  if (!ref) return false;
  if (IsTriggerObject(ref) && !filter.hitTriggers) return false;
  const BodyState* owner = OwnerOf(ref);
  if (filter.ignoreBody && owner && owner->rigidbody == filter.ignoreBody) return false;
  return (LayerMaskOf(ref) & filter.layerMask) != 0;
}
bool QueryAcceptsCollider(const ColliderState* state, const QueryFilter& filter) {
  if (!state || !state->Alive()) return false;
  if (state->trigger && !filter.hitTriggers) return false;
  return (Layers::Mask(state->layer) & filter.layerMask) != 0;
}

void FillHit(RaycastHit& hit, const ColliderState* state, int triangleIndex) {
  hit.collider = state->collider;
  hit.rigidbody = state->body ? state->body->rigidbody : nullptr;
  // Stays -1 when the hit is not on a triangle of a standalone collider, and SurfaceAt receives
  // that same value.
  hit.triangleIndex = triangleIndex;
  hit.surfaceId = state->collider->SurfaceAt(triangleIndex);
  hit.friction = state->collider->Material().friction;
}

int TriangleOf(const btCollisionWorld::LocalShapeInfo* info, const btCollisionObject* object) {
  const ObjectRef* ref = RefOf(object);
  if (!info || !ref || !ref->collider) return -1;  // compound child indices are not triangles
  return info->m_triangleIndex;
}

// Collects the hits of one ray. In nearest mode every accepted hit shortens the ray for those that
// follow; in all mode m_closestHitFraction is left alone, so Bullet goes on reporting what lies
// behind. On a 10 m ray with hits at 0.6 and then 0.2, the first mode ends with the hit at 2 m and
// the second keeps both.
struct RayCallback final : btCollisionWorld::RayResultCallback {
  RayCallback(const btVector3& from, const btVector3& to, const QueryFilter& filter, bool all)
      : from(from), to(to), filter(filter), all(all) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return QueryAccepts(static_cast<btCollisionObject*>(proxy->m_clientObject), filter);
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    const int shapePart = r.m_localShapeInfo ? r.m_localShapeInfo->m_shapePart : -1;
    const int triangle = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    const ColliderState* state = StateFromHit(r.m_collisionObject, shapePart, triangle);
    // A rejected hit returns the unchanged fraction. Returning the hit's own fraction would let a
    // filtered collider hide the ones behind it.
    if (!QueryAcceptsCollider(state, filter) || (filter.ignoreBody && state->body &&
                                                 state->body->rigidbody == filter.ignoreBody))
      return m_closestHitFraction;
    // Bullet hands over the normal either in world space or in the object's frame, and in the
    // latter case it has to be turned by the object's rotation.
    const btVector3 normal = normalInWorldSpace ? r.m_hitNormalLocal
                                                : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    RaycastHit hit;
    hit.point = FromBt(from.lerp(to, r.m_hitFraction));
    // A zero normal is passed on as it is, since normalizing it would divide by zero.
    hit.normal = FromBt(normal.fuzzyZero() ? normal : normal.normalized());
    hit.distance = static_cast<float>((to - from).length() * r.m_hitFraction);
    FillHit(hit, state, TriangleOf(r.m_localShapeInfo, r.m_collisionObject));
    m_collisionObject = r.m_collisionObject;
    if (all) {
      hits.push_back(hit);
      return m_closestHitFraction;
    }
    m_closestHitFraction = r.m_hitFraction;
    hits.assign(1, hit);
    return r.m_hitFraction;
  }
  btVector3 from, to;
  QueryFilter filter;
  bool all;
  std::vector<RaycastHit> hits;
};

// Keeps the nearest accepted hit of a moving convex shape. It serves shape casts, where
// minApproach stays negative, and continuous collision, where it is set to a depth in metres.
struct SweepCallback final : btCollisionWorld::ConvexResultCallback {
  SweepCallback(const btVector3& from, const btVector3& to, const QueryFilter& filter)
      : from(from), to(to), filter(filter) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return QueryAccepts(static_cast<btCollisionObject*>(proxy->m_clientObject), filter);
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
    const int shapePart = r.m_localShapeInfo ? r.m_localShapeInfo->m_shapePart : -1;
    const int triangle = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    const ColliderState* state = StateFromHit(r.m_hitCollisionObject, shapePart, triangle);
    if (!QueryAcceptsCollider(state, filter) || (filter.ignoreBody && state->body &&
                                                 state->body->rigidbody == filter.ignoreBody))
      return m_closestHitFraction;
    // The normal must be in world space before the approach test, because the motion is. With
    // minApproach 0.04, falling 0.5 m onto a floor gives -0.5 and counts, while sliding 0.5 m
    // along it with only 0.01 m downwards gives -0.01 and does not.
    const btVector3 normal = normalInWorldSpace ? r.m_hitNormalLocal
                                                : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    // Continuous collision counts only motion into the surface by more than minApproach.
    if (minApproach >= 0 && normal.dot(to - from) >= -minApproach) return m_closestHitFraction;
    // Overwriting is enough to keep the nearest hit, because Bullet passes on only fractions below
    // m_closestHitFraction, which is lowered with each accepted hit.
    hit = RaycastHit{};
    hit.point = FromBt(r.m_hitPointLocal);  // Bullet reports the sweep's hit point in world space
    hit.normal = FromBt(normal.fuzzyZero() ? normal : normal.normalized());
    hit.distance = static_cast<float>((to - from).length() * r.m_hitFraction);
    FillHit(hit, state, TriangleOf(r.m_localShapeInfo, r.m_hitCollisionObject));
    found = true;
    m_closestHitFraction = r.m_hitFraction;
    return r.m_hitFraction;
  }
  btVector3 from, to;
  QueryFilter filter;
  double minApproach = -1;  // < 0: every hit counts (shape casts)
  RaycastHit hit;
  bool found = false;
};

// Gathers the colliders touching a probe object that is not itself part of the world. Results go
// into found; the returned value carries no information.
struct OverlapCallback final : btCollisionWorld::ContactResultCallback {
  OverlapCallback(const btCollisionObject* probe, const QueryFilter& filter) : probe(probe), filter(filter) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return QueryAccepts(static_cast<btCollisionObject*>(proxy->m_clientObject), filter);
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                           const btCollisionObjectWrapper* w1, int, int) override {
    // Contact tests can also report points that are close but still apart, and a positive distance
    // marks those.
    if (cp.getDistance() > 0) return 0;
    // Bullet may place the probe on either side of the pair, so the other side is picked by
    // comparing objects.
    const btCollisionObjectWrapper* other = w0->getCollisionObject() == probe ? w1 : w0;
    ColliderState* state = StateFromWrapper(other);
    if (!QueryAcceptsCollider(state, filter)) return 0;
    if (filter.ignoreBody && state->body && state->body->rigidbody == filter.ignoreBody) return 0;
    // One collider can yield several contact points, and a mesh several triangles, but callers get
    // it once.
    if (std::find(found.begin(), found.end(), state) == found.end()) found.push_back(state);
    return 0;
  }
  const btCollisionObject* probe;
  QueryFilter filter;
  std::vector<ColliderState*> found;
};

}  // namespace

// ---- object facts ----------------------------------------------------------------------------

ObjectRef* RefOf(const btCollisionObject* object) {
  // The user index is checked before the user pointer is cast, since other code may put objects
  // into the same Bullet world with pointers of a different type.
  if (!object || object->getUserIndex() != kObjectMarker) return nullptr;
  return static_cast<ObjectRef*>(object->getUserPointer());
}
BodyState* OwnerOf(const ObjectRef* ref) {
  if (!ref) return nullptr;
  // A ref holds either a body or a collider. For a collider the owner is the body it is attached
  // to, which is null when it is static.
  return ref->body ? ref->body : ref->collider->body;
}
std::uint32_t LayerMaskOf(const ObjectRef* ref) {
  if (!ref) return 0;
  return ref->body ? ref->body->layerMask : Layers::Mask(ref->collider->layer);
}
bool IsTriggerObject(const ObjectRef* ref) { return ref && ref->collider && ref->collider->trigger; }

ColliderState* StateFromWrapper(const btCollisionObjectWrapper* wrapper) {
  // Bullet builds temporary triangle shapes for meshes and height fields, and these have no user
  // pointer. Walking up the parents reaches the collider's own shape, which does.
  for (const btCollisionObjectWrapper* w = wrapper; w; w = w->m_parent)
    if (void* p = w->getCollisionShape()->getUserPointer()) return static_cast<ColliderState*>(p);
  // Falls back to the object itself. This finds a standalone collider, but yields null for a body,
  // as its compound alone cannot tell which child was meant.
  const ObjectRef* ref = wrapper ? RefOf(wrapper->getCollisionObject()) : nullptr;
  return ref ? ref->collider : nullptr;
}

ColliderState* StateFromHit(const btCollisionObject* object, int /*shapePart*/, int triangleIndex) {
  const ObjectRef* ref = RefOf(object);
  if (!ref) return nullptr;
  if (ref->collider) return ref->collider;
  const BodyState* body = ref->body;
  if (!body->compound || body->compound->getNumChildShapes() == 0) return nullptr;
  // Bullet reports the child index of a compound in the triangle index.
  int child = triangleIndex;
  // An index outside the compound, such as -1 when no shape information came with the hit, is
  // still unambiguous for a body with one child. With two or more the collider cannot be
  // determined and null is returned.
  if (child < 0 || child >= body->compound->getNumChildShapes()) {
    if (body->compound->getNumChildShapes() != 1) return nullptr;
    child = 0;
  }
  return static_cast<ColliderState*>(body->compound->getChildShape(child)->getUserPointer());
}

GameObject* RaycastHit::GetGameObject() const { return collider ? &collider->GetGameObject() : nullptr; }

// ---- Impl ------------------------------------------------------------------------------------

PhysicsWorld::Impl::Impl() {
  // At the start every layer collides with every other; SetLayerCollision clears bits from there.
  collideMask.fill(Layers::kAll);
  filter = std::make_unique<LayerFilter>(*this);
  // Bullet keeps only a raw pointer to the filter, so the Impl owns it for as long as the world
  // uses it.
  world.getPairCache()->setOverlapFilterCallback(filter.get());
  world.setGravity(gravity);
  // Sleeping and static objects are left out when Bullet refreshes bounds each step. In return,
  // code that moves such an object has to call updateSingleAabb itself.
  world.setForceUpdateAllAabbs(false);
  // These three hooks are global variables in Bullet, so a second world sets them again. That
  // works because the functions hold no world of their own and find the owner through the collider
  // states.
  gCompoundChildShapePairCallback = ChildPairAllowed;
  gCompoundCompoundChildShapePairCallback = ChildPairAllowed;
  gContactAddedCallback = ContactAdded;
}

PhysicsWorld::Impl::~Impl() {
  // Bullet's world refers to bodies and objects by raw pointer, so they are taken out before the
  // maps destroy them.
  for (auto& [rb, state] : bodies)
    if (state->inWorld) world.removeRigidBody(state->body.get());
  for (auto& [c, state] : colliders)
    if (state->objectInWorld) world.removeCollisionObject(state->object.get());
  // Compounds reference the colliders' shapes: empty them before the shapes go.
  for (auto& [rb, state] : bodies)
    while (state->compound && state->compound->getNumChildShapes() > 0)
      state->compound->removeChildShapeByIndex(state->compound->getNumChildShapes() - 1);
}

bool PhysicsWorld::Impl::IsRegistered(const ColliderState* state) const {
  if (!state || !state->Alive()) return false;
  auto it = colliders.find(state->collider);
  return it != colliders.end() && it->second.get() == state;
}

BodyState* PhysicsWorld::Impl::FindBodyFor(const Collider& collider) const {
  // The search begins at the collider's own object and moves up, so the nearest rigidbody wins.
  // One that is not registered, or no longer alive, is passed over in favour of the next one
  // further up. A wheel under an axle under a car joins the car if only the car has a body.
  for (const Transform* t = &collider.GetTransform(); t; t = t->Parent())
    for (Rigidbody* rb : t->GetGameObject().GetComponents<Rigidbody>()) {
      auto it = bodies.find(rb);
      if (it != bodies.end() && it->second->Alive()) return it->second.get();
    }
  return nullptr;
}

void PhysicsWorld::Impl::RemoveBodyFromWorld(BodyState& b) {
  if (b.inWorld) world.removeRigidBody(b.body.get());
  b.inWorld = false;
}

void PhysicsWorld::Impl::AddBodyToWorld(BodyState& b) {
  if (b.inWorld) return;
  // The groups are wide open because LayerFilter decides pairs between the world's own objects;
  // the groups matter for objects that other code adds.
  world.addRigidBody(b.body.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
  // The world sets its gravity on bodies it adds; ours follow their own flag.
  b.body->setGravity(b.rigidbody->UseGravity() && !b.kinematic ? gravity : btVector3(0, 0, 0));
  b.inWorld = true;
}

namespace {
// Wakes the bodies whose bounds overlap a static object's: a sleeping body resting on it would
// otherwise not notice that it moved or went away.
struct WakeCallback final : btBroadphaseAabbCallback {
  bool process(const btBroadphaseProxy* proxy) override {
    auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
    // The upcast gives null for plain collision objects, which have no sleep state worth changing
    // here.
    if (btRigidBody* body = btRigidBody::upcast(object); body && !body->isStaticOrKinematicObject())
      body->activate(true);
    return true;
  }
};
void WakeAround(btDiscreteDynamicsWorld& world, const btCollisionObject& object) {
  // The bounds come from the broadphase, so an object that is not in the world has none and
  // nothing is woken.
  const btBroadphaseProxy* proxy = object.getBroadphaseHandle();
  if (!proxy) return;
  // A resting body may hover slightly above its support, so the search box is 5 cm larger on each
  // side.
  const btVector3 margin(0.05, 0.05, 0.05);
  WakeCallback wake;
  world.getBroadphase()->aabbTest(proxy->m_aabbMin - margin, proxy->m_aabbMax + margin, wake);
}
}  // namespace

void PhysicsWorld::Impl::RemoveObjectFromWorld(ColliderState& s) {
  // Must come before the removal, which destroys the broadphase entry WakeAround reads. Triggers
  // carry nothing, so nobody has to wake for them.
  if (s.objectInWorld && !s.body && !s.trigger) WakeAround(world, *s.object);
  if (s.objectInWorld) world.removeCollisionObject(s.object.get());
  s.objectInWorld = false;
  triggers.erase(&s);
}

void PhysicsWorld::Impl::AddObjectToWorld(ColliderState& s) {
  // Safe to call twice, and a collider merged into a compound has no object of its own, so it
  // returns here.
  if (s.objectInWorld || !s.object) return;
  world.addCollisionObject(s.object.get(), btBroadphaseProxy::StaticFilter, btBroadphaseProxy::AllFilter);
  // Static objects sleep so that Bullet does not refresh their bounds every step; moving one
  // refreshes them explicitly.
  if (!s.body) s.object->setActivationState(ISLAND_SLEEPING);
  s.objectInWorld = true;
  if (s.trigger) triggers.insert(&s);
}

// Takes a collider out of its body or out of the world; its shape is dropped.
void PhysicsWorld::Impl::Detach(ColliderState& s) {
  // The compound refers to the shape by raw pointer and has to let go of it before the shape is
  // reset further down. The body is marked because its mass distribution, bounds and layer mask
  // depended on this child.
  if (s.inCompound && s.body) {
    BodyState& b = *s.body;
    if (b.compound) b.compound->removeChildShape(s.shape.get());
    std::erase(b.children, &s);
    dirtyBodies.insert(b.rigidbody);
    dirty = true;
  }
  if (s.body) std::erase(s.body->attachments, &s);
  // Runs while s.body is still set. With the body already cleared, an attached mesh would be taken
  // for a static object and wake everything around it.
  RemoveObjectFromWorld(s);
  s.object.reset();
  s.shape.reset();
  s.inCompound = false;
  s.body = nullptr;
  // An empty chain makes SyncTransforms take the full path for this collider instead of the quick
  // exit.
  s.chain.clear();
}

void PhysicsWorld::Impl::Attach(ColliderState& s) {
  Collider& c = *s.collider;
  const Transform& t = c.GetTransform();
  // Layer, scale and trigger flag are snapshots. SyncTransforms compares them with the live values
  // to notice a change, so they must be taken together with the shape they describe.
  s.layer = c.GetGameObject().layer;
  s.scale = t.LossyScale();
  s.trigger = c.IsTrigger();
  s.shape = ShapeFactory::Create(c, s.scale);
  // This pointer is how contacts, compound children and queries find their way back to the
  // collider.
  s.shape->setUserPointer(&s);
  s.body = FindBodyFor(c);
  if (s.body) {
    // Pose relative to the body's object.
    const Transform& bt = s.body->rigidbody->GetTransform();
    // The inverse body rotation takes the offset into the body's frame. With the body at (10, 0,
    // 0), unturned, and the collider at (10, 1, 0), the relative position is (0, 1, 0).
    const Quat inv = glm::inverse(bt.Rotation());
    s.lastRelPosition = inv * (t.Position() - bt.Position());
    s.lastRelRotation = glm::normalize(inv * t.Rotation());
    s.shapeLocal = ToBt(s.lastRelPosition, s.lastRelRotation) * ShapeOffset(c, s.scale);
  }
  // A child needs no collision object. It is only listed here; RebuildBody adds it to the compound
  // once the new centre of mass is known.
  if (s.body && c.IsConvex() && !s.trigger) {
    s.inCompound = true;
    s.body->children.push_back(&s);
    dirtyBodies.insert(s.body->rigidbody);
    return;
  }
  // Standalone: static, or following its body (triggers, meshes and height fields).
  s.object = std::make_unique<btCollisionObject>();
  s.object->setCollisionShape(s.shape.get());
  s.object->setUserPointer(&s.ref);
  s.object->setUserIndex(kObjectMarker);
  // Without this flag Bullet would not call ContactAdded for the object, and neither edge
  // smoothing nor the averaged materials would apply.
  int flags = btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
  // An object that follows a body is kinematic, as its transform is set from outside between
  // steps. CF_NO_CONTACT_RESPONSE below lets a trigger be touched without pushing.
  flags |= s.body ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
  if (s.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  s.object->setCollisionFlags(flags);
  s.object->setFriction(c.Material().friction);
  s.object->setRestitution(c.Material().restitution);
  if (s.body) {
    s.object->setWorldTransform(s.body->ObjectPose() * s.shapeLocal);
    // Keeps the object from falling asleep, so its bounds are refreshed along with those of active
    // bodies.
    s.object->setActivationState(DISABLE_DEACTIVATION);
    s.body->attachments.push_back(&s);
  } else {
    // The pose that SyncTransforms later compares against. The chain is left empty, so the first
    // sync examines this collider in full and then records it.
    s.lastPosition = t.Position();
    s.lastRotation = t.Rotation();
    s.object->setWorldTransform(ToBt(s.lastPosition, s.lastRotation) * ShapeOffset(c, s.scale));
  }
  AddObjectToWorld(s);
}

BodyState* PhysicsWorld::Impl::EnsureBody(Rigidbody& rb) {
  // A lookup and nothing more: a rigidbody that is not registered gives null.
  auto it = bodies.find(&rb);
  return it == bodies.end() ? nullptr : it->second.get();
}

void PhysicsWorld::Impl::ApplyFactors(BodyState& b) {
  const RigidbodyConstraints c = b.rigidbody->Constraints();
  using RC = RigidbodyConstraints;
  // A factor of 0 blocks an axis and 1 leaves it free, so FreezePositionY alone gives (1, 0, 1).
  b.linearFactor = btVector3(HasFlag(c, RC::FreezePositionX) ? 0 : 1, HasFlag(c, RC::FreezePositionY) ? 0 : 1,
                             HasFlag(c, RC::FreezePositionZ) ? 0 : 1);
  b.angularFactor = btVector3(HasFlag(c, RC::FreezeRotationX) ? 0 : 1, HasFlag(c, RC::FreezeRotationY) ? 0 : 1,
                              HasFlag(c, RC::FreezeRotationZ) ? 0 : 1);
  b.body->setLinearFactor(b.linearFactor);
  b.body->setAngularFactor(b.angularFactor);
  // Bullet's factors act on forces and impulses, so speed the body already has along a newly
  // frozen axis has to be taken out here.
  b.body->setLinearVelocity(b.body->getLinearVelocity() * b.linearFactor);
  b.body->setAngularVelocity(b.body->getAngularVelocity() * b.angularFactor);
}

// Rebuilds a body's compound, mass properties and flags; keeps its pose and velocity.
void PhysicsWorld::Impl::RebuildBody(BodyState& b) {
  Rigidbody& rb = *b.rigidbody;
  // A body that has been placed before keeps the pose Bullet holds; a new one starts from its
  // transform. It is read before the removal clears inWorld and before comFrame changes, since the
  // body's transform is relative to the old centre of mass.
  const btTransform objectPose = b.inWorld || b.body->getWorldTransform() != btTransform::getIdentity()
                                     ? b.ObjectPose()
                                     : ObjectWorldPose(rb.GetTransform());
  const btVector3 v = b.body->getLinearVelocity();
  const btVector3 w = b.body->getAngularVelocity();
  RemoveBodyFromWorld(b);

  // Mass shares by volume, centre of mass, inertia about it (all in the object's frame).
  std::vector<double> volumes;
  double total = 0;
  b.layerMask = 0;
  for (ColliderState* c : b.children) {
    // The tiny lower limit keeps total above zero for flat or empty shapes, so the shares below
    // can be divided by it.
    volumes.push_back(std::max(1e-9, static_cast<double>(c->collider->ApproximateVolume(c->scale))));
    total += volumes.back();
    b.layerMask |= Layers::Mask(c->layer);
  }
  const double mass = rb.Mass();
  btVector3 com(0, 0, 0);
  if (rb.customCenterOfMass) {
    com = ToBt(rb.centerOfMass);
  } else if (total > 0) {
    // The mean of the shape origins, weighted by volume. Volumes of 3 and 1 at x = 0 and x = 2 put
    // the centre at x = 0.5, and a mass of 1000 is split into 750 and 250.
    for (std::size_t i = 0; i < b.children.size(); ++i)
      com += b.children[i]->shapeLocal.getOrigin() * (volumes[i] / total);
  }
  btMatrix3x3 tensor(0, 0, 0, 0, 0, 0, 0, 0, 0);
  for (std::size_t i = 0; i < b.children.size(); ++i) {
    const double m = mass * volumes[i] / total;
    btVector3 local;
    b.children[i]->shape->calculateLocalInertia(m, local);
    const btMatrix3x3& r = b.children[i]->shapeLocal.getBasis();
    btMatrix3x3 diag(local.x(), 0, 0, 0, local.y(), 0, 0, 0, local.z());
    // The shape's inertia is diagonal in its own frame; R * D * transpose(R) expresses it along
    // the object's axes so that the children can be summed.
    btMatrix3x3 rotated = r * diag * r.transpose();
    const btVector3 d = b.children[i]->shapeLocal.getOrigin() - com;
    const double d2 = d.length2();
    // The parallel axis rule moves each share to the common centre. For 250 kg at d = (1.5, 0, 0),
    // d2 is 2.25, so yy and zz gain 562.5 and xx gains nothing.
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col)
        tensor[row][col] += rotated[row][col] + m * ((row == col ? d2 : 0.0) - d[row] * d[col]);
  }
  btVector3 principal(0.1 * mass, 0.1 * mass, 0.1 * mass);  // a 0.5 m ball when there is no shape
  btMatrix3x3 axes = btMatrix3x3::getIdentity();
  // Given inertia is taken along the object's own axes, which is why axes stays the identity in
  // this case.
  if (rb.customInertia) {
    principal = ToBt(rb.inertia);
  } else if (!b.children.empty()) {
    // Bullet stores only a diagonal inertia, so the tensor is turned onto its principal axes. The
    // rotation lands in axes and becomes part of the body frame.
    btMatrix3x3 diagonal = tensor;
    diagonal.diagonalize(axes, 1e-9, 30);
    principal = btVector3(diagonal[0][0], diagonal[1][1], diagonal[2][2]);
    // Bullet inverts these values, so a needle or plate with nearly no inertia about one axis is
    // held at a small positive value: 0.001 for a mass of 1000.
    for (int i = 0; i < 3; ++i) principal[i] = std::max<btScalar>(principal[i], 1e-6 * mass);
  }
  // The link between the two frames used throughout: body pose = object pose * comFrame, and
  // object pose = body pose * inverse(comFrame). Code that moves a body or reads it back has to go
  // through it.
  b.comFrame = btTransform(axes, com);

  // The compound, in the body frame.
  if (!b.compound) b.compound = std::make_unique<BodyCompound>(static_cast<int>(b.children.size()));
  while (b.compound->getNumChildShapes() > 0) b.compound->removeChildShapeByIndex(b.compound->getNumChildShapes() - 1);
  // The children were stored relative to the object, but the compound's origin must be the centre
  // of mass, because Bullet turns bodies about their origin.
  const btTransform toBody = b.comFrame.inverse();
  for (ColliderState* c : b.children) b.compound->addChildShape(toBody * c->shapeLocal, c->shape.get());
  b.compound->recalculateLocalAabb();
  // A body without colliders still needs a shape in Bullet, so it gets the shared empty one.
  b.body->setCollisionShape(b.children.empty() ? static_cast<btCollisionShape*>(&b.empty) : b.compound.get());

  b.kinematic = rb.IsKinematic();
  int flags = b.body->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
  if (b.kinematic) {
    flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    b.body->setMassProps(0, btVector3(0, 0, 0));
    b.body->setActivationState(DISABLE_DEACTIVATION);
  } else {
    flags &= ~btCollisionObject::CF_KINEMATIC_OBJECT;
    b.body->setMassProps(mass, principal);
    // setActivationState has no effect on a body in DISABLE_DEACTIVATION, so a body that was
    // kinematic until now can only be freed by forcing the state.
    b.body->forceActivationState(ACTIVE_TAG);
    b.body->setDeactivationTime(0);
  }
  // Written after setMassProps, which marks a body of zero mass as static. The flags read earlier
  // replace that mark, leaving a kinematic body kinematic.
  b.body->setCollisionFlags(flags);
  // Stops Bullet from giving the body the world's gravity. AddBodyToWorld and SetGravity hand it
  // over instead, according to the body's own flag.
  b.body->setFlags(b.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
  b.body->updateInertiaTensor();
  b.body->setDamping(rb.LinearDamping(), rb.AngularDamping());
  // Bullet's own continuous collision sweeps one sphere about the centre of mass, which on a car
  // (centre low in its body) pokes out of the shape; ours sweeps the body's own shapes.
  b.body->setCcdMotionThreshold(0);
  b.ccd = false;
  b.ccdThreshold = 0;
  b.ccdGate.reset();
  b.ccdGateStale = true;
  if (rb.ContinuousCollision() && !b.children.empty()) {
    btVector3 lo, hi;
    b.compound->getAabb(btTransform::getIdentity(), lo, hi);
    // The thinnest side decides how far the body may travel before it could pass through
    // something. Bounds of 1.8 x 1.2 x 4.5 m give a size of 1.2 and a threshold of 0.3 m.
    const double size = std::max(1e-3, std::min({hi.x() - lo.x(), hi.y() - lo.y(), hi.z() - lo.z()}));
    b.ccd = true;
    b.ccdThreshold = 0.25 * size;
    b.ccdReach = std::max(lo.length(), hi.length());
  }
  const btTransform pose = objectPose * b.comFrame;
  // The pose goes to the body, its interpolation state and its motion state together. Bullet reads
  // kinematic poses from the motion state, so a stale one would pull the body back.
  b.body->setWorldTransform(pose);
  b.body->setInterpolationWorldTransform(pose);
  b.motion->setWorldTransform(pose);
  // Start and target agree, so a kinematic body does not sweep from an outdated pose in the next
  // step.
  b.kinematicStart = b.kinematicTarget = pose;
  b.body->setLinearVelocity(b.kinematic ? btVector3(0, 0, 0) : v);
  b.body->setAngularVelocity(b.kinematic ? btVector3(0, 0, 0) : w);
  // Comes after the velocities are restored, because it also strips them along frozen axes.
  ApplyFactors(b);
  AddBodyToWorld(b);
  // Attached meshes and triggers are not part of the compound, so they are placed separately from
  // the same object pose.
  for (ColliderState* a : b.attachments)
    if (a->object) a->object->setWorldTransform(objectPose * a->shapeLocal);
}

void PhysicsWorld::Impl::Flush() {
  if (!dirty) return;
  // The flag is cleared first and worked out again at the end, since attaching and detaching set
  // marks of their own.
  dirty = false;
  // Colliders first: they may join or leave bodies, which marks those bodies.
  std::vector<Collider*> pending(dirtyColliders.begin(), dirtyColliders.end());
  dirtyColliders.clear();
  // Everything pending is detached before anything is attached again. The pointers serve as map
  // keys until the lookup succeeds, so a collider that has left the world meanwhile is skipped
  // without being read.
  for (Collider* c : pending)
    if (auto it = colliders.find(c); it != colliders.end()) Detach(*it->second);
  for (Collider* c : pending)
    if (auto it = colliders.find(c); it != colliders.end() && it->second->Alive()) Attach(*it->second);
  // Copied only now, so the bodies that the two loops above marked are included and each is
  // rebuilt once, however many of its colliders changed.
  std::vector<Rigidbody*> rebuild(dirtyBodies.begin(), dirtyBodies.end());
  dirtyBodies.clear();
  for (Rigidbody* rb : rebuild)
    if (auto it = bodies.find(rb); it != bodies.end() && it->second->Alive()) RebuildBody(*it->second);
  dirty = !dirtyColliders.empty() || !dirtyBodies.empty();
  // Repeats until no marks are left, so callers can rely on finished bodies afterwards.
  if (dirty) Flush();
}

namespace {
bool ChainUnchanged(const std::vector<TransformLink>& chain, const Transform& t) {
  // Compares stored local values up the hierarchy instead of computing world poses. The comparison
  // is exact, so the smallest edit on the object or on one of its ancestors counts as a change.
  const Transform* at = &t;
  for (const TransformLink& link : chain) {
    if (at != link.transform || at->localPosition != link.position || at->localRotation != link.rotation ||
        at->localScale != link.scale)
      return false;
    at = at->Parent();
  }
  // The stored chain has to end at the root as well. If the former root was given a parent, the
  // links match but a transform is left over, and the collider counts as moved.
  return at == nullptr;
}
void TakeChain(std::vector<TransformLink>& chain, const Transform& t) {
  chain.clear();
  for (const Transform* at = &t; at; at = at->Parent())
    chain.push_back({at, at->localPosition, at->localRotation, at->localScale});
}
}  // namespace

void PhysicsWorld::Impl::SyncTransforms() {
  // Structural changes and per-collider layer, scale and placement changes. A track has
  // thousands of static colliders, so the test for one that has not moved comes first and reads
  // as little as it can: not its trigger flag (setting that marks the collider for rebuilding),
  // nor whether it is being destroyed (it is passed over either way).
  for (ColliderState* s : colliderOrder) {
    const GameObject& go = *s->gameObject;
    const Transform& t = go.GetTransform();
    // Colliders with a body skip this shortcut: their own place relative to the body has to be
    // compared below.
    if (!s->body && !s->chain.empty() && go.layer == s->layer && ChainUnchanged(s->chain, t)) continue;
    if (!s->Alive()) continue;
    Collider* c = s->collider;
    if (!s->body && (!Finite(t.Position()) || !Finite(t.Rotation()) || !Finite(t.LossyScale()))) {
      if (!s->badPose) Log::Error("PhysicsWorld: \"" + go.Name() + "\" has a non-finite transform; its collider stays where it was");
      s->badPose = true;
      continue;
    }
    s->badPose = false;
    // Shapes are built for one scale, and the trigger flag decides between compound and standalone
    // object, so both changes need a new Attach. The rest of the loop is pointless for this
    // collider, as Flush renews its snapshots.
    if (t.LossyScale() != s->scale || c->IsTrigger() != s->trigger) {
      dirtyColliders.insert(c);
      dirty = true;
      continue;
    }
    if (go.layer != s->layer) {
      s->layer = go.layer;
      if (s->inCompound) {
        dirtyBodies.insert(s->body->rigidbody);  // re-added so its pairs are filtered again
        dirty = true;
      } else if (s->objectInWorld) {
        // Bullet filters a pair when it forms, so leaving and re-entering the world is what makes
        // the new layer take effect on existing pairs.
        RemoveObjectFromWorld(*s);
        AddObjectToWorld(*s);
      }
    }
    if (s->body) {
      const Transform& bt = s->body->rigidbody->GetTransform();
      const Quat inv = glm::inverse(bt.Rotation());
      const Vec3 relPos = inv * (t.Position() - bt.Position());
      const Quat relRot = glm::normalize(inv * t.Rotation());
      // Relative poses are computed from world poses and carry rounding noise, hence the
      // tolerances: 0.01 mm, and a quaternion dot product that corresponds to about 0.05 degrees.
      // The absolute value is there because q and -q describe the same rotation.
      if (glm::length(relPos - s->lastRelPosition) > 1e-5f || std::abs(glm::dot(relRot, s->lastRelRotation)) < 1.0f - 1e-7f) {
        s->lastRelPosition = relPos;
        s->lastRelRotation = relRot;
        s->shapeLocal = ToBt(relPos, relRot) * ShapeOffset(*c, s->scale);
        if (s->inCompound && s->body->compound) {
          // Only the child's place in the compound changes here; mass, centre and inertia stay as
          // the last rebuild left them. An attached object has no entry in the compound and picks
          // up its new shapeLocal when it is next placed.
          for (int i = 0; i < s->body->compound->getNumChildShapes(); ++i)
            if (s->body->compound->getChildShape(i) == s->shape.get())
              s->body->compound->updateChildTransform(i, s->body->comFrame.inverse() * s->shapeLocal, true);
          // The gate is built from the corners of the children, so a shifted child outdates it. It
          // is rebuilt when continuous collision next needs it.
          s->body->ccdGateStale = true;
        }
      }
    } else if (s->object) {
      const Vec3 p = t.Position();
      const Quat r = t.Rotation();
      if (p != s->lastPosition || r != s->lastRotation) {
        s->lastPosition = p;
        s->lastRotation = r;
        // Waking happens twice: here around the old place, for bodies that lose their support, and
        // after the move around the new place, for bodies now being touched.
        if (s->objectInWorld && !s->trigger) WakeAround(world, *s->object);
        s->object->setWorldTransform(ToBt(p, r) * ShapeOffset(*c, s->scale));
        // Static objects sleep and are left out of Bullet's own refresh, so without this call
        // queries and contacts would still look in the old place.
        if (s->objectInWorld) world.updateSingleAabb(s->object.get());
        if (s->objectInWorld && !s->trigger) WakeAround(world, *s->object);
      }
      // Recorded last, once the move has been handled, so the next sync can skip this collider.
      TakeChain(s->chain, t);
    }
  }
  // Bodies must be rebuilt before the loop below, which uses comFrame and adds nothing for a body
  // that is not in the world yet.
  Flush();
  // Bodies: kinematic targets and teleports.
  for (auto& [rb, b] : bodies) {
    if (!b->Alive() || !b->inWorld) continue;
    Transform& t = rb->GetTransform();
    const Vec3 p = t.Position();
    const Quat r = t.Rotation();
    if (!Finite(p) || !Finite(r)) {
      // Put it back where the world has it; a non-finite parent cannot be repaired from here.
      if (!b->badPose) Log::Error("PhysicsWorld: \"" + rb->GetGameObject().Name() + "\" was moved to a non-finite pose; put back where it was");
      b->badPose = true;
      // Goes back to the last known good pose: the previous target for a kinematic body, and the
      // simulated pose otherwise.
      const btTransform pose = b->kinematic ? b->kinematicTarget * b->comFrame.inverse() : b->ObjectPose();
      t.SetPositionAndRotation(FromBt(pose.getOrigin()), FromBt(pose.getRotation()));
      b->lastPosition = t.Position();
      b->lastRotation = t.Rotation();
      if (b->kinematic) b->kinematicStart = b->kinematicTarget = b->body->getWorldTransform();
      continue;
    }
    b->badPose = false;
    if (b->kinematic) {
      // A requested position or rotation takes precedence over the transform, separately for each,
      // so a body can be moved by request and turned through its transform in the same step.
      const Vec3 targetP = b->hasMovePosition ? b->movePosition : p;
      const Quat targetR = b->hasMoveRotation ? b->moveRotation : r;
      // Start and target span the whole step; Step places the body between them for each sub-step.
      b->kinematicStart = b->body->getWorldTransform();
      b->kinematicTarget = ToBt(targetP, targetR) * b->comFrame;
    } else if (p != b->lastPosition || r != b->lastRotation) {
      // Reached when the transform differs from what WriteBack last stored, meaning other code
      // moved the object. It is a teleport: the body jumps without sweeping the way between, and
      // its velocity is kept.
      const btTransform pose = ToBt(p, r) * b->comFrame;
      b->body->setWorldTransform(pose);
      b->body->setInterpolationWorldTransform(pose);
      b->motion->setWorldTransform(pose);
      b->body->activate(true);
      b->lastPosition = p;
      b->lastRotation = r;
      for (ColliderState* a : b->attachments)
        if (a->object) a->object->setWorldTransform(b->ObjectPose() * a->shapeLocal);
    }
  }
}

void PhysicsWorld::Impl::WriteBack() {
  for (auto& [rb, b] : bodies) {
    if (!b->Alive() || !b->inWorld) continue;
    Transform& t = rb->GetTransform();
    if (b->kinematic) {
      // Without a request the transform was the source of the motion and already has the pose.
      // Writing it back would only add rounding.
      if (b->hasMovePosition || b->hasMoveRotation) {
        const btTransform pose = b->kinematicTarget * b->comFrame.inverse();
        t.SetPositionAndRotation(FromBt(pose.getOrigin()), FromBt(pose.getRotation()));
      }
      // A request holds for one step and has to be made again for the next.
      b->hasMovePosition = b->hasMoveRotation = false;
    } else {
      const btTransform pose = b->ObjectPose();
      t.SetPositionAndRotation(FromBt(pose.getOrigin()), FromBt(pose.getRotation()));
    }
    // Read back from the transform instead of from pose, because the trip through the parent's
    // frame may round the values. SyncTransforms compares exactly, and a difference in the last
    // digit would look like a teleport.
    b->lastPosition = t.Position();
    b->lastRotation = t.Rotation();
    // In the normal course of a step this is where attached meshes and triggers follow their body,
    // so they move once per step and not with each sub-step.
    const btTransform objectPose = b->ObjectPose();
    for (ColliderState* a : b->attachments)
      if (a->object) {
        a->object->setWorldTransform(objectPose * a->shapeLocal);
        if (a->objectInWorld) world.updateSingleAabb(a->object.get());
      }
  }
}

// ---- triggers ----------------------------------------------------------------------------------

namespace {
// Finds what one trigger touches. Pairs of triggers would be found from both sides, so the one
// with the smaller id reports: of 3 and 7, the search for 3 finds 7, and the search for 7 skips 3.
struct TriggerCallback final : btCollisionWorld::ContactResultCallback {
  TriggerCallback(const PhysicsWorld::Impl& impl, ColliderState& trigger) : impl(impl), trigger(trigger) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
    if (object == trigger.object.get()) return false;
    const ObjectRef* ref = RefOf(object);
    if (!ref) return false;
    const BodyState* owner = OwnerOf(ref);
    if (trigger.body && owner == trigger.body) return false;  // a body never reports itself
    if (!trigger.body && !owner) return false;                // static against static
    if (IsTriggerObject(ref) && ref->collider->id < trigger.id) return false;  // the other one reports
    return impl.MasksCollide(Layers::Mask(trigger.layer), LayerMaskOf(ref));
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                           const btCollisionObjectWrapper* w1, int, int) override {
    if (cp.getDistance() > 0) return 0;
    const btCollisionObjectWrapper* other = w0->getCollisionObject() == trigger.object.get() ? w1 : w0;
    ColliderState* state = StateFromWrapper(other);
    if (!state || state == &trigger || !state->Alive()) return 0;
    if (trigger.body && state->body == trigger.body) return 0;
    // needsCollision compared against the merged mask of a body. This repeats the test with the
    // layer of the child actually touched.
    if (!impl.Collides(trigger.layer, state->layer)) return 0;
    // The same collider may be added several times, once per contact point; UpdateTriggers merges
    // them by key.
    found.push_back(state);
    return 0;
  }
  const PhysicsWorld::Impl& impl;
  ColliderState& trigger;
  std::vector<ColliderState*> found;
};
}  // namespace

enum { kEnter = 0, kStay = 1, kExit = 2 };

// Delivers one event to both sides. On each side the object holding the collider hears it first,
// then the object of its rigidbody if that is a different one, so a sensor on a child of a car
// reaches scripts on both.
void PhysicsWorld::Impl::Deliver(int kind, ColliderState* a, ColliderState* b) {
  auto send = [kind](GameObject& target, Collider& other) {
    // Objects being deactivated or destroyed hear nothing.
    if (!target.IsAlive() || !target.ActiveInHierarchy()) return;
    // The whole line of ancestors is checked, as an object goes down together with a parent that
    // is about to be destroyed.
    for (const Transform* t = &target.GetTransform(); t; t = t->Parent())
      if (t->GetGameObject().IsDestroyPending()) return;
    if (kind == kEnter) target.SendTriggerEnter(other);
    else if (kind == kStay) target.SendTriggerStay(other);
    else target.SendTriggerExit(other);
  };
  auto sendSide = [&](ColliderState* self, ColliderState* other) {
    if (!self->Alive() || !other->Alive()) return;
    GameObject& own = self->collider->GetGameObject();
    Collider& otherCollider = *other->collider;
    GameObject* bodyObject = self->body && self->body->Alive() ? &self->body->rigidbody->GetGameObject() : nullptr;
    send(own, otherCollider);
    // Life is tested again because the first handler may have destroyed one of the two colliders.
    if (bodyObject && bodyObject != &own && self->Alive() && other->Alive()) send(*bodyObject, otherCollider);
  };
  // Keep both sides' facts: a handler may take either collider out of the world meanwhile.
  sendSide(a, b);
  if (kind == kExit || (IsRegistered(a) && IsRegistered(b))) sendSide(b, a);
}

void PhysicsWorld::Impl::UpdateTriggers() {
  // Keyed by ids instead of addresses. Ids are handed out once per registration, so a new collider
  // that happens to reuse old memory is not mistaken for a former partner.
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::pair<ColliderState*, ColliderState*>> now;
  for (ColliderState* s : triggers) {
    if (!s->trigger || !s->objectInWorld || !s->Alive()) continue;
    TriggerCallback cb(*this, *s);
    world.contactTest(s->object.get(), cb);
    for (ColliderState* other : cb.found) now[{s->id, other->id}] = {s, other};
  }
  // Events are collected before any handler runs, because handlers can change the very maps they
  // are derived from. If the last step had A-B and A-C and this one has A-C and A-D, the list is
  // exit A-B, enter A-D, stay A-C.
  struct Event {
    int kind;
    ColliderState* a;
    ColliderState* b;
    std::uint64_t ida, idb;
  };
  std::vector<Event> events;
  for (auto& [key, pair] : contacts)
    if (!now.count(key)) events.push_back({kExit, pair.first, pair.second, key.first, key.second});
  for (auto& [key, pair] : now)
    if (!contacts.count(key)) events.push_back({kEnter, pair.first, pair.second, key.first, key.second});
  for (auto& [key, pair] : now)
    if (contacts.count(key)) events.push_back({kStay, pair.first, pair.second, key.first, key.second});
  // Replaced before delivery, so that a collider leaving the world inside a handler finds its
  // current pairs in contacts.
  contacts = std::move(now);
  for (const Event& e : events) {
    // A handler may have taken a collider out of the world; its pairs have then ended already.
    if (!IsRegistered(e.a) || !IsRegistered(e.b) || e.a->id != e.ida || e.b->id != e.idb) continue;
    if (e.kind != kExit && !contacts.count({e.ida, e.idb})) continue;
    Deliver(e.kind, e.a, e.b);
  }
}

void PhysicsWorld::Impl::EndContactsOf(ColliderState& s) {
  std::vector<std::pair<ColliderState*, ColliderState*>> ended;
  for (auto it = contacts.begin(); it != contacts.end();) {
    if (it->second.first == &s || it->second.second == &s) {
      // Pairs leave contacts before their exit is sent, so the next UpdateTriggers does not find
      // them and report the same exit again.
      ended.push_back(it->second);
      it = contacts.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& [a, b] : ended) Deliver(kExit, a, b);
}

// The gate of a body's continuous collision: a convex shape with few corners around the
// corners of all its shapes, with the largest of their margins, so every shape of the body lies
// inside it. Its faces lie on the planes of the largest faces of the shapes' joint hull, one per
// direction within kGateFaceAngle, each moved out to touch the hull: flat floors and sides stay
// where they are, and rounded edges get a few facets.
void PhysicsWorld::Impl::BuildContinuousGate(BodyState& b) {
  // Cleared even if no gate comes out of it. A body without one is swept shape by shape, and the
  // attempt is not repeated until its shapes change.
  b.ccdGateStale = false;
  b.ccdGate.reset();
  // With a single shape the gate would cost as much as the sweep it is meant to save.
  if (!b.compound || b.compound->getNumChildShapes() < 2) return;
  std::vector<btVector3> corners;
  btScalar margin = 0;
  for (int i = 0; i < b.compound->getNumChildShapes(); ++i) {
    const btCollisionShape* shape = b.compound->getChildShape(i);
    if (!shape->isPolyhedral()) return;  // a round shape: its own sweep only
    const auto* poly = static_cast<const btPolyhedralConvexShape*>(shape);
    const btTransform& local = b.compound->getChildTransform(i);
    for (int v = 0; v < poly->getNumVertices(); ++v) {
      btVector3 p;
      poly->getVertex(v, p);
      corners.push_back(local * p);
    }
    margin = std::max(margin, poly->getMargin());
  }
  btConvexHullComputer joint;
  // Fewer than four points enclose no volume. The stride is the size of btVector3, which has a
  // fourth component beside x, y and z.
  if (corners.size() < 4 ||
      joint.compute(&corners[0].x(), sizeof(btVector3), static_cast<int>(corners.size()), 0, 0) < 0 ||
      joint.vertices.size() < 4)
    return;
  // The joint hull's faces, largest first.
  struct Face {
    btVector3 normal;
    btScalar area;
  };
  std::vector<Face> faces;
  for (int f = 0; f < joint.faces.size(); ++f) {
    const btConvexHullComputer::Edge* first = &joint.edges[joint.faces[f]];
    const btVector3& origin = joint.vertices[first->getSourceVertex()];
    // Sums the cross products of a fan of triangles around the first corner. The length is twice
    // the face's area, 2 for a unit square, which does no harm because the areas are only compared
    // with each other.
    btVector3 sum(0, 0, 0);
    for (const btConvexHullComputer::Edge* e = first->getNextEdgeOfFace(); e->getTargetVertex() != first->getSourceVertex();
         e = e->getNextEdgeOfFace())
      sum += (joint.vertices[e->getSourceVertex()] - origin).cross(joint.vertices[e->getTargetVertex()] - origin);
    if (sum.length2() > 1e-18) faces.push_back({sum.normalized(), sum.length()});
  }
  // A stable sort keeps faces of equal size in hull order, so the same body gets the same gate
  // each time.
  std::stable_sort(faces.begin(), faces.end(), [](const Face& x, const Face& y) { return x.area > y.area; });
  constexpr double kGateFaceAngle = 20.0 * 3.14159265358979 / 180.0;
  // The six axis directions first keep the shape closed whatever the faces are.
  std::vector<btVector3> directions = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  // The faces come largest first, so each axis takes the largest one within 10 degrees. A face 15
  // degrees off the axis does not replace it, but lies within the 20 degrees tested below and is
  // not added either; the axis plane stands in for it.
  for (int axis = 0; axis < 6; ++axis)
    for (const Face& f : faces)
      if (f.normal.dot(directions[axis]) > std::cos(0.5 * kGateFaceAngle)) {
        directions[axis] = f.normal;  // a face almost along the axis takes its place
        break;
      }
  for (const Face& f : faces) {
    bool near = false;
    for (const btVector3& d : directions) near = near || f.normal.dot(d) > std::cos(kGateFaceAngle);
    if (!near) directions.push_back(f.normal);
  }
  btAlignedObjectArray<btVector3> planes;
  for (const btVector3& n : directions) {
    btScalar reach = -BT_LARGE_FLOAT;
    // The furthest corner along n decides where the plane goes, so the hull lies entirely behind
    // it. A hull reaching 0.5 m up gives the plane (0, 1, 0, -0.5) for n = (0, 1, 0).
    for (int i = 0; i < joint.vertices.size(); ++i) reach = std::max(reach, n.dot(joint.vertices[i]));
    btVector3 plane = n;
    plane[3] = -reach;  // n . p - reach <= 0 inside
    planes.push_back(plane);
  }
  btAlignedObjectArray<btVector3> vertices;
  btGeometryUtil::getVerticesFromPlaneEquations(planes, vertices);
  btConvexHullComputer hull;  // the plane triples repeat corners where more than three planes meet
  if (vertices.size() < 4 || hull.compute(&vertices[0].x(), sizeof(btVector3), vertices.size(), 0, 0) < 0 ||
      hull.vertices.size() < 4)
    return;
  btVector3 lo = hull.vertices[0], hi = lo;
  for (int i = 0; i < hull.vertices.size(); ++i) {
    lo.setMin(hull.vertices[i]);
    hi.setMax(hull.vertices[i]);
  }
  // The gate's origin is put in the middle of its box, which keeps the distances its corners
  // travel in a turn small.
  const btVector3 middle = 0.5 * (lo + hi);
  b.ccdGate = std::make_unique<btConvexHullShape>();
  for (int i = 0; i < hull.vertices.size(); ++i) b.ccdGate->addPoint(hull.vertices[i] - middle, false);
  b.ccdGate->recalcLocalAabb();
  b.ccdGate->setMargin(margin);
  b.ccdGateLocal = btTransform(btQuaternion::getIdentity(), middle);
  // The furthest any child's origin lies from the gate's middle. Multiplied by the angle of a
  // turn, it bounds how differently a shape and the gate can move.
  b.ccdGateReach = 0;
  for (int i = 0; i < b.compound->getNumChildShapes(); ++i)
    b.ccdGateReach = std::max(b.ccdGateReach, (b.compound->getChildTransform(i).getOrigin() - middle).length());
}

namespace {

// Whether the gate, moved from `from` to `to`, meets anything the sweep of a shape would count
// (see SweepCallback). Static meshes and height fields are walked triangle by triangle, and a
// triangle whose plane the gate stays clear of, start to end, is passed over without a time of
// impact: that is nearly every triangle of the road a car drives along, and the terrain under
// it. `pad` widens the gate by its margin and by what its turn may bring its corners closer.
bool GateMeetsSomething(btCollisionWorld& world, const btConvexHullShape& gate, const btTransform& from,
                        const btTransform& to, SweepCallback& cb, btScalar pad) {
  // One box around the gate at both ends of the move, widened by pad, picks the candidates from
  // the broadphase.
  btVector3 lo, hi, lo1, hi1;
  gate.getAabb(from, lo, hi);
  gate.getAabb(to, lo1, hi1);
  lo.setMin(lo1);
  hi.setMax(hi1);
  const btVector3 grow(pad, pad, pad);
  lo -= grow;
  hi += grow;
  struct Objects final : btBroadphaseAabbCallback {
    const SweepCallback* cb;
    std::vector<btCollisionObject*> found;
    bool process(const btBroadphaseProxy* proxy) override {
      if (cb->needsCollision(const_cast<btBroadphaseProxy*>(proxy)))
        found.push_back(static_cast<btCollisionObject*>(proxy->m_clientObject));
      return true;
    }
  } objects;
  objects.cb = &cb;
  world.getBroadphase()->aabbTest(lo, hi, objects);
  const btVector3 motion = to.getOrigin() - from.getOrigin();
  for (btCollisionObject* object : objects.found) {
    const btCollisionShape* shape = object->getCollisionShape();
    // Convex and compound objects go through Bullet's ordinary sweep, with the callback deciding
    // what counts. One accepted hit is enough for the answer.
    if (!shape->isConcave()) {
      btCollisionWorld::objectQuerySingle(&gate, from, to, object, shape, object->getWorldTransform(), cb, 0);
      if (cb.found) return true;
      continue;
    }
    // The triangle path below bypasses addSingleResult, so the collider has to pass the filter
    // here.
    if (RefOf(object) == nullptr || !RefOf(object)->collider || !QueryAcceptsCollider(RefOf(object)->collider, cb.filter))
      continue;
    // In the object's frame.
    const btTransform toLocal = object->getWorldTransform().inverse();
    // The gate is moved into the object's frame once, which saves transforming every triangle into
    // the world.
    const btTransform a = toLocal * from, b = toLocal * to;
    btVector3 boxLo, boxHi, boxLo1, boxHi1;
    gate.getAabb(a, boxLo, boxHi);
    gate.getAabb(b, boxLo1, boxHi1);
    boxLo.setMin(boxLo1);
    boxHi.setMax(boxHi1);
    boxLo -= grow;
    boxHi += grow;
    struct Triangles final : btTriangleCallback {
      const btConvexHullShape* gate;
      btTransform a, b;
      btVector3 motion;  // in the object's frame
      btScalar pad, margin, minApproach;
      bool met = false;
      // The gate's reach below and above the plane through p with normal n, at pose t.
      void Extent(const btTransform& t, const btVector3& n, const btVector3& p, btScalar& low, btScalar& high) const {
        // The normal is turned into the gate's frame, where its support points can be looked up;
        // transposing a rotation inverts it. A gate of half height 0.5 m centred 0.8 m above the
        // plane gives low = 0.3 and high = 1.3.
        const btVector3 local = t.getBasis().transpose() * n;
        const btScalar centre = n.dot(t.getOrigin() - p);
        low = centre - gate->localGetSupportingVertexWithoutMargin(-local).dot(-local);
        high = centre + gate->localGetSupportingVertexWithoutMargin(local).dot(local);
      }
      void processTriangle(btVector3* v, int, int) override {
        if (met) return;
        btVector3 n = (v[1] - v[0]).cross(v[2] - v[0]);
        // A triangle without area has no plane to test against and goes straight to the full cast.
        if (n.length2() > 1e-16) {
          n.normalize();
          btScalar low0, high0, low1, high1;
          Extent(a, n, v[0], low0, high0);
          Extent(b, n, v[0], low1, high1);
          // Both ends must be clear on the same side. A gate that starts above the plane and ends
          // below it passes neither condition and is cast.
          if ((low0 > pad && low1 > pad) || (high0 < -pad && high1 < -pad)) return;  // clear of its plane
        }
        btTriangleShape triangle(v[0], v[1], v[2]);
        triangle.setMargin(margin);
        btVoronoiSimplexSolver simplex;
        btGjkEpaPenetrationDepthSolver depth;
        btContinuousConvexCollision cast(gate, &triangle, &simplex, &depth);
        btConvexCast::CastResult result;
        result.m_fraction = 1;
        result.m_allowedPenetration = 0;
        const btTransform identity = btTransform::getIdentity();
        // A result without a usable normal cannot be tested for direction and does not count as a
        // meeting.
        if (!cast.calcTimeOfImpact(a, b, identity, identity, result) || result.m_normal.length2() <= 1e-4) return;
        // The same rule SweepCallback applies, so the gate and the shapes agree on what is sliding
        // and what is running into something.
        met = minApproach < 0 || result.m_normal.normalized().dot(motion) < -minApproach;
      }
    } triangles;
    triangles.gate = &gate;
    triangles.a = a;
    triangles.b = b;
    // Normals found below are in the object's frame, so the motion has to be turned into it as
    // well.
    triangles.motion = toLocal.getBasis() * motion;
    triangles.margin = shape->getMargin();
    triangles.pad = pad + triangles.margin;
    triangles.minApproach = cb.minApproach;
    static_cast<const btConcaveShape*>(shape)->processAllTriangles(&triangles, boxLo, boxHi);
    if (triangles.met) return true;
  }
  return false;
}

}  // namespace

// A body that moved further than its threshold in one sub-step sweeps each of its shapes along
// the way and is set back to where the first of them would have met something it collides with,
// moving into it; the contact solver then stops it at the next sub-step, as if it had never
// passed through. Hits while moving along or away from a surface (sliding, lifting off) do not
// count, so bodies already touching something move on.
void PhysicsWorld::Impl::ContinuousCollision(BodyState& b) {
  const btTransform end = b.body->getWorldTransform();
  const btVector3 motion = end.getOrigin() - b.ccdStart.getOrigin();
  const double length = motion.length();
  if (!b.compound) return;
  // How far any point of the body may have moved: the centre's path plus the turn at the
  // body's outermost point.
  const btQuaternion turn = end.getRotation() * b.ccdStart.getRotation().inverse();
  const double angle = std::abs(turn.getAngleShortestPath());
  // The turn counts too: 0.1 m of travel and a turn of 0.1 rad at a reach of 2.5 m add up to 0.35
  // m, which is past a threshold of 0.3 m.
  if (length + angle * b.ccdReach <= b.ccdThreshold) return;
  QueryFilter filter;
  filter.ignoreBody = b.rigidbody;
  filter.layerMask = 0;
  // Joins the masks of the layers the body's children are on, so an obstacle is considered if one
  // of those layers collides with it.
  for (int i = 0; i < Layers::kCount; ++i)
    if (b.layerMask >> i & 1u) filter.layerMask |= collideMask[i];
  constexpr double kAllowedPenetration = 0.04;  // m of motion into a surface that the solver handles
  // The gate first. A shape's origin moves along a surface normal by at most the gate's motion
  // along it plus the turn times their distance, so with that much less motion allowed the gate
  // finds whatever a shape would; while it finds nothing (driving on along a road, say) the
  // shapes need no sweep of their own.
  if (b.ccdGateStale) BuildContinuousGate(b);
  // The gate can only speak for the shapes while the turn is small. A turn of 0.01 rad at a reach
  // of 1.5 m uses up 0.015 of the 0.04 m, leaving 0.025 for the gate; from 0.04 on the shapes are
  // swept directly.
  if (const double slack = angle * b.ccdGateReach; b.ccdGate && slack < kAllowedPenetration) {
    const btTransform from = b.ccdStart * b.ccdGateLocal, to = end * b.ccdGateLocal;
    SweepCallback cb(from.getOrigin(), to.getOrigin(), filter);
    cb.minApproach = kAllowedPenetration - slack;
    // The furthest a corner of the gate may move through turning. It widens the test because the
    // plane check looks only at the two end poses.
    const double turn = angle * b.ccdGate->getAngularMotionDisc();
    if (!GateMeetsSomething(world, *b.ccdGate, from, to, cb, b.ccdGate->getMargin() + turn + 1e-3)) return;
  }
  double first = 1.0;
  btVector3 normal(0, 0, 0);
  for (int i = 0; i < b.compound->getNumChildShapes(); ++i) {
    const btCollisionShape* shape = b.compound->getChildShape(i);
    if (!shape->isConvex()) continue;
    const btTransform& local = b.compound->getChildTransform(i);
    const btTransform from = b.ccdStart * local, to = end * local;
    SweepCallback cb(from.getOrigin(), to.getOrigin(), filter);
    cb.minApproach = kAllowedPenetration;
    world.convexSweepTest(static_cast<const btConvexShape*>(shape), from, to, cb, 0);
    // The shape that is stopped first decides for the whole body, and its normal is the one the
    // velocity is corrected along.
    if (cb.found && cb.m_closestHitFraction < first) {
      first = cb.m_closestHitFraction;
      normal = ToBt(cb.hit.normal);
    }
  }
  if (first >= 1.0) return;
  // Stops 1 mm short along the path. For 0.5 m of travel and a hit at 0.4 that is 0.4 - 0.002 =
  // 0.398. The inner limit keeps the division sound when the body only turned.
  const double fraction = std::max(0.0, first - 1e-3 / std::max(length, 1e-3));
  btTransform pose;
  pose.setOrigin(b.ccdStart.getOrigin().lerp(end.getOrigin(), fraction));
  pose.setRotation(b.ccdStart.getRotation().slerp(end.getRotation(), fraction));
  b.body->setWorldTransform(pose);
  b.body->setInterpolationWorldTransform(pose);
  b.motion->setWorldTransform(pose);
  // The sweep may stop short of the surface (by the shapes' margins): without its approach
  // speed the body cannot jump through it again before the solver sees the contact.
  const btVector3 v = b.body->getLinearVelocity();
  // Removes just the part of the velocity that leads into the surface: (20, -5, 0) against the
  // normal (0, 1, 0) becomes (20, 0, 0), so sliding speed survives.
  if (const double into = v.dot(normal); into < 0) b.body->setLinearVelocity(v - normal * into);
}

void PhysicsWorld::Impl::RunListeners(StepPhase phase, float dt) {
  // Copy: listeners may add or remove listeners.
  std::vector<std::pair<int, std::function<void(float)>*>> run;
  for (Listener& l : listeners)
    if (l.phase == phase) run.push_back({l.id, &l.fn});
  // Ids are taken before the first call and looked up again for each one. A listener removed by an
  // earlier one is skipped, and one added during the run is not called until the next time this
  // phase runs.
  std::vector<int> ids;
  for (auto& r : run) ids.push_back(r.first);
  for (int id : ids) {
    auto it = std::find_if(listeners.begin(), listeners.end(), [id](const Listener& l) { return l.id == id; });
    if (it == listeners.end()) continue;
    auto fn = it->fn;  // the vector may grow while it runs
    fn(dt);
  }
}

// ---- PhysicsWorld ------------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(Engine* engine, int systemOrder)
    : impl(std::make_unique<Impl>()), engine(engine), previous(currentWorld) {
  // The newest world becomes the current one. Without an engine it is not added as a system and
  // adopts nothing.
  currentWorld = this;
  if (engine) {
    engine->AddSystem(this, systemOrder);
    // Adopt what is already active.
    for (Rigidbody* rb : FindObjectsOfType<Rigidbody>())
      if (rb->IsActiveAndEnabled() && !rb->world) Register(*rb);
    // Components that already have a world keep it. Both loops only mark what they register;
    // shapes and bodies are built at the next Flush.
    for (Collider* c : FindObjectsOfType<Collider>())
      if (c->IsActiveAndEnabled() && !c->world) Register(*c);
  }
}

PhysicsWorld::~PhysicsWorld() {
  // Every registered component still exists (each one leaves the world in its destructor), even
  // one already marked dead while the engine tears its scenes down: none may keep this world.
  for (auto& [c, s] : impl->colliders) c->world = nullptr;
  for (auto& [rb, b] : impl->bodies) rb->world = nullptr;
  // Open trigger pairs are dropped without exit events when the world goes.
  impl->contacts.clear();
  impl.reset();
  // Compared with the current engine first, so that an engine that is no longer current is not
  // called.
  if (engine && Engine::TryCurrent() == engine) engine->RemoveSystem(this);
  if (currentWorld == this) currentWorld = previous;
}

PhysicsWorld* PhysicsWorld::TryCurrent() { return currentWorld; }
PhysicsWorld& PhysicsWorld::Current() {
  assert(currentWorld && "no physics world exists");
  return *currentWorld;
}

Vec3 PhysicsWorld::Gravity() const { return FromBt(impl->gravity); }
void PhysicsWorld::SetGravity(const Vec3& g) {
  if (!Finite(g)) {
    Log::Error("PhysicsWorld: gravity must be finite; kept the previous value");
    return;
  }
  impl->gravity = ToBt(g);
  impl->world.setGravity(impl->gravity);
  for (auto& [rb, b] : impl->bodies)
    if (b->Alive() && b->inWorld && !b->kinematic) {
      // Bodies carry their own gravity, so changing the world's value does not reach them. A body
      // not yet in the world gets the new value from AddBodyToWorld.
      b->body->setGravity(rb->UseGravity() ? impl->gravity : btVector3(0, 0, 0));
      // A sleeping body would otherwise hang where it is, whatever gravity now says.
      b->body->activate(true);
    }
}

int PhysicsWorld::SubSteps() const { return impl->subSteps; }
void PhysicsWorld::SetSubSteps(int count) {
  if (count < 1 || count > 100) {
    Log::Error("PhysicsWorld: sub-steps must be 1 to 100; kept " + std::to_string(impl->subSteps));
    return;
  }
  impl->subSteps = count;
}

void PhysicsWorld::SetLayerCollision(int a, int b, bool collide) {
  if (a < 0 || a >= Layers::kCount || b < 0 || b >= Layers::kCount) {
    Log::Error("PhysicsWorld: layer index out of range in the collision matrix");
    return;
  }
  // The matrix is kept symmetric by setting both directions: for layers 3 and 5, bit 5 in mask 3
  // and bit 3 in mask 5.
  auto set = [&](int x, int y) {
    if (collide) impl->collideMask[x] |= 1u << y;
    else impl->collideMask[x] &= ~(1u << y);
  };
  set(a, b);
  set(b, a);
  // Existing pairs were filtered with the old matrix: put everything back in the world.
  for (auto& [rb, state] : impl->bodies)
    if (state->Alive() && state->inWorld) impl->dirtyBodies.insert(rb);
  // Standalone objects can be put back at once. Bodies are only marked, as their rebuild in Flush
  // takes them out and adds them again.
  for (auto& [c, state] : impl->colliders)
    if (state->Alive() && state->objectInWorld) {
      impl->RemoveObjectFromWorld(*state);
      impl->AddObjectToWorld(*state);
    }
  impl->dirty = true;
}

bool PhysicsWorld::SetLayerCollision(std::string_view a, std::string_view b, bool collide) {
  const int la = Layers::NameToLayer(a);
  const int lb = Layers::NameToLayer(b);
  if (la < 0 || lb < 0) {
    Log::Error("PhysicsWorld: no layer for \"" + std::string(la < 0 ? a : b) + "\"");
    return false;
  }
  SetLayerCollision(la, lb, collide);
  return true;
}

bool PhysicsWorld::GetLayerCollision(int a, int b) const { return impl->Collides(a, b); }
std::uint32_t PhysicsWorld::LayerCollisionMask(int layer) const {
  return layer >= 0 && layer < Layers::kCount ? impl->collideMask[layer] : 0u;
}

std::uint64_t PhysicsWorld::StepCount() const { return impl->stepCount; }
bool PhysicsWorld::InSubStep() const { return impl->inSubStep; }

int PhysicsWorld::AddStepListener(StepPhase phase, std::function<void(float)> listener) {
  const int id = impl->nextListenerId++;
  impl->listeners.push_back({id, phase, std::move(listener)});
  return id;
}
void PhysicsWorld::RemoveStepListener(int id) {
  std::erase_if(impl->listeners, [id](const Impl::Listener& l) { return l.id == id; });
}

void PhysicsWorld::SyncTransforms() { impl->SyncTransforms(); }

// Transforms are read first, so BeforeStep listeners act on a synced world; whatever they mark is
// flushed before the sub-steps. The order at the end matters too: poses are written back before
// AfterStep listeners and trigger handlers run, so both see the new positions.
void PhysicsWorld::Step(float dt) {
  if (!std::isfinite(dt) || dt <= 0) {
    Log::Error("PhysicsWorld: a step needs a positive, finite time");
    return;
  }
  Impl& m = *impl;
  m.SyncTransforms();
  m.RunListeners(StepPhase::BeforeStep, dt);
  m.Flush();
  // Read once, so a listener that changes the number of sub-steps affects the next step and not
  // this one. With dt 0.02 and 4 sub-steps, h is 0.005.
  const int n = m.subSteps;
  const float h = dt / static_cast<float>(n);
  for (int k = 0; k < n; ++k) {
    // Sub-step listeners may have marked things since the last round.
    m.Flush();
    // Runs through 0.25, 0.5, 0.75 and 1 for four sub-steps, so a kinematic body ends at its
    // target.
    const double f = static_cast<double>(k + 1) / n;
    for (auto& [rb, b] : m.bodies) {
      if (!b->Alive() || !b->inWorld) continue;
      if (b->kinematic) {
        btTransform pose;
        pose.setOrigin(b->kinematicStart.getOrigin().lerp(b->kinematicTarget.getOrigin(), f));
        pose.setRotation(b->kinematicStart.getRotation().slerp(b->kinematicTarget.getRotation(), f));
        // Bullet fetches a kinematic body's pose from its motion state and derives the velocity
        // from the change. Setting the pose in small portions this way lets the body carry or push
        // others smoothly.
        b->motion->setWorldTransform(pose);
      }
    }
    m.inSubStep = true;
    m.RunListeners(StepPhase::BeforeSubStep, h);
    for (auto& [rb, b] : m.bodies) {
      if (!b->Alive() || !b->inWorld || b->kinematic) continue;
      // Bullet clears applied forces after each simulation call, so a force meant for the whole
      // step is applied again in every sub-step: 100 N over four times 0.005 s gives 2 Ns, the
      // same as once over 0.02 s.
      if (!b->stepForce.fuzzyZero()) b->body->applyCentralForce(b->stepForce);
      if (!b->stepTorque.fuzzyZero()) b->body->applyTorque(b->stepTorque);
    }
    // Taken directly before the simulation, so the sweep afterwards covers exactly the way of this
    // sub-step.
    for (auto& [rb, b] : m.bodies)
      if (b->Alive() && b->inWorld && b->ccd) b->ccdStart = b->body->getWorldTransform();
    // Zero for the maximum number of sub-steps makes Bullet advance by exactly h, without its own
    // clock and without interpolating poses.
    m.world.stepSimulation(h, 0, h);
    for (auto& [rb, b] : m.bodies)
      if (b->Alive() && b->inWorld && b->ccd && !b->kinematic) m.ContinuousCollision(*b);
    for (auto& [rb, b] : m.bodies) {
      if (!b->Alive() || !b->inWorld || b->kinematic) continue;
      // Frozen axes stay frozen whatever the solver did.
      b->body->setLinearVelocity(b->body->getLinearVelocity() * b->linearFactor);
      b->body->setAngularVelocity(b->body->getAngularVelocity() * b->angularFactor);
    }
    m.RunListeners(StepPhase::AfterSubStep, h);
    m.inSubStep = false;
  }
  // Cleared after the last sub-step, so forces do not carry over into the next step.
  for (auto& [rb, b] : m.bodies) {
    b->stepForce.setZero();
    b->stepTorque.setZero();
  }
  m.WriteBack();
  m.RunListeners(StepPhase::AfterStep, dt);
  m.UpdateTriggers();
  ++m.stepCount;
}

// ---- registration ------------------------------------------------------------------------------

void PhysicsWorld::Register(Collider& collider) {
  if (collider.world == this) return;
  // A component belongs to one world at a time and leaves the old one first.
  if (collider.world) collider.world->Unregister(collider);
  auto state = std::make_unique<ColliderState>();
  // The ref points into the state that holds it. The state lives on the heap behind a unique_ptr,
  // so its address stays valid when the map moves its entries.
  state->ref.collider = state.get();
  state->owner = impl.get();
  state->collider = &collider;
  state->life = collider.Life();
  state->id = impl->nextId++;
  state->gameObject = &collider.GetGameObject();
  // Its own index in colliderOrder, which lets Unregister remove it without searching.
  state->order = impl->colliderOrder.size();
  impl->colliderOrder.push_back(state.get());
  impl->colliders[&collider] = std::move(state);
  collider.world = this;
  MarkDirty(collider);
}

void PhysicsWorld::Unregister(Collider& collider) {
  auto it = impl->colliders.find(&collider);
  if (it == impl->colliders.end()) {
    collider.world = nullptr;
    return;
  }
  ColliderState& s = *it->second;
  // Exits are sent while the collider still has its shape and body, so handlers can ask about
  // them; Detach takes both away.
  impl->EndContactsOf(s);
  impl->Detach(s);
  impl->dirtyColliders.erase(&collider);
  // The last entry fills the gap, which keeps removal cheap but changes the order: taking B out of
  // A, B, C, D leaves A, D, C. If the collider is itself the last, it is written onto its own
  // place and then popped.
  ColliderState* last = impl->colliderOrder.back();
  impl->colliderOrder[s.order] = last;
  last->order = s.order;
  impl->colliderOrder.pop_back();
  impl->colliders.erase(&collider);
  collider.world = nullptr;
}

void PhysicsWorld::MarkDirty(Collider& collider) {
  if (!impl->colliders.count(&collider)) return;
  impl->dirtyColliders.insert(&collider);
  impl->dirty = true;
}

void PhysicsWorld::Register(Rigidbody& rb) {
  if (rb.world == this) return;
  if (rb.world) rb.world->Unregister(rb);
  auto state = std::make_unique<BodyState>();
  BodyState& b = *state;
  b.ref.body = &b;
  b.owner = impl.get();
  b.rigidbody = &rb;
  b.life = rb.Life();
  b.id = impl->nextId++;
  const btTransform pose = ObjectWorldPose(rb.GetTransform());
  b.motion = std::make_unique<btDefaultMotionState>(pose);
  // Starts with the empty shape and unit inertia as placeholders. RebuildBody sets the real values
  // before the body enters the world.
  btRigidBody::btRigidBodyConstructionInfo info(rb.Mass(), b.motion.get(), &b.empty, btVector3(1, 1, 1));
  b.body = std::make_unique<btRigidBody>(info);
  b.body->setUserPointer(&b.ref);
  b.body->setUserIndex(kObjectMarker);
  b.body->setWorldTransform(pose);
  b.lastPosition = rb.GetTransform().Position();
  b.lastRotation = rb.GetTransform().Rotation();
  impl->bodies[&rb] = std::move(state);
  rb.world = this;
  // Colliders below it may now belong to it.
  for (Collider* c : rb.GetGameObject().GetComponentsInChildren<Collider>(true)) MarkDirty(*c);
  // Puts the body on the list for the next Flush, which is when it first enters the world.
  MarkDirty(rb);
}

void PhysicsWorld::Unregister(Rigidbody& rb) {
  auto it = impl->bodies.find(&rb);
  if (it == impl->bodies.end()) {
    rb.world = nullptr;
    return;
  }
  BodyState& b = *it->second;
  // A copy, because Detach removes entries from both lists while this loop runs.
  std::vector<ColliderState*> parts = b.children;
  parts.insert(parts.end(), b.attachments.begin(), b.attachments.end());
  for (ColliderState* c : parts) {
    impl->Detach(*c);
    // Marked so that the next Flush attaches the collider again, to a body further up if there is
    // one and as a static object otherwise.
    impl->dirtyColliders.insert(c->collider);
  }
  impl->dirty = true;
  impl->RemoveBodyFromWorld(b);
  // Has to follow the loop above, since detaching a child puts the body back on the dirty list.
  impl->dirtyBodies.erase(&rb);
  impl->bodies.erase(it);
  rb.world = nullptr;
}

void PhysicsWorld::MarkDirty(Rigidbody& rb) {
  if (!impl->bodies.count(&rb)) return;
  impl->dirtyBodies.insert(&rb);
  impl->dirty = true;
}

// ---- queries -----------------------------------------------------------------------------------

namespace {
bool PrepareRay(const Vec3& origin, const Vec3& direction, float& maxDistance, btVector3& from, btVector3& to) {
  if (!Finite(origin) || !Finite(direction) || std::isnan(maxDistance)) {
    Log::Error("PhysicsWorld: a query needs a finite origin and direction");
    return false;
  }
  const float len = glm::length(direction);
  // A direction without length or a distance of zero or less is a query without a result, not an
  // error, so nothing is logged.
  if (len <= 1e-12f || maxDistance <= 0) return false;
  // Changes the caller's copy as well. The direction is scaled to unit length, so (0, 0, 5) with a
  // distance of 10 ends 10 m away and not 50.
  maxDistance = std::min(maxDistance, kMaxQueryDistance);
  from = ToBt(origin);
  to = from + ToBt(direction / len) * maxDistance;
  return true;
}
}  // namespace

bool PhysicsWorld::Raycast(const Vec3& origin, const Vec3& direction, float maxDistance, RaycastHit& hit,
                           const QueryFilter& filter) {
  // Brings pending registrations and rebuilds into the world first. Transforms moved since the
  // last SyncTransforms are not read here, so the query sees those colliders at their earlier
  // place.
  impl->Flush();
  btVector3 from, to;
  if (!PrepareRay(origin, direction, maxDistance, from, to)) return false;
  RayCallback cb(from, to, filter, false);
  impl->world.rayTest(from, to, cb);
  if (cb.hits.empty()) return false;
  hit = cb.hits.front();
  return true;
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(const Vec3& origin, const Vec3& direction, float maxDistance,
                                                 const QueryFilter& filter) {
  impl->Flush();
  btVector3 from, to;
  if (!PrepareRay(origin, direction, maxDistance, from, to)) return {};
  RayCallback cb(from, to, filter, true);
  impl->world.rayTest(from, to, cb);
  // Bullet reports hits in the order it walks its tree, which says nothing about distance.
  std::sort(cb.hits.begin(), cb.hits.end(), [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
  return std::move(cb.hits);
}

namespace {
// Shared by the shape casts. Both ends use the same rotation, so the shape slides without turning,
// and hit is left untouched when nothing is found.
bool Sweep(btDiscreteDynamicsWorld& world, const btConvexShape& shape, const Vec3& origin, const Quat& rotation,
           const Vec3& direction, float maxDistance, RaycastHit& hit, const QueryFilter& filter) {
  btVector3 from, to;
  if (!Finite(rotation)) {
    Log::Error("PhysicsWorld: a shape cast needs a finite orientation");
    return false;
  }
  if (!PrepareRay(origin, direction, maxDistance, from, to)) return false;
  const btQuaternion r = ToBt(rotation);
  SweepCallback cb(from, to, filter);
  world.convexSweepTest(&shape, btTransform(r, from), btTransform(r, to), cb, 0);
  if (!cb.found) return false;
  hit = cb.hit;
  return true;
}
}  // namespace

bool PhysicsWorld::SphereCast(const Vec3& origin, float radius, const Vec3& direction, float maxDistance,
                              RaycastHit& hit, const QueryFilter& filter) {
  impl->Flush();
  if (!std::isfinite(radius) || radius <= 0) {
    Log::Error("PhysicsWorld: a sphere cast needs a positive radius");
    return false;
  }
  btSphereShape sphere(radius);
  return Sweep(impl->world, sphere, origin, Quat(1, 0, 0, 0), direction, maxDistance, hit, filter);
}

bool PhysicsWorld::BoxCast(const Vec3& center, const Vec3& halfExtents, const Quat& orientation,
                           const Vec3& direction, float maxDistance, RaycastHit& hit, const QueryFilter& filter) {
  impl->Flush();
  if (!Finite(halfExtents) || halfExtents.x <= 0 || halfExtents.y <= 0 || halfExtents.z <= 0) {
    Log::Error("PhysicsWorld: a box cast needs positive half extents");
    return false;
  }
  btBoxShape box(ToBt(halfExtents));
  // A box shape keeps its margin inside its given size, so the margin has to fit a small box: half
  // extents of 0.05 get 0.01, while 0.5 would give 0.1 and is held at 0.04.
  box.setMargin(std::min<btScalar>(0.04, 0.2 * std::min({halfExtents.x, halfExtents.y, halfExtents.z})));
  return Sweep(impl->world, box, center, orientation, direction, maxDistance, hit, filter);
}

bool PhysicsWorld::CapsuleCast(const Vec3& point1, const Vec3& point2, float radius, const Vec3& direction,
                               float maxDistance, RaycastHit& hit, const QueryFilter& filter) {
  impl->Flush();
  if (!Finite(point1) || !Finite(point2) || !std::isfinite(radius) || radius <= 0) {
    Log::Error("PhysicsWorld: a capsule cast needs finite end points and a positive radius");
    return false;
  }
  const Vec3 axis = point2 - point1;
  const float len = glm::length(axis);
  Quat rot(1, 0, 0, 0);
  // Bullet's capsule stands upright, so it is turned from kUp onto the line between the points.
  // With equal points there is no line to normalize, and the capsule of length 0 acts as a sphere.
  if (len > 1e-6f) rot = glm::rotation(kUp, axis / len);
  // The length excludes the round ends: points 2 m apart with a radius of 0.5 make a capsule 3 m
  // long overall.
  btCapsuleShape capsule(radius, len);
  return Sweep(impl->world, capsule, 0.5f * (point1 + point2), rot, direction, maxDistance, hit, filter);
}

namespace {
std::vector<Collider*> Overlap(btDiscreteDynamicsWorld& world, btCollisionShape& shape, const btTransform& pose,
                               const QueryFilter& filter) {
  // The probe lives on the stack and is not added to the world; contactTest needs only its shape
  // and pose.
  btCollisionObject probe;
  probe.setCollisionShape(&shape);
  probe.setWorldTransform(pose);
  OverlapCallback cb(&probe, filter);
  world.contactTest(&probe, cb);
  std::vector<Collider*> out;
  for (ColliderState* s : cb.found) out.push_back(s->collider);
  return out;
}
}  // namespace

std::vector<Collider*> PhysicsWorld::OverlapSphere(const Vec3& center, float radius, const QueryFilter& filter) {
  impl->Flush();
  if (!Finite(center) || !std::isfinite(radius) || radius <= 0) {
    Log::Error("PhysicsWorld: an overlap needs a finite centre and a positive radius");
    return {};
  }
  btSphereShape sphere(radius);
  return Overlap(impl->world, sphere, btTransform(btQuaternion::getIdentity(), ToBt(center)), filter);
}

std::vector<Collider*> PhysicsWorld::OverlapBox(const Vec3& center, const Vec3& halfExtents, const Quat& orientation,
                                                const QueryFilter& filter) {
  impl->Flush();
  if (!Finite(center) || !Finite(halfExtents) || !Finite(orientation) || halfExtents.x <= 0 || halfExtents.y <= 0 ||
      halfExtents.z <= 0) {
    Log::Error("PhysicsWorld: an overlap needs a finite pose and positive half extents");
    return {};
  }
  btBoxShape box(ToBt(halfExtents));
  return Overlap(impl->world, box, ToBt(center, orientation), filter);
}

// Pending changes are applied before Bullet's world is handed out, so the caller finds finished
// bodies in it.
btDiscreteDynamicsWorld& BulletWorld(PhysicsWorld& world) {
  PhysicsWorld::Impl& impl = world.Internals();
  impl.Flush();
  return impl.world;
}

// Gives null for objects that do not belong to a physics world here, for a compound hit whose
// child cannot be told, and for a collider that is no longer alive.
Collider* ColliderFromBullet(const btCollisionObject* object, int shapePart, int triangleIndex) {
  const ColliderState* s = StateFromHit(object, shapePart, triangleIndex);
  return s && s->Alive() ? s->collider : nullptr;
}

}  // namespace mq
