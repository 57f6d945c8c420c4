/*
 * Builds, joins and checks triangle geometry on the CPU, and keeps the box around it. Vertices
 * live in parallel arrays that share one index, so code that adds a position must also extend the
 * normals, uvs and colours in use. Append and the primitive builders fill those arrays first and
 * end with MarkChanged, which raises the version and refits the box. Triangles are wound
 * counter-clockwise seen from the side their normal points to.
 */
#include "platform/render/Mesh.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mq {

// An inside-out box, with min at +infinity and max at -infinity, so the first point encapsulated
// becomes both corners.
Bounds Bounds::Empty() {
  float inf = std::numeric_limits<float>::infinity();
  return Bounds{Vec3(inf), Vec3(-inf)};
}

void Bounds::Encapsulate(const Vec3& p) {
  min = glm::min(min, p);
  max = glm::max(max, p);
}

void Bounds::Encapsulate(const Bounds& b) {
  // The corners of an empty box are infinite, and taking them in would stretch this box to
  // infinity.
  if (b.IsEmpty()) return;
  Encapsulate(b.min);
  Encapsulate(b.max);
}

Bounds Bounds::Transformed(const Mat4& m) const {
  // An empty box has no usable centre: adding +infinity and -infinity gives NaN.
  if (IsEmpty()) return *this;
  // Arvo's method: centre moves with m, extents grow by |m| applied to the half size.
  Vec3 c = Center(), e = Extents();
  Vec3 nc = Vec3(m * Vec4(c, 1.0f));
  Vec3 ne;
  // Column j of m says where axis j goes, so m[j][i] is its share in output axis i. A unit cube
  // turned 45 degrees about Y has x half size 0.707 * 0.5 + 0.707 * 0.5 = 0.707.
  for (int i = 0; i < 3; ++i)
    ne[i] = std::fabs(m[0][i]) * e.x + std::fabs(m[1][i]) * e.y + std::fabs(m[2][i]) * e.z;
  return Bounds{nc - ne, nc + ne};
}

// Raises the version and refits the box together; RecalculateBounds or RecalculateNormals alone
// leaves the version unchanged.
void Mesh::MarkChanged() {
  ++version;
  RecalculateBounds();
}

void Mesh::RecalculateBounds() {
  bounds = Bounds::Empty();
  for (const Vec3& p : positions) bounds.Encapsulate(p);
}

std::size_t Mesh::TriangleCount() const {
  std::size_t n = 0;
  // Whole triangles only: 7 indices count as 2.
  for (const auto& s : submeshes) n += s.size() / 3;
  return n;
}

// Returns the first problem found. The optional arrays may be empty, but otherwise need one entry
// for each position. Only positions are tested for NaN and infinity.
std::string Mesh::Validate() const {
  const std::size_t n = positions.size();
  if (!normals.empty() && normals.size() != n) return "mesh '" + name + "': normal count differs from vertex count";
  if (!uvs.empty() && uvs.size() != n) return "mesh '" + name + "': uv count differs from vertex count";
  if (!colors.empty() && colors.size() != n) return "mesh '" + name + "': colour count differs from vertex count";
  for (const auto& s : submeshes) {
    if (s.size() % 3 != 0) return "mesh '" + name + "': index count is not a multiple of 3";
    for (std::uint32_t i : s)
      if (i >= n) return "mesh '" + name + "': index out of range";
  }
  for (const Vec3& p : positions)
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
      return "mesh '" + name + "': vertex position is not finite";
  return {};
}

void Mesh::RecalculateNormals() {
  normals.assign(positions.size(), Vec3(0.0f));
  for (const auto& s : submeshes) {
    for (std::size_t t = 0; t + 2 < s.size(); t += 3) {
      std::uint32_t a = s[t], b = s[t + 1], c = s[t + 2];
      // Runs without Validate having passed: a triangle with a bad index is skipped rather than
      // read out of range.
      if (a >= positions.size() || b >= positions.size() || c >= positions.size()) continue;
      // Left unnormalised on purpose of the sum: its length is twice the triangle's area, so
      // larger triangles weigh more in a shared vertex's normal.
      Vec3 n = glm::cross(positions[b] - positions[a], positions[c] - positions[a]);
      normals[a] += n;
      normals[b] += n;
      normals[c] += n;
    }
  }
  for (Vec3& n : normals) {
    float len = glm::length(n);
    // Vertices in no triangle, or whose face normals cancel out, get straight up instead of a
    // division by zero.
    n = len > 1e-12f ? n / len : Vec3(0, 1, 0);
  }
}

