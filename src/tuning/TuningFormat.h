#pragma once
// Number texts of the tuning screen: the general form (at most 7 significant digits, no trailing
// zeros), fixed decimals, and the parsing of typed numbers, which accepts only a whole finite
// number (surrounding spaces aside).
#include <optional>
#include <string>
#include <string_view>

namespace mirquenta::tuning_format {

std::string General(float value);
std::string Fixed(float value, int decimals);
std::optional<float> ParseNumber(std::string_view text);

}  // namespace mirquenta::tuning_format
