#pragma once
// String utilities.
#include <string>
#include <string_view>

namespace mirquenta {

struct StringExtension {
  StringExtension() = delete;

  // `value` unchanged when it is at most `num` characters long, else its first `num` characters
  // followed by "...". Lengths count UTF-16 code units (a character outside the Basic
  // Multilingual Plane counts 2); a character that would be cut in half is left out whole.
  static std::string ToEllipsis(std::string_view value, int num);

  // Length of UTF-8 text in UTF-16 code units (an invalid byte counts as one).
  static std::size_t Utf16Length(std::string_view value);
};

}  // namespace mirquenta
