/*
 * Measures and shortens UTF-8 text in UTF-16 code units. Both public methods walk the bytes
 * through NextCharacter, which moves on by at least one byte even on malformed input, so their
 * loops end and agree on lengths.
 */
#include "common/StringExtension.h"

namespace mirquenta {

namespace {

// Size in bytes and in UTF-16 code units of the UTF-8 sequence starting at text[i].
struct Unit {
  std::size_t bytes;
  std::size_t utf16;
};

Unit NextCharacter(std::string_view text, std::size_t i) {
  auto byte = static_cast<unsigned char>(text[i]);
  std::size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xe ? 3
                                      : (byte >> 3) == 0x1e ? 4 : 0;
  // A stray continuation byte or a sequence cut off by the end of the text counts as one byte and
  // one unit.
  if (length == 0 || i + length > text.size()) return {1, 1};
  for (std::size_t k = 1; k < length; ++k)
    if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) return {1, 1};
  return {length, length == 4 ? 2u : 1u};
}

}  // namespace

std::size_t StringExtension::Utf16Length(std::string_view value) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < value.size();) {
    Unit u = NextCharacter(value, i);
    i += u.bytes;
    units += u.utf16;
  }
  return units;
}

std::string StringExtension::ToEllipsis(std::string_view value, int num) {
  const std::size_t limit = num > 0 ? static_cast<std::size_t>(num) : 0;
  if (Utf16Length(value) <= limit) return std::string(value);
  std::size_t units = 0;
  std::size_t i = 0;
  while (i < value.size()) {
    Unit u = NextCharacter(value, i);
    // With a limit of 3, "ab" plus a four-byte character needs 4 units, so the result is "ab...".
    if (units + u.utf16 > limit) break;
    units += u.utf16;
    i += u.bytes;
  }
  return std::string(value.substr(0, i)) + "...";
}

}  // namespace mirquenta
