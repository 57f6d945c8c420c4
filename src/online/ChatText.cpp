#include "online/ChatText.h"

#include <cstdint>

#include "online/PlayerText.h"

namespace mirquenta {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the well-formed UTF-8 sequence at the start of `s` and its code point, or 0 when
// the bytes there are not one (overlong, surrogate, out of range, cut short).
std::size_t Decode(std::string_view s, char32_t& cp) {
  const auto lead = static_cast<unsigned char>(s[0]);
  std::size_t n = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0 || n > s.size()) return 0;
  cp = n == 1 ? lead : n == 2 ? (lead & 0x1Fu) : n == 3 ? (lead & 0x0Fu) : (lead & 0x07u);
  for (std::size_t k = 1; k < n; ++k) {
    const auto c = static_cast<unsigned char>(s[k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3Fu);
  }
  constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kShortest[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

bool IsControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029; }

// Marks that change the direction of what follows them.
bool IsDirectionMark(char32_t cp) { return (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069); }

}  // namespace

std::string ChatText::Shown(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  while (!text.empty()) {
    char32_t cp = 0;
    const std::size_t n = Decode(text, cp);
    if (n == 0) {
      clean += kReplacement;
      text.remove_prefix(1);
      continue;
    }
    if (IsControl(cp)) clean += ' ';
    else if (!IsDirectionMark(cp)) clean.append(text.substr(0, n));
    text.remove_prefix(n);
  }
  return PlayerText::EscapeMarkup(clean);
}

}  // namespace mirquenta
