/*
 * Bakes fonts into one atlas, lays styled text out into positioned segments, and records shapes,
 * pictures and text in a Dear ImGui draw list. Callers work in reference units with y pointing
 * down; lengths are multiplied by scale to get pixels, and EndPrimitive then applies the current
 * transform to the vertices just added. Begin starts a picture: it empties the list and resets the
 * opacity, transform and clip stacks that later draw calls read. Fonts is built once, on first
 * use, and its atlas is the texture the list starts with.
 */
#include "platform/render/UiCanvas.h"
#include "platform/render/UiCanvasInternal.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/core/Log.h"
#include "platform/render/Texture.h"

namespace mq {

namespace {

constexpr const char* kFontDir = "/usr/share/fonts/truetype/dejavu/";
// Each size list must stay in ascending order, because Pick takes the first face that is large
// enough and falls back to the last.
constexpr float kRegularSizes[] = {18, 28, 44, 72};
constexpr float kBoldSizes[] = {18, 28, 44, 72, 128};
constexpr float kItalicSizes[] = {18, 28, 44};

// Large faces (titles, big readouts) carry Latin-1 only; the smaller ones the wider set.
const ImWchar kLargeGlyphRanges[] = {0x0020, 0x00FF, 0x2212, 0x2212, 0};
// Inclusive first/last pairs ended by a 0. ImGui keeps only the pointer until the atlas is built,
// so the arrays need static storage.
const ImWchar kGlyphRanges[] = {
    0x0020, 0x00FF,  // Latin and Latin-1
    0x0100, 0x017F,  // Latin Extended-A
    0x2010, 0x205E,  // punctuation
    0x2190, 0x2199,  // arrows
    0x2212, 0x2212,  // minus
    0x25A0, 0x25FF,  // geometric shapes
    0x2613, 0x2613,  // saltire (a times sign)
    0,
};

// NaN and both infinities become 0, so a bad colour channel never reaches the integer conversion
// in Col.
float Clamp01(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

std::string FindFont(const char* file) {
  std::string path = std::string(kFontDir) + file;
  if (std::filesystem::exists(path)) return path;
  return {};
}

}  // namespace

// ----- rect -----

UiRect UiRect::Intersect(const UiRect& o) const {
  // Rectangles that do not meet give a zero size, not a negative one: spans 0..10 and 20..30 yield
  // x0 = 20, x1 = 10 and a width of 0.
  float x0 = std::max(x, o.x), y0 = std::max(y, o.y);
  float x1 = std::min(Right(), o.Right()), y1 = std::min(Bottom(), o.Bottom());
  return UiRect{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// ----- fonts -----

struct Fonts::Impl {
  // Owns the ImFont objects; the lists below only point into it, pairing each with its baked pixel
  // size.
  ImFontAtlas atlas;
  std::vector<std::pair<float, ImFont*>> regular, bold, italic, boldItalic;
};

Fonts& Fonts::Get() {
  static Fonts fonts;
  return fonts;
}

// Adds every face first and builds the atlas once at the end, since glyph positions are only known
// after the build. A missing file never stops construction.
Fonts::Fonts() : impl(std::make_unique<Impl>()) {
  ImFontAtlas& atlas = impl->atlas;
  atlas.TexDesiredWidth = 4096;
  std::string regularPath = FindFont("DejaVuSans.ttf");
  std::string boldPath = FindFont("DejaVuSans-Bold.ttf");
  auto add = [&](const std::string& path, float px, std::vector<std::pair<float, ImFont*>>& into) {
    ImFontConfig cfg;
    // Double horizontal sampling gives small text smoother sub-pixel placement; the largest faces
    // go without it to save atlas space.
    cfg.OversampleH = px <= 44 ? 2 : 1;
    cfg.OversampleV = 1;
    cfg.PixelSnapH = false;
    ImFont* f = nullptr;
    if (!path.empty()) f = atlas.AddFontFromFileTTF(path.c_str(), px, &cfg, px >= 64 ? kLargeGlyphRanges : kGlyphRanges);
    // The built-in font stands in at the same size, so every list gets an entry per size and Pick
    // can rely on list.back().
    if (!f) {
      ImFontConfig fallback;
      fallback.SizePixels = px;
      f = atlas.AddFontDefault(&fallback);
    }
    into.emplace_back(px, f);
  };
  if (regularPath.empty() || boldPath.empty())
    error = std::string("DejaVu fonts not found in ") + kFontDir + " (install fonts-dejavu-core); using the built-in font";
  // Regular and bold replace each other when one file is missing. The slanted faces below fall
  // back to their upright counterparts without setting an error.
  for (float px : kRegularSizes) add(regularPath.empty() ? boldPath : regularPath, px, impl->regular);
  for (float px : kBoldSizes) add(boldPath.empty() ? regularPath : boldPath, px, impl->bold);
  std::string italicPath = FindFont("DejaVuSans-Oblique.ttf"), boldItalicPath = FindFont("DejaVuSans-BoldOblique.ttf");
  for (float px : kItalicSizes) add(italicPath.empty() ? regularPath : italicPath, px, impl->italic);
  for (float px : kItalicSizes) add(boldItalicPath.empty() ? boldPath : boldItalicPath, px, impl->boldItalic);
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  // This call builds the atlas. The pixels belong to it, so they are copied into the texture
  // before ClearTexData frees them.
  atlas.GetTexDataAsAlpha8(&pixels, &w, &h);
  atlasTexture = Texture2D::FromAlpha(w, h, std::vector<std::uint8_t>(pixels, pixels + static_cast<std::size_t>(w) * h));
  atlasTexture->name = "FontAtlas";
  atlasTexture->mipmaps = false;
  // The ID is an untyped pointer, so it is converted to Texture* first, the same type DrawImage
  // passes; a reader must cast back to exactly that.
  atlas.TexID = static_cast<ImTextureID>(static_cast<Texture*>(atlasTexture.get()));
  atlas.ClearTexData();
  loaded = error.empty();
  if (!error.empty()) Log::Warning(error);
}

Fonts::~Fonts() = default;

const Font* Fonts::Pick(bool isBold, bool isItalic, float pixelSize) const {
  // Large slanted text is rare; above the largest baked size the upright face serves.
  const bool slanted = isItalic && pixelSize <= kItalicSizes[std::size(kItalicSizes) - 1] * 1.3f;
  const auto& list = slanted ? (isBold ? impl->boldItalic : impl->italic) : (isBold ? impl->bold : impl->regular);
  // The 5% allowance prefers slight enlargement to a much bigger face: 29 pixels needs 27.55, so
  // the 28 face serves, while 30 needs 28.5 and takes 44. Beyond the largest face, that one is
  // scaled up.
  for (const auto& [px, font] : list)
    if (px >= pixelSize * 0.95f) return FontOf(font);
  return FontOf(list.back().second);
}

float Fonts::Width(const Font* font, float size, std::string_view text) {
  if (text.empty() || !font) return 0.0f;
  return ImFontOf(font)->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
}

// ----- layout -----

namespace {

// Works in three passes: break the runs into lines, stack the lines and set each segment's x and
// y, then shift everything for alignment. Fonts are chosen by size in pixels, but widths and
// positions stay in layout units.
TextLayout LayoutOnce(const std::vector<TextRun>& runs, const TextStyle& style, float boxWidth, float boxHeight,
                      float pixelScale, float shrink) {
  TextLayout out;
  out.scaleApplied = shrink;
  struct Line {
    std::vector<TextSegment> segs;
    float width = 0.0f;
    float maxSize = 0.0f;
  };
  // Starting with one line keeps lines.back() valid and gives empty text the height of one line.
  std::vector<Line> lines(1);
  const bool wrap = style.wrap && boxWidth > 0.0f;
  // Byte offset into the texts of all runs joined together, newlines included; each path that
  // consumes input must advance it, or the segments' source ranges drift.
  int sourcePos = 0;
  for (const TextRun& run : runs) {
    const float size = run.size * shrink;
    const Font* font = Fonts::Get().Pick(run.bold, run.italic, size * pixelScale);
    std::size_t i = 0;
    const std::string& t = run.text;
    while (i < t.size()) {
      if (t[i] == '\n') {
        // Gives a line holding nothing but a newline the height of the run it came from.
        lines.back().maxSize = std::max(lines.back().maxSize, size);
        lines.emplace_back();
        ++i;
        ++sourcePos;
        continue;
      }
      // A token: a run of spaces, or a word.
      std::size_t j = i;
      bool space = t[i] == ' ';
      while (j < t.size() && t[j] != '\n' && (t[j] == ' ') == space) ++j;
      std::string_view token(t.data() + i, j - i);
      float w = Fonts::Width(font, size, token);
      Line* line = &lines.back();
      // Only a word can start a new line, and only if something precedes it, so a word wider than
      // the box stays whole and overflows. In a box of 100, a line at 80 plus a word of 30 makes
      // 110 and wraps.
      if (wrap && !space && line->width > 0.0f && line->width + w > boxWidth + 0.01f) {
        // Drop the trailing spaces of the full line, then start a new one.
        while (!line->segs.empty()) {
          // Trailing spaces may span several segments when styles change, so all-space segments
          // are removed until one with text is found, and that one is cut and measured again.
          TextSegment& last = line->segs.back();
          std::size_t keep = last.text.find_last_not_of(' ');
          if (keep == std::string::npos) {
            line->width -= last.width;
            line->segs.pop_back();
            continue;
          }
          if (keep + 1 < last.text.size()) {
            std::string trimmed = last.text.substr(0, keep + 1);
            float tw = Fonts::Width(last.font, last.size, trimmed);
            line->width -= last.width - tw;
            last.width = tw;
            last.sourceEnd = last.sourceBegin + static_cast<int>(trimmed.size());
            last.text = std::move(trimmed);
          }
          break;
        }
        lines.emplace_back();
        line = &lines.back();
      }
      // A line begun by a newline is treated the same way, so only the very first line keeps its
      // indentation. The skipped bytes still count in sourcePos.
      if (wrap && space && line->width == 0.0f && lines.size() > 1) {
        // Leading spaces of a wrapped line are skipped.
        sourcePos += static_cast<int>(token.size());
        i = j;
        continue;
      }
      // Requiring adjoining source ranges means each segment covers one unbroken stretch of the
      // source, even after spaces were dropped.
      bool merge = !line->segs.empty() && line->segs.back().font == font && line->segs.back().size == size &&
                   line->segs.back().color == run.color && line->segs.back().sourceEnd == sourcePos;
      if (merge) {
        TextSegment& last = line->segs.back();
        last.text.append(token);
        last.sourceEnd += static_cast<int>(token.size());
        // Measures the joined text again instead of adding the two widths, and corrects the line
        // by the difference.
        float nw = Fonts::Width(font, size, last.text);
        line->width += nw - last.width;
        last.width = nw;
      } else {
        TextSegment seg;
        seg.font = font;
        seg.size = size;
        seg.color = run.color;
        seg.text = std::string(token);
        seg.width = w;
        seg.position = Vec2(line->width, 0.0f);
        seg.sourceBegin = sourcePos;
        seg.sourceEnd = sourcePos + static_cast<int>(token.size());
        line->segs.push_back(std::move(seg));
        line->width += w;
      }
      line->maxSize = std::max(line->maxSize, size);
      sourcePos += static_cast<int>(token.size());
      i = j;
    }
  }
  float y = 0.0f;
  float maxW = 0.0f;
  const float baseSize = style.size * shrink;
  if (style.clipLines && boxHeight > 0.0f) {
    // Keep the lines that fit in the box (at least the first).
    float h = 0.0f;
    // In a box 50 high, lines of 20 reach 20, 40 and 60; the third passes 50.5, so two are kept.
    std::size_t keep = 0;
    for (const Line& line : lines) {
      h += (line.maxSize > 0 ? line.maxSize : baseSize) * style.lineSpacing;
      if (keep > 0 && h > boxHeight + 0.5f) break;
      ++keep;
    }
    lines.resize(std::max<std::size_t>(1, keep));
  }
  for (Line& line : lines) {
    float lh = (line.maxSize > 0 ? line.maxSize : baseSize) * style.lineSpacing;
    // Re-place segments along the line (merging changed widths) and align to a common bottom.
    float x = 0.0f;
    for (TextSegment& s : line.segs) {
      // Smaller text moves down by 0.8 of the height difference: at spacing 1, a segment of size
      // 20 on a line of 40 is lowered by 16.
      s.position = Vec2(x, y + (lh - s.size * style.lineSpacing) * 0.8f);
      x += s.width;
    }
    line.width = x;
    maxW = std::max(maxW, x);
    y += lh;
  }
  out.size = Vec2(maxW, y);
  out.lineCount = static_cast<int>(lines.size());
  // Without a box width, lines are aligned against the widest of them.
  float alignW = boxWidth > 0.0f ? boxWidth : maxW;
  float offY = 0.0f;
  if (boxHeight > 0.0f) {
    // The offset turns negative when the text is taller than the box, so centred text spills out
    // equally above and below.
    if (style.alignV == TextAlignV::Middle) offY = (boxHeight - y) * 0.5f;
    else if (style.alignV == TextAlignV::Bottom) offY = boxHeight - y;
  }
  for (Line& line : lines) {
    float offX = 0.0f;
    if (style.alignH == TextAlignH::Center) offX = (alignW - line.width) * 0.5f;
    else if (style.alignH == TextAlignH::Right) offX = alignW - line.width;
    for (TextSegment& s : line.segs) {
      s.position += Vec2(offX, offY);
      out.segments.push_back(std::move(s));
    }
  }
  return out;
}

}  // namespace

TextLayout LayoutText(std::string_view text, const TextStyle& style, float boxWidth, float boxHeight, float pixelScale) {
  // Needed here as well as in LayoutRuns, because the runs take their size from it before
  // LayoutRuns sees them.
  const float size = std::isfinite(style.size) && style.size > 0.0f ? style.size : 1.0f;
  std::vector<TextRun> runs =
      style.richText ? ParseRichText(text, style.color, size, style.bold, style.italic)
                     : std::vector<TextRun>{TextRun{std::string(text), style.color, style.bold, style.italic, size}};
  return LayoutRuns(runs, style, boxWidth, boxHeight, pixelScale);
}

TextLayout LayoutRuns(const std::vector<TextRun>& source, const TextStyle& style, float boxWidth, float boxHeight,
                      float pixelScale) {
  // Cleans up a copy of the style and the sizes, so LayoutOnce can divide space and compare widths
  // without meeting NaN. A box side of 0 means no limit on that side.
  TextStyle st = style;
  if (!std::isfinite(st.size) || st.size <= 0.0f) st.size = 1.0f;
  if (!std::isfinite(st.lineSpacing) || st.lineSpacing <= 0.0f) st.lineSpacing = 1.0f;
  if (!std::isfinite(boxWidth) || boxWidth < 0) boxWidth = 0;
  if (!std::isfinite(boxHeight) || boxHeight < 0) boxHeight = 0;
  if (!std::isfinite(pixelScale) || pixelScale <= 0) pixelScale = 1.0f;
  std::vector<TextRun> runs = source;
  for (TextRun& r : runs)
    if (!std::isfinite(r.size) || r.size <= 0.0f) r.size = st.size;
    else r.size = std::min(r.size, 2000.0f);
  TextLayout layout = LayoutOnce(runs, st, boxWidth, boxHeight, pixelScale, 1.0f);
  if (st.shrinkToFit) {
    // Lays the text out afresh at each step, as smaller words can change the line breaks. Scales
    // run from 0.95 to 0.5, and the 1e-4 keeps rounding from losing the last step. The result at
    // 0.5 is kept even if it does not fit.
    for (float s = 0.95f; s >= 0.5f - 1e-4f; s -= 0.05f) {
      bool fits = (boxWidth <= 0 || layout.size.x <= boxWidth + 0.5f) && (boxHeight <= 0 || layout.size.y <= boxHeight + 0.5f);
      if (fits) break;
      layout = LayoutOnce(runs, st, boxWidth, boxHeight, pixelScale, s);
    }
  }
  return layout;
}

// ----- canvas -----

struct UiCanvas::Impl {
  // Must be declared before the list, which is constructed with its address and must be destroyed
  // first.
  ImDrawListSharedData shared;
  ImDrawList list{&shared};
};

// Fills in by hand the shared data an ImGui context would normally supply, so the list works
// without one.
UiCanvas::UiCanvas() : impl(std::make_unique<Impl>()) {
  Fonts& fonts = Fonts::Get();
  ImFont* f = ImFontOf(fonts.Pick(false, 28));
  impl->shared.Font = f;
  impl->shared.FontSize = f->FontSize;
  impl->shared.CurveTessellationTol = 1.25f;
  impl->shared.SetCircleTessellationMaxError(0.3f);
  impl->shared.InitialFlags = ImDrawListFlags_AntiAliasedLines | ImDrawListFlags_AntiAliasedLinesUseTex |
                              ImDrawListFlags_AntiAliasedFill | ImDrawListFlags_AllowVtxOffset;
  ImFontAtlas* atlas = f->ContainerAtlas;
  // Solid shapes sample a white pixel in the font atlas, so they can share its texture with text
  // and need no switch between them.
  impl->shared.TexUvWhitePixel = atlas->TexUvWhitePixel;
  impl->shared.TexUvLines = atlas->TexUvLines;
  // Puts a base entry on each stack that is read with back(), so the canvas is usable before the
  // caller's first Begin.
  Begin(static_cast<int>(kReferenceWidth), static_cast<int>(kReferenceHeight));
}

UiCanvas::~UiCanvas() = default;

float UiCanvas::ScaleFor(int w, int h) {
  w = std::max(1, w);
  h = std::max(1, h);
  // The smaller ratio makes the whole reference area fit. A surface twice the reference width at
  // the same height has scale 1, and Begin then reports a size twice as wide.
  return std::min(w / kReferenceWidth, h / kReferenceHeight);
}

void UiCanvas::Begin(int pixelWidth, int pixelHeight) {
  pixelWidth = std::max(1, pixelWidth);
  pixelHeight = std::max(1, pixelHeight);
  pixelSize = Vec2(pixelWidth, pixelHeight);
  scale = ScaleFor(pixelWidth, pixelHeight);
  // Reset for each picture, so SetRasterScale has to be called after Begin.
  rasterScale = 1.0f;
  size = pixelSize / scale;
  opacity.assign(1, 1.0f);
  transforms.assign(1, glm::mat3(1.0f));
  clips.clear();
  impl->shared.ClipRectFullscreen = ImVec4(0, 0, pixelSize.x, pixelSize.y);
  ImDrawList& dl = impl->list;
  // Clears the texture and clip stacks too, so both must be pushed again before anything is drawn.
  dl._ResetForNewFrame();
  dl.PushTextureID(Fonts::Get().AtlasTexture() ? static_cast<ImTextureID>(static_cast<Texture*>(Fonts::Get().AtlasTexture().get())) : nullptr);
  dl.PushClipRect(ImVec2(0, 0), ImVec2(pixelSize.x, pixelSize.y));
}

void UiCanvas::SetRasterScale(float value) {
  // DrawText multiplies this into the pixel size used to choose a baked font; it does not move or
  // resize the text.
  rasterScale = std::isfinite(value) && value > 0.0f ? std::clamp(value, 0.1f, 8.0f) : 1.0f;
}

// Screen pixels count y from the bottom. With scale 2 and height 1000, (10, 20) maps to (20, 960),
// and FromScreen reverses it. The transform stack plays no part.
Vec2 UiCanvas::ToScreen(Vec2 r) const { return Vec2(r.x * scale, pixelSize.y - r.y * scale); }
Vec2 UiCanvas::FromScreen(Vec2 s) const { return Vec2(s.x / scale, (pixelSize.y - s.y) / scale); }

unsigned int UiCanvas::Col(Color c) const {
  // Opacity is baked into the vertex colours as they are recorded, so a later push or pop does not
  // affect shapes already drawn.
  float a = Clamp01(c.a) * opacity.back();
  return IM_COL32(static_cast<int>(Clamp01(c.r) * 255.0f + 0.5f), static_cast<int>(Clamp01(c.g) * 255.0f + 0.5f),
                  static_cast<int>(Clamp01(c.b) * 255.0f + 0.5f), static_cast<int>(a * 255.0f + 0.5f));
}

void UiCanvas::BeginPrimitive() { primitiveStart = impl->list.VtxBuffer.Size; }

// Takes each vertex added since BeginPrimitive back to reference units, applies the transform and
// returns it to pixels. Shapes are tessellated before this, so outlines are scaled along with
// them, and a circle enlarged here keeps the segment count of its original radius.
void UiCanvas::EndPrimitive() {
  const glm::mat3& m = transforms.back();
  if (m == glm::mat3(1.0f)) return;
  ImDrawList& dl = impl->list;
  for (int i = primitiveStart; i < dl.VtxBuffer.Size; ++i) {
    ImVec2& p = dl.VtxBuffer[i].pos;
    glm::vec3 r = m * glm::vec3(p.x / scale, p.y / scale, 1.0f);
    p = ImVec2(r.x * scale, r.y * scale);
  }
}

void UiCanvas::FillRect(const UiRect& r, Color c, float rounding) {
  // Col packs alpha into the top byte, so the shift tests whether the colour, opacity included,
  // would be invisible.
  if (r.w <= 0 || r.h <= 0 || Col(c) >> 24 == 0) return;
  BeginPrimitive();
  Vec2 a = P({r.x, r.y}), b = P({r.Right(), r.Bottom()});
  impl->list.AddRectFilled(ImVec2(a.x, a.y), ImVec2(b.x, b.y), Col(c), std::max(0.0f, rounding) * scale);
  EndPrimitive();
}

void UiCanvas::FillRectGradient(const UiRect& r, Color top, Color bottom) {
  if (r.w <= 0 || r.h <= 0) return;
  BeginPrimitive();
  Vec2 a = P({r.x, r.y}), b = P({r.Right(), r.Bottom()});
  unsigned t = Col(top), bo = Col(bottom);
  // Corner colours go clockwise from the top left: two for the top edge, then two for the bottom.
  impl->list.AddRectFilledMultiColor(ImVec2(a.x, a.y), ImVec2(b.x, b.y), t, t, bo, bo);
  EndPrimitive();
}

void UiCanvas::StrokeRect(const UiRect& r, Color c, float thickness, float rounding) {
  if (r.w <= 0 || r.h <= 0) return;
  BeginPrimitive();
  Vec2 a = P({r.x, r.y}), b = P({r.Right(), r.Bottom()});
  impl->list.AddRect(ImVec2(a.x, a.y), ImVec2(b.x, b.y), Col(c), std::max(0.0f, rounding) * scale, 0, thickness * scale);
  EndPrimitive();
}

void UiCanvas::FillCircle(Vec2 centre, float radius, Color c) {
  if (radius <= 0) return;
  BeginPrimitive();
  Vec2 p = P(centre);
  // A segment count of 0 lets ImGui choose one from the radius and the maximum error set in the
  // constructor.
  impl->list.AddCircleFilled(ImVec2(p.x, p.y), radius * scale, Col(c), 0);
  EndPrimitive();
}

void UiCanvas::StrokeCircle(Vec2 centre, float radius, Color c, float thickness) {
  if (radius <= 0) return;
  BeginPrimitive();
  Vec2 p = P(centre);
  impl->list.AddCircle(ImVec2(p.x, p.y), radius * scale, Col(c), 0, thickness * scale);
  EndPrimitive();
}

void UiCanvas::StrokeArc(Vec2 centre, float radius, float a0, float a1, Color c, float thickness) {
  if (radius <= 0) return;
  BeginPrimitive();
  Vec2 p = P(centre);
  ImDrawList& dl = impl->list;
  // Angles are in degrees; as y points down, 0 is to the right and 90 is straight down.
  dl.PathArcTo(ImVec2(p.x, p.y), radius * scale, glm::radians(a0), glm::radians(a1), 0);
  dl.PathStroke(Col(c), 0, thickness * scale);
  EndPrimitive();
}

void UiCanvas::Line(Vec2 a, Vec2 b, Color c, float thickness) {
  BeginPrimitive();
  Vec2 pa = P(a), pb = P(b);
  impl->list.AddLine(ImVec2(pa.x, pa.y), ImVec2(pb.x, pb.y), Col(c), thickness * scale);
  EndPrimitive();
}

void UiCanvas::Polyline(const std::vector<Vec2>& points, Color c, float thickness, bool closed) {
  if (points.size() < 2) return;
  std::vector<ImVec2> pts;
  pts.reserve(points.size());
  for (Vec2 p : points) {
    Vec2 q = P(p);
    pts.emplace_back(q.x, q.y);
  }
  BeginPrimitive();
  impl->list.AddPolyline(pts.data(), static_cast<int>(pts.size()), Col(c), closed ? ImDrawFlags_Closed : 0, thickness * scale);
  EndPrimitive();
}

void UiCanvas::FillTriangle(Vec2 a, Vec2 b, Vec2 c, Color col) {
  BeginPrimitive();
  Vec2 pa = P(a), pb = P(b), pc = P(c);
  impl->list.AddTriangleFilled(ImVec2(pa.x, pa.y), ImVec2(pb.x, pb.y), ImVec2(pc.x, pc.y), Col(col));
  EndPrimitive();
}

// The points must form a convex outline, in clockwise order on screen, because ImGui places the
// anti-aliased edge according to the winding.
void UiCanvas::FillConvex(const std::vector<Vec2>& points, Color c) {
  if (points.size() < 3) return;
  std::vector<ImVec2> pts;
  for (Vec2 p : points) {
    Vec2 q = P(p);
    pts.emplace_back(q.x, q.y);
  }
  BeginPrimitive();
  impl->list.AddConvexPolyFilled(pts.data(), static_cast<int>(pts.size()), Col(c));
  EndPrimitive();
}

void UiCanvas::DrawImage(const Texture* texture, const UiRect& r, Color tint, Vec2 uv0, Vec2 uv1, float rounding) {
  if (r.w <= 0 || r.h <= 0) return;
  if (!texture) {
    FillRect(r, tint, rounding);
    return;
  }
  // A v range of 0 to 1 becomes 1 to 0, and 0 to 0.25 becomes 1 to 0.75, so partial pictures pick
  // the right rows.
  if (texture->IsRenderTexture()) {
    // GL targets store rows bottom-up.
    uv0.y = 1.0f - uv0.y;
    uv1.y = 1.0f - uv1.y;
  }
  ImDrawList& dl = impl->list;
  dl.PushTextureID(static_cast<ImTextureID>(const_cast<Texture*>(texture)));
  BeginPrimitive();
  Vec2 a = P({r.x, r.y}), b = P({r.Right(), r.Bottom()});
  if (rounding > 0)
    dl.AddImageRounded(static_cast<ImTextureID>(const_cast<Texture*>(texture)), ImVec2(a.x, a.y), ImVec2(b.x, b.y),
                       ImVec2(uv0.x, uv0.y), ImVec2(uv1.x, uv1.y), Col(tint), rounding * scale);
  else
    dl.AddImage(static_cast<ImTextureID>(const_cast<Texture*>(texture)), ImVec2(a.x, a.y), ImVec2(b.x, b.y),
                ImVec2(uv0.x, uv0.y), ImVec2(uv1.x, uv1.y), Col(tint));
  EndPrimitive();
  // Brings back the previous texture, normally the font atlas, which later text and solid shapes
  // sample.
  dl.PopTextureID();
}

void UiCanvas::DrawLayout(const UiRect& box, const TextLayout& layout, float alpha) {
  ImDrawList& dl = impl->list;
  BeginPrimitive();
  for (const TextSegment& s : layout.segments) {
    if (s.text.empty()) continue;
    Color c = s.color;
    c.a *= alpha;
    Vec2 p = P(Vec2(box.x, box.y) + s.position);
    // Snapping the start of each segment to whole pixels keeps glyphs crisp; the transform comes
    // afterwards, so rotated or scaled text is not snapped again.
    dl.AddText(ImFontOf(s.font), s.size * scale, ImVec2(std::round(p.x), std::round(p.y)), Col(c), s.text.data(), s.text.data() + s.text.size());
  }
  EndPrimitive();
}

void UiCanvas::DrawText(const UiRect& box, std::string_view text, const TextStyle& style) {
  if (text.empty()) return;
  TextLayout layout = LayoutText(text, style, style.wrap ? box.w : 0.0f, box.h, scale * rasterScale);
  // The lines are first aligned within the widest one, then the block is shifted. In a box of 200
  // with a widest line of 120, a centred line of 60 moves 30 and then 40, ending at 70, which is
  // (200 - 60) / 2.
  if (!style.wrap && box.w > 0) {
    // Alignment still uses the box width.
    TextStyle st = style;
    layout = LayoutText(text, st, 0.0f, box.h, scale * rasterScale);
    float off = 0;
    if (style.alignH == TextAlignH::Center) off = (box.w - layout.size.x) * 0.5f;
    else if (style.alignH == TextAlignH::Right) off = box.w - layout.size.x;
    for (auto& s : layout.segments) s.position.x += off;
  }
  // Drawn before the text so that it lies beneath; multiplying by each segment's alpha makes the
  // shadow of faint text equally faint.
  if (style.shadowColor.a > 0) {
    TextLayout shadow = layout;
    for (auto& s : shadow.segments) {
      float a = s.color.a;
      s.color = style.shadowColor;
      s.color.a *= a;
    }
    DrawLayout(UiRect{box.x + style.shadowOffset.x, box.y + style.shadowOffset.y, box.w, box.h}, shadow);
  }
  DrawLayout(box, layout);
}

Vec2 UiCanvas::MeasureText(std::string_view text, const TextStyle& style, float wrapWidth) const {
  // A height of 0 switches off line clipping and vertical alignment, so the full text is measured.
  return LayoutText(text, style, wrapWidth, 0.0f, scale).size;
}

// ImGui clips only to upright rectangles, so a rotated one is replaced by its bounding box: a 10
// by 10 square turned 45 degrees clips to about 14.1 by 14.1. The list intersects it with the clip
// already in force, while `clips` stores it as it is.
void UiCanvas::PushClipRect(const UiRect& r) {
  const glm::mat3& m = transforms.back();
  Vec2 corners[4] = {{r.x, r.y}, {r.Right(), r.y}, {r.x, r.Bottom()}, {r.Right(), r.Bottom()}};
  Vec2 lo(FLT_MAX), hi(-FLT_MAX);
  for (Vec2 c : corners) {
    glm::vec3 t = m * glm::vec3(c, 1.0f);
    lo = glm::min(lo, Vec2(t));
    hi = glm::max(hi, Vec2(t));
  }
  clips.push_back(UiRect{lo.x, lo.y, hi.x - lo.x, hi.y - lo.y});
  impl->list.PushClipRect(ImVec2(lo.x * scale, lo.y * scale), ImVec2(hi.x * scale, hi.y * scale), true);
}

void UiCanvas::PopClipRect() {
  // Ignoring surplus pops keeps the full-surface rectangle from Begin on the list's own stack.
  if (clips.empty()) return;
  clips.pop_back();
  impl->list.PopClipRect();
}

// Levels multiply, so 0.5 inside 0.5 draws at 0.25. The base entry is never popped.
void UiCanvas::PushOpacity(float a) { opacity.push_back(opacity.back() * Clamp01(a)); }
void UiCanvas::PopOpacity() {
  if (opacity.size() > 1) opacity.pop_back();
}

void UiCanvas::PushTransform(const glm::mat3& m) {
  bool finite = true;
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) finite = finite && std::isfinite(m[c][r]);
  // The new matrix goes on the right, so it acts first and nests inside its parent. A matrix with
  // a non-finite entry repeats the parent, keeping pushes and pops paired.
  transforms.push_back(finite ? transforms.back() * m : transforms.back());
}
void UiCanvas::PopTransform() {
  if (transforms.size() > 1) transforms.pop_back();
}

glm::mat3 UiCanvas::RotateScaleAbout(Vec2 pivot, float degrees, Vec2 s) {
  float r = glm::radians(degrees);
  float c = std::cos(r), sn = std::sin(r);
  // Screen y points down, so a positive angle turns clockwise on screen.
  glm::mat3 t1(1.0f), rot(1.0f), sc(1.0f), t2(1.0f);
  t1[2] = glm::vec3(pivot, 1.0f);
  rot[0] = glm::vec3(c, sn, 0);
  rot[1] = glm::vec3(-sn, c, 0);
  sc[0][0] = s.x;
  sc[1][1] = s.y;
  t2[2] = glm::vec3(-pivot, 1.0f);
  // Read from right to left: move the pivot to the origin, scale, rotate, move back. With pivot
  // (10, 10), 90 degrees and scale 1, (20, 10) goes to (10, 0), then (0, 10), and ends at (10,
  // 20).
  return t1 * rot * sc * t2;
}

// Hands out the canvas's own list, not a copy, so its contents last only until the next Begin.
ImDrawList& UiCanvasAccess::DrawList(const UiCanvas& canvas) { return canvas.impl->list; }
std::size_t UiCanvas::VertexCount() const { return static_cast<std::size_t>(impl->list.VtxBuffer.Size); }
// ImGui keeps a command open for what comes next, so the count is at least 1 even when nothing has
// been drawn.
std::size_t UiCanvas::CommandCount() const { return static_cast<std::size_t>(impl->list.CmdBuffer.Size); }

}  // namespace mq