// All sub-meshes of the other mesh end up in the single one named here, which is created if
// absent; a negative number means 0.
void Mesh::Append(const Mesh& other, const Mat4& m, int submesh, const Vec4& tint) {
  if (submesh < 0) submesh = 0;
  if (static_cast<int>(submeshes.size()) <= submesh) submeshes.resize(submesh + 1);
  // Taken before anything is added, since it is both the padding length for the older vertices and
  // the offset for the new indices.
  const auto base = static_cast<std::uint32_t>(positions.size());
  const std::size_t n = other.positions.size();
  // Keep the optional arrays in step once either side has them.
  bool wantNormals = !normals.empty() || !other.normals.empty() || base == 0;
  bool wantUvs = !uvs.empty() || !other.uvs.empty();
  bool wantColors = !colors.empty() || !other.colors.empty() || tint != Vec4(1.0f);
  // Vertices already here get neutral values (up, zero uv, white), so that the new entries line up
  // with their positions.
  if (wantNormals && normals.size() < base) normals.resize(base, Vec3(0, 1, 0));
  if (wantUvs && uvs.size() < base) uvs.resize(base, Vec2(0.0f));
  if (wantColors && colors.size() < base) colors.resize(base, Vec4(1.0f));
  // Normals need the inverse transpose to stay perpendicular to the surface when m scales the axes
  // unequally. Length is not kept, so each one is normalised again below.
  Mat4 nm = glm::transpose(glm::inverse(m));
  for (std::size_t i = 0; i < n; ++i) {
    positions.push_back(Vec3(m * Vec4(other.positions[i], 1.0f)));
    if (wantNormals) {
      Vec3 nrm = other.normals.empty() ? Vec3(0, 1, 0) : other.normals[i];
      Vec3 t = Vec3(nm * Vec4(nrm, 0.0f));
      float len = glm::length(t);
      normals.push_back(len > 1e-12f ? t / len : Vec3(0, 1, 0));
    }
    if (wantUvs) uvs.push_back(other.uvs.empty() ? Vec2(0.0f) : other.uvs[i]);
    if (wantColors) colors.push_back((other.colors.empty() ? Vec4(1.0f) : other.colors[i]) * tint);
  }
  auto& dst = submeshes[submesh];
  for (const auto& s : other.submeshes)
    for (std::uint32_t i : s) dst.push_back(base + i);
  MarkChanged();
}

namespace {

// Expects the corners counter-clockwise as seen from the side n points to, and splits them into
// triangles a b c and a c d. Each quad gets four vertices of its own, so neighbouring faces keep
// hard edges.
void AddQuad(Mesh& m, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 n) {
  auto base = static_cast<std::uint32_t>(m.positions.size());
  m.positions.insert(m.positions.end(), {a, b, c, d});
  m.normals.insert(m.normals.end(), {n, n, n, n});
  m.uvs.insert(m.uvs.end(), {Vec2(0, 0), Vec2(1, 0), Vec2(1, 1), Vec2(0, 1)});
  if (m.submeshes.empty()) m.submeshes.emplace_back();
  m.submeshes[0].insert(m.submeshes[0].end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

}  // namespace

std::shared_ptr<Mesh> Mesh::Cube() {
  auto m = std::make_shared<Mesh>("Cube");
  const float h = 0.5f;
  // Counter-clockwise seen from outside.
  AddQuad(*m, {-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}, {0, 0, 1});
  // With six separate faces the cube has 24 vertices and 12 triangles.
  AddQuad(*m, {h, -h, -h}, {-h, -h, -h}, {-h, h, -h}, {h, h, -h}, {0, 0, -1});
  AddQuad(*m, {h, -h, h}, {h, -h, -h}, {h, h, -h}, {h, h, h}, {1, 0, 0});
  AddQuad(*m, {-h, -h, -h}, {-h, -h, h}, {-h, h, h}, {-h, h, -h}, {-1, 0, 0});
  AddQuad(*m, {-h, h, h}, {h, h, h}, {h, h, -h}, {-h, h, -h}, {0, 1, 0});
  AddQuad(*m, {-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}, {0, -1, 0});
  m->MarkChanged();
  return m;
}

// Lays out a grid of (divisions + 1) squared vertices, row by row along z; divisions below 1 count
// as 1.
std::shared_ptr<Mesh> Mesh::Plane(float size, int divisions) {
  auto m = std::make_shared<Mesh>("Plane");
  divisions = std::max(1, divisions);
  const float h = size * 0.5f;
  m->submeshes.emplace_back();
  for (int z = 0; z <= divisions; ++z)
    for (int x = 0; x <= divisions; ++x) {
      float u = float(x) / divisions, v = float(z) / divisions;
      m->positions.push_back({-h + u * size, 0.0f, -h + v * size});
      m->normals.push_back({0, 1, 0});
      // Scaled by size, so a texture repeats once per unit of length: the default plane runs from
      // 0 to 10.
      m->uvs.push_back({u * size, v * size});
    }
  const int row = divisions + 1;
  for (int z = 0; z < divisions; ++z)
    for (int x = 0; x < divisions; ++x) {
      // The cell's corners: b is next to a in x, c and d lie one row further in z. With 2
      // divisions a row has 3 vertices, and the last cell uses 4, 5, 7 and 8.
      std::uint32_t a = z * row + x, b = a + 1, c = a + row, d = c + 1;
      // Facing +Y: counter-clockwise seen from above.
      m->submeshes[0].insert(m->submeshes[0].end(), {a, c, b, b, c, d});
    }
  m->MarkChanged();
  return m;
}

std::shared_ptr<Mesh> Mesh::Quad() {
  auto m = std::make_shared<Mesh>("Quad");
  AddQuad(*m, {0.5f, -0.5f, 0}, {-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0, 0, -1});
  // Replaces the uvs from AddQuad, whose first corner is here at +x, so that u grows with x.
  m->uvs = {Vec2(1, 0), Vec2(0, 0), Vec2(0, 1), Vec2(1, 1)};
  m->MarkChanged();
  return m;
}

// Rings run from the top pole (phi 0) to the bottom, with at least 3 segments and 2 rings.
std::shared_ptr<Mesh> Mesh::Sphere(int segments, int rings) {
  auto m = std::make_shared<Mesh>("Sphere");
  segments = std::max(3, segments);
  rings = std::max(2, rings);
  m->submeshes.emplace_back();
  for (int r = 0; r <= rings; ++r) {
    float phi = glm::pi<float>() * float(r) / rings;
    // The last column repeats the first one's position with u = 1 instead of 0; sharing the
    // vertices would squeeze the whole texture backwards into the last segment.
    for (int s = 0; s <= segments; ++s) {
      float theta = glm::two_pi<float>() * float(s) / segments;
      Vec3 n(std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta));
      m->positions.push_back(n * 0.5f);
      m->normals.push_back(n);
      m->uvs.push_back({float(s) / segments, 1.0f - float(r) / rings});
    }
  }
  const int row = segments + 1;
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      std::uint32_t a = r * row + s, b = a + 1, c = a + row, d = c + 1;
      m->submeshes[0].insert(m->submeshes[0].end(), {a, b, c, b, d, c});
    }
  m->MarkChanged();
  return m;
}

