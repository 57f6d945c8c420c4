/*
 * Builds a wheel of unit diameter and its brake caliper from a set of figures, with the axle along
 * X, the width running from about 0 to 1 and the outer face towards +X. BuildRim first limits the
 * figures, BuildRight turns them into closed solids that overlap or sit close together, and Mirror
 * derives the left side from the finished right one. Submesh numbers and material slots both
 * follow WheelSub, so geometry and WheelMaterials must change together. BuildStandByWheel is a
 * simpler translucent wheel that takes no figures.
 */
#include "platform/assets/Rim.h"

#include <algorithm>
#include <cmath>

#include "platform/assets/MeshBuilder.h"

namespace mq::assets {

namespace {

constexpr float kPi = 3.1415927f;
constexpr int kSegments = 30;

// The rim's paint comes first: the car paints material 0 of a wheel's renderer.
enum WheelSub { kRimPaint, kRubber, kPolish, kDisc, kDark, kWheelSubCount };

// Needed before std::clamp, which would hand a NaN straight back because its comparisons all fail.
// Infinities also take the fallback instead of a limit.
float Finite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// A closed profile of (x, radius) points revolved about X into a ring-shaped solid.
void RevolveRing(MeshBuilder& b, const std::vector<Vec2>& profile, int segments,
                 const std::function<int(int)>& submeshOfEdge) {
  std::vector<std::vector<Vec3>> rows;
  for (int s = 0; s <= segments; ++s) {
    // The modulo gives the last row the very same angle as the first, so the seam meets exactly
    // instead of missing by a rounding error.
    const float a = 2.0f * kPi * float(s % segments) / float(segments);
    std::vector<Vec3> row;
    for (const Vec2& p : profile) row.emplace_back(p.x, p.y * std::cos(a), p.y * std::sin(a));
    rows.push_back(row);
  }
  // The row index is dropped, so a profile edge keeps one submesh all the way round.
  b.Grid(rows, true, [&](int, int j) { return submeshOfEdge(j); });
}

// A convex polygon in the wheel's YZ plane (counter-clockwise seen from +X) extruded along X
// between a back and a front face whose x may differ per point (spokes that lean).
void Prism(MeshBuilder& b, int sub, const std::vector<Vec2>& poly, const std::vector<float>& xFront,
           const std::vector<float>& xBack) {
  const std::size_t n = poly.size();
  // The polygon's x and y become the wheel's Y and Z.
  auto front = [&](std::size_t i) { return Vec3(xFront[i], poly[i].x, poly[i].y); };
  auto back = [&](std::size_t i) { return Vec3(xBack[i], poly[i].x, poly[i].y); };
  auto face = [&](Vec3 a, Vec3 c, Vec3 d, Vec3 e) {
    // Adds the normals of both halves of the quad, so a side wall that is slightly twisted by
    // differing x values gets one averaged direction.
    const Vec3 nrm = glm::normalize(glm::cross(c - a, d - a) + glm::cross(d - a, e - a));
    // New vertices for every wall keep the edges hard; sharing them would need a single normal for
    // two faces.
    const std::uint32_t i0 = b.Vertex(a, nrm), i1 = b.Vertex(c, nrm), i2 = b.Vertex(d, nrm), i3 = b.Vertex(e, nrm);
    b.Quad(sub, i0, i1, i2, i3);
  };
  // Front and back faces as fans (the polygons are convex).
  {
    // Summing the cross products weights each fan triangle by its area. The back swaps the
    // operands to point towards -X: for a counter-clockwise square, (0,1,0) x (0,1,1) gives +X at
    // the front.
    Vec3 nF(0.0f), nB(0.0f);
    for (std::size_t i = 1; i + 1 < n; ++i) {
      nF += glm::cross(front(i) - front(0), front(i + 1) - front(0));
      nB += glm::cross(back(i + 1) - back(0), back(i) - back(0));
    }
    nF = glm::normalize(nF);
    nB = glm::normalize(nB);
    std::vector<std::uint32_t> fi, bi;
    for (std::size_t i = 0; i < n; ++i) {
      fi.push_back(b.Vertex(front(i), nF));
      bi.push_back(b.Vertex(back(i), nB));
    }
    for (std::size_t i = 1; i + 1 < n; ++i) {
      b.Triangle(sub, fi[0], fi[i], fi[i + 1]);
      // Reversed order, so the back's winding agrees with nB.
      b.Triangle(sub, bi[0], bi[i + 1], bi[i]);
    }
  }
  // The modulo joins the last point to the first. The walls face outward only if the polygon is
  // counter-clockwise, so callers must keep that order.
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = (i + 1) % n;
    face(front(i), back(i), back(j), front(j));
  }
}

Vec2 Polar(float r, float a) { return {r * std::cos(a), r * std::sin(a)}; }
// Unit vector across a spoke, towards growing angle: the direction in which Polar moves as its
// angle increases.
Vec2 Tangent(float a) { return {-std::sin(a), std::cos(a)}; }

struct Face {
  float R;       // rim radius (outer edge of the barrel)
  float r0, r1;  // spoke root and tip radius
  // Front-face x at the spoke's tip and root; depth is measured from there back towards -X.
  float xTip, xHub, depth;
};

// One spoke from (r0, a0) to (r1, a1), in `pieces` straight pieces along a curve.
void Spoke(MeshBuilder& b, const Face& f, float a0, float a1, float w0, float w1, int pieces, float xShift = 0.0f,
           int sub = kRimPaint) {
  for (int k = 0; k < pieces; ++k) {
    const float t0 = float(k) / pieces, t1 = float(k + 1) / pieces;
    const float ra = f.r0 + (f.r1 - f.r0) * t0, rb = f.r0 + (f.r1 - f.r0) * t1;
    // The squared t makes the spoke leave the hub nearly straight and bend towards the tip. A 40
    // degree turn in four pieces passes 0, 2.5, 10, 22.5 and 40 degrees; with a single piece only
    // the two ends count.
    const float aa = a0 + (a1 - a0) * t0 * t0, ab = a0 + (a1 - a0) * t1 * t1;
    const float wa = w0 + (w1 - w0) * t0, wb = w0 + (w1 - w0) * t1;
    const Vec2 pa = Polar(ra, aa), pb = Polar(rb, ab);
    // Root, tip, then back along the other side: the counter-clockwise order Prism needs. A piece
    // ends on the same corners at which the next one starts.
    const std::vector<Vec2> poly = {pa - Tangent(aa) * wa * 0.5f, pb - Tangent(ab) * wb * 0.5f,
                                    pb + Tangent(ab) * wb * 0.5f, pa + Tangent(aa) * wa * 0.5f};
    const float xa = f.xHub + (f.xTip - f.xHub) * t0 + xShift, xb = f.xHub + (f.xTip - f.xHub) * t1 + xShift;
    Prism(b, sub, poly, {xa, xb, xb, xa}, {xa - f.depth, xb - f.depth, xb - f.depth, xa - f.depth});
  }
}

}  // namespace

