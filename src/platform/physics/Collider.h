#pragma once
// Colliders: the shapes that bodies and the static world are made of. A collider on an object
// that has a Rigidbody on itself or on an ancestor becomes part of that body (several colliders
// under one body form one compound shape); without one it is static and follows its object's
// transform. A trigger collider does not collide: it reports the colliders that overlap it with
// OnTriggerEnter/Stay/Exit to the components of both objects (and of their bodies' objects).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace mq {

class PhysicsWorld;
class Rigidbody;
struct ShapeFactory;  // builds the physics shape of each kind (physics layer only)

// Surface properties of a collider. Contacts combine two materials by averaging friction and
// restitution. surfaceId is free for the game (tarmac, grass, gravel...); raycast hits report it.
struct PhysicsMaterial {
  // The friction of a collider given no material: ordinary ground (tarmac for a car's tires).
  static constexpr float kDefaultFriction = 0.6f;
  float friction = kDefaultFriction;
  float restitution = 0.0f;
  int surfaceId = 0;
  std::string name;
};

// Triangle soup for mesh colliders: vertices in the collider's local space and three indices per
// triangle. triangleSurface, when not empty, holds one surface id per triangle and overrides the
// material's surfaceId on raycast hits.
struct TriangleMesh {
  std::vector<Vec3> vertices;
  std::vector<std::uint32_t> indices;
  std::vector<int> triangleSurface;
  int TriangleCount() const { return static_cast<int>(indices.size() / 3); }
};

class Collider : public Component {
 public:
  enum class Kind { Box, Sphere, Capsule, ConvexHull, Mesh, HeightField };
  ~Collider() override;

  virtual Kind GetKind() const = 0;

  bool IsTrigger() const { return isTrigger; }
  void SetTrigger(bool value);
  // Offset of the shape from the object's origin, in the object's local space.
  const Vec3& Center() const { return center; }
  void SetCenter(const Vec3& value);
  const PhysicsMaterial& Material() const { return material; }
  void SetMaterial(const PhysicsMaterial& value);

  // The body this collider belongs to (on its object or the nearest ancestor), if any.
  Rigidbody* AttachedRigidbody() const;
  // Surface id at a triangle of this collider (mesh colliders may vary it per triangle).
  virtual int SurfaceAt(int triangleIndex) const;

  // Whether the shape can take part in a compound body (meshes and height fields cannot).
  virtual bool IsConvex() const { return true; }
  // Volume used to share a body's mass between its colliders.
  virtual float ApproximateVolume(const Vec3& scale) const = 0;
  // Where the physics shape's origin sits in the object's local space (before scaling).
  virtual Vec3 ShapeOrigin() const { return center; }

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 protected:
  // Called after any parameter change: the world rebuilds the shape before its next step.
  void Changed();

 private:
  friend class PhysicsWorld;
  bool isTrigger = false;
  Vec3 center{0.0f};
  PhysicsMaterial material;
  PhysicsWorld* world = nullptr;  // set while registered
};

class BoxCollider final : public Collider {
 public:
  Kind GetKind() const override { return Kind::Box; }
  // Full edge lengths in local units (default 1 x 1 x 1).
  const Vec3& Size() const { return size; }
  void SetSize(const Vec3& value);
  float ApproximateVolume(const Vec3& scale) const override;

 private:
  friend struct ShapeFactory;
  Vec3 size{1.0f};
};

class SphereCollider final : public Collider {
 public:
  Kind GetKind() const override { return Kind::Sphere; }
  float Radius() const { return radius; }
  void SetRadius(float value);
  float ApproximateVolume(const Vec3& scale) const override;

 private:
  friend struct ShapeFactory;
  float radius = 0.5f;
};

class CapsuleCollider final : public Collider {
 public:
  Kind GetKind() const override { return Kind::Capsule; }
  float Radius() const { return radius; }
  void SetRadius(float value);
  // Total height including both caps (at least 2 x radius).
  float Height() const { return height; }
  void SetHeight(float value);
  // Axis of the capsule in local space: 0 = X, 1 = Y (default), 2 = Z.
  int Direction() const { return direction; }
  void SetDirection(int axis);
  float ApproximateVolume(const Vec3& scale) const override;

 private:
  friend struct ShapeFactory;
  float radius = 0.5f;
  float height = 2.0f;
  int direction = 1;
};

class ConvexHullCollider final : public Collider {
 public:
  Kind GetKind() const override { return Kind::ConvexHull; }
  const std::vector<Vec3>& Points() const { return points; }
  void SetPoints(std::vector<Vec3> value);
  float ApproximateVolume(const Vec3& scale) const override;
  // The hull shape is centred on the points' bounds, so that mass and inertia are shared about
  // the hull's middle rather than the object's origin.
  Vec3 ShapeOrigin() const override;

 private:
  friend struct ShapeFactory;
  std::vector<Vec3> points;
  Vec3 middle{0.0f};
};

// Static triangle mesh with a bounding-volume hierarchy (track surfaces, scenery). Under a body
// it moves with the body but does not add to its mass or collisions with other bodies' meshes.
class MeshCollider final : public Collider {
 public:
  Kind GetKind() const override { return Kind::Mesh; }
  const std::shared_ptr<const TriangleMesh>& Mesh() const { return mesh; }
  void SetMesh(std::shared_ptr<const TriangleMesh> value);
  // Smooths contacts across shared triangle edges so sliding bodies do not catch on internal
  // edges (costs some time when the shape is built). On by default.
  bool SmoothEdges() const { return smoothEdges; }
  void SetSmoothEdges(bool value);
  int SurfaceAt(int triangleIndex) const override;
  bool IsConvex() const override { return false; }
  float ApproximateVolume(const Vec3& scale) const override;

 private:
  friend struct ShapeFactory;
  std::shared_ptr<const TriangleMesh> mesh;
  bool smoothEdges = true;
};

// Regular grid of heights. Sample (i, j), i along local X in [0, columns), j along local Z in
// [0, rows), lies at local (i * cellSize.x, heights[j * columns + i], j * cellSize.y).
class HeightFieldCollider final : public Collider {
 public:
  Kind GetKind() const override { return Kind::HeightField; }
  int Columns() const { return columns; }
  int Rows() const { return rows; }
  const std::vector<float>& Heights() const { return heights; }
  const Vec2& CellSize() const { return cellSize; }
  // Needs columns, rows >= 2, columns * rows finite heights and positive cell sizes; otherwise
  // logs an error and keeps the previous grid (returns false).
  bool SetHeights(int columns, int rows, std::vector<float> heights, const Vec2& cellSize);
  bool IsConvex() const override { return false; }
  float ApproximateVolume(const Vec3& scale) const override;
  // The grid shape is centred on the grid's bounds.
  Vec3 ShapeOrigin() const override;

 private:
  friend struct ShapeFactory;
  int columns = 0;
  int rows = 0;
  std::vector<float> heights;
  Vec2 cellSize{1.0f, 1.0f};
  float minHeight = 0.0f;
  float maxHeight = 0.0f;
};

}  // namespace mq