std::shared_ptr<Mesh> Mesh::Cylinder(int segments) {
  auto m = std::make_shared<Mesh>("Cylinder");
  segments = std::max(3, segments);
  m->submeshes.emplace_back();
  // Stays valid throughout, as no further sub-mesh is added.
  auto& idx = m->submeshes[0];
  // Side.
  for (int s = 0; s <= segments; ++s) {
    float a = glm::two_pi<float>() * float(s) / segments;
    Vec3 n(0, std::cos(a), std::sin(a));
    for (float x : {-0.5f, 0.5f}) {
      m->positions.push_back(Vec3(x, 0, 0) + n * 0.5f);
      m->normals.push_back(n);
      m->uvs.push_back({float(s) / segments, x + 0.5f});
    }
  }
  for (int s = 0; s < segments; ++s) {
    // Vertices come in pairs, left end then right end, so segment 1 uses 2, 3, 4 and 5.
    std::uint32_t a = s * 2, b = a + 1, c = a + 2, d = a + 3;
    idx.insert(idx.end(), {a, c, b, b, c, d});
  }
  // Caps.
  for (float x : {-0.5f, 0.5f}) {
    Vec3 n(x < 0 ? -1.0f : 1.0f, 0, 0);
    auto centre = static_cast<std::uint32_t>(m->positions.size());
    // The caps have their own rim vertices, because the side's normals point outwards and these
    // point along x.
    m->positions.push_back({x, 0, 0});
    m->normals.push_back(n);
    m->uvs.push_back({0.5f, 0.5f});
    for (int s = 0; s <= segments; ++s) {
      float a = glm::two_pi<float>() * float(s) / segments;
      m->positions.push_back({x, 0.5f * std::cos(a), 0.5f * std::sin(a)});
      m->normals.push_back(n);
      m->uvs.push_back({0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
    }
    for (int s = 0; s < segments; ++s) {
      std::uint32_t p = centre + 1 + s, q = p + 1;
      // The rim runs the same way round at both ends, so the left cap swaps two indices to face
      // outwards.
      if (x > 0) idx.insert(idx.end(), {centre, p, q});
      else idx.insert(idx.end(), {centre, q, p});
    }
  }
  m->MarkChanged();
  return m;
}

}  // namespace mq
