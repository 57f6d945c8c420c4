#pragma once
// Things a UI element shows: images, pictures from textures, and texts. The model holds what
// to draw; the renderer draws it (see UiTree.h for the ordered list it walks).
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Color.h"
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/ui/RectTransform.h"

namespace mq {

class Texture;  // the renderer's; opaque here

// A picture: a named picture the renderer looks up, or a texture with a UV rectangle.
struct Sprite {
  std::string name;
  std::shared_ptr<Texture> texture;
  Rect uv{0.0f, 0.0f, 1.0f, 1.0f};
  // Border widths in reference units (left, bottom, right, top) for sliced drawing.
  Vec4 border{0.0f};
  bool Empty() const { return name.empty() && !texture; }
};

enum class GraphicKind { Image, RawImage, Text, Other };

class Graphic : public Component {
 public:
  Color color{1.0f, 1.0f, 1.0f, 1.0f};
  // Whether touches land on this graphic (and so on the element and its parents' handlers).
  bool raycastTarget = true;

  virtual GraphicKind Kind() const { return GraphicKind::Other; }
  RectTransform* GetRectTransform() const { return RectOf(GetGameObject()); }

  // The state tint that selectables' colour transitions and toggles fade; multiplies `color`.
  Color Tint() const { return tint; }
  void SetTintImmediate(Color value);
  // Fades the tint to `target` over `seconds` of frame time (0 or less: at once). Without
  // useAlpha the tint's alpha stays as it is.
  void CrossFadeTint(Color target, float seconds, bool useAlpha = true);
  bool TintFading() const { return fadeLeft > 0.0f; }

  // What the renderer draws with: colour x tint, alpha also x the fade groups above.
  Color DrawColor() const;

  void Update() override;

 private:
  Color tint{1.0f, 1.0f, 1.0f, 1.0f};
  Color fadeFrom{1.0f, 1.0f, 1.0f, 1.0f};
  Color fadeTo{1.0f, 1.0f, 1.0f, 1.0f};
  float fadeLeft = 0.0f;
  float fadeTotal = 0.0f;
};

enum class ImageType { Simple, Sliced, Tiled, Filled };
enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };

class Image : public Graphic {
 public:
  Sprite sprite;  // empty: a plain rectangle of `color`
  ImageType type = ImageType::Simple;
  FillMethod fillMethod = FillMethod::Horizontal;
  float fillAmount = 1.0f;  // 0..1 of the shape shown (Filled)
  int fillOrigin = 0;       // Horizontal: 0 left, 1 right; Vertical: 0 bottom, 1 top; radial: 0 bottom, 1 right, 2 top, 3 left
  bool fillClockwise = true;
  bool preserveAspect = false;
  float cornerRadius = 0.0f;  // rounded corners, in reference units

  GraphicKind Kind() const override { return GraphicKind::Image; }
  float ClampedFillAmount() const;
};

// A texture drawn as it is (a camera's render target, for instance).
class RawImage : public Graphic {
 public:
  std::shared_ptr<Texture> texture;
  Rect uvRect{0.0f, 0.0f, 1.0f, 1.0f};
  GraphicKind Kind() const override { return GraphicKind::RawImage; }
};

enum class TextAnchor {
  UpperLeft, UpperCenter, UpperRight,
  MiddleLeft, MiddleCenter, MiddleRight,
  LowerLeft, LowerCenter, LowerRight,
};
enum class FontStyle { Normal, Bold, Italic, BoldAndItalic };
enum class WrapMode { Wrap, Overflow };

// A piece of text with one colour, weight, slant and size.
struct TextRun {
  std::string text;
  Color color;
  bool bold = false;
  bool italic = false;
  float size = 36.0f;
  friend bool operator==(const TextRun&, const TextRun&) = default;
};

// Splits text with the tags <color=#RRGGBB>, <color=#RRGGBBAA>, <color=name>, </color>, <b>,
// </b>, <i>, </i>, <size=N>, </size> into runs (tags nest). A tag that is unknown, malformed or
// closes nothing stays in the text as it stands. Runs keep the tag's colour as given; the
// renderer multiplies every run by the graphic's tint and fade.
std::vector<TextRun> ParseRichText(std::string_view text, Color baseColor, float baseSize, bool bold = false,
                                   bool italic = false);
// The text with its recognised tags removed.
std::string StripRichText(std::string_view text);

class Text : public Graphic {
 public:
  std::string text;
  float fontSize = 36.0f;  // line height in reference units
  TextAnchor alignment = TextAnchor::UpperLeft;
  FontStyle fontStyle = FontStyle::Normal;
  bool supportRichText = true;
  WrapMode horizontalOverflow = WrapMode::Wrap;
  WrapMode verticalOverflow = WrapMode::Overflow;
  float lineSpacing = 1.0f;
  bool bestFit = false;  // shrink (down to half size) until the text fits its rectangle
  std::string font;      // empty: the default font

  GraphicKind Kind() const override { return GraphicKind::Text; }

  // The size the text takes at its font size, wrapped at wrapWidth (0 or less: one line per
  // line break), in reference units. The renderer, which owns the fonts, installs the measure;
  // without one an estimate of half an em per character is used (headless tests).
  Vec2 PreferredSize(float wrapWidth = 0.0f) const;
  using Measure = std::function<Vec2(const Text& text, float wrapWidth)>;
  static void SetMeasure(Measure measure);
  // The width of `plain` (no mark-up) set on one line in this text's font, size and style, in
  // reference units: where a caret or a selection edge falls. The renderer installs the measure;
  // without one, half an em per code point.
  float LineWidth(std::string_view plain) const;
  using LineMeasure = std::function<float(const Text& style, std::string_view plain)>;
  static void SetLineMeasure(LineMeasure measure);

  // The runs to draw (parsed when rich text is on; one run otherwise). Cached per text.
  const std::vector<TextRun>& Runs() const;
  // The text as the player reads it, without tags.
  std::string PlainText() const;

 private:
  mutable std::vector<TextRun> cachedRuns;
  mutable std::string cachedSource;
  mutable Color cachedColor;
  mutable float cachedSize = -1.0f;
  mutable FontStyle cachedStyle = FontStyle::Normal;
  mutable bool cachedRich = true;
};

// UTF-8 helpers shared by the text controls.
namespace utf8 {
// Number of code points (malformed bytes count as one each).
int Length(std::string_view s);
// The first n code points.
std::string Prefix(std::string_view s, int n);
// Splits into code points.
std::vector<std::string> CodePoints(std::string_view s);
}  // namespace utf8

}  // namespace mq
