/*
 * Checks typed names before they go to the service and prepares received ones for display. Both
 * checks run through Check, which walks the UTF-8 once; nick names are also refused an underscore,
 * because DisplayName and Guid split the service's nick name there.
 */
#include "online/PlayerText.h"

namespace mirquenta {

namespace {

// Walks UTF-8; false for malformed sequences. Sets `control` when a control character (C0, DEL
// or C1) is met.
bool ScanUtf8(std::string_view s, bool& control) {
  control = false;
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      n = 1;
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      n = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is malformed; testing here also keeps the loop
    // below inside the text.
    if (i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      const unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Smallest code point allowed for each length, indexed by byte count. It refuses overlong
    // forms: C0 80 decodes to 0, below the 0x80 that two bytes need.
    static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    // The line and paragraph separators U+2028 and U+2029 count as control characters, since they
    // can break a line too.
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029) control = true;
    i += n;
  }
  return true;
}

PlayerText::Problem Check(std::string_view name, std::size_t maxBytes) {
  // The first problem found is the one reported, so a text that is both malformed and too long
  // gives NotUtf8. Length is counted in bytes, not characters.
  if (name.empty()) return PlayerText::Problem::Empty;
  bool control = false;
  if (!ScanUtf8(name, control)) return PlayerText::Problem::NotUtf8;
  if (control) return PlayerText::Problem::ControlCharacter;
  if (name.size() > maxBytes) return PlayerText::Problem::TooLong;
  return PlayerText::Problem::None;
}

}  // namespace

PlayerText::Problem PlayerText::CheckNickName(std::string_view name) {
  const Problem p = Check(name, MaxNickNameBytes);
  if (p != Problem::None) return p;
  if (name.find('_') != std::string_view::npos) return Problem::Underscore;
  return Problem::None;
}

PlayerText::Problem PlayerText::CheckRoomName(std::string_view name) { return Check(name, MaxRoomNameBytes); }

std::string PlayerText::Describe(Problem problem, bool isRoomName) {
  const std::string what = isRoomName ? "room name" : "name";
  switch (problem) {
    case Problem::None: return {};
    case Problem::Empty: return "Please enter a " + what;
    case Problem::TooLong:
      return "The " + what + " is too long (at most " +
             std::to_string(isRoomName ? MaxRoomNameBytes : MaxNickNameBytes) + " bytes)";
    case Problem::NotUtf8: return "The " + what + " holds characters that cannot be used";
    case Problem::ControlCharacter: return "The " + what + " holds control characters";
    case Problem::Underscore: return "The name may not contain \"_\"";
  }
  return {};
}

std::string PlayerText::DisplayName(std::string_view nickName) {
  // Without an underscore find gives npos, and substr then returns the whole name.
  return std::string(nickName.substr(0, nickName.find('_')));
}

std::string PlayerText::Guid(std::string_view nickName) {
  const std::size_t at = nickName.rfind('_');
  return at == std::string_view::npos ? std::string() : std::string(nickName.substr(at + 1));
}

std::string PlayerText::EscapeMarkup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Going byte by byte is enough: in UTF-8 the bytes of a multi-byte character are all 0x80 or
  // above, so none can equal "<".
  for (char c : text) {
    if (c == '<') out += "\u2039";  // single left-pointing angle quotation mark
    else out += c;
  }
  return out;
}

}  // namespace mirquenta
