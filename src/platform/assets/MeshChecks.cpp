/*
 * Measures properties of a finished mesh without changing it: whether its surface closes, whether
 * its numbers are finite, its volume, whether normals agree with winding, and where rays meet it.
 * The triangle walks use the sub-mesh lists in threes and index positions directly, so indices
 * must be in range. PointInside and RayHit share one ray and triangle test, one counting crossings
 * and the other keeping the nearest.
 */
#include "platform/assets/MeshChecks.h"

#include <cmath>
#include <map>
#include <tuple>
#include <unordered_map>

namespace mq::assets {

namespace {
using Key = std::tuple<long long, long long, long long>;
// Snaps a point to a grid of cell size weld, which must be above zero. Points in one cell merge;
// with weld 1, 0.6 and 1.4 both give 1, while 0.4 gives 0.
Key KeyOf(Vec3 p, float weld) {
  return {std::llround(p.x / weld), std::llround(p.y / weld), std::llround(p.z / weld)};
}
}  // namespace

ClosedReport CheckClosed(const Mesh& mesh, float weld) {
  std::map<Key, int> ids;
  std::vector<int> welded(mesh.positions.size());
  for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
    // The size is read before insertion, so new places are numbered 0, 1, 2 and repeated ones get
    // the earlier number.
    auto [it, fresh] = ids.emplace(KeyOf(mesh.positions[i], weld), static_cast<int>(ids.size()));
    welded[i] = it->second;
  }
  std::map<std::pair<int, int>, int> balance;  // undirected edge -> (a<b walks) - (b<a walks)
  for (const auto& list : mesh.submeshes)
    for (std::size_t t = 0; t + 2 < list.size(); t += 3) {
      const int v[3] = {welded[list[t]], welded[list[t + 1]], welded[list[t + 2]]};
      for (int e = 0; e < 3; ++e) {
        const int a = v[e], b = v[(e + 1) % 3];
        // Welding can collapse an edge, as at the pole of an ellipsoid; it borders nothing and is
        // left out.
        if (a == b) continue;
        auto& n = balance[{std::min(a, b), std::max(a, b)}];
        // Two neighbours with matching winding walk their common edge in opposite directions and
        // cancel to 0. A hole leaves 1 or -1, and a neighbour wound the wrong way leaves 2 or -2.
        n += a < b ? 1 : -1;
      }
    }
  ClosedReport r;
  r.edges = balance.size();
  for (const auto& [edge, n] : balance)
    if (n != 0) ++r.openEdges;
  return r;
}

bool AllFinite(const Mesh& mesh) {
  for (const Vec3& p : mesh.positions)
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
  for (const Vec3& n : mesh.normals)
    if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z)) return false;
  for (const Vec2& u : mesh.uvs)
    if (!std::isfinite(u.x) || !std::isfinite(u.y)) return false;
  return true;
}

// Sums signed tetrahedra from the origin to each triangle, positive when faces point outward. For
// the corner tetrahedron with unit legs on the axes, the slanted face gives 1/6 and the other
// three give 0. The result is a volume only for a closed mesh.
double SignedVolume(const Mesh& mesh) {
  double v = 0.0;
  for (const auto& list : mesh.submeshes)
    for (std::size_t t = 0; t + 2 < list.size(); t += 3) {
      const glm::dvec3 a(mesh.positions[list[t]]), b(mesh.positions[list[t + 1]]), c(mesh.positions[list[t + 2]]);
      v += glm::dot(a, glm::cross(b, c)) / 6.0;
    }
  return v;
}

double NormalAgreement(const Mesh& mesh) {
  if (mesh.normals.size() != mesh.positions.size()) return 0.0;
  double good = 0.0, all = 0.0;
  for (const auto& list : mesh.submeshes)
    for (std::size_t t = 0; t + 2 < list.size(); t += 3) {
      const Vec3 a = mesh.positions[list[t]], b = mesh.positions[list[t + 1]], c = mesh.positions[list[t + 2]];
      const Vec3 n = glm::cross(b - a, c - a);
      // This is twice the area, which cancels in the final ratio. Sliver triangles are skipped
      // because their direction means little.
      const double area = glm::length(n);
      if (area < 1e-12) continue;
      const Vec3 avg = mesh.normals[list[t]] + mesh.normals[list[t + 1]] + mesh.normals[list[t + 2]];
      all += area;
      if (glm::dot(avg, n) > 0.0f) good += area;
    }
  return all > 0.0 ? good / all : 0.0;
}

namespace {
// Calls hit(distance, a, b, c) for every triangle the ray from o along d crosses in front of o.
template <class Hit>
void ForEachCrossing(const Mesh& mesh, const glm::dvec3& o, const glm::dvec3& d, Hit&& hit) {
  // Solves o + dist * d = a + u * e1 + v * e2 for each triangle, in doubles. Both facings count.
  for (const auto& list : mesh.submeshes)
    for (std::size_t t = 0; t + 2 < list.size(); t += 3) {
      const glm::dvec3 a(mesh.positions[list[t]]), b(mesh.positions[list[t + 1]]), c(mesh.positions[list[t + 2]]);
      const glm::dvec3 e1 = b - a, e2 = c - a, h = glm::cross(d, e2);
      const double det = glm::dot(e1, h);
      // Near zero the ray runs parallel to the triangle, or the triangle has no area, and the
      // division below would blow up.
      if (std::fabs(det) < 1e-14) continue;
      const double f = 1.0 / det;
      const glm::dvec3 s = o - a;
      const double u = f * glm::dot(s, h);
      if (u < 0.0 || u > 1.0) continue;
      const glm::dvec3 q = glm::cross(s, e1);
      const double v = f * glm::dot(d, q);
      if (v < 0.0 || u + v > 1.0) continue;
      const double dist = f * glm::dot(e2, q);
      // The callback gets the two edges leaving a, whose cross product is the face normal by
      // winding.
      if (dist > 0.0) hit(dist, e1, e2);
    }
}
}  // namespace

bool PointInside(const Mesh& mesh, Vec3 p) {
  // A slightly skewed ray, so that it does not run along the seams of grids.
  int crossings = 0;
  ForEachCrossing(mesh, glm::dvec3(p), glm::normalize(glm::dvec3(0.123, 0.977, 0.0571)),
                  [&](double, const glm::dvec3&, const glm::dvec3&) { ++crossings; });
  // Relies on a closed mesh: a ray from outside a box that passes through it crosses twice, one
  // from inside crosses once.
  return (crossings % 2) == 1;
}

bool RayHit(const Mesh& mesh, Vec3 origin, Vec3 direction, float& distance, Vec3& normal) {
  double best = INFINITY;
  // The distance counts in lengths of direction: a wall 4 away along (0, 0, 2) gives 2. The normal
  // follows the winding, so it may point along the ray when a face is hit from behind.
  ForEachCrossing(mesh, glm::dvec3(origin), glm::dvec3(direction), [&](double dist, const glm::dvec3& e1, const glm::dvec3& e2) {
    if (dist >= best) return;
    best = dist;
    normal = Vec3(glm::normalize(glm::cross(e1, e2)));
  });
  // On a miss both outputs keep the caller's values.
  if (!std::isfinite(best)) return false;
  distance = static_cast<float>(best);
  return true;
}

}  // namespace mq::assets
