#pragma once
// Names of the scenes that are not track scenes.
#include <string_view>

namespace mirquenta {

struct SceneNames {
  SceneNames() = delete;
  static constexpr std::string_view Launch = "Launch";
  static constexpr std::string_view Game = "Game";
};

}  // namespace mirquenta
