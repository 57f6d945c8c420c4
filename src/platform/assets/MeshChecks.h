#pragma once
// Geometry checks on meshes made by code: closed surfaces, finite numbers, outward faces and
// normals, containment. Used by the tests of the generators and by tools that report on them.
#include <cstddef>

#include "platform/core/Math.h"
#include "platform/render/Mesh.h"

namespace mq::assets {

struct ClosedReport {
  std::size_t edges = 0;         // distinct edges after welding coincident points
  std::size_t openEdges = 0;     // edges used more often one way than the other
  bool Closed() const { return edges > 0 && openEdges == 0; }
};

// Welds points closer than `weld` and checks that every edge is walked as often in each
// direction: true of any set of closed, consistently wound surfaces.
ClosedReport CheckClosed(const Mesh& mesh, float weld = 1e-4f);
bool AllFinite(const Mesh& mesh);
// Volume enclosed by the faces (positive when they face outward).
double SignedVolume(const Mesh& mesh);
// Share of triangles (by area) whose stored vertex normals lean the way the face points.
double NormalAgreement(const Mesh& mesh);
// Whether a point is inside the closed surface (ray parity over the mesh's triangles).
bool PointInside(const Mesh& mesh, Vec3 point);
// The nearest hit of a ray with the mesh's triangles: distance along the (unit) direction and
// the face's normal. False when the ray misses.
bool RayHit(const Mesh& mesh, Vec3 origin, Vec3 direction, float& distance, Vec3& normal);

}  // namespace mq::assets
