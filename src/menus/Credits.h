#pragma once
// The credits and licences: the game's own credits, and the licence of every third-party library
// it links and of the fonts it draws with, as the installed packages state them.
#include <string_view>
#include <vector>

namespace mirquenta {

struct LicenceEntry {
  std::string_view dependency;  // the build's name of the library ("sdl2"), "font" or "licence"
  std::string_view name;        // as shown
  std::string_view package;     // the package the text comes from
  std::string_view text;
};

class Credits {
 public:
  Credits() = delete;
  static std::string_view OwnCredits();
  static const std::vector<LicenceEntry>& Licences();
};

}  // namespace mirquenta
