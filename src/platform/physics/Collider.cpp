/*
 * Checks and stores the parameters of each kind of collider and turns them into Bullet shapes. A
 * setter rejects bad input with a logged error and leaves the old value in place; an accepted
 * value goes into the fields and then through Changed, which marks the collider dirty in the world
 * it is registered with. ShapeFactory::Create later reads those fields together with a world scale
 * and builds the shape around its own origin. The centre offset is not part of the shape:
 * ShapeOrigin reports it separately, so the two must agree on where the middle lies. Scales pass
 * through AbsScale both here and in the volume estimates, which keeps size and volume consistent.
 */
#include "platform/physics/Collider.h"

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <LinearMath/btConvexHullComputer.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/physics/BulletConvert.h"
#include "platform/physics/PhysicsInternal.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"

namespace mq {
namespace {

constexpr float kMinExtent = 1e-4f;

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// Mirrored axes count by their size and a zero axis is raised to the minimum, so a scale of (-2,
// 0, 1) becomes (2, 0.0001, 1) and no shape collapses to zero thickness.
Vec3 AbsScale(const Vec3& s) {
  return {std::max(std::abs(s.x), kMinExtent), std::max(std::abs(s.y), kMinExtent),
          std::max(std::abs(s.z), kMinExtent)};
}
float MaxComponent(const Vec3& v) { return std::max(v.x, std::max(v.y, v.z)); }

// Bullet shapes that keep the data they point at alive for as long as they exist.
struct MeshData {
  // The Bullet array below stores bare pointers into this mesh's vectors; this share of ownership
  // keeps them valid even after the collider switches to another mesh.
  std::shared_ptr<const TriangleMesh> mesh;
  btTriangleIndexVertexArray array;
  btTriangleInfoMap infoMap;
  MeshData(std::shared_ptr<const TriangleMesh> m, const btVector3& scale) : mesh(std::move(m)) {
    btIndexedMesh part;
    part.m_numTriangles = mesh->TriangleCount();
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(mesh->indices.data());
    part.m_triangleIndexStride = 3 * sizeof(std::uint32_t);
    part.m_indexType = PHY_INTEGER;
    part.m_numVertices = static_cast<int>(mesh->vertices.size());
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(mesh->vertices.data());
    part.m_vertexStride = sizeof(Vec3);
    part.m_vertexType = PHY_FLOAT;
    array.addIndexedMesh(part, PHY_INTEGER);
    // The scale sits in the array and not in the vertices, so colliders with different scales can
    // share one mesh.
    array.setScaling(scale);
  }
};
// The order of the bases matters: MeshData must be complete before the Bullet constructor reads
// the array to build its hierarchy, and it is destroyed only after the Bullet shape.
class OwnedMeshShape : private MeshData, public btBvhTriangleMeshShape {
 public:
  OwnedMeshShape(std::shared_ptr<const TriangleMesh> mesh, const btVector3& scale, bool smooth)
      : MeshData(std::move(mesh), scale), btBvhTriangleMeshShape(&array, true, true) {
    if (smooth) btGenerateInternalEdgeInfo(this, &infoMap);
  }
};

struct HeightData {
  std::vector<float> data;
  btTriangleInfoMap infoMap;
};
// The Bullet shape keeps a pointer to the samples and does not copy them, so HeightData comes
// first among the bases and owns them. In the constructor, 1 selects Y as the up axis.
class OwnedHeightfieldShape : private HeightData, public btHeightfieldTerrainShape {
 public:
  OwnedHeightfieldShape(HeightData heights, int columns, int rows, float minH, float maxH)
      : HeightData(std::move(heights)),
        btHeightfieldTerrainShape(columns, rows, data.data(), minH, maxH, 1, false) {}
  // Call once, after setLocalScaling: the edge information is worked out from the scaled
  // triangles, so it cannot be generated in the constructor.
  void Finish() {
    buildAccelerator();
    btGenerateInternalEdgeInfo(this, &infoMap);
  }
};

}  // namespace

Collider::~Collider() {
  // The derived part is already gone here, so nothing run by this call can reach an override such
  // as GetKind.
  if (world) world->Unregister(*this);
}

void Collider::SetTrigger(bool value) {
  if (value == isTrigger) return;
  isTrigger = value;
  Changed();
}

void Collider::SetCenter(const Vec3& value) {
  if (!Finite(value)) {
    Log::Error("Collider: the centre must be finite; kept the previous one");
    return;
  }
  center = value;
  Changed();
}

void Collider::SetMaterial(const PhysicsMaterial& value) {
  if (!std::isfinite(value.friction) || !std::isfinite(value.restitution) || value.friction < 0 ||
      value.restitution < 0) {
    Log::Error("Collider: friction and restitution must be finite and not negative; material kept");
    return;
  }
  material = value;
  Changed();
}

Rigidbody* Collider::AttachedRigidbody() const {
  // Starts at the collider's own object and climbs to the root. An inactive or disabled body is
  // passed over, so an ancestor's active one can take its place.
  for (const Transform* t = &GetTransform(); t; t = t->Parent())
    for (Rigidbody* rb : t->GetGameObject().GetComponents<Rigidbody>())
      if (rb->IsActiveAndEnabled()) return rb;
  return nullptr;
}

int Collider::SurfaceAt(int) const { return material.surfaceId; }

void Collider::OnEnable() {
  // Without a current world the collider stays unregistered, and later setters merely store their
  // values.
  if (PhysicsWorld* w = PhysicsWorld::TryCurrent()) w->Register(*this);
}
void Collider::OnDisable() {
  if (world) world->Unregister(*this);
}
void Collider::OnDestroy() {
  if (world) world->Unregister(*this);
}
void Collider::Changed() {
  if (world) world->MarkDirty(*this);
}

// Box.
void BoxCollider::SetSize(const Vec3& value) {
  // The finite test is needed besides the sign tests, because NaN <= 0 is false and would pass
  // them.
  if (!Finite(value) || value.x <= 0 || value.y <= 0 || value.z <= 0) {
    Log::Error("BoxCollider: the size must be positive and finite; kept the previous one");
    return;
  }
  size = value;
  Changed();
}
float BoxCollider::ApproximateVolume(const Vec3& scale) const {
  const Vec3 s = size * AbsScale(scale);
  return s.x * s.y * s.z;
}

// Sphere.
void SphereCollider::SetRadius(float value) {
  if (!std::isfinite(value) || value <= 0) {
    Log::Error("SphereCollider: the radius must be positive and finite; kept the previous one");
    return;
  }
  radius = value;
  Changed();
}
float SphereCollider::ApproximateVolume(const Vec3& scale) const {
  // A sphere cannot stretch, so the largest axis decides: radius 0.5 at scale (1, 3, 2) gives 1.5,
  // the same radius Create uses.
  const float r = radius * MaxComponent(AbsScale(scale));
  return 4.0f / 3.0f * std::numbers::pi_v<float> * r * r * r;
}

// Capsule.
void CapsuleCollider::SetRadius(float value) {
  if (!std::isfinite(value) || value <= 0) {
    Log::Error("CapsuleCollider: the radius must be positive and finite; kept the previous one");
    return;
  }
  radius = value;
  Changed();
}
void CapsuleCollider::SetHeight(float value) {
  // Zero is allowed, as is any height below twice the radius: CapsuleDims then leaves no cylinder
  // and the capsule becomes a sphere.
  if (!std::isfinite(value) || value < 0) {
    Log::Error("CapsuleCollider: the height must be finite and not negative; kept the previous one");
    return;
  }
  height = value;
  Changed();
}
void CapsuleCollider::SetDirection(int axis) {
  if (axis < 0 || axis > 2) {
    Log::Error("CapsuleCollider: the direction must be 0 (X), 1 (Y) or 2 (Z); kept the previous one");
    return;
  }
  direction = axis;
  Changed();
}
namespace {
// Gives the scaled radius and the length of the cylinder between the caps. Radius 0.5, height 2,
// direction 1 at scale (1, 3, 2): along is 3, across is 2, so r is 1 and the cylinder 6 - 2 = 4.
// At scale (3, 1, 1) r is 1.5 and 2 - 3 is clamped to 0, leaving a sphere 3 across.
void CapsuleDims(float radius, float height, int direction, const Vec3& scale, float& r, float& cylinder) {
  const Vec3 s = AbsScale(scale);
  const float along = s[direction];
  const float across = std::max(s[(direction + 1) % 3], s[(direction + 2) % 3]);
  r = radius * across;
  cylinder = std::max(0.0f, height * along - 2.0f * r);
}
}  // namespace
float CapsuleCollider::ApproximateVolume(const Vec3& scale) const {
  float r, cylinder;
  CapsuleDims(radius, height, direction, scale, r, cylinder);
  const float pi = std::numbers::pi_v<float>;
  return pi * r * r * cylinder + 4.0f / 3.0f * pi * r * r * r;
}

// Convex hull.
void ConvexHullCollider::SetPoints(std::vector<Vec3> value) {
  if (value.empty() || !std::all_of(value.begin(), value.end(), Finite)) {
    Log::Error("ConvexHullCollider: the hull needs at least one point, all finite; kept the previous one");
    return;
  }
  points = std::move(value);
  Vec3 lo = points[0], hi = points[0];
  for (const Vec3& p : points) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  // Create subtracts this middle from each point and ShapeOrigin adds it back, so both must use
  // the same value or the hull shifts.
  middle = 0.5f * (lo + hi);
  Changed();
}
Vec3 ConvexHullCollider::ShapeOrigin() const { return Center() + middle; }
float ConvexHullCollider::ApproximateVolume(const Vec3& scale) const {
  if (points.empty()) return 0.0f;
  Vec3 lo = points[0], hi = points[0];
  for (const Vec3& p : points) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  const Vec3 e = (hi - lo) * AbsScale(scale);
  return 0.5f * e.x * e.y * e.z;  // a hull fills about half its bounding box
}

// Triangle mesh.
void MeshCollider::SetMesh(std::shared_ptr<const TriangleMesh> value) {
  // A null mesh skips the checks and clears the current one; Create then builds an empty shape.
  if (value) {
    const std::size_t n = value->vertices.size();
    bool ok = value->indices.size() % 3 == 0 && std::all_of(value->vertices.begin(), value->vertices.end(), Finite);
    // Bullet follows the indices through raw pointers, so an index past the last vertex would read
    // outside the vector.
    ok = ok && std::all_of(value->indices.begin(), value->indices.end(), [n](std::uint32_t i) { return i < n; });
    ok = ok && (value->triangleSurface.empty() ||
                value->triangleSurface.size() == static_cast<std::size_t>(value->TriangleCount()));
    // Keeps the triangle count within the int that TriangleCount returns.
    ok = ok && value->indices.size() / 3 < (1u << 30);
    if (!ok) {
      Log::Error("MeshCollider: the mesh has a bad index, a non-finite vertex or a surface list that "
                 "does not match its triangles; kept the previous mesh");
      return;
    }
  }
  mesh = std::move(value);
  Changed();
}
void MeshCollider::SetSmoothEdges(bool value) {
  if (value == smoothEdges) return;
  smoothEdges = value;
  Changed();
}
int MeshCollider::SurfaceAt(int triangleIndex) const {
  // A negative index, a missing mesh or an empty surface list falls back to the material's surface
  // id.
  if (mesh && triangleIndex >= 0 && triangleIndex < static_cast<int>(mesh->triangleSurface.size()))
    return mesh->triangleSurface[triangleIndex];
  return Material().surfaceId;
}
float MeshCollider::ApproximateVolume(const Vec3&) const { return 0.0f; }

// Height field.
bool HeightFieldCollider::SetHeights(int newColumns, int newRows, std::vector<float> newHeights,
                                     const Vec2& newCellSize) {
  // The cast comes before the multiplication because 65536 x 65536 is 2^32, too large for an int.
  const bool sizeOk = newColumns >= 2 && newRows >= 2 && newColumns <= 65536 && newRows <= 65536 &&
                      newHeights.size() == static_cast<std::size_t>(newColumns) * newRows;
  const bool cellOk = std::isfinite(newCellSize.x) && std::isfinite(newCellSize.y) && newCellSize.x > 0 &&
                      newCellSize.y > 0;
  if (!sizeOk || !cellOk ||
      !std::all_of(newHeights.begin(), newHeights.end(), [](float h) { return std::isfinite(h); })) {
    Log::Error("HeightFieldCollider: needs at least 2 x 2 samples, columns x rows finite heights and "
               "positive cell sizes; kept the previous grid");
    return false;
  }
  columns = newColumns;
  rows = newRows;
  heights = std::move(newHeights);
  cellSize = newCellSize;
  auto [lo, hi] = std::minmax_element(heights.begin(), heights.end());
  minHeight = *lo;
  // A flat grid still gets some thickness: with all heights at 2 the range becomes 2 to 2.001.
  maxHeight = std::max(*hi, *lo + 1e-3f);
  Changed();
  return true;
}
Vec3 HeightFieldCollider::ShapeOrigin() const {
  // Bullet centres the grid on its own bounds, so this must use the same minHeight and maxHeight
  // that Create passes. With 5 x 3 samples, cells of (2, 1) and heights from 0 to 6 the offset is
  // (4, 3, 1), which puts sample (0, 0) back at local x = 0, z = 0.
  return Center() + Vec3(0.5f * (columns - 1) * cellSize.x, 0.5f * (minHeight + maxHeight),
                         0.5f * (rows - 1) * cellSize.y);
}
float HeightFieldCollider::ApproximateVolume(const Vec3&) const { return 0.0f; }

// The Bullet shape of each kind of collider.
std::unique_ptr<btCollisionShape> ShapeFactory::Create(const Collider& collider, const Vec3& scale) {
  switch (collider.GetKind()) {
    case Collider::Kind::Box: {
      const auto& c = static_cast<const BoxCollider&>(collider);
      // Bullet takes half extents, while size holds full edge lengths.
      const Vec3 half = 0.5f * c.size * AbsScale(scale);
      auto shape = std::make_unique<btBoxShape>(ToBt(half));
      // Keep the margin inside small boxes so their faces stay where they are.
      shape->setMargin(std::min<btScalar>(0.04, 0.2 * std::min({half.x, half.y, half.z})));
      return shape;
    }
    case Collider::Kind::Sphere: {
      const auto& c = static_cast<const SphereCollider&>(collider);
      return std::make_unique<btSphereShape>(c.radius * MaxComponent(AbsScale(scale)));
    }
    case Collider::Kind::Capsule: {
      const auto& c = static_cast<const CapsuleCollider&>(collider);
      float r, cylinder;
      CapsuleDims(c.radius, c.height, c.direction, scale, r, cylinder);
      // Bullet has a separate class for each axis, and its height argument is the cylinder alone,
      // without the caps.
      if (c.direction == 0) return std::make_unique<btCapsuleShapeX>(r, cylinder);
      if (c.direction == 2) return std::make_unique<btCapsuleShapeZ>(r, cylinder);
      return std::make_unique<btCapsuleShape>(r, cylinder);
    }
    case Collider::Kind::ConvexHull: {
      const auto& c = static_cast<const ConvexHullCollider&>(collider);
      if (c.points.empty()) return std::make_unique<btEmptyShape>();  // nothing to collide with yet
      auto shape = std::make_unique<btConvexHullShape>();
      const Vec3 s = AbsScale(scale);
      std::vector<btVector3> points;
      points.reserve(c.points.size());
      // The middle is removed before scaling, since it is measured in unscaled local space like
      // the points.
      for (const Vec3& p : c.points) points.push_back(ToBt((p - c.middle) * s));
      // Only the hull's corners: points inside it or on its faces change nothing of the shape
      // (nor its box, so nor its mass), but every support query of the narrowphase and of the
      // sweeps walks all the points it has.
      btConvexHullComputer hull;
      // Four points or fewer are taken as they are. If the computation fails or leaves fewer than
      // four corners, as it can for points on one line, all the points are added instead.
      if (points.size() > 4 &&
          hull.compute(&points[0].x(), sizeof(btVector3), static_cast<int>(points.size()), 0, 0) >= 0 &&
          hull.vertices.size() >= 4)
        for (int i = 0; i < hull.vertices.size(); ++i) shape->addPoint(hull.vertices[i], false);
      else
        for (const btVector3& p : points) shape->addPoint(p, false);
      // The points were added without updating the bounds, which saves a recalculation per point
      // but makes this call necessary.
      shape->recalcLocalAabb();
      return shape;
    }
    case Collider::Kind::Mesh: {
      const auto& c = static_cast<const MeshCollider&>(collider);
      if (!c.mesh || c.mesh->TriangleCount() == 0) return std::make_unique<btEmptyShape>();
      return std::make_unique<OwnedMeshShape>(c.mesh, ToBt(AbsScale(scale)), c.smoothEdges);
    }
    case Collider::Kind::HeightField: {
      const auto& c = static_cast<const HeightFieldCollider&>(collider);
      if (c.columns < 2 || c.rows < 2) return std::make_unique<btEmptyShape>();  // no grid yet
      // The samples are copied, so a later SetHeights cannot pull them from under a shape still in
      // use.
      auto shape = std::make_unique<OwnedHeightfieldShape>(HeightData{c.heights, {}}, c.columns, c.rows, c.minHeight, c.maxHeight);
      const Vec3 s = AbsScale(scale);
      // Bullet spaces samples one unit apart, so the cell size goes into the scale: a cell of 2 at
      // scale 3 puts them 6 apart.
      shape->setLocalScaling(btVector3(c.cellSize.x * s.x, s.y, c.cellSize.y * s.z));
      shape->Finish();
      return shape;
    }
  }
  return std::make_unique<btEmptyShape>();
}

}  // namespace mq
