#pragma once
// 2D drawing of the user interface. Everything is placed in reference units on a landscape
// 1920 x 1080 layout (origin top-left, y down) that is scaled uniformly to the screen: the
// canvas grows in one direction when the screen's shape differs, so a layout anchored to the
// canvas edges serves phones, tablets and desktops alike. Drawing builds Dear ImGui draw lists
// (shapes, text from the font atlas, pictures) inside the renderer, which turns them into GL
// draws; nothing of ImGui shows here (platform/render/UiCanvasInternal.h is the renderer's view).
// Works headless too: text is measured and laid out the same with or without a window.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Color.h"
#include "platform/core/Math.h"
#include "platform/ui/Graphic.h"  // TextRun, ParseRichText

namespace mq {

// One baked face at one size of the font atlas: a handle that only the renderer looks inside.
class Font;

class Texture;
class Texture2D;

struct UiRect {
  float x = 0, y = 0, w = 0, h = 0;
  float Right() const { return x + w; }
  float Bottom() const { return y + h; }
  Vec2 Center() const { return {x + w * 0.5f, y + h * 0.5f}; }
  bool Contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x < x + w && p.y < y + h; }
  UiRect Intersect(const UiRect& o) const;
};

enum class TextAlignH { Left, Center, Right };
enum class TextAlignV { Top, Middle, Bottom };

struct TextStyle {
  float size = 36.0f;  // line height in reference units
  bool bold = false;
  bool italic = false;
  Color color{1, 1, 1, 1};
  TextAlignH alignH = TextAlignH::Left;
  TextAlignV alignV = TextAlignV::Top;
  bool wrap = true;       // wrap at the box width
  bool richText = true;   // colour, bold, italic and size tags (ParseRichText)
  bool clipLines = false;  // leave out lines that reach below the box (vertical wrap)
  float lineSpacing = 1.0f;
  Color shadowColor{0, 0, 0, 0};  // drop shadow when alpha > 0
  Vec2 shadowOffset{2, 2};
  bool shrinkToFit = false;  // reduce the size (down to half) until the text fits the box
};

// A laid-out piece of a line: draw `text` with `font` at `position` (reference units, top-left).
struct TextSegment {
  const Font* font = nullptr;
  float size = 0.0f;
  Color color;
  Vec2 position{0.0f};
  float width = 0.0f;
  std::string text;
  int sourceBegin = 0;  // byte offsets in the stripped text (for carets and selections)
  int sourceEnd = 0;
};

struct TextLayout {
  std::vector<TextSegment> segments;
  Vec2 size{0.0f};   // width of the longest line, total height
  int lineCount = 0;
  float scaleApplied = 1.0f;  // < 1 when shrunk to fit
};

// The baked fonts (DejaVu Sans regular, bold, oblique and bold oblique, at several sizes) and
// their atlas picture.
class Fonts {
 public:
  static Fonts& Get();
  // The baked font closest above `pixelSize` (or the largest).
  const Font* Pick(bool bold, float pixelSize) const { return Pick(bold, false, pixelSize); }
  const Font* Pick(bool bold, bool italic, float pixelSize) const;
  const std::shared_ptr<Texture2D>& AtlasTexture() const { return atlasTexture; }
  bool Loaded() const { return loaded; }
  const std::string& Error() const { return error; }
  // Width of `text` in `font` at `size` pixels (no tags, one line).
  static float Width(const Font* font, float size, std::string_view text);

  Fonts();
  ~Fonts();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl;
  std::shared_ptr<Texture2D> atlasTexture;
  bool loaded = false;
  std::string error;
};

// Lays text out inside a box of the given width (0: no wrapping). Coordinates are relative to
// the box's top-left corner. `pixelScale` picks the baked font size that will be drawn.
TextLayout LayoutText(std::string_view text, const TextStyle& style, float boxWidth, float boxHeight,
                      float pixelScale = 1.0f);
// The same for runs already split (the UI toolkit's texts cache theirs).
TextLayout LayoutRuns(const std::vector<TextRun>& runs, const TextStyle& style, float boxWidth, float boxHeight,
                      float pixelScale = 1.0f);

