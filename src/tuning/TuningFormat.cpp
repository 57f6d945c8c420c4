/*
 * Turns floats into display texts and typed text back into floats, keeping no state between calls.
 * Both formatters drop the sign of a zero. The parser returns nullopt on bad input, so a caller
 * can tell it from a typed 0.
 */
#include "tuning/TuningFormat.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace mirquenta::tuning_format {

std::string General(float value) {
  if (value == 0.0f) value = 0.0f;  // never "-0"
  char buffer[48];
  // 0.1f widens to about 0.100000001, and seven digits still print it as 0.1.
  std::snprintf(buffer, sizeof buffer, "%.7g", static_cast<double>(value));
  return buffer;
}

std::string Fixed(float value, int decimals) {
  char buffer[64];
  // At two decimals -0.004 gives "-0.00" and loses its sign below, while "-0.01" keeps it.
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, static_cast<double>(value));
  std::string text = buffer;
  // A value that rounds to zero reads 0.00, not -0.00.
  if (!text.empty() && text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
  return text;
}

std::optional<float> ParseNumber(std::string_view text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  if (begin == end) return std::nullopt;
  const std::string trimmed(text.substr(begin, end - begin));
  // Only plain decimal numbers: no hexadecimal, infinity or NaN spellings.
  for (char c : trimmed)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return std::nullopt;
  errno = 0;
  char* stop = nullptr;
  const float value = std::strtof(trimmed.c_str(), &stop);
  // strtof stops at the second point of "1.2.3", so the end check rejects it; 1e99 fails as out of
  // range.
  if (stop != trimmed.c_str() + trimmed.size() || errno == ERANGE || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace mirquenta::tuning_format
