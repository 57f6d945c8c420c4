#pragma once
// Whether the running build counts as up to date against the latest published version.
#include <array>
#include <optional>
#include <string_view>

namespace mirquenta {

struct AppVersionUtility {
  AppVersionUtility() = delete;

  // major.minor.patch read from text: three dot-separated decimal numbers, each may carry white
  // space around it and a leading sign; pieces after the third are ignored. Empty when the text
  // is not a version.
  static std::optional<std::array<long long, 3>> Parse(std::string_view text);
  // True when `running` is the same as or later than `latest`, by rank (major, then minor, then
  // patch). Empty when either text is not a version.
  static std::optional<bool> IsLatestVersion(std::string_view latest, std::string_view running);
  // Against the running build's version.
  static std::optional<bool> IsLatestVersion(std::string_view latest);
};

}  // namespace mirquenta