// Counts the right side alone, one wheel with its caliper, and takes a missing mesh as zero.
std::size_t RimModel::TriangleCount() const {
  std::size_t n = 0;
  if (right.wheel.mesh) n += right.wheel.mesh->TriangleCount();
  if (right.caliper.mesh) n += right.caliper.mesh->TriangleCount();
  return n;
}

namespace {

std::shared_ptr<Material> Lit(const std::string& name, Color c, float metallic, float gloss) {
  return LitMaterial(name, c, metallic, gloss);
}

std::vector<PartMaterial> WheelMaterials(const RimFigures& f) {
  // Sized and indexed by WheelSub, since a submesh finds its material by position.
  std::vector<PartMaterial> m(kWheelSubCount);
  m[kRubber] = {MaterialRole::Tire, Lit("Tire", Color(0.06f, 0.06f, 0.065f, 1), 0.0f, 0.22f)};
  auto rim = Lit("Rim", Color(0.5f, 0.5f, 0.5f, 1), 0.65f, 0.75f);
  rim->SetColor("_ColOut", Color(0.6f, 0.6f, 0.6f, 1));
  m[kRimPaint] = {MaterialRole::Rim, rim};
  m[kPolish] = {MaterialRole::Chrome, Lit("Polish", Color(0.85f, 0.85f, 0.87f, 1), 1.0f, 0.92f)};
  m[kDisc] = {MaterialRole::Disc, Lit("Disc", Color(0.42f, 0.42f, 0.44f, 1), 0.8f, 0.45f)};
  m[kDark] = {MaterialRole::Trim, Lit("Cap", f.capColor, 0.3f, 0.6f)};
  return m;
}

WheelSide BuildRight(const RimFigures& f) {
  MeshBuilder b("Wheel", kWheelSubCount);
  // The tire's outer radius is 0.5, so a rimRatio of 0.7 puts the rim at 0.35.
  const float R = 0.5f * f.rimRatio;
  // Tire: beads on the rim, sidewalls, shoulders and a tread with three grooves.
  {
    std::vector<Vec2> half = {{0.07f, R - 0.006f}, {0.03f, R + 0.035f}, {0.014f, (R + 0.5f) * 0.5f}, {0.024f, 0.5f - 0.045f},
                              {0.06f, 0.5f - 0.01f}, {0.1f, 0.5f}, {0.3f, 0.5f}, {0.31f, 0.488f}, {0.36f, 0.488f},
                              {0.37f, 0.5f}};
    std::vector<Vec2> profile = half;
    // Walks back through the half with x mirrored about 0.5: (0.37, 0.5) continues as (0.63, 0.5),
    // and the last point lands at x = 0.93. The 20 points form one loop, which RevolveRing
    // expects.
    for (int i = static_cast<int>(half.size()) - 1; i >= 0; --i) profile.emplace_back(1.0f - half[i].x, half[i].y);
    RevolveRing(b, profile, kSegments, [](int) { return kRubber; });
  }
  // Barrel and lip.
  {
    const float lip = f.lip;
    std::vector<Vec2> profile = {{0.05f, R - 0.05f},  {0.05f, R + 0.008f}, {0.12f, R - 0.004f}, {0.88f, R - 0.004f},
                                 {0.93f, R + 0.012f}, {0.965f, R + 0.01f}, {0.965f, R - lip}, {0.94f, R - lip - 0.012f},
                                 {0.9f, R - 0.05f}};
    // Edges 4 to 6 run from the outer flange over the lip to its inner side. They are positions in
    // the profile above, so adding a point there means moving these too.
    const int lipFrom = 4, lipTo = 7;
    RevolveRing(b, profile, kSegments, [&](int j) {
      if (j >= lipFrom && j < lipTo) return f.polishedLip ? kPolish : kRimPaint;
      return kRimPaint;
    });
  }
  // Brake disc and its hat.
  b.Cylinder(kDisc, glm::translate(Mat4(1.0f), Vec3(0.32f, 0, 0)) * glm::scale(Mat4(1.0f), Vec3(0.07f, 2 * R * 0.8f, 2 * R * 0.8f)), kSegments);

  Face face{};
  face.R = R;
  // The root starts 0.01 inside the hub so that the solids overlap, and the tip reaches 0.012 past
  // the lip's inner radius.
  face.r0 = f.hub - 0.01f;
  face.r1 = R - f.lip + 0.012f;
  // With no dish the spoke tips sit 0.01 behind the lip's front at 0.965. A positive concave sets
  // the hub deeper and a negative one pushes it out: dish 0.08 and concave 0.04 give 0.875 at the
  // tip and 0.835 at the hub.
  face.xTip = 0.955f - f.dish;
  face.xHub = face.xTip - f.concave;
  face.depth = f.spokeDepth;
  const float hubBack = face.xHub - 0.14f;
  // The length has a floor because a dish of 0.3 with a concave of 0.2 brings hubBack down to
  // 0.315, where the difference would turn negative.
  b.Cylinder(kDisc, glm::translate(Mat4(1.0f), Vec3((0.36f + hubBack) * 0.5f, 0, 0)) *
                        glm::scale(Mat4(1.0f), Vec3(std::max(0.02f, hubBack - 0.35f), 2 * R * 0.34f, 2 * R * 0.34f)), 16);
  // Hub, cap and wheel nuts.
  b.Cylinder(kRimPaint, glm::translate(Mat4(1.0f), Vec3(face.xHub - 0.05f, 0, 0)) * glm::scale(Mat4(1.0f), Vec3(0.1f + 0.0f, 2 * f.hub, 2 * f.hub)), 20);
  // The profile starts and ends at radius 0, which closes the cap on the axle, and it begins 0.01
  // behind the hub's front so the cap is sunk into it.
  b.Revolve(kDark, glm::translate(Mat4(1.0f), Vec3(face.xHub, 0, 0)),
            {{-0.01f, 0.0f}, {-0.01f, f.hub * 0.5f}, {0.012f, f.hub * 0.5f}, {0.022f, f.hub * 0.3f}, {0.022f, 0.0f}}, 16);
  for (int i = 0; i < f.lugs; ++i) {
    // The half step turns the nuts off the first spoke's angle: five nuts start at 36 degrees.
    // Their circle at 0.72 of the hub clears the cap, which ends at 0.5.
    const float a = 2.0f * kPi * (i + 0.5f) / f.lugs;
    const Vec2 p = Polar(f.hub * 0.72f, a);
    b.Cylinder(kPolish, glm::translate(Mat4(1.0f), Vec3(face.xHub + 0.005f, p.x, p.y)) * glm::scale(Mat4(1.0f), Vec3(0.025f, 0.022f, 0.022f)), 6);
  }

  const int n = std::max(1, f.spokes);
  const float step = 2.0f * kPi / n;
  const float twist = f.twist * kPi / 180.0f;
  switch (f.style) {
    // These two styles share their geometry here and differ through the figures alone.
    case SpokeStyle::Straight:
    case SpokeStyle::Dish:
      for (int i = 0; i < n; ++i) Spoke(b, face, i * step, i * step + twist, f.spokeWidth, f.tipWidth, 1);
      break;
    case SpokeStyle::Twisted:
      for (int i = 0; i < n; ++i) Spoke(b, face, i * step, i * step + twist, f.spokeWidth, f.tipWidth, 4);
      break;
    case SpokeStyle::Turbine:
      // Fewer pieces per blade once there are many: 12 blades use 36 prisms, 13 use 26.
      for (int i = 0; i < n; ++i) Spoke(b, face, i * step, i * step + twist, f.spokeWidth, f.tipWidth, n > 12 ? 2 : 3);
      break;
    case SpokeStyle::Split: {
      // Half-angle between the two tips of a pair. Up to seven spokes hit the 0.16 radian cap; ten
      // give about 0.113. The roots start at 15% of it, so the pair is already slightly apart at
      // the hub.
      const float fork = std::min(step * 0.18f, 0.16f);
      for (int i = 0; i < n; ++i)
        for (float s : {-1.0f, 1.0f}) Spoke(b, face, i * step + s * fork * 0.15f, i * step + s * fork, f.spokeWidth * 0.55f, f.tipWidth, 2);
      break;
    }
    case SpokeStyle::Star: {
      // Both arms leave from one angle. Tips of a pair end 0.6 of a step apart, leaving 0.4 to the
      // next pair.
      const float fork = step * 0.3f;
      for (int i = 0; i < n; ++i)
        for (float s : {-1.0f, 1.0f}) Spoke(b, face, i * step, i * step + s * fork, f.spokeWidth * 0.6f, f.tipWidth, 2);
      break;
    }
    case SpokeStyle::Mesh: {
      const float cross = step * 0.9f;
      for (int i = 0; i < n; ++i) {
        Spoke(b, face, i * step, i * step + cross, f.spokeWidth, f.tipWidth, 1, 0.0f);
        // The opposite set sits 0.012 further back, so the front faces don't share a plane where
        // the spokes cross.
        Spoke(b, face, i * step, i * step - cross, f.spokeWidth, f.tipWidth, 1, -0.012f);
      }
      // An inner ring ties the lattice together.
      RevolveRing(b, {{face.xTip - 0.05f, R * 0.58f}, {face.xTip - 0.01f, R * 0.58f}, {face.xTip - 0.01f, R * 0.64f}, {face.xTip - 0.05f, R * 0.64f}},
                  kSegments, [](int) { return kRimPaint; });
      break;
    }
    case SpokeStyle::Steel:
    case SpokeStyle::Solid: {
      const bool steel = f.style == SpokeStyle::Steel;
      const float x0 = face.xTip;
      std::vector<Vec2> plate = steel ? std::vector<Vec2>{{x0 - 0.1f, 0.0f}, {x0 - 0.1f, R - 0.03f}, {x0 - 0.03f, R - 0.03f},
                                                          {x0 - 0.01f, R * 0.78f}, {x0 + 0.02f, R * 0.62f}, {x0 + 0.02f, f.hub + 0.03f},
                                                          {x0, f.hub}, {x0, 0.0f}}
                                      : std::vector<Vec2>{{x0 - 0.08f, 0.0f}, {x0 - 0.08f, R - 0.03f}, {x0 - 0.02f, R - 0.03f},
                                                          {x0 + 0.01f, R * 0.7f}, {x0 + 0.02f, f.hub + 0.02f}, {x0 + 0.02f, 0.0f}};
      // Profile from the back at the axle outward, then the front face inward: revolved
      // with the end radii at 0 it closes itself.
      b.Revolve(kRimPaint, Mat4(1.0f), plate, kSegments);
      // The openings are dark solids set into the plate, not holes cut through it, so the plate
      // stays a closed surface.
      for (int i = 0; i < n; ++i) {
        const float a = (i + 0.5f) * step;
        const float rr = steel ? R * 0.7f : R * 0.66f;
        const Vec2 p = Polar(rr, a);
        const float xf = steel ? x0 + 0.0f : x0 + 0.012f;
        if (steel) {
          const Vec2 t = Tangent(a), rd = Polar(1.0f, a);
          const float hw = 0.035f, hh = 0.022f;
          // Measures 0.07 along the circle and 0.044 along the radius, listed counter-clockwise
          // for Prism.
          Prism(b, kDark, {p - t * hw - rd * hh, p - t * hw + rd * hh, p + t * hw + rd * hh, p + t * hw - rd * hh},
                {xf + 0.004f, xf + 0.004f, xf + 0.004f, xf + 0.004f}, {xf - 0.03f, xf - 0.03f, xf - 0.03f, xf - 0.03f});
        } else {
          b.Cylinder(kDark, glm::translate(Mat4(1.0f), Vec3(xf, p.x, p.y)) * glm::scale(Mat4(1.0f), Vec3(0.03f, 0.07f, 0.07f)), 10);
        }
      }
      break;
    }
  }

  WheelSide side;
  side.wheel = {"Wheel", b.Build(), WheelMaterials(f), {}, {1, 0, 0, 0}};

  // Caliper: a curved block over the disc's edge, up and towards the back.
  MeshBuilder c("Caliper", 1);
  const float c0 = -1.25f, c1 = -0.55f;  // radians around the axle from +Y towards -Z: up and to the back
  // Three straight-sided blocks approximate the arc, sharing the corners where they meet.
  for (int k = 0; k < 3; ++k) {
    const float a0 = c0 + (c1 - c0) * k / 3.0f, a1 = c0 + (c1 - c0) * (k + 1) / 3.0f;
    // The outer radius matches the disc's, 0.8 of R, and the x range of 0.2 to 0.43 straddles the
    // disc, which spans 0.285 to 0.355.
    const float ri = R * 0.55f, ro = R * 0.8f;
    const std::vector<Vec2> poly = {Polar(ri, a0), Polar(ro, a0), Polar(ro, a1), Polar(ri, a1)};
    Prism(c, 0, poly, {0.43f, 0.43f, 0.43f, 0.43f}, {0.2f, 0.2f, 0.2f, 0.2f});
  }
  side.caliper = {"Caliper", c.Build(), {{MaterialRole::Caliper, Lit("Caliper", f.caliperColor, 0.2f, 0.7f)}}, {}, {1, 0, 0, 0}};
  return side;
}

WheelSide Mirror(const WheelSide& right, const RimFigures& f) {
  WheelSide left;
  // Copies the part for its name and remaining fields, then replaces mesh and materials. The right
  // side's meshes must exist by now, since they are dereferenced here.
  left.wheel = right.wheel;
  left.wheel.mesh = MirroredX(*right.wheel.mesh, "WheelLeft");
  left.wheel.materials = WheelMaterials(f);
  left.caliper = right.caliper;
  left.caliper.mesh = MirroredX(*right.caliper.mesh, "CaliperLeft");
  left.caliper.materials = {{MaterialRole::Caliper, Lit("Caliper", f.caliperColor, 0.2f, 0.7f)}};
  return left;
}

}  // namespace

