#pragma once
// Pictures drawn from data on the CPU, into a Bitmap (engine curves, track maps, rim faces):
// anti-aliased shapes, with or without a window. Show the result with a Texture2D.
//
// Coordinates are pixels of the bitmap, origin at the top-left corner, y down, pixel centres
// at half-integers. Colours blend over what is there by their alpha.
#include <string_view>
#include <vector>

#include "platform/core/Color.h"
#include "platform/core/Math.h"
#include "platform/render/Texture.h"

namespace mq {

class Painter {
 public:
  explicit Painter(Bitmap& target) : target(target) {}

  void Clear(const Color& color) { target.Fill(color); }
  void FillRect(Vec2 min, Vec2 max, const Color& color, float cornerRadius = 0.0f);
  // Any simple or self-crossing polygon (non-zero winding), anti-aliased.
  void FillPolygon(const std::vector<Vec2>& points, const Color& color);
  // Lines of the given width with round joins and ends; overlaps are painted once.
  void StrokePolyline(const std::vector<Vec2>& points, float width, const Color& color, bool closed = false);
  void Line(Vec2 a, Vec2 b, float width, const Color& color) { StrokePolyline({a, b}, width, color); }
  void FillCircle(Vec2 centre, float radius, const Color& color);
  void StrokeCircle(Vec2 centre, float radius, float width, const Color& color);

  // Several outlines filled as one shape (their union): nothing inside is painted twice.
  void FillShapes(const std::vector<std::vector<Vec2>>& outlines, const Color& color);

  // One line of text in the UI's baked fonts, `pixelSize` pixels high, its box's top-left
  // corner at `topLeft`. Returns the width drawn (0 when the fonts are not available).
  float Text(Vec2 topLeft, std::string_view text, float pixelSize, const Color& color, bool bold = false);
  static float TextWidth(std::string_view text, float pixelSize, bool bold = false);

 private:
  Bitmap& target;
};

}  // namespace mq
