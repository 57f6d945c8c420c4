/*
 * Draws anti-aliased shapes and text into a bitmap on the CPU. Rectangles, circles and strokes are
 * first turned into polygon outlines, and FillShapes then rasterises them together by non-zero
 * winding. The direction of an outline therefore matters: overlapping outlines that run the same
 * way merge, while opposite ones cut holes. Text takes its own path, sampling glyphs from the font
 * atlas. Both paths blend over the existing pixels with colours not multiplied by alpha.
 */
#include "platform/render/Painter.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

#include "platform/render/UiCanvasInternal.h"

namespace mq {

namespace {

constexpr int kSubRows = 5;  // vertical samples per pixel; horizontal coverage is exact

bool Finite(Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

std::vector<Vec2> CircleOutline(Vec2 c, float r) {
  // Larger circles get more corners, within limits: radius 20 gives 30, radius 4 is raised from 6
  // to 12.
  const int n = std::clamp(static_cast<int>(r * 1.5f), 12, 256);
  std::vector<Vec2> out;
  out.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
    out.emplace_back(c.x + std::cos(a) * r, c.y + std::sin(a) * r);
  }
  return out;
}

// Shoelace formula. The callers use only the sign, which tells the direction; it is positive for
// the order CircleOutline makes.
float SignedArea(const std::vector<Vec2>& p) {
  float a = 0.0f;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const Vec2 u = p[i], v = p[(i + 1) % p.size()];
    a += u.x * v.y - v.x * u.y;
  }
  return a * 0.5f;
}

}  // namespace