RimModel BuildRim(const RimFigures& in) {
  RimFigures f = in;
  f.spokes = std::clamp(f.spokes, 1, 24);
  f.lugs = std::clamp(f.lugs, 3, 10);
  f.rimRatio = std::clamp(Finite(f.rimRatio, 0.7f), 0.58f, 0.82f);
  f.spokeWidth = std::clamp(Finite(f.spokeWidth, 0.07f), 0.01f, 0.25f);
  f.tipWidth = std::clamp(Finite(f.tipWidth, 0.045f), 0.01f, 0.25f);
  f.spokeDepth = std::clamp(Finite(f.spokeDepth, 0.06f), 0.02f, 0.2f);
  f.dish = std::clamp(Finite(f.dish, 0.08f), 0.0f, 0.3f);
  f.concave = std::clamp(Finite(f.concave, 0.04f), -0.1f, 0.2f);
  f.lip = std::clamp(Finite(f.lip, 0.035f), 0.015f, 0.09f);
  f.twist = std::clamp(Finite(f.twist, 0.0f), -90.0f, 90.0f);
  // Must follow the rimRatio line, because the upper limit depends on the limited value: 0.1575 at
  // a ratio of 0.7. Even the smallest ratio, 0.58, gives 0.1305, so the upper limit stays above
  // the lower one as std::clamp requires.
  f.hub = std::clamp(Finite(f.hub, 0.09f), 0.05f, 0.5f * f.rimRatio * 0.45f);
  RimModel m;
  // Stores the limited figures, so readers of the model see what was really built.
  m.figures = f;
  // A twist of exactly 0 leaves a model undirected even in the Twisted style; a Turbine counts as
  // directional regardless.
  m.directional = f.twist != 0.0f || f.style == SpokeStyle::Turbine;
  m.right = BuildRight(f);
  m.left = Mirror(m.right, f);
  return m;
}