class UiCanvas {
 public:
  static constexpr float kReferenceWidth = 1920.0f;
  static constexpr float kReferenceHeight = 1080.0f;

  UiCanvas();
  ~UiCanvas();
  UiCanvas(const UiCanvas&) = delete;
  UiCanvas& operator=(const UiCanvas&) = delete;

  // Starts a new picture for a target of the given size in pixels.
  void Begin(int pixelWidth, int pixelHeight);
  // Output pixels per canvas pixel (the UI is drawn at the window size over a scene rendered
  // smaller); fonts are picked for the output so text stays sharp. Reset to 1 by Begin.
  void SetRasterScale(float scale);
  float RasterScale() const { return rasterScale; }
  // Pixels per reference unit, and the canvas size in reference units (at least 1920 x 1080).
  float Scale() const { return scale; }
  Vec2 Size() const { return size; }
  Vec2 PixelSize() const { return pixelSize; }
  static float ScaleFor(int pixelWidth, int pixelHeight);
  // Reference units to screen pixels (origin bottom-left, y up: the input's space) and back.
  Vec2 ToScreen(Vec2 reference) const;
  Vec2 FromScreen(Vec2 screen) const;

  void FillRect(const UiRect& r, Color c, float rounding = 0.0f);
  void FillRectGradient(const UiRect& r, Color top, Color bottom);
  void StrokeRect(const UiRect& r, Color c, float thickness = 2.0f, float rounding = 0.0f);
  void FillCircle(Vec2 centre, float radius, Color c);
  void StrokeCircle(Vec2 centre, float radius, Color c, float thickness = 2.0f);
  // An arc from angle a0 to a1 (degrees, clockwise from the right on screen).
  void StrokeArc(Vec2 centre, float radius, float a0, float a1, Color c, float thickness = 2.0f);
  void Line(Vec2 a, Vec2 b, Color c, float thickness = 2.0f);
  void Polyline(const std::vector<Vec2>& points, Color c, float thickness = 2.0f, bool closed = false);
  void FillTriangle(Vec2 a, Vec2 b, Vec2 c, Color col);
  void FillConvex(const std::vector<Vec2>& points, Color c);
  // A picture; render textures are flipped so they appear upright. uv in 0..1, top-left origin.
  void DrawImage(const Texture* texture, const UiRect& r, Color tint = Color(1, 1, 1, 1),
                 Vec2 uv0 = Vec2(0, 0), Vec2 uv1 = Vec2(1, 1), float rounding = 0.0f);
  void DrawText(const UiRect& box, std::string_view text, const TextStyle& style);
  void DrawLayout(const UiRect& box, const TextLayout& layout, float opacity = 1.0f);
  Vec2 MeasureText(std::string_view text, const TextStyle& style, float wrapWidth = 0.0f) const;

  // State stacks. Clips intersect; opacities multiply; transforms compose (reference units).
  void PushClipRect(const UiRect& r);
  void PopClipRect();
  void PushOpacity(float alpha);
  void PopOpacity();
  float Opacity() const { return opacity.back(); }
  // Affine transform: p' = m * (p, 1).
  void PushTransform(const glm::mat3& m);
  void PopTransform();
  // Rotation (degrees, clockwise on screen) and scale about a pivot.
  static glm::mat3 RotateScaleAbout(Vec2 pivot, float degrees, Vec2 scale);

  std::size_t VertexCount() const;
  std::size_t CommandCount() const;

 private:
  friend struct UiCanvasAccess;
  struct Impl;
  void BeginPrimitive();
  void EndPrimitive();
  unsigned int Col(Color c) const;
  Vec2 P(Vec2 reference) const { return reference * scale; }
  std::unique_ptr<Impl> impl;
  float scale = 1.0f;
  float rasterScale = 1.0f;
  Vec2 size{kReferenceWidth, kReferenceHeight};
  Vec2 pixelSize{kReferenceWidth, kReferenceHeight};
  std::vector<float> opacity{1.0f};
  std::vector<glm::mat3> transforms{glm::mat3(1.0f)};
  std::vector<UiRect> clips;
  int primitiveStart = 0;
};

}  // namespace mq