void Painter::FillShapes(const std::vector<std::vector<Vec2>>& outlines, const Color& color) {
  // Written as a negated comparison so that a NaN alpha is turned away too.
  if (target.IsEmpty() || !(color.a > 0.0f)) return;
  // An edge is stored with the smaller y in a; dir remembers which way the outline ran, for the
  // winding count.
  struct Edge {
    Vec2 a, b;
    int dir;
  };
  std::vector<Edge> edges;
  float top = INFINITY, bottom = -INFINITY;
  for (const auto& poly : outlines) {
    if (poly.size() < 3) continue;
    // One non-finite point drops its whole outline, while the others are still painted.
    bool ok = true;
    for (Vec2 p : poly) ok = ok && Finite(p);
    if (!ok) continue;
    for (std::size_t i = 0; i < poly.size(); ++i) {
      Vec2 a = poly[i], b = poly[(i + 1) % poly.size()];
      // A horizontal edge never crosses a sample row, and would divide by zero below.
      if (a.y == b.y) continue;
      const int dir = a.y < b.y ? 1 : -1;
      if (dir < 0) std::swap(a, b);
      edges.push_back(Edge{a, b, dir});
      top = std::min(top, a.y);
      bottom = std::max(bottom, b.y);
    }
  }
  if (edges.empty()) return;
  const int y0 = std::max(0, static_cast<int>(std::floor(top)));
  const int y1 = std::min(target.height - 1, static_cast<int>(std::ceil(bottom)));
  // The spare slots past the width take the end of a span that touches the right border.
  std::vector<float> coverage(static_cast<std::size_t>(target.width) + 2, 0.0f);
  std::vector<std::pair<float, int>> crossings;
  const float w = static_cast<float>(target.width);
  for (int y = y0; y <= y1; ++y) {
    std::fill(coverage.begin(), coverage.end(), 0.0f);
    int minX = target.width, maxX = -1;
    for (int s = 0; s < kSubRows; ++s) {
      // Samples lie in the middle of each fifth of the pixel, at y + 0.1, 0.3, 0.5, 0.7 and 0.9.
      const float sy = static_cast<float>(y) + (static_cast<float>(s) + 0.5f) / kSubRows;
      crossings.clear();
      for (const Edge& e : edges)
        if (sy >= e.a.y && sy < e.b.y) {
          const float t = (sy - e.a.y) / (e.b.y - e.a.y);
          crossings.emplace_back(e.a.x + (e.b.x - e.a.x) * t, e.dir);
        }
      // Winding is counted from left to right, so the crossings must be in order of x.
      std::sort(crossings.begin(), crossings.end());
      int winding = 0;
      for (std::size_t i = 0; i < crossings.size(); ++i) {
        winding += crossings[i].second;
        // Zero means outside all outlines, or in a hole; after the last crossing there is no span
        // left.
        if (winding == 0 || i + 1 >= crossings.size()) continue;
        // A covered span from this crossing to the next, with fractional ends.
        const float xa = std::clamp(crossings[i].first, 0.0f, w), xb = std::clamp(crossings[i + 1].first, 0.0f, w);
        if (xb <= xa) continue;
        const int ia = static_cast<int>(xa), ib = static_cast<int>(xb);
        const float k = 1.0f / kSubRows;
        // Each sub-row adds up to a fifth per pixel. A span from 2.25 to 4.5 gives pixel 2 0.75 /
        // 5 = 0.15, pixel 3 0.2 and pixel 4 0.5 / 5 = 0.1.
        if (ia == ib) {
          coverage[static_cast<std::size_t>(ia)] += (xb - xa) * k;
        } else {
          coverage[static_cast<std::size_t>(ia)] += (static_cast<float>(ia + 1) - xa) * k;
          for (int x = ia + 1; x < ib; ++x) coverage[static_cast<std::size_t>(x)] += k;
          if (ib < target.width) coverage[static_cast<std::size_t>(ib)] += (xb - static_cast<float>(ib)) * k;
        }
        minX = std::min(minX, ia);
        maxX = std::max(maxX, std::min(ib, target.width - 1));
      }
    }
    for (int x = minX; x <= maxX; ++x) {
      // Rounding in the sums can go slightly above 1.
      const float c = std::min(1.0f, coverage[static_cast<std::size_t>(x)]);
      if (c <= 0.0f) continue;
      const float a = std::clamp(color.a, 0.0f, 1.0f) * c;
      const Color d = target.GetPixel(x, y);
      // Source-over blending, divided by the resulting alpha. Over a fully transparent pixel this
      // returns the new colour unchanged, whatever colour that pixel held.
      const float outA = a + d.a * (1.0f - a);
      auto mix = [&](float s, float t) { return outA > 0.0f ? (s * a + t * d.a * (1.0f - a)) / outA : 0.0f; };
      target.SetPixel(x, y, Color(mix(color.r, d.r), mix(color.g, d.g), mix(color.b, d.b), outA));
    }
  }
}

void Painter::FillPolygon(const std::vector<Vec2>& points, const Color& color) { FillShapes({points}, color); }

void Painter::FillRect(Vec2 min, Vec2 max, const Color& color, float radius) {
  if (!Finite(min) || !Finite(max)) return;
  // The corners may be given in either order.
  const Vec2 lo = glm::min(min, max), hi = glm::max(min, max);
  // At most half the shorter side, so corner arcs cannot overlap: a 100 x 40 box asked for 50 gets
  // 20. A non-finite radius means square corners.
  radius = std::isfinite(radius) ? std::clamp(radius, 0.0f, std::min(hi.x - lo.x, hi.y - lo.y) * 0.5f) : 0.0f;
  if (radius <= 0.0f) {
    FillPolygon({lo, Vec2(hi.x, lo.y), hi, Vec2(lo.x, hi.y)}, color);
    return;
  }
  std::vector<Vec2> outline;
  const Vec2 centres[4] = {{hi.x - radius, lo.y + radius}, {hi.x - radius, hi.y - radius}, {lo.x + radius, hi.y - radius},
                           {lo.x + radius, lo.y + radius}};
  const int steps = std::clamp(static_cast<int>(radius), 4, 32);
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i <= steps; ++i) {
      // Each corner sweeps a quarter turn, the first from -90 to 0 degrees. The straight sides
      // come from joining one arc's end to the next one's start.
      const float a = 1.5707963f * (static_cast<float>(c) - 1.0f + static_cast<float>(i) / steps);
      outline.emplace_back(centres[c].x + std::cos(a) * radius, centres[c].y + std::sin(a) * radius);
    }
  FillPolygon(outline, color);
}

