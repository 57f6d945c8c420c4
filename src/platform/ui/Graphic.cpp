/*
 * Fades the tint that multiplies a graphic's colour, splits tagged text into styled runs, and
 * estimates text sizes where no renderer measure is installed. CrossFadeTint sets up a fade,
 * Update moves it on by the frame time, and DrawColor combines the resulting tint with the colour
 * and the group alpha. ParseRichText produces the runs, Text::Runs caches them, and PreferredSize
 * and PlainText read them from there. The two measure callbacks are statics shared by all texts.
 * Widths are estimated per code point, as split by the UTF-8 helpers at the end.
 */
#include "platform/ui/Graphic.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/ui/Canvas.h"

namespace mq {

// ----- Graphic -----

void Graphic::SetTintImmediate(Color value) {
  tint = value;
  // Zero means no fade is running, so Update returns early and cannot overwrite this value.
  fadeLeft = 0.0f;
}

void Graphic::CrossFadeTint(Color target, float seconds, bool useAlpha) {
  // Without useAlpha the alpha freezes where it is now, even halfway through an earlier fade.
  if (!useAlpha) target.a = tint.a;
  // Written as a negation so that NaN, which fails any comparison, also takes the immediate path.
  if (!(seconds > 0.0f) || !std::isfinite(seconds)) {
    SetTintImmediate(target);
    return;
  }
  if (fadeLeft <= 0.0f && target == tint) return;
  // Restarting here would reset the clock, so a caller repeating its request every frame would
  // never see the fade finish.
  if (fadeLeft > 0.0f && target == fadeTo) return;  // already heading there
  // Starting from the present tint lets a fade change direction midway without a jump.
  fadeFrom = tint;
  fadeTo = target;
  fadeLeft = fadeTotal = seconds;
}

void Graphic::Update() {
  if (fadeLeft <= 0.0f) return;
  const float dt = Engine::Current().UnscaledFrameTime();
  fadeLeft = std::max(0.0f, fadeLeft - dt);
  // Example: with 0.05 s left of 0.2 s, t is 0.75, so a channel going from 1.0 to 0.6 stands at
  // 0.7.
  const float t = fadeTotal > 0.0f ? 1.0f - fadeLeft / fadeTotal : 1.0f;
  tint = Color(fadeFrom.r + (fadeTo.r - fadeFrom.r) * t, fadeFrom.g + (fadeTo.g - fadeFrom.g) * t,
               fadeFrom.b + (fadeTo.b - fadeFrom.b) * t, fadeFrom.a + (fadeTo.a - fadeFrom.a) * t);
  // Rounding in the blend may miss the target slightly; the exact value is what CrossFadeTint's
  // equality test compares with later.
  if (fadeLeft <= 0.0f) tint = fadeTo;
}

Color Graphic::DrawColor() const {
  const float groupAlpha = CanvasGroup::Effective(GetGameObject()).alpha;
  return Color(color.r * tint.r, color.g * tint.g, color.b * tint.b, color.a * tint.a * groupAlpha);
}

float Image::ClampedFillAmount() const {
  // std::clamp would hand NaN back unchanged. Infinity also gives 0 here, not a full shape.
  return std::isfinite(fillAmount) ? std::clamp(fillAmount, 0.0f, 1.0f) : 0.0f;
}

// ----- rich text -----

namespace {

struct NamedColor {
  const char* name;
  Color color;
};

// Names match exactly and in lower case. "green" is the half-bright 0,128,0, while "lime" is full
// green.
constexpr NamedColor kNamedColors[] = {
    {"aqua", Color(0, 1, 1)},
    {"black", Color(0, 0, 0)},
    {"blue", Color(0, 0, 1)},
    {"brown", Color::FromBytes(165, 42, 42)},
    {"cyan", Color(0, 1, 1)},
    {"darkblue", Color::FromBytes(0, 0, 160)},
    {"fuchsia", Color(1, 0, 1)},
    {"green", Color::FromBytes(0, 128, 0)},
    {"grey", Color::FromBytes(128, 128, 128)},
    {"lightblue", Color::FromBytes(173, 216, 230)},
    {"lime", Color(0, 1, 0)},
    {"magenta", Color(1, 0, 1)},
    {"maroon", Color::FromBytes(128, 0, 0)},
    {"navy", Color::FromBytes(0, 0, 128)},
    {"olive", Color::FromBytes(128, 128, 0)},
    {"orange", Color::FromBytes(255, 165, 0)},
    {"purple", Color::FromBytes(128, 0, 128)},
    {"red", Color(1, 0, 0)},
    {"silver", Color::FromBytes(192, 192, 192)},
    {"teal", Color::FromBytes(0, 128, 128)},
    {"white", Color(1, 1, 1)},
    {"yellow", Color(1, 1, 0)},
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view Unquote(std::string_view v) {
  // The length check stops a lone quote from counting as both ends, which would make size() - 2
  // wrap around.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

// Writes `out` only on success.
bool ParseColor(std::string_view v, Color& out) {
  v = Unquote(v);
  if (!v.empty() && v[0] == '#') {
    if (v.size() != 7 && v.size() != 9) return false;
    int bytes[4] = {0, 0, 0, 255};
    // Each pass reads the two digits at i + 1 and i + 2 into byte i / 2. For "#FF8000" that gives
    // 255, 128 and 0, and the fourth byte keeps its 255, so six digits mean opaque.
    for (std::size_t i = 0; i + 1 < v.size(); i += 2) {
      const int hi = HexDigit(v[i + 1]);
      const int lo = i + 2 < v.size() ? HexDigit(v[i + 2]) : -1;
      if (hi < 0 || lo < 0) return false;
      bytes[i / 2] = hi * 16 + lo;
    }
    out = Color::FromBytes(static_cast<std::uint8_t>(bytes[0]), static_cast<std::uint8_t>(bytes[1]),
                           static_cast<std::uint8_t>(bytes[2]), static_cast<std::uint8_t>(bytes[3]));
    return true;
  }
  for (const NamedColor& n : kNamedColors)
    if (v == n.name) {
      out = n.color;
      return true;
    }
  return false;
}

bool ParseSize(std::string_view v, float& out) {
  v = Unquote(v);
  if (v.empty() || v.size() > 16) return false;
  // Only digits and points get through, which keeps strtof from accepting signs, exponents, hex,
  // "inf" or leading spaces.
  for (char c : v)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.')) return false;
  const std::string s(v);
  char* end = nullptr;
  const float f = std::strtof(s.c_str(), &end);
  // The end check refuses "1.2.3", where strtof stops at the second point, and ".", where it
  // converts nothing.
  if (end != s.c_str() + s.size() || !std::isfinite(f) || f <= 0.0f) return false;
  out = f;
  return true;
}

enum class TagKind { Bold, Italic, Colour, Size };

struct Style {
  Color color;
  float size;
  bool bold;
  bool italic;
  bool operator==(const Style&) const = default;
};

}  // namespace

// Gathers characters in `pending` under the present style and flushes them when a tag changes it.
// "a<b>b</b>c" gives three runs, the middle one bold. A tag left open applies to the end of the
// text.
std::vector<TextRun> ParseRichText(std::string_view text, Color baseColor, float baseSize, bool bold, bool italic) {
  std::vector<TextRun> runs;
  Style style{baseColor, baseSize, bold, italic};
  std::vector<std::pair<TagKind, Style>> open;  // kind and the style before it
  std::string pending;

  // Joins the pending text to the last run when the styles match, so "a<b></b>b" comes out as the
  // single run "ab".
  auto flush = [&] {
    if (pending.empty()) return;
    if (!runs.empty()) {
      TextRun& last = runs.back();
      if (Style{last.color, last.size, last.bold, last.italic} == style) {
        last.text += pending;
        pending.clear();
        return;
      }
    }
    runs.push_back(TextRun{pending, style.color, style.bold, style.italic, style.size});
    pending.clear();
  };
  auto push = [&](TagKind kind, Style next) {
    // The pending text belongs to the old style, so it has to go out before the style changes.
    flush();
    open.emplace_back(kind, style);
    style = next;
  };
  auto pop = [&](TagKind kind) {
    // Only the innermost open tag can be closed. In "<b><i>x</b>" the "</b>" stays as text.
    if (open.empty() || open.back().first != kind) return false;
    flush();
    style = open.back().second;
    open.pop_back();
    return true;
  };

  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '<') {
      pending += text[i++];
      continue;
    }
    const std::size_t close = text.find('>', i + 1);
    if (close == std::string_view::npos) {
      // With no '>' left, no later tag can be complete either, so the rest is plain text.
      pending.append(text.substr(i));
      break;
    }
    const std::string_view tag = text.substr(i + 1, close - i - 1);
    bool ok = false;
    Style next = style;
    if (tag == "b") {
      next.bold = true;
      push(TagKind::Bold, next);
      ok = true;
    } else if (tag == "i") {
      next.italic = true;
      push(TagKind::Italic, next);
      ok = true;
    } else if (tag == "/b") {
      ok = pop(TagKind::Bold);
    } else if (tag == "/i") {
      ok = pop(TagKind::Italic);
    } else if (tag == "/color") {
      ok = pop(TagKind::Colour);
    } else if (tag == "/size") {
      ok = pop(TagKind::Size);
    } else if (tag.starts_with("color=")) {
      if (ParseColor(tag.substr(6), next.color)) {
        push(TagKind::Colour, next);
        ok = true;
      }
    } else if (tag.starts_with("size=")) {
      if (ParseSize(tag.substr(5), next.size)) {
        push(TagKind::Size, next);
        ok = true;
      }
    }
    if (ok) {
      i = close + 1;
    } else {
      // Only the '<' is taken as text and scanning resumes right after it, so in "1 < 2 <b>x</b>"
      // the real tag is still found.
      pending += '<';
      ++i;
    }
  }
  flush();
  return runs;
}

std::string StripRichText(std::string_view text) {
  std::string out;
  for (const TextRun& r : ParseRichText(text, Color(), 1.0f)) out += r.text;
  return out;
}

const std::vector<TextRun>& Text::Runs() const {
  // The inputs are public fields that change without notice, so each is compared with the value
  // used last time. The returned reference points into the cache, and a later rebuild changes what
  // it shows.
  if (cachedSource != text || cachedColor != color || cachedSize != fontSize || cachedStyle != fontStyle ||
      cachedRich != supportRichText || (cachedRuns.empty() && !text.empty())) {
    const bool b = fontStyle == FontStyle::Bold || fontStyle == FontStyle::BoldAndItalic;
    const bool it = fontStyle == FontStyle::Italic || fontStyle == FontStyle::BoldAndItalic;
    if (supportRichText) {
      cachedRuns = ParseRichText(text, color, fontSize, b, it);
    } else {
      cachedRuns.clear();
      if (!text.empty()) cachedRuns.push_back(TextRun{text, color, b, it, fontSize});
    }
    cachedSource = text;
    cachedColor = color;
    cachedSize = fontSize;
    cachedStyle = fontStyle;
    cachedRich = supportRichText;
  }
  return cachedRuns;
}

namespace {
// Built on first use, so a measure can be installed during static initialisation. Until then it is
// empty and callers fall back to the estimate.
Text::Measure& TextMeasure() {
  static Text::Measure measure;
  return measure;
}
}  // namespace

void Text::SetMeasure(Measure measure) { TextMeasure() = std::move(measure); }

namespace {
Text::LineMeasure& TextLineMeasure() {
  static Text::LineMeasure measure;
  return measure;
}
}  // namespace

void Text::SetLineMeasure(LineMeasure measure) { TextLineMeasure() = std::move(measure); }

float Text::LineWidth(std::string_view plain) const {
  if (plain.empty()) return 0.0f;
  if (const LineMeasure& m = TextLineMeasure()) {
    const float w = m(*this, plain);
    // A negative width becomes 0; a non-finite one falls through to the estimate.
    if (std::isfinite(w)) return std::max(0.0f, w);
  }
  return static_cast<float>(utf8::Length(plain)) * fontSize * 0.5f;
}

Vec2 Text::PreferredSize(float wrapWidth) const {
  if (!std::isfinite(wrapWidth)) wrapWidth = 0.0f;
  if (const Measure& m = TextMeasure()) {
    const Vec2 v = m(*this, wrapWidth);
    if (std::isfinite(v.x) && std::isfinite(v.y)) return glm::max(v, Vec2(0.0f));
  }
  // Estimate: every run's characters at half an em, lines broken at line breaks and the wrap.
  const float lineHeight = fontSize * (std::isfinite(lineSpacing) ? lineSpacing : 1.0f);
  float widest = 0.0f, line = 0.0f;
  int lines = 1;
  for (const TextRun& run : Runs())
    for (const std::string& cp : utf8::CodePoints(run.text)) {
      if (cp == "\n") {
        widest = std::max(widest, line);
        line = 0.0f;
        ++lines;
        continue;
      }
      const float w = run.size * 0.5f;
      // Breaks between any two characters, not at words. At size 20 each is 10 wide, so five
      // characters wrapped at 25 make lines of 2, 2 and 1. The line > 0 test keeps a character
      // wider than the wrap from leaving an empty line before it.
      if (wrapWidth > 0.0f && line + w > wrapWidth && line > 0.0f) {
        widest = std::max(widest, line);
        line = 0.0f;
        ++lines;
      }
      line += w;
    }
  // The last line has no break after it to record its width.
  widest = std::max(widest, line);
  if (text.empty()) lines = 1;
  return Vec2(widest, static_cast<float>(lines) * lineHeight);
}

std::string Text::PlainText() const {
  if (!supportRichText) return text;
  std::string out;
  for (const TextRun& r : Runs()) out += r.text;
  return out;
}

// ----- UTF-8 -----

namespace utf8 {

// Splits by lead byte, then checks that the continuation bytes are there. C3 A9 is one piece; a C3
// at the end of the string is a piece by itself. Joining the pieces gives back the input byte for
// byte, which callers that edit and rejoin text rely on.
std::vector<std::string> CodePoints(std::string_view s) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = 1;
    if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c >= 0xE0 && c <= 0xEF) len = 3;
    else if (c >= 0xF0 && c <= 0xF4) len = 4;
    bool valid = i + len <= s.size();
    for (std::size_t k = 1; valid && k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) valid = false;
    if (!valid) len = 1;
    out.emplace_back(s.substr(i, len));
    i += len;
  }
  return out;
}

int Length(std::string_view s) { return static_cast<int>(CodePoints(s).size()); }

// Zero or negative n gives an empty string, and n past the end gives the whole text.
std::string Prefix(std::string_view s, int n) {
  std::string out;
  int k = 0;
  for (const std::string& cp : CodePoints(s)) {
    if (k++ >= n) break;
    out += cp;
  }
  return out;
}

}  // namespace utf8

}  // namespace mq
