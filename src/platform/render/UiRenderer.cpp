/*
 * Turns a list of UI items into vertices in the canvas's ImGui draw list, world-space items first
 * and screen items over them. Each item's transform is reduced to a Placement, the item is culled
 * against the picture and its clip rectangle, painted by the function for its kind, and, if it is
 * rotated or stretched, its fresh vertices are moved to their final place afterwards. Pictures
 * asked for by name come from a registry shared by the whole process, which must be filled before
 * the drawing that needs it. The install functions hand the UI toolkit text measuring, built on
 * the same layout code as the drawing, and the system clipboard.
 */
#include "platform/render/UiRenderer.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "platform/core/GameObject.h"
#include "platform/render/Components.h"
#include "platform/render/Texture.h"
#include "platform/render/UiCanvas.h"
#include "platform/render/UiCanvasInternal.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/InputField.h"

namespace mq {

namespace {

// Function-local, so the map is built at the first use whatever the order of static
// initialisation. It shares ownership: a texture stays alive while its name is registered.
std::map<std::string, std::shared_ptr<Texture>>& Registry() {
  static std::map<std::string, std::shared_ptr<Texture>> pictures;
  return pictures;
}

// DrawShape has one branch for each of these names, and the two must be kept in step: a name
// listed here without a branch would draw nothing. A shape also wins over a registered picture of
// the same name, because DrawImage tests for shapes first.
constexpr const char* kShapes[] = {"Circle", "Ring", "Spinner", "Triangle", "Chevron", "Check", "Cross"};

// NaN and both infinities become 0. std::clamp would let NaN through, and converting NaN to an
// integer in Col is undefined.
float Clamp01(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

ImU32 Col(const Color& c, float alphaScale = 1.0f) {
  return IM_COL32(static_cast<int>(Clamp01(c.r) * 255.0f + 0.5f), static_cast<int>(Clamp01(c.g) * 255.0f + 0.5f),
                  static_cast<int>(Clamp01(c.b) * 255.0f + 0.5f),
                  static_cast<int>(Clamp01(c.a) * Clamp01(alphaScale) * 255.0f + 0.5f));
}

// The draw list keeps this bare pointer and no share of ownership, so the texture has to live
// until the list has been rendered.
ImTextureID Tex(const Texture* t) { return static_cast<ImTextureID>(const_cast<Texture*>(t)); }

bool Finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Where an element's local space (reference units, y up, origin at its pivot) lands in the
// picture (pixels, y down). Geometry is built in a "frame" that has the element's height scale
// but no rotation; `post` then turns and places it. Unrotated, uniformly scaled elements (most
// of them) skip the post step and are placed directly, so edges and text stay on pixels.
struct Placement {
  // Pixels per local unit along the element's vertical axis; above 0 once MakePlacement has
  // succeeded.
  float s = 1.0f;
  // True when Frame already gives picture pixels. When false, Frame gives pixels around the pivot
  // and Post has to follow.
  bool direct = true;
  Vec2 offset{0.0f};
  Vec2 col0{1, 0}, col1{0, 1}, trans{0.0f};  // frame -> picture

  // Negating y turns the local y-up space into y-down. With s = 2 and offset (100, 300), the local
  // point (10, 5) becomes (20, -10) and then (120, 290).
  Vec2 Frame(Vec2 local) const {
    const Vec2 f(local.x * s, -local.y * s);
    return direct ? f + offset : f;
  }
  Vec2 Post(Vec2 f) const { return col0 * f.x + col1 * f.y + trans; }
};

// Splits the matrix into a height scale and a remainder that turns or stretches. A plain scale of
// 2 gives a = (2, 0), b = (0, -2) and s = 2, so both columns are unit axes and the placement is
// direct. With a width scale of 3 instead, col0 is (1.5, 0), so Post has to stretch the shape. On
// false, `out` is left untouched and the item must not be drawn.
bool MakePlacement(const Mat4& localToScreen, float screenHeight, Placement& out) {
  const Vec2 a(localToScreen[0].x, -localToScreen[0].y);
  const Vec2 b(localToScreen[1].x, -localToScreen[1].y);
  const Vec2 t(localToScreen[3].x, screenHeight - localToScreen[3].y);
  if (!Finite(a) || !Finite(b) || !Finite(t)) return false;
  const float det = a.x * b.y - a.y * b.x;
  const float s = glm::length(b);
  // Rejects elements squashed to a line or a point, which would divide by almost zero below. The
  // comparisons are negated so that a NaN from overflow is rejected as well.
  if (!(std::fabs(det) > 1e-10f) || !(s > 1e-6f)) return false;
  out.s = s;
  out.col0 = a / s;
  // b is where local "up" goes, while the frame's y axis points down, hence the minus sign.
  out.col1 = -b / s;
  out.trans = t;
  out.direct = glm::length(out.col0 - Vec2(1, 0)) < 1e-4f && glm::length(out.col1 - Vec2(0, 1)) < 1e-4f;
  out.offset = t;
  return true;
}

// A local point to the frame as texture coordinates see it: u, v across the texture with v up.
struct UvMap {
  // The part of the texture to show, with y measured upwards.
  Rect uv{0, 0, 1, 1};
  bool flip = true;  // pictures from memory store their top row first; render targets their bottom
  // With uv = (0.5, 0, 0.5, 1), the point (0.5, 0.25) gives x = 0.75 and y = 0.25, which the flip
  // turns into 0.75.
  ImVec2 At(float u, float vUp) const {
    const float x = uv.x + u * uv.width;
    const float y = uv.y + vUp * uv.height;
    return ImVec2(x, flip ? 1.0f - y : y);
  }
};

// Writes one item's triangles in frame pixels. It keeps references to the draw list and the
// placement, so it must not outlive either; the painters make one on the stack for each item.
class ItemPainter {
 public:
  ItemPainter(ImDrawList& dl, const Placement& p, ImVec2 whiteUv) : dl(dl), p(p), white(whiteUv) {}

  ImVec2 F(Vec2 local) const {
    const Vec2 f = p.Frame(local);
    return ImVec2(f.x, f.y);
  }

  // Triangle fan over `points` (local space) with matching normalised (u, v-up) coordinates.
  void Fan(const std::vector<Vec2>& points, const std::vector<Vec2>& uvs, const UvMap* map, ImU32 col) {
    // Clipping can leave an empty outline, and (n - 2) below would then go negative.
    if (points.size() < 3) return;
    const int n = static_cast<int>(points.size());
    // Reserve before reading the current index: with 16-bit indices ImGui may start a new vertex
    // offset here and reset that index to 0. The base must also be read before the vertices are
    // written, since each write advances it. Four points take 4 vertices and 6 indices: (0, 1, 2)
    // and (0, 2, 3).
    dl.PrimReserve((n - 2) * 3, n);
    const ImDrawIdx base = static_cast<ImDrawIdx>(dl._VtxCurrentIdx);
    // Without a map each vertex samples the white pixel, so the plain vertex colour comes out.
    for (int i = 0; i < n; ++i) dl.PrimWriteVtx(F(points[i]), map ? map->At(uvs[i].x, uvs[i].y) : white, col);
    for (int i = 1; i + 1 < n; ++i) {
      dl.PrimWriteIdx(base);
      dl.PrimWriteIdx(static_cast<ImDrawIdx>(base + i));
      dl.PrimWriteIdx(static_cast<ImDrawIdx>(base + i + 1));
    }
  }

  // A rectangle piece: local [l0, l1] showing normalised texture part [t0, t1].
  void Piece(Vec2 l0, Vec2 l1, Vec2 t0, Vec2 t1, const UvMap* map, ImU32 col) {
    // Drops the empty rows and columns that a sliced picture has when a border is 0 or the centre
    // has been squeezed away.
    if (l1.x <= l0.x || l1.y <= l0.y) return;
    Fan({l0, Vec2(l1.x, l0.y), l1, Vec2(l0.x, l1.y)}, {t0, Vec2(t1.x, t0.y), t1, Vec2(t0.x, t1.y)}, map, col);
  }

  ImDrawList& dl;
  const Placement& p;
  ImVec2 white;
};

// The outline of the unit square with corners rounded by (rx, ry) (fractions of the width and
// height), counter-clockwise with y up.
std::vector<Vec2> Outline(float rx, float ry) {
  // One radius near 0 is enough to make square corners. The negated tests send NaN here too.
  if (!(rx > 1e-4f) || !(ry > 1e-4f)) return {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // At one half, neighbouring arcs meet in the middle of a side; beyond that they would cross and
  // the outline would no longer be convex.
  rx = std::min(rx, 0.5f);
  ry = std::min(ry, 0.5f);
  std::vector<Vec2> out;
  // Bottom right, top right, top left, bottom left, matching the start angles below: the first arc
  // runs from -90 to 0 degrees. Both arrays must keep the same order.
  const Vec2 centres[4] = {{1 - rx, ry}, {1 - rx, 1 - ry}, {rx, 1 - ry}, {rx, ry}};
  static constexpr float starts[4] = {-90.0f, 0.0f, 90.0f, 180.0f};
  constexpr int kSteps = 10;
  // Unit directions for all four corners, worked out once on the first call: 11 points a corner, 9
  // degrees apart, 44 in all. Each call then only scales and shifts them.
  static const auto turns = [] {
    std::array<Vec2, 4 * (kSteps + 1)> t{};
    for (int c = 0; c < 4; ++c)
      for (int i = 0; i <= kSteps; ++i) {
        const float a = glm::radians(starts[c] + 90.0f * i / kSteps);
        t[static_cast<std::size_t>(c * (kSteps + 1) + i)] = Vec2(std::cos(a), std::sin(a));
      }
    return t;
  }();
  out.reserve(turns.size());
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i <= kSteps; ++i) out.push_back(centres[c] + turns[static_cast<std::size_t>(c * (kSteps + 1) + i)] * Vec2(rx, ry));
  return out;
}

// The part of a convex outline on the inner side of the line through `p` with normal `n`.
std::vector<Vec2> ClipHalfPlane(const std::vector<Vec2>& poly, Vec2 p, Vec2 n) {
  // Walks the edges, keeping each vertex on the inner side and adding a point where an edge
  // crosses the line. For the unit square with p = (0.25, 0) and n = (-1, 0), (0, 0) has distance
  // 0.25 and stays, (1, 0) has -0.75 and goes, and the edge is cut at 0.25 / (0.25 + 0.75), giving
  // (0.25, 0). The result is empty if the whole outline lies outside.
  std::vector<Vec2> out;
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const Vec2 a = poly[i], b = poly[(i + 1) % poly.size()];
    const float da = glm::dot(a - p, n), db = glm::dot(b - p, n);
    if (da >= 0) out.push_back(a);
    // The two distances lie on different sides here, so da - db cannot be 0.
    if ((da >= 0) != (db >= 0)) out.push_back(a + (b - a) * (da / (da - db)));
  }
  return out;
}

// Radial fill: the part of a convex outline seen from `centre` between the angles a0 and
// a0 + dir * sweep (degrees, y up), as a fan (centre first).
std::vector<Vec2> RadialFan(const std::vector<Vec2>& outline, Vec2 centre, float a0, float sweep, float dir) {
  // Casts a ray from the centre at the given angle and returns where it leaves the outline,
  // solving centre + d * t = p + e * u for each edge. From the middle of the unit square, 90
  // degrees gives t = 0.5 and the point (0.5, 1). If nothing is hit, the centre itself comes back.
  auto boundary = [&](float deg) {
    const float r = glm::radians(deg);
    const Vec2 d(std::cos(r), std::sin(r));
    float best = 0.0f;
    for (std::size_t i = 0; i < outline.size(); ++i) {
      const Vec2 p = outline[i], e = outline[(i + 1) % outline.size()] - p;
      const float den = d.x * e.y - d.y * e.x;
      if (std::fabs(den) < 1e-9f) continue;
      const Vec2 w = p - centre;
      const float t = (w.x * e.y - w.y * e.x) / den;
      const float u = (w.x * d.y - w.y * d.x) / den;
      // The farthest hit counts, because the centre may lie on the outline and touch its own edges
      // at t = 0. The slack on u keeps a ray through a corner from slipping between two edges.
      if (u >= -1e-5f && u <= 1 + 1e-5f && t > best) best = t;
    }
    return centre + d * best;
  };
  std::vector<std::pair<float, Vec2>> corners;
  for (Vec2 c : outline) {
    const Vec2 d = c - centre;
    // A quarter fill has its centre on a corner of the square, and that corner has no direction to
    // compare.
    if (glm::length(d) < 1e-6f) continue;
    // The turn from a0 to the corner in the fill direction. From 90 degrees clockwise, the corner
    // at 45 gives 45 and the one at 135 gives -45, which wraps to 315. The second fmod is needed
    // because fmod keeps the sign of its input.
    float delta = (glm::degrees(std::atan2(d.y, d.x)) - a0) * dir;
    delta = std::fmod(std::fmod(delta, 360.0f) + 360.0f, 360.0f);
    // Corners right at either end are left out, since the boundary points already stand there.
    if (delta > 1e-3f && delta < sweep - 1e-3f) corners.emplace_back(delta, c);
  }
  // The outline runs counter-clockwise from its own first corner, while the fill may run the other
  // way and start anywhere; the fan needs its points in order of turn. A clockwise quarter from
  // the top of the square becomes centre, (0.5, 1), (1, 1), (1, 0.5).
  std::sort(corners.begin(), corners.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<Vec2> out{centre, boundary(a0)};
  for (const auto& c : corners) out.push_back(c.second);
  out.push_back(boundary(a0 + dir * sweep));
  return out;
}

// p0 is the top-left and p1 the bottom-right corner in frame pixels, y down. Sizes follow the half
// width rx and the half height ry, so round shapes become ellipses in a rectangle that is not
// square; line widths follow the smaller half.
void DrawShape(ImDrawList& dl, const std::string& name, ImVec2 p0, ImVec2 p1, ImU32 col, const Image& image) {
  const ImVec2 c((p0.x + p1.x) * 0.5f, (p0.y + p1.y) * 0.5f);
  const float rx = (p1.x - p0.x) * 0.5f, ry = (p1.y - p0.y) * 0.5f;
  const float m = std::min(rx, ry);
  // Adds segments + 1 points, both ends included, to ImGui's current path; the fill or stroke that
  // follows uses them up and clears the path.
  auto ellipsePath = [&](float sx, float sy, float a0, float a1, int segments) {
    for (int i = 0; i <= segments; ++i) {
      const float a = a0 + (a1 - a0) * i / segments;
      dl.PathLineTo(ImVec2(c.x + std::cos(a) * sx, c.y + std::sin(a) * sy));
    }
  };
  // More pixels get more segments: a half size of 50 gives 40.
  const int seg = std::clamp(static_cast<int>(m * 0.8f), 16, 96);
  if (name == "Circle") {
    // Stops one step short of the full turn, so the first point is not repeated at the end. The
    // seg points then lie exactly 1/seg of a turn apart.
    ellipsePath(rx, ry, 0.0f, 2.0f * IM_PI * (1.0f - 1.0f / seg), seg - 1);
    dl.PathFillConvex(col);
  } else if (name == "Ring") {
    // A stroke is centred on its path, so the path is drawn in by half the thickness and the
    // ring's outer edge touches the rectangle.
    const float th = std::max(1.0f, m * 0.2f);
    // A Filled ring shows its fill amount as an arc from the top, like a progress ring.
    float amount = image.type == ImageType::Filled ? image.ClampedFillAmount() : 1.0f;
    if (amount <= 0.0f) return;
    const float dir = image.fillClockwise ? 1.0f : -1.0f;  // screen y is down: + is clockwise
    const float a0 = -IM_PI * 0.5f;
    if (amount >= 1.0f) {
      ellipsePath(rx - th * 0.5f, ry - th * 0.5f, 0.0f, 2.0f * IM_PI * (1.0f - 1.0f / seg), seg - 1);
      dl.PathStroke(col, ImDrawFlags_Closed, th);
    } else {
      // An amount of 0.25 clockwise runs from -90 to 0 degrees, top to right, with a quarter of
      // the segments but at least 4.
      ellipsePath(rx - th * 0.5f, ry - th * 0.5f, a0, a0 + dir * 2.0f * IM_PI * amount, std::max(4, int(seg * amount)));
      dl.PathStroke(col, 0, th);
    }
  } else if (name == "Spinner") {
    // An open ring whose tail fades out behind its head (the head leads clockwise).
    const float th = std::max(1.5f, m * 0.18f);
    // A stroked path has a single colour, so the fade is made of 28 short strokes over 0.8 of a
    // turn. Opacity grows with the square of k: the 14th piece has k = 0.5 and a quarter of the
    // alpha. Nothing here reads a clock, so the spinner turns only if its element is rotated.
    const int parts = 28;
    const float span = 2.0f * IM_PI * 0.8f;
    const float alpha = static_cast<float>((col >> IM_COL32_A_SHIFT) & 0xFF) / 255.0f;
    for (int i = 0; i < parts; ++i) {
      const float a = -IM_PI * 0.5f + span * i / parts;
      const float b = -IM_PI * 0.5f + span * (i + 1) / parts;
      const float k = static_cast<float>(i + 1) / parts;
      const ImU32 ci = (col & ~IM_COL32_A_MASK) | (static_cast<ImU32>(alpha * k * k * 255.0f + 0.5f) << IM_COL32_A_SHIFT);
      dl.PathLineTo(ImVec2(c.x + std::cos(a) * (rx - th * 0.5f), c.y + std::sin(a) * (ry - th * 0.5f)));
      dl.PathLineTo(ImVec2(c.x + std::cos(b) * (rx - th * 0.5f), c.y + std::sin(b) * (ry - th * 0.5f)));
      dl.PathStroke(ci, 0, th);
    }
    const float head = -IM_PI * 0.5f + span;
    dl.AddCircleFilled(ImVec2(c.x + std::cos(head) * (rx - th * 0.5f), c.y + std::sin(head) * (ry - th * 0.5f)),
                       th * 0.5f, col, 12);
  } else if (name == "Triangle") {
    dl.AddTriangleFilled(ImVec2(p0.x, p1.y), ImVec2(c.x, p0.y), ImVec2(p1.x, p1.y), col);
  } else if (name == "Chevron") {
    // Points right. The path offsets are in half sizes from the top-left corner, so 1 would be the
    // centre and 2 the far edge.
    const float th = std::max(1.5f, m * 0.28f);
    dl.PathLineTo(ImVec2(p0.x + rx * 0.6f, p0.y + ry * 0.3f));
    dl.PathLineTo(ImVec2(p0.x + rx * 1.4f, c.y));
    dl.PathLineTo(ImVec2(p0.x + rx * 0.6f, p1.y - ry * 0.3f));
    dl.PathStroke(col, 0, th);
  } else if (name == "Check") {
    const float th = std::max(1.5f, m * 0.26f);
    dl.PathLineTo(ImVec2(p0.x + rx * 0.36f, p0.y + ry * 1.04f));
    dl.PathLineTo(ImVec2(p0.x + rx * 0.84f, p0.y + ry * 1.52f));
    dl.PathLineTo(ImVec2(p0.x + rx * 1.68f, p0.y + ry * 0.52f));
    dl.PathStroke(col, 0, th);
  } else if (name == "Cross") {
    const float th = std::max(1.5f, m * 0.26f);
    dl.AddLine(ImVec2(p0.x + rx * 0.4f, p0.y + ry * 0.4f), ImVec2(p1.x - rx * 0.4f, p1.y - ry * 0.4f), col, th);
    dl.AddLine(ImVec2(p1.x - rx * 0.4f, p0.y + ry * 0.4f), ImVec2(p0.x + rx * 0.4f, p1.y - ry * 0.4f), col, th);
  }
}

// The picture is the sprite's own texture, else the built-in shape of its name, else the
// registered picture. If none is found, the rectangle is filled with the plain colour.
void DrawImage(ImDrawList& dl, const Placement& p, const UiDrawItem& item, const Image& image, ImVec2 white) {
  Rect r = item.localRect;
  const ImU32 col = Col(item.color);
  // Later steps divide by the width and height, so empty rectangles have to stop here.
  if ((col >> IM_COL32_A_SHIFT) == 0 || r.width <= 0.0f || r.height <= 0.0f) return;
  ItemPainter painter(dl, p, white);

  // A shared copy, so the texture cannot go away while its geometry is being built.
  std::shared_ptr<Texture> texture = image.sprite.texture;
  const std::string& name = image.sprite.name;
  if (!texture && !name.empty()) {
    if (UiPictures::IsShape(name)) {
      const ImVec2 a = painter.F(Vec2(r.x, r.y + r.height)), b = painter.F(Vec2(r.x + r.width, r.y));
      DrawShape(dl, name, ImVec2(std::min(a.x, b.x), std::min(a.y, b.y)), ImVec2(std::max(a.x, b.x), std::max(a.y, b.y)),
                col, image);
      // Shapes leave here, so aspect, corner radius and image type have no effect on them, except
      // that a Ring reads the fill settings.
      return;
    }
    texture = UiPictures::Find(name);
  }
  UvMap map;
  map.uv = image.sprite.uv;
  if (texture) map.flip = !texture->IsRenderTexture();
  const UvMap* uvs = texture ? &map : nullptr;

  if (texture && image.preserveAspect && texture->Width() > 0 && texture->Height() > 0) {
    // The aspect is that of the shown part. Half the width of a 200 x 100 texture counts as 100 x
    // 100, aspect 1; in a 300 x 100 rectangle it is drawn 100 wide with 100 free on each side. The
    // lower bound on the uv size avoids dividing by 0.
    const float aspect = (texture->Width() * std::max(1e-6f, map.uv.width)) / (texture->Height() * std::max(1e-6f, map.uv.height));
    if (r.width / r.height > aspect) {
      const float w = r.height * aspect;
      r = Rect(r.x + (r.width - w) * 0.5f, r.y, w, r.height);
    } else {
      const float h = r.width / aspect;
      r = Rect(r.x, r.y + (r.height - h) * 0.5f, r.width, h);
    }
  }
  // Paired with the pop after the switch, so a case must leave by break and not by return.
  if (texture) dl.PushTextureID(Tex(texture.get()));
  const Vec2 l0 = r.Min(), l1 = r.Max();
  // Read by Simple and Filled only. A radius that is negative or not finite means square corners.
  const float radius = std::isfinite(image.cornerRadius) ? std::max(0.0f, image.cornerRadius) : 0.0f;
  const float maxRadius = std::min(r.width, r.height) * 0.5f;

  switch (image.type) {
    case ImageType::Simple:
      if (radius > 0.0f) {
        // ImGui's rounded helpers take corners and radius in pixels, so the radius is scaled by
        // p.s. They write frame coordinates like Piece does, so a rotated element still gets its
        // Post step.
        const ImVec2 a = painter.F(Vec2(l0.x, l1.y)), b = painter.F(Vec2(l1.x, l0.y));
        const ImVec2 pa(std::min(a.x, b.x), std::min(a.y, b.y)), pb(std::max(a.x, b.x), std::max(a.y, b.y));
        const float rp = std::min(radius, maxRadius) * p.s;
        if (texture)
          dl.AddImageRounded(Tex(texture.get()), pa, pb, map.At(0, 1), map.At(1, 0), col, rp);
        else
          dl.AddRectFilled(pa, pb, col, rp);
      } else {
        painter.Piece(l0, l1, Vec2(0, 0), Vec2(1, 1), uvs, col);
      }
      break;
    case ImageType::Sliced: {
      // Without a texture size the borders cannot be turned into texture fractions, so the
      // rectangle is filled whole.
      if (!texture || texture->Width() <= 0 || texture->Height() <= 0) {
        painter.Piece(l0, l1, Vec2(0, 0), Vec2(1, 1), uvs, col);
        break;
      }
      // Used as left, bottom, right, top. Negative borders count as 0, and one value that is not
      // finite drops all four.
      Vec4 bd = glm::max(image.sprite.border, Vec4(0.0f));
      if (!std::isfinite(bd.x + bd.y + bd.z + bd.w)) bd = Vec4(0.0f);
      // Borders keep their size; a rectangle smaller than its borders shrinks them evenly.
      const float kx = bd.x + bd.z > r.width ? r.width / (bd.x + bd.z) : 1.0f;
      // Horizontally the same: borders of 30 + 30 in a width of 40 give a factor of 2/3, so each
      // becomes 20 and the centre column vanishes.
      const float ky = bd.y + bd.w > r.height ? r.height / (bd.y + bd.w) : 1.0f;
      const float xs[4] = {l0.x, l0.x + bd.x * kx, l1.x - bd.z * kx, l1.x};
      const float ys[4] = {l0.y, l0.y + bd.y * ky, l1.y - bd.w * ky, l1.y};
      // Size in texels of the shown part. A border is a length in local units on screen and in
      // texels here: 16 of 64 texels is 0.25.
      const float tw = texture->Width() * std::max(1e-6f, map.uv.width), th = texture->Height() * std::max(1e-6f, map.uv.height);
      const float us[4] = {0, std::min(1.0f, bd.x / tw), std::max(0.0f, 1.0f - bd.z / tw), 1};
      const float vs[4] = {0, std::min(1.0f, bd.y / th), std::max(0.0f, 1.0f - bd.w / th), 1};
      for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
          painter.Piece(Vec2(xs[i], ys[j]), Vec2(xs[i + 1], ys[j + 1]), Vec2(us[i], vs[j]), Vec2(us[i + 1], vs[j + 1]), uvs, col);
      break;
    }
    case ImageType::Tiled: {
      if (!texture || texture->Width() <= 0 || texture->Height() <= 0) {
        painter.Piece(l0, l1, Vec2(0, 0), Vec2(1, 1), uvs, col);
        break;
      }
      // One tile per texture pixel size in reference units; at most 64 x 64 tiles.
      const float tw = std::max(r.width / 64.0f, texture->Width() * map.uv.width);
      const float th = std::max(r.height / 64.0f, texture->Height() * map.uv.height);
      if (!(tw > 0.0f) || !(th > 0.0f)) break;
      // The slack keeps rounding errors from adding a last tile of almost no size.
      for (float y = l0.y; y < l1.y - 1e-3f; y += th)
        for (float x = l0.x; x < l1.x - 1e-3f; x += tw) {
          const float x1 = std::min(l1.x, x + tw), y1 = std::min(l1.y, y + th);
          // A tile cut off by the edge shows only that share of the picture: with 5 of 10 units
          // left it ends at u = 0.5. Separate quads let a part of a larger texture repeat, which
          // texture wrapping could not do.
          painter.Piece(Vec2(x, y), Vec2(x1, y1), Vec2(0, 0), Vec2((x1 - x) / tw, (y1 - y) / th), uvs, col);
        }
      break;
    }
    case ImageType::Filled: {
      const float f = image.ClampedFillAmount();
      if (f <= 0.0f) break;
      // Rounded corners round the filled shape too (a ring made of a radial fill and a hole).
      const float rr = std::min(radius, maxRadius);
      // The fill is worked out in the unit square, where a point's position is also its texture
      // coordinate. The picture is therefore uncovered as the amount grows, not squeezed.
      const std::vector<Vec2> outline = Outline(rr / r.width, rr / r.height);
      std::vector<Vec2> norm;
      switch (image.fillMethod) {
        case FillMethod::Horizontal:
          // Origin 1 fills from the right, and other values from the left: an amount of 0.25 keeps
          // x >= 0.75 or x <= 0.25.
          norm = image.fillOrigin == 1 ? ClipHalfPlane(outline, {1 - f, 0}, {1, 0}) : ClipHalfPlane(outline, {f, 0}, {-1, 0});
          break;
        case FillMethod::Vertical:
          // Origin 1 fills from the top, and other values from the bottom.
          norm = image.fillOrigin == 1 ? ClipHalfPlane(outline, {0, 1 - f}, {0, 1}) : ClipHalfPlane(outline, {0, f}, {0, -1});
          break;
        case FillMethod::Radial90:
        case FillMethod::Radial180:
        case FillMethod::Radial360: {
          // Wraps whatever origin is given into 0..3, negative ones too: -1 becomes 3.
          const int o = ((image.fillOrigin % 4) + 4) % 4;
          float total = 360.0f, start = -90.0f + 90.0f * o;
          Vec2 centre(0.5f, 0.5f);
          if (image.fillMethod == FillMethod::Radial180) {
            const Vec2 centres[4] = {{0.5f, 0}, {1, 0.5f}, {0.5f, 1}, {0, 0.5f}};
            centre = centres[o];
            total = 180.0f;
            start = 180.0f - 90.0f * o;
          } else if (image.fillMethod == FillMethod::Radial90) {
            // The centre is the corner the fill turns about. Origin 0 is the bottom left and
            // starts at 90 degrees, straight up, sweeping clockwise to 0 along the bottom edge.
            const Vec2 centres[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
            centre = centres[o];
            total = 90.0f;
            start = 90.0f - 90.0f * o;
          }
          // Clockwise turns to smaller angles (y up); partial turns start at the other end when
          // counter-clockwise.
          float dir = -1.0f;
          if (!image.fillClockwise) {
            dir = 1.0f;
            // The same quarter filled counter-clockwise starts at 90 - 90 = 0 and sweeps up to 90.
            // A full circle keeps its start, as both directions begin at the same place.
            if (total < 360.0f) start -= total;
          }
          // A full amount takes the outline as it is; no rays are needed.
          if (f >= 1.0f) {
            norm = outline;
          } else {
            norm = RadialFan(outline, centre, start, total * f, dir);
          }
          break;
        }
      }
      std::vector<Vec2> pts;
      for (Vec2 n : norm) pts.push_back(l0 + n * r.Size());
      painter.Fan(pts, norm, uvs, col);
      break;
    }
  }
  if (texture) dl.PopTextureID();
}

// Uses only the texture it is given and looks up no names. Without one, the rectangle is a plain
// block of colour.
void DrawRawImage(ImDrawList& dl, const Placement& p, const UiDrawItem& item, const RawImage& raw, ImVec2 white) {
  const Rect r = item.localRect;
  const ImU32 col = Col(item.color);
  if ((col >> IM_COL32_A_SHIFT) == 0 || r.width <= 0.0f || r.height <= 0.0f) return;
  ItemPainter painter(dl, p, white);
  if (!raw.texture) {
    painter.Piece(r.Min(), r.Max(), Vec2(0), Vec2(1), nullptr, col);
    return;
  }
  UvMap map;
  map.uv = raw.uvRect;
  map.flip = !raw.texture->IsRenderTexture();
  dl.PushTextureID(Tex(raw.texture.get()));
  painter.Piece(r.Min(), r.Max(), Vec2(0), Vec2(1), &map, col);
  dl.PopTextureID();
}

// What a field being edited adds to its text: the caret and the selection, in code points of
// the shown text.
struct TextEditMarks {
  int caret = -1;  // -1: no caret (none, or blinked off)
  int selectionStart = 0, selectionEnd = 0;
  Color selectionColor;
  bool HasSelection() const { return selectionEnd > selectionStart; }
};

// Everything comes from a single layout, painted in order: selection band, letters, caret.
// `raster` is the number of output pixels per canvas pixel; it affects the choice of baked font
// and the snapping of letters, not where lines break on purpose of layout units.
void DrawTextItem(ImDrawList& dl, const Placement& p, const UiDrawItem& item, const Text& text,
                  const TextEditMarks& marks, float raster) {
  const Rect r = item.localRect;
  const std::vector<TextRun>& runs = text.Runs();
  const int caret = marks.caret;
  // An empty text still goes on when it has a caret, so that an empty field shows where typing
  // starts.
  if ((runs.empty() && caret < 0) || !(item.groupAlpha > 0.0f)) return;
  TextStyle style;
  style.size = text.fontSize;
  style.lineSpacing = text.lineSpacing;
  // Alignments count in rows of three: 5 gives 5 % 3 = 2, right, and 5 / 3 = 1, middle. This
  // relies on the order of both alignment enums.
  const int anchor = static_cast<int>(text.alignment);
  style.alignH = static_cast<TextAlignH>(anchor % 3);
  style.alignV = static_cast<TextAlignV>(anchor / 3);
  style.wrap = text.horizontalOverflow == WrapMode::Wrap;
  style.clipLines = text.verticalOverflow == WrapMode::Wrap;
  style.shrinkToFit = text.bestFit;
  // The layout is in local units; only the font choice depends on the scale. Size 36 at p.s = 0.5
  // and raster 2 picks a face for 36 output pixels.
  const TextLayout layout = LayoutRuns(runs, style, std::max(0.0f, r.width), std::max(0.0f, r.height), p.s * raster);
  const Color tint = text.Tint();
  // Layout positions run down from the top-left corner while local y runs up, so y is subtracted
  // wherever the two meet.
  const Vec2 topLeft(r.x, r.y + r.height);
  // Rounding helps only in a direct placement; in a rotated frame whole numbers are not whole
  // pixels.
  auto snap = [&](Vec2 v) { return p.direct ? glm::round(v) : v; };
  // The selection: a band behind the selected letters of each piece of a line they cover.
  if (marks.HasSelection()) {
    const std::string shown = text.PlainText();
    // Marks count code points, but segments hold byte offsets. In "éa" the first letter takes two
    // bytes, so a selection starting at 1 begins at byte 2.
    const int from = static_cast<int>(utf8::Prefix(shown, marks.selectionStart).size());
    const int to = static_cast<int>(utf8::Prefix(shown, marks.selectionEnd).size());
    const Color sc = marks.selectionColor;
    const ImU32 col = Col(Color(sc.r, sc.g, sc.b, sc.a * item.groupAlpha));
    for (const TextSegment& seg : layout.segments) {
      const int a = std::max(from, seg.sourceBegin), b = std::min(to, seg.sourceEnd);
      if (b <= a || (col >> IM_COL32_A_SHIFT) == 0) continue;
      // Offsets are made relative to the piece and held within its text, so the prefixes measured
      // below stay inside the string.
      const std::size_t na = std::min<std::size_t>(seg.text.size(), static_cast<std::size_t>(a - seg.sourceBegin));
      const std::size_t nb = std::min<std::size_t>(seg.text.size(), static_cast<std::size_t>(b - seg.sourceBegin));
      const float x0 = Fonts::Width(seg.font, seg.size, std::string_view(seg.text.data(), na));
      const float x1 = Fonts::Width(seg.font, seg.size, std::string_view(seg.text.data(), nb));
      const Vec2 lt = snap(p.Frame(Vec2(topLeft.x + seg.position.x + x0, topLeft.y - seg.position.y)));
      const Vec2 rb = snap(p.Frame(Vec2(topLeft.x + seg.position.x + x1, topLeft.y - seg.position.y - seg.size)));
      dl.AddRectFilled(ImVec2(lt.x, lt.y), ImVec2(rb.x, rb.y), col);
    }
  }
  for (const TextSegment& seg : layout.segments) {
    if (seg.text.empty() || !seg.font) continue;
    const Color c(seg.color.r * tint.r, seg.color.g * tint.g, seg.color.b * tint.b, seg.color.a * tint.a * item.groupAlpha);
    const ImU32 col = Col(c);
    if ((col >> IM_COL32_A_SHIFT) == 0) continue;
    const Vec2 local(topLeft.x + seg.position.x, topLeft.y - seg.position.y);
    Vec2 f = p.Frame(local);
    // With raster 1.5, x = 10.2 becomes 15.3 output pixels, rounds to 15 and goes back to 10.
    if (p.direct) f = glm::round(f * raster) / raster;  // glyphs on whole output pixels
    dl.AddText(ImFontOf(seg.font), seg.size * p.s, ImVec2(f.x, f.y), col, seg.text.data(), seg.text.data() + seg.text.size());
  }
  if (caret < 0) return;
  // The caret: a bar the height of the line, after `caret` code points of the shown text.
  const std::string shown = text.PlainText();
  const int offset = static_cast<int>(utf8::Prefix(shown, caret).size());
  Vec2 at(0.0f);
  float height = text.fontSize * layout.scaleApplied;
  bool placed = false;
  // The loop does not stop at the first match. An offset where one piece ends and the next begins
  // belongs to both, and the later piece wins, which puts the caret at the start of a new line
  // when the two share that offset.
  for (const TextSegment& seg : layout.segments) {
    if (offset < seg.sourceBegin || offset > seg.sourceEnd) continue;
    const std::string_view before(seg.text.data(), std::min<std::size_t>(seg.text.size(), offset - seg.sourceBegin));
    at = seg.position + Vec2(Fonts::Width(seg.font, seg.size, before), 0.0f);
    height = seg.size;
    placed = true;
  }
  if (!placed) {
    // No text yet: where the alignment would start a line.
    const float w = std::max(0.0f, r.width), h = std::max(0.0f, r.height);
    at.x = style.alignH == TextAlignH::Left ? 0.0f : style.alignH == TextAlignH::Center ? w * 0.5f : w;
    at.y = style.alignV == TextAlignV::Top ? 0.0f : style.alignV == TextAlignV::Middle ? (h - height) * 0.5f : h - height;
  }
  const Color c = item.color;
  Vec2 a = p.Frame(Vec2(topLeft.x + at.x, topLeft.y - at.y)), b = p.Frame(Vec2(topLeft.x + at.x, topLeft.y - at.y - height));
  // 6% of the line height, at least one pixel: a 50-pixel line gets a 3-pixel bar.
  const float w = std::max(1.0f, height * p.s * 0.06f);
  if (p.direct) {
    a = glm::round(a);
    b = glm::round(b);
  }
  // The opacity has a floor, so the caret stays visible in faint text but still fades with its
  // group.
  dl.AddRectFilled(ImVec2(a.x, a.y), ImVec2(b.x + w, b.y), Col(Color(c.r, c.g, c.b, std::max(c.a, 0.85f * item.groupAlpha))));
}

// A world-space element seen by the main camera: its local space to the screen, linearised at
// the element's centre (name tags are small).
bool WorldToScreen(const UiDrawItem& item, Mat4& out) {
  Camera* cam = Camera::Main();
  if (!cam || !item.canvas) return false;
  if ((Layers::Mask(item.canvas->GetGameObject().layer) & cam->cullingMask) == 0) return false;
  const Rect r = item.localRect;
  const Vec2 c = r.Center();
  // At least 1, so an element of zero size still has a step to measure and no division by 0.
  const float hx = std::max(1.0f, r.width * 0.5f), hy = std::max(1.0f, r.height * 0.5f);
  auto project = [&](Vec2 local, Vec3& s) {
    const Vec4 w = item.localToWorld * Vec4(local, 0.0f, 1.0f);
    s = cam->WorldToScreenPoint(Vec3(w));
    // Points at or before the near plane would project to meaningless positions.
    return s.z > cam->nearClipPlane && std::isfinite(s.x) && std::isfinite(s.y);
  };
  Vec3 pc, px, py;
  if (!project(c, pc) || !project(c + Vec2(hx, 0), px) || !project(c + Vec2(0, hy), py)) return false;
  const Vec2 dx = (Vec2(px) - Vec2(pc)) / hx, dy = (Vec2(py) - Vec2(pc)) / hy;
  out = Mat4(1.0f);
  out[0] = Vec4(dx, 0, 0);
  out[1] = Vec4(dy, 0, 0);
  // The local origin is the pivot, not the centre, so its place is found by stepping back. A
  // centre (10, 5) seen at (400, 300) with 2 pixels per unit puts the origin at (380, 290).
  out[3] = Vec4(Vec2(pc) - dx * c.x - dy * c.y, 0, 1);
  return true;
}

}  // namespace

// Registering a name again replaces its picture, and images that use the name show the new one
// from their next drawing, as the lookup is done each time. A null texture removes the name. An
// empty name is ignored, because DrawImage takes it to mean no picture.
void UiPictures::Register(const std::string& name, std::shared_ptr<Texture> texture) {
  if (name.empty()) return;
  if (!texture) {
    Unregister(name);
    return;
  }
  Registry()[name] = std::move(texture);
}

void UiPictures::Unregister(const std::string& name) { Registry().erase(name); }

std::shared_ptr<Texture> UiPictures::Find(const std::string& name) {
  // find, not operator[], so that asking for an unknown name adds no null entry.
  auto it = Registry().find(name);
  return it == Registry().end() ? nullptr : it->second;
}

bool UiPictures::IsShape(const std::string& name) {
  for (const char* s : kShapes)
    if (name == s) return true;
  return false;
}

void InstallTextMeasure() {
  // The size a text wants, for the toolkit's layout. Alignment and best fit are not passed on, so
  // a text set to shrink reports its full size. A wrap width of 0 or less means no wrapping.
  Text::SetMeasure([](const Text& text, float wrapWidth) {
    TextStyle style;
    style.size = text.fontSize;
    style.lineSpacing = text.lineSpacing;
    style.wrap = wrapWidth > 0.0f;
    const TextLayout layout = LayoutRuns(text.Runs(), style, std::max(0.0f, wrapWidth), 0.0f, 1.0f);
    return layout.size;
  });
  // The width of one line without tags, in the text's base style; bold or italic runs inside the
  // text are not considered.
  Text::SetLineMeasure([](const Text& text, std::string_view plain) {
    const bool bold = text.fontStyle == FontStyle::Bold || text.fontStyle == FontStyle::BoldAndItalic;
    const bool italic = text.fontStyle == FontStyle::Italic || text.fontStyle == FontStyle::BoldAndItalic;
    return Fonts::Width(Fonts::Get().Pick(bold, italic, text.fontSize), text.fontSize, plain);
  });
}

void InstallClipboard() {
  // SDL's clipboard needs its video part (a window); before that, or headless, the UI keeps
  // its own.
  UiClipboard::SetBackend(
      []() -> std::optional<std::string> {
        // Tested at each call and not at installation, so the hooks can be installed before the
        // window exists and start working once it does.
        if (!SDL_WasInit(SDL_INIT_VIDEO) || !SDL_HasClipboardText()) return std::nullopt;
        char* raw = SDL_GetClipboardText();
        if (!raw) return std::nullopt;
        std::string out(raw);
        // SDL allocated the text, so it is copied first and then released with SDL's own function.
        SDL_free(raw);
        return out;
      },
      [](std::string_view value) {
        if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
        // A string_view need not end in a zero byte, so it is copied into a string for SDL. SDL
        // returns 0 on success.
        return SDL_SetClipboardText(std::string(value).c_str()) == 0;
      });
}

// In the result, `items` counts what was looked at and `drawn` what actually added vertices. The
// items' pointers have to stay valid for the whole call.
UiDrawStats DrawUiItems(UiCanvas& canvas, const std::vector<UiDrawItem>& items) {
  UiDrawStats stats;
  ImDrawList& dl = UiCanvasAccess::DrawList(canvas);
  const float screenH = canvas.PixelSize().y;
  const ImVec2 white = dl._Data->TexUvWhitePixel;
  // The field being edited shows a blinking caret in its text.
  const Text* caretText = nullptr;
  int caret = -1;
  if (EventSystem* events = EventSystem::Current())
    if (GameObject* selected = events->SelectedGameObject())
      if (auto* field = selected->GetComponent<InputField>(); field && field->IsFocused() && field->IsActiveAndEnabled()) {
        // The blink restarts when the field or its caret moves, so the caret shows while typing.
        static const InputField* blinkField = nullptr;
        static int blinkCaret = -1;
        static double blinkStart = 0.0;
        Engine* engine = Engine::TryCurrent();
        const double now = engine ? engine->TimeSeconds() : 0.0;
        // The last test restarts the blink when the clock has gone back, as with a new engine.
        // Without an engine the time is 0 and the caret stays lit.
        if (field != blinkField || field->CaretPosition() != blinkCaret || now < blinkStart) {
          blinkField = field;
          blinkCaret = field->CaretPosition();
          blinkStart = now;
        }
        // Set even while the caret is blinked off, because the selection must still be drawn.
        caretText = field->textComponent.Get();
        // Lit for 0.55 s of each second: 2.3 s after the start it shows, at 2.7 s it is hidden.
        if (std::fmod(now - blinkStart, 1.0) < 0.55) caret = field->CaretPosition();
      }
  TextEditMarks marks;
  if (caretText) {
    if (EventSystem* events = EventSystem::Current())
      if (GameObject* selected = events->SelectedGameObject())
        if (auto* field = selected->GetComponent<InputField>()) {
          marks.selectionStart = field->SelectionStart();
          marks.selectionEnd = field->SelectionEnd();
          marks.selectionColor = field->selectionColor;
          // The caret blinks where nothing is selected; a selection shows steadily instead.
          marks.caret = caret >= 0 && !field->HasSelection() ? caret : -1;
        }
  }
  auto draw = [&](const UiDrawItem& item) {
    ++stats.items;
    // Texts go on even at zero alpha, since the caret has its own minimum opacity.
    if (!item.graphic || (!(item.color.a > 0.0f) && item.graphic->Kind() != GraphicKind::Text)) return;
    const Rect& lr = item.localRect;
    if (!std::isfinite(lr.x) || !std::isfinite(lr.y) || !std::isfinite(lr.width) || !std::isfinite(lr.height)) return;
    Mat4 toScreen = item.localToScreen;
    if (item.worldSpace && !WorldToScreen(item, toScreen)) return;
    Placement p;
    if (!MakePlacement(toScreen, screenH, p)) return;
    // Leave out what lies wholly off the screen or outside its scroll viewport (long lists).
    // Texts may spill out of their rectangles, so they get a margin of their own size.
    {
      const bool text = item.graphic->Kind() == GraphicKind::Text;
      // A text of 100 x 20 gets 120 units at each side and 40 above and below.
      const float mx = text ? lr.width + lr.height : 0.0f, my = text ? lr.height * 2.0f : 0.0f;
      Vec2 lo(INFINITY), hi(-INFINITY);
      for (Vec2 c : {Vec2(lr.x - mx, lr.y - my), Vec2(lr.x + lr.width + mx, lr.y - my), Vec2(lr.x - mx, lr.y + lr.height + my),
                     Vec2(lr.x + lr.width + mx, lr.y + lr.height + my)}) {
        const Vec2 f = p.Frame(c);
        // Rotated corners are taken to their final place first, so the box compared with the view
        // is the one seen in the picture.
        const Vec2 q = p.direct ? f : p.Post(f);
        lo = glm::min(lo, q);
        hi = glm::max(hi, q);
      }
      Rect view(0.0f, 0.0f, canvas.PixelSize().x, screenH);  // picture pixels, y down
      // Clip rectangles are in screen space with y up, so the top edge in the picture is the
      // screen height less y and height.
      if (item.clipped) view = view.Intersect(Rect(item.clipRect.x, screenH - item.clipRect.y - item.clipRect.height,
                                                   item.clipRect.width, item.clipRect.height));
      if (hi.x < view.x || hi.y < view.y || lo.x > view.x + view.width || lo.y > view.y + view.height) return;
    }
    // Taken before painting, so that the Post step and the count below touch this item's vertices
    // only.
    const int firstVertex = dl.VtxBuffer.Size;
    if (item.clipped) {
      const Rect c = item.clipRect;
      // Returns before the push, so no pop is owed. A painter may return early, but this lambda
      // must not do so between push and pop.
      if (c.width <= 0.0f || c.height <= 0.0f) return;
      dl.PushClipRect(ImVec2(c.x, screenH - c.y - c.height), ImVec2(c.x + c.width, screenH - c.y), true);
    }
    // Only these classes report these kinds.
    switch (item.graphic->Kind()) {
      case GraphicKind::Image:
        DrawImage(dl, p, item, *static_cast<const Image*>(item.graphic), white);
        break;
      case GraphicKind::RawImage:
        DrawRawImage(dl, p, item, *static_cast<const RawImage*>(item.graphic), white);
        break;
      case GraphicKind::Text:
        DrawTextItem(dl, p, item, *static_cast<const Text*>(item.graphic),
                     item.graphic == caretText ? marks : TextEditMarks{}, canvas.RasterScale());
        break;
      case GraphicKind::Other:
        break;
    }
    if (item.clipped) dl.PopClipRect();
    // The painters and ImGui's helpers wrote frame coordinates; this turns them all in one place,
    // so none of them needs to know about rotation. Direct items are already in place, and moving
    // them again would shift them twice.
    if (!p.direct)
      for (int i = firstVertex; i < dl.VtxBuffer.Size; ++i) {
        ImVec2& v = dl.VtxBuffer[i].pos;
        const Vec2 q = p.Post(Vec2(v.x, v.y));
        v = ImVec2(q.x, q.y);
      }
    if (dl.VtxBuffer.Size > firstVertex) ++stats.drawn;
  };
  // World-space canvases (name tags) belong to the scene: they go under every screen.
  for (const UiDrawItem& item : items)
    if (item.worldSpace) draw(item);
  // Each pass keeps the list's order, so a later item covers an earlier one.
  for (const UiDrawItem& item : items)
    if (!item.worldSpace) draw(item);
  return stats;
}

// The collected list is a temporary that lives until the call returns, which is long enough
// because the draw list holds finished vertices and not the items.
UiDrawStats DrawUiTree(UiCanvas& canvas) { return DrawUiItems(canvas, CollectUiDrawItems()); }

}  // namespace mq
