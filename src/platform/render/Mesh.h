#pragma once
// Triangle meshes: shared geometry for renderers. A mesh holds positions, normals, texture
// coordinates and vertex colours, plus one index list per sub-mesh (each drawn with its own
// material). Meshes built at run time mark themselves changed and are uploaded again on the
// next draw.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Math.h"

namespace mq {

// Axis-aligned box.
struct Bounds {
  Vec3 min{0.0f};
  Vec3 max{0.0f};
  Vec3 Center() const { return (min + max) * 0.5f; }
  Vec3 Extents() const { return (max - min) * 0.5f; }
  bool IsEmpty() const { return max.x < min.x || max.y < min.y || max.z < min.z; }
  void Encapsulate(const Vec3& p);
  void Encapsulate(const Bounds& b);
  // The box that holds this box after transforming it by m.
  Bounds Transformed(const Mat4& m) const;
  static Bounds Empty();
};

// GPU-side copy of a mesh or texture. `context` names the renderer (GL context) that made it;
// another renderer makes its own copy rather than use names that mean nothing in its context.
class GpuResource {
 public:
  virtual ~GpuResource() = default;
  std::uint64_t context = 0;
};

class Mesh {
 public:
  Mesh() = default;
  explicit Mesh(std::string name) : name(std::move(name)) {}

  std::string name;
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;       // empty: computed by RecalculateNormals on upload
  std::vector<Vec2> uvs;           // empty: all zero
  std::vector<Vec4> colors;        // empty: all white
  std::vector<std::vector<std::uint32_t>> submeshes;  // triangle lists

  // Call after editing the arrays: the mesh is uploaded again before it is next drawn.
  void MarkChanged();
  std::uint64_t Version() const { return version; }

  void RecalculateNormals();
  void RecalculateBounds();
  const Bounds& GetBounds() const { return bounds; }
  int SubmeshCount() const { return static_cast<int>(submeshes.size()); }
  std::size_t TriangleCount() const;
  // Checks indices and array sizes; returns an empty string when the mesh can be drawn.
  std::string Validate() const;

  // Appends another mesh's geometry (transformed by m) into sub-mesh `submesh`.
  void Append(const Mesh& other, const Mat4& m, int submesh = 0, const Vec4& tint = Vec4(1.0f));

  // Unit-sized primitives centred on the origin.
  static std::shared_ptr<Mesh> Cube();                       // 1 x 1 x 1
  static std::shared_ptr<Mesh> Plane(float size = 10.0f, int divisions = 1);  // XZ, facing +Y
  static std::shared_ptr<Mesh> Quad();                       // XY, 1 x 1, facing -Z (towards a camera looking +Z)
  static std::shared_ptr<Mesh> Sphere(int segments = 24, int rings = 16);  // diameter 1
  static std::shared_ptr<Mesh> Cylinder(int segments = 24);  // axis X, diameter 1, width 1

  // Owned by the renderer that uploaded the mesh.
  mutable std::unique_ptr<GpuResource> gpu;
  mutable std::uint64_t gpuVersion = 0;

 private:
  Bounds bounds = Bounds::Empty();
  std::uint64_t version = 1;
};

}  // namespace mq
