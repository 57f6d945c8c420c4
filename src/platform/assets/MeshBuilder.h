#pragma once
// Building blocks for meshes made by code: vertices and triangles into numbered sub-meshes,
// smooth grids (lofts and surfaces of revolution), and small closed solids (boxes, rounded
// boxes, ellipsoids, cylinders, tori) placed by a matrix. Faces are outward when
// cross(b - a, c - a) points out of the solid, as in Mesh.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/render/Mesh.h"

namespace mq::assets {

class MeshBuilder {
 public:
  MeshBuilder(std::string name, int submeshCount);

  std::uint32_t Vertex(Vec3 position, Vec3 normal, Vec2 uv = Vec2(0.0f));
  void Triangle(int submesh, std::uint32_t a, std::uint32_t b, std::uint32_t c);
  void Quad(int submesh, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d);

  // A smooth surface through rows of points (every row the same length). Row i and column j
  // span a quad (i, j), (i + 1, j), (i + 1, j + 1), (i, j + 1); `wrap` closes each row into a
  // ring. `submeshOf(i, j)` picks the sub-mesh of that quad. Normals are averaged over the grid;
  // `flip` reverses the faces. Returns the index of the first vertex (row-major).
  std::uint32_t Grid(const std::vector<std::vector<Vec3>>& rows, bool wrap,
                     const std::function<int(int, int)>& submeshOf, bool flip = false);
  // Closes a ring of vertices (indices into this builder) with a fan to its centre.
  void Cap(int submesh, const std::vector<Vec3>& ring, bool flip);

  // Closed solids, unit sized and centred on the origin before `m`.
  void Box(int submesh, const Mat4& m);
  // A box with rounded edges: half sizes `half`, edge radius `radius` (metres, before m).
  void RoundedBox(int submesh, const Mat4& m, Vec3 half, float radius, int segments = 3);
  void Ellipsoid(int submesh, const Mat4& m, int segments = 16, int rings = 10);
  // Axis X, diameter 1, length 1.
  void Cylinder(int submesh, const Mat4& m, int segments = 16);
  // In the YZ plane around X: ring radius `major`, tube radius `minor`.
  void Torus(int submesh, const Mat4& m, float major, float minor, int segments = 24, int sides = 8);
  // A solid of revolution about X from a profile of (x, radius) points, closed at both ends
  // by discs when the first or last radius is not 0.
  void Revolve(int submesh, const Mat4& m, const std::vector<Vec2>& profile, int segments,
               float angle0 = 0.0f);

  // Another mesh's triangles, sub-mesh i into sub-mesh i + submeshOffset.
  void Append(const Mesh& other, const Mat4& m = Mat4(1.0f), int submeshOffset = 0);

  int SubmeshCount() const { return static_cast<int>(mesh->submeshes.size()); }
  std::size_t TriangleCount() const { return mesh->TriangleCount(); }
  // The mesh, bounds computed. The builder is empty afterwards.
  std::shared_ptr<Mesh> Build();

 private:
  std::shared_ptr<Mesh> mesh;
};

// The mesh mirrored across the YZ plane (x negated), faces kept outward.
std::shared_ptr<Mesh> MirroredX(const Mesh& mesh, const std::string& name);

}  // namespace mq::assets