WheelSide BuildStandByWheel(bool left) {
  MeshBuilder b("StandByWheel", 1);
  const float R = 0.34f;
  // A plain ring from radius 0.34 to 0.5 stands for the tire; the disc added next fills its
  // opening near the outer face.
  RevolveRing(b, {{0.05f, R}, {0.02f, 0.44f}, {0.08f, 0.5f}, {0.92f, 0.5f}, {0.98f, 0.44f}, {0.95f, R}}, 28, [](int) { return 0; });
  b.Cylinder(0, glm::translate(Mat4(1.0f), Vec3(0.85f, 0, 0)) * glm::scale(Mat4(1.0f), Vec3(0.06f, 2 * R, 2 * R)), 28);
  auto mat = Material::Create(ShadingModel::Translucent, Color(0.55f, 0.8f, 1.0f, 0.35f));
  mat->name = "StandBy";
  mat->SetColor("_ColOut", Color(0.5f, 0.8f, 1.0f, 1));
  mat->renderQueue = 3000;
  WheelSide side;
  auto mesh = b.Build();
  side.wheel = {"StandByWheel", left ? MirroredX(*mesh, "StandByWheelLeft") : mesh, {{MaterialRole::StandBy, mat}}, {}, {1, 0, 0, 0}};
  MeshBuilder c("StandByCaliper", 1);
  // A box is symmetric, so the left side needs just a negated x instead of a mirrored mesh.
  c.Box(0, glm::translate(Mat4(1.0f), Vec3(left ? -0.3f : 0.3f, 0.16f, -0.12f)) * glm::scale(Mat4(1.0f), Vec3(0.2f, 0.08f, 0.12f)));
  // Wheel and caliper share one material object, so changing its colour affects both.
  side.caliper = {"StandByCaliper", c.Build(), {{MaterialRole::StandBy, mat}}, {}, {1, 0, 0, 0}};
  return side;
}

}  // namespace mq::assets
