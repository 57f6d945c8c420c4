/*
 * Appends geometry to one growing mesh and hands it over in Build. Vertices and indices go in
 * through Vertex and Triangle, and the solids are layered on top: Box is a RoundedBox without
 * rounding, Ellipsoid and Cylinder are profiles for Revolve, Torus is a wrapped Grid, and Revolve
 * closes its ends with Cap. Matrices are applied before points are stored, so a reflecting matrix
 * has to be met by reversed winding to keep faces outward. Vertex indices belong to the mesh being
 * built and lose their meaning once Build has run.
 */
#include "platform/assets/MeshBuilder.h"

#include <algorithm>
#include <cmath>

namespace mq::assets {

namespace {
constexpr float kTau = 6.2831853f;

Vec3 TransformPoint(const Mat4& m, Vec3 p) { return Vec3(m * Vec4(p, 1.0f)); }

// Normals go through the inverse transpose so that they stay perpendicular under uneven scaling:
// with scale (2, 1, 1) the direction (1, 1, 0) becomes (0.5, 1, 0) before normalising. Translation
// only reaches w, which the cast drops. The matrix must be invertible.
Vec3 TransformNormal(const Mat4& m, Vec3 n) {
  Vec3 t = Vec3(glm::transpose(glm::inverse(m)) * Vec4(n, 0.0f));
  const float len = glm::length(t);
  return len > 1e-12f ? t / len : Vec3(0, 1, 0);
}

// A negative determinant means handedness is reversed. Scale (-1, 1, 1) gives -1 and counts as
// mirrored, while (-1, -1, 1) gives +1 because it is just a half turn.
bool Mirrors(const Mat4& m) { return glm::determinant(Mat4(m)) < 0.0f; }
}  // namespace

MeshBuilder::MeshBuilder(std::string name, int submeshCount) : mesh(std::make_shared<Mesh>(std::move(name))) {
  // At least one sub-mesh must exist, because Triangle clamps to the range 0 to count - 1.
  mesh->submeshes.resize(static_cast<std::size_t>(std::max(1, submeshCount)));
}

std::uint32_t MeshBuilder::Vertex(Vec3 position, Vec3 normal, Vec2 uv) {
  mesh->positions.push_back(position);
  mesh->normals.push_back(normal);
  mesh->uvs.push_back(uv);
  return static_cast<std::uint32_t>(mesh->positions.size() - 1);
}

void MeshBuilder::Triangle(int submesh, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  // An out-of-range sub-mesh goes to the nearest valid one: with three sub-meshes, 5 becomes 2.
  submesh = std::clamp(submesh, 0, SubmeshCount() - 1);
  auto& list = mesh->submeshes[static_cast<std::size_t>(submesh)];
  list.insert(list.end(), {a, b, c});
}

// Corners go around the outline in order; the split runs along the diagonal a to c, and both
// halves keep the same winding.
void MeshBuilder::Quad(int submesh, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  Triangle(submesh, a, b, c);
  Triangle(submesh, a, c, d);
}

std::uint32_t MeshBuilder::Grid(const std::vector<std::vector<Vec3>>& rows, bool wrap,
                                const std::function<int(int, int)>& submeshOf, bool flip) {
  const int nr = static_cast<int>(rows.size());
  const int nc = nr ? static_cast<int>(rows[0].size()) : 0;
  const auto first = static_cast<std::uint32_t>(mesh->positions.size());
  // Too few points to span a quad: nothing is added, and the returned index is merely where the
  // next vertex would go.
  if (nr < 2 || nc < 2) return first;
  // A wrapped row must not repeat its first point at the end, since the extra quad joins column nc
  // - 1 back to column 0.
  const int quadsAcross = wrap ? nc : nc - 1;
  std::vector<Vec3> normals(static_cast<std::size_t>(nr * nc), Vec3(0.0f));
  auto at = [&](int i, int j) -> const Vec3& { return rows[i][j % nc]; };
  for (int i = 0; i + 1 < nr; ++i)
    for (int j = 0; j < quadsAcross; ++j) {
      const Vec3 a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
      // Two triangles' normals, so that a quad folded along its diagonal still averages right.
      Vec3 n = glm::cross(b - a, c - a) + glm::cross(c - a, d - a);
      if (flip) n = -n;
      // The sums are left unnormalised, so larger quads weigh more in the normal of a shared
      // corner. The column index wraps as it does for the faces, which keeps the shading
      // continuous across the closing quad.
      for (auto [ii, jj] : {std::pair{i, j}, std::pair{i + 1, j}, std::pair{i + 1, (j + 1) % nc}, std::pair{i, (j + 1) % nc}})
        normals[static_cast<std::size_t>(ii * nc + jj)] += n;
    }
  for (int i = 0; i < nr; ++i)
    for (int j = 0; j < nc; ++j) {
      Vec3 n = normals[static_cast<std::size_t>(i * nc + j)];
      const float len = glm::length(n);
      // Points whose surrounding quads have no area, or whose normals cancel, get an up vector
      // instead of a division by zero.
      n = len > 1e-12f ? n / len : Vec3(0, 1, 0);
      Vertex(rows[i][j], n, Vec2(float(j) / float(std::max(1, nc - 1)), float(i) / float(nr - 1)));
    }
  for (int i = 0; i + 1 < nr; ++i)
    for (int j = 0; j < quadsAcross; ++j) {
      const int j1 = (j + 1) % nc;
      const std::uint32_t a = first + i * nc + j, b = first + (i + 1) * nc + j, c = first + (i + 1) * nc + j1,
                          d = first + i * nc + j1;
      const int sub = submeshOf ? submeshOf(i, j) : 0;
      // Reversing the corner order here matches the negated normals above; changing one without
      // the other would make shading and facing disagree.
      if (flip) Quad(sub, a, d, c, b);
      else Quad(sub, a, b, c, d);
    }
  return first;
}

// The ring gets fresh vertices sharing one flat normal, so the rim stays sharp against the wall it
// closes. The fan starts at the mean of the points, so the outline must be visible from there
// without overlap, as a convex ring is.
void MeshBuilder::Cap(int submesh, const std::vector<Vec3>& ring, bool flip) {
  if (ring.size() < 3) return;
  Vec3 centre(0.0f);
  for (const Vec3& p : ring) centre += p;
  centre /= float(ring.size());
  Vec3 n(0.0f);
  // Summing the cross products around the ring gives an area-weighted normal that also serves a
  // ring that is not quite flat. Its sign follows the direction of the ring.
  for (std::size_t i = 0; i < ring.size(); ++i) n += glm::cross(ring[i] - centre, ring[(i + 1) % ring.size()] - centre);
  if (flip) n = -n;
  const float len = glm::length(n);
  n = len > 1e-12f ? n / len : Vec3(0, 0, 1);
  const std::uint32_t c = Vertex(centre, n, Vec2(0.5f));
  std::vector<std::uint32_t> idx;
  for (const Vec3& p : ring) idx.push_back(Vertex(p, n, Vec2(0.5f)));
  for (std::size_t i = 0; i < idx.size(); ++i) {
    const std::uint32_t a = idx[i], b = idx[(i + 1) % idx.size()];
    if (flip) Triangle(submesh, c, b, a);
    else Triangle(submesh, c, a, b);
  }
}

// With radius 0 each axis has just two samples, giving four vertices and two triangles per face,
// with flat face normals.
void MeshBuilder::Box(int submesh, const Mat4& m) { RoundedBox(submesh, m, Vec3(0.5f), 0.0f, 1); }

void MeshBuilder::RoundedBox(int submesh, const Mat4& m, Vec3 half, float radius, int segments) {
  // Six grids, one per face of the box, whose points outside the inner box are pushed onto
  // the rounding: sample coordinates per axis are dense in the rounded bands.
  radius = std::clamp(radius, 0.0f, std::min({half.x, half.y, half.z}) * 0.999f);
  // The radius is capped just below the smallest half size, so this inner box never turns inside
  // out and the clamp in place keeps valid limits.
  const Vec3 inner = half - Vec3(radius);
  const bool mirror = Mirrors(m);
  // Sample positions along one axis, bunched towards the outer edges. With three segments the
  // offsets from each end are 0, 0.134 r, 0.5 r and r, making eight samples; the flat middle is a
  // single span.
  auto samples = [&](int axis) {
    const float h = half[axis], r = radius;
    std::vector<float> out;
    if (r <= 0.0f) return std::vector<float>{-h, h};
    const int n = std::max(1, segments);
    for (int i = 0; i < n; ++i) out.push_back(-h + r * (1.0f - std::cos(1.5707963f * float(i) / n)));
    out.push_back(-h + r);
    out.push_back(h - r);
    for (int i = n - 1; i >= 0; --i) out.push_back(h - r * (1.0f - std::cos(1.5707963f * float(i) / n)));
    return out;
  };
  // Moves a point of the sharp box to the distance radius from the nearest point of the inner box.
  // With half sizes 1 and radius 0.2, (1, 1, 0) has its nearest point at (0.8, 0.8, 0) and lands
  // at about (0.941, 0.941, 0).
  auto place = [&](Vec3 q, Vec3 faceNormal, Vec3& pos, Vec3& nrm) {
    const Vec3 c = glm::clamp(q, -inner, inner);
    const Vec3 d = q - c;
    const float len = glm::length(d);
    if (radius > 0.0f && len > 1e-7f) {
      nrm = d / len;
      pos = c + nrm * radius;
    } else {
      nrm = faceNormal;
      pos = q;
    }
  };
  const Vec3 axes[6][3] = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                           {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                           {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},   {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}};
  auto axisOf = [](Vec3 v) { return std::fabs(v.x) > 0.5f ? 0 : std::fabs(v.y) > 0.5f ? 1 : 2; };
  for (const auto& f : axes) {
    const Vec3 n = f[0], u = f[1], v = f[2];
    const int an = axisOf(n), au = axisOf(u), av = axisOf(v);
    const std::vector<float> su = samples(au), sv = samples(av);
    const float fu = u[au], fv = v[av];  // +1 or -1: the face's axes may run backwards
    // Each face has its own vertices. Neighbouring faces start from the same points along a common
    // edge, so they meet in position without sharing indices.
    const auto base = static_cast<std::uint32_t>(mesh->positions.size());
    const int ku = static_cast<int>(su.size()), kv = static_cast<int>(sv.size());
    for (int i = 0; i < ku; ++i)
      for (int j = 0; j < kv; ++j) {
        Vec3 q(0.0f);
        q[an] = half[an] * n[an];
        q[au] = su[i] * fu;
        q[av] = sv[j] * fv;
        Vec3 p, nn;
        place(q, n, p, nn);
        Vertex(TransformPoint(m, p), TransformNormal(m, nn), Vec2(float(i) / (ku - 1), float(j) / (kv - 1)));
      }
    for (int i = 0; i + 1 < ku; ++i)
      for (int j = 0; j + 1 < kv; ++j) {
        const std::uint32_t a = base + i * kv + j, b = a + kv, c = b + 1, d = a + 1;
        // u x v = n for every face above: (a, b, c) runs u then v, outward.
        if (mirror) Quad(submesh, a, d, c, b);
        else Quad(submesh, a, b, c, d);
      }
  }
}

void MeshBuilder::Ellipsoid(int submesh, const Mat4& m, int segments, int rings) {
  std::vector<Vec2> profile;
  for (int i = 0; i <= rings; ++i) {
    const float a = 3.1415927f * float(i) / float(rings);
    profile.emplace_back(-0.5f * std::cos(a), 0.5f * std::sin(a));
  }
  // The sine of a rounded pi is not exactly 0, so the poles are set by hand. Every pole vertex
  // then falls on the axis and Revolve adds no end disc.
  profile.front().y = 0.0f;
  profile.back().y = 0.0f;
  Revolve(submesh, m, profile, segments);
}

void MeshBuilder::Cylinder(int submesh, const Mat4& m, int segments) {
  Revolve(submesh, m, {{-0.5f, 0.5f}, {0.5f, 0.5f}}, segments);
}

void MeshBuilder::Torus(int submesh, const Mat4& m, float major, float minor, int segments, int sides) {
  std::vector<std::vector<Vec3>> rows;
  for (int i = 0; i <= segments; ++i) {
    // The modulo makes the last row repeat the first exactly, so the tube closes without a
    // rounding gap. The rows are closed by wrap instead.
    const float a = kTau * float(i % segments) / float(segments);
    std::vector<Vec3> row;
    for (int j = 0; j < sides; ++j) {
      const float b = kTau * float(j) / float(sides);
      const float r = major + minor * std::cos(b);
      row.push_back(TransformPoint(m, Vec3(minor * std::sin(b), r * std::cos(a), r * std::sin(a))));
    }
    rows.push_back(row);
  }
  Grid(rows, true, [submesh](int, int) { return submesh; }, Mirrors(m));
}

void MeshBuilder::Revolve(int submesh, const Mat4& m, const std::vector<Vec2>& profile, int segments, float angle0) {
  // The profile should run towards +x, since the wall winding and the facing of the end discs both
  // assume it.
  if (profile.size() < 2 || segments < 3) return;
  const bool mirror = Mirrors(m);
  // Rings around the profile; each profile edge gets its own vertices so that sharp profile
  // corners stay sharp, with normals from the edge's slope.
  for (std::size_t e = 0; e + 1 < profile.size(); ++e) {
    const Vec2 p0 = profile[e], p1 = profile[e + 1];
    const Vec2 d = p1 - p0;
    if (glm::length(d) < 1e-7f) continue;
    // Profile normal (pointing away from the axis when the profile runs towards +x).
    Vec2 pn = glm::normalize(Vec2(-d.y, d.x));
    // Smooth across the joint with neighbouring edges that turn gently.
    auto jointNormal = [&](std::size_t other, bool before) {
      if ((before && other >= profile.size()) || (!before && other + 1 >= profile.size())) return pn;
      const Vec2 od = before ? profile[other + 1] - profile[other] : profile[other + 1] - profile[other];
      if (glm::length(od) < 1e-7f) return pn;
      const Vec2 on = glm::normalize(Vec2(-od.y, od.x));
      // Edges are smoothed when they turn by less than about 37 degrees (cosine above 0.8). An
      // Ellipsoid with 10 rings turns 18 degrees per joint and looks round; with 4 rings it turns
      // 45 degrees and stays faceted. Both edges at a joint reach the same sum, so their normals
      // match.
      return glm::dot(on, pn) > 0.8f ? glm::normalize(on + pn) : pn;
    };
    const Vec2 n0 = e > 0 ? jointNormal(e - 1, true) : pn;
    const Vec2 n1 = jointNormal(e + 1, false);
    const auto base = static_cast<std::uint32_t>(mesh->positions.size());
    // The ring at s = segments repeats the first position with its own vertices, so that u can run
    // to 1 instead of jumping back to 0.
    for (int s = 0; s <= segments; ++s) {
      const float a = angle0 + kTau * float(s) / float(segments);
      const float ca = std::cos(a), sa = std::sin(a);
      for (int k = 0; k < 2; ++k) {
        const Vec2 p = k ? p1 : p0;
        const Vec2 n = k ? n1 : n0;
        Vertex(TransformPoint(m, Vec3(p.x, p.y * ca, p.y * sa)), TransformNormal(m, Vec3(n.x, n.y * ca, n.y * sa)),
               Vec2(float(s) / segments, float(e + k) / float(profile.size() - 1)));
      }
    }
    for (int s = 0; s < segments; ++s) {
      const std::uint32_t a = base + s * 2, b = a + 1, c = a + 3, dd = a + 2;
      // Running along +x and around +angle, (a, b, c) winds so that the normal points away
      // from the axis for a profile running towards +x.
      if (mirror) Quad(submesh, a, b, c, dd);
      else Quad(submesh, a, dd, c, b);
    }
  }
  // End discs.
  auto disc = [&](Vec2 p, bool atStart) {
    // An end on the axis is already closed by the wall.
    if (p.y <= 1e-6f) return;
    std::vector<Vec3> ring;
    for (int s = 0; s < segments; ++s) {
      const float a = angle0 + kTau * float(s) / float(segments);
      ring.push_back(TransformPoint(m, Vec3(p.x, p.y * std::cos(a), p.y * std::sin(a))));
    }
    // The ring runs around +x by the right-hand rule; the start disc faces -x.
    Cap(submesh, ring, atStart != mirror);
  };
  disc(profile.front(), true);
  disc(profile.back(), false);
}

// Missing normals become up and missing uvs become zero. Sub-mesh numbers pass through Triangle,
// so those beyond the last one are gathered in the last.
void MeshBuilder::Append(const Mesh& other, const Mat4& m, int submeshOffset) {
  const auto base = static_cast<std::uint32_t>(mesh->positions.size());
  for (std::size_t i = 0; i < other.positions.size(); ++i)
    Vertex(TransformPoint(m, other.positions[i]),
           i < other.normals.size() ? TransformNormal(m, other.normals[i]) : Vec3(0, 1, 0),
           i < other.uvs.size() ? other.uvs[i] : Vec2(0.0f));
  const bool mirror = Mirrors(m);
  for (std::size_t s = 0; s < other.submeshes.size(); ++s) {
    const auto& list = other.submeshes[s];
    // Leftover indices that do not make a full triangle are ignored. Under a reflecting matrix two
    // corners swap to keep the face outward.
    for (std::size_t t = 0; t + 2 < list.size(); t += 3) {
      if (mirror) Triangle(static_cast<int>(s) + submeshOffset, base + list[t], base + list[t + 2], base + list[t + 1]);
      else Triangle(static_cast<int>(s) + submeshOffset, base + list[t], base + list[t + 1], base + list[t + 2]);
    }
  }
}

std::shared_ptr<Mesh> MeshBuilder::Build() {
  // The member is null after this move until a new mesh is made below, which takes the name and
  // sub-mesh count from the finished one so that the builder can be used again.
  std::shared_ptr<Mesh> out = std::move(mesh);
  out->MarkChanged();
  mesh = std::make_shared<Mesh>(out->name);
  mesh->submeshes.resize(out->submeshes.size());
  return out;
}

std::shared_ptr<Mesh> MirroredX(const Mesh& source, const std::string& name) {
  auto m = std::make_shared<Mesh>(name);
  m->positions = source.positions;
  m->normals = source.normals;
  m->uvs = source.uvs;
  m->colors = source.colors;
  m->submeshes = source.submeshes;
  for (Vec3& p : m->positions) p.x = -p.x;
  for (Vec3& n : m->normals) n.x = -n.x;
  // Negating x reverses every triangle, so two corners are swapped back.
  for (auto& list : m->submeshes)
    for (std::size_t t = 0; t + 2 < list.size(); t += 3) std::swap(list[t + 1], list[t + 2]);
  m->MarkChanged();
  return m;
}

}  // namespace mq::assets