void Painter::StrokePolyline(const std::vector<Vec2>& points, float width, const Color& color, bool closed) {
  if (points.empty() || !std::isfinite(width) || width <= 0.0f) return;
  const float h = width * 0.5f;
  std::vector<std::vector<Vec2>> shapes;
  const std::size_t n = points.size();
  // A closed line has one more segment, from the last point back to the first. A single point has
  // none to draw and becomes a round dot.
  const std::size_t segments = closed ? n : n - 1;
  for (std::size_t i = 0; i < segments; ++i) {
    const Vec2 a = points[i], b = points[(i + 1) % n];
    // A bad point removes both segments that touch it, leaving a gap.
    if (!Finite(a) || !Finite(b)) continue;
    const Vec2 d = b - a;
    const float len = glm::length(d);
    if (len < 1e-6f) continue;
    const Vec2 nrm = Vec2(-d.y, d.x) / len * h;
    std::vector<Vec2> quad{a + nrm, b + nrm, b - nrm, a - nrm};
    // A segment and the circle at its end overlap. Run the same way they count 2, which is still
    // inside; run opposite ways they would cancel to 0 and leave a hole.
    if (SignedArea(quad) < 0.0f) std::reverse(quad.begin(), quad.end());
    shapes.push_back(std::move(quad));
  }
  // Round joins and ends; all outlines wind the same way, so the union is painted once.
  for (const Vec2& p : points)
    if (Finite(p)) shapes.push_back(CircleOutline(p, h));
  for (auto& s : shapes)
    if (SignedArea(s) < 0.0f) std::reverse(s.begin(), s.end());
  // Filled in one call, so a translucent stroke is not darker where its pieces overlap.
  FillShapes(shapes, color);
}

void Painter::FillCircle(Vec2 c, float r, const Color& color) {
  if (!Finite(c) || !std::isfinite(r) || r <= 0.0f) return;
  FillPolygon(CircleOutline(c, r), color);
}

void Painter::StrokeCircle(Vec2 c, float r, float width, const Color& color) {
  if (!Finite(c) || !std::isfinite(r) || r <= 0.0f || !std::isfinite(width) || width <= 0.0f) return;
  // A ring: the outer outline one way, the inner the other way round.
  std::vector<Vec2> outer = CircleOutline(c, r + width * 0.5f);
  // Radius 10 with width 4 gives outlines at 12 and 8. When the width reaches twice the radius,
  // the inner outline shrinks to a point and a full disc is painted.
  std::vector<Vec2> inner = CircleOutline(c, std::max(0.0f, r - width * 0.5f));
  if (SignedArea(outer) < 0.0f) std::reverse(outer.begin(), outer.end());
  if (SignedArea(inner) > 0.0f) std::reverse(inner.begin(), inner.end());
  FillShapes({outer, inner}, color);
}

// Picks the font by the same weight and size as Text; returns 0 if no fonts are loaded or the size
// is not positive.
float Painter::TextWidth(std::string_view text, float pixelSize, bool bold) {
  Fonts& fonts = Fonts::Get();
  if (!fonts.Loaded() || !(pixelSize > 0.0f)) return 0.0f;
  return Fonts::Width(fonts.Pick(bold, pixelSize), pixelSize, text);
}

// Returns how far the pen moved in pixels, counting glyphs that fall outside the bitmap, or 0 when
// it cannot draw.
float Painter::Text(Vec2 topLeft, std::string_view text, float pixelSize, const Color& color, bool bold) {
  Fonts& fonts = Fonts::Get();
  if (target.IsEmpty() || !fonts.Loaded() || !(pixelSize > 0.0f) || !Finite(topLeft)) return 0.0f;
  ImFont* font = ImFontOf(fonts.Pick(bold, pixelSize));
  const auto& atlas = fonts.AtlasTexture();
  if (!font || !atlas || !atlas->IsAlphaOnly()) return 0.0f;
  const std::vector<std::uint8_t>& alpha = atlas->Alpha();
  const int aw = atlas->Width(), ah = atlas->Height();
  auto sample = [&](float u, float v) {
    // Bilinear read of the coverage mask at texel coordinates.
    const float x = u * aw - 0.5f, y = v * ah - 0.5f;
    // Texel centres lie at half positions, hence the 0.5 taken off: in an atlas 100 wide, u =
    // 0.105 falls exactly on texel 10. Reads beyond the atlas count as empty.
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const float fx = x - x0, fy = y - y0;
    auto at = [&](int px, int py) {
      if (px < 0 || py < 0 || px >= aw || py >= ah) return 0.0f;
      return alpha[static_cast<std::size_t>(py) * aw + px] / 255.0f;
    };
    return (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
           (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
  };
  // Glyph boxes and advances are stored for the font's own size; from 32 to 16 pixels, an advance
  // of 18 becomes 9.
  const float scale = pixelSize / font->FontSize;
  float penX = topLeft.x;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    unsigned int c = 0;
    // Gives the number of bytes read, so p moves on by whole UTF-8 characters.
    const int n = ImTextCharFromUtf8(&c, p, end);
    if (n <= 0) break;
    p += n;
    const ImFontGlyph* g = font->FindGlyph(static_cast<ImWchar>(c));
    if (!g) continue;
    const float gx0 = penX + g->X0 * scale, gy0 = topLeft.y + g->Y0 * scale;
    const float gx1 = penX + g->X1 * scale, gy1 = topLeft.y + g->Y1 * scale;
    if (g->Visible && gx1 > gx0 && gy1 > gy0) {
      // Clipped to the bitmap, with px1 and py1 exclusive.
      const int px0 = std::max(0, static_cast<int>(std::floor(gx0))), px1 = std::min(target.width, static_cast<int>(std::ceil(gx1)));
      const int py0 = std::max(0, static_cast<int>(std::floor(gy0))), py1 = std::min(target.height, static_cast<int>(std::ceil(gy1)));
      for (int py = py0; py < py1; ++py)
        for (int px = px0; px < px1; ++px) {
          // Where the pixel's centre lies within the glyph box, from 0 to 1. For a box from 10.25
          // to 18.25, pixel 12 gives 2.25 / 8 = 0.28, and pixel 18 lies past the end and is
          // skipped.
          const float tx = (px + 0.5f - gx0) / (gx1 - gx0), ty = (py + 0.5f - gy0) / (gy1 - gy0);
          if (tx < 0 || tx > 1 || ty < 0 || ty > 1) continue;
          const float cov = sample(g->U0 + (g->U1 - g->U0) * tx, g->V0 + (g->V1 - g->V0) * ty) * color.a;
          if (cov <= 0.0f) continue;
          const Color under = target.GetPixel(px, py);
          const float outA = cov + under.a * (1.0f - cov);
          Color out;
          out.r = (color.r * cov + under.r * under.a * (1 - cov)) / std::max(outA, 1e-6f);
          out.g = (color.g * cov + under.g * under.a * (1 - cov)) / std::max(outA, 1e-6f);
          out.b = (color.b * cov + under.b * under.a * (1 - cov)) / std::max(outA, 1e-6f);
          out.a = outA;
          target.SetPixel(px, py, out);
        }
    }
    // Done for invisible glyphs such as spaces too, which only move the pen.
    penX += g->AdvanceX * scale;
  }
  return penX - topLeft.x;
}

}  // namespace mq
