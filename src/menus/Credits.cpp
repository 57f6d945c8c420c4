/*
 * Supplies the fixed texts of the credits: one literal for the game's own, and a licence table
 * built on the first call to Licences and kept until the program ends, so the returned reference
 * stays valid.
 */
#include "menus/Credits.h"

namespace mirquenta {

std::string_view Credits::OwnCredits() {
  return "A car-driving sandbox: tune it, drive it, share the road.\n\n"
         "Made by the Mirquenta team.\n\n"
         "Every car, rim, track, picture, engine sound, music piece and user-interface sound of the game "
         "is made by the game's own code from data in its source; nothing is downloaded.\n\n"
         "The game is built on the free and open-source libraries listed here. Their authors hold "
         "the copyrights below; each library is used under the licence that follows its name.";
}

const std::vector<LicenceEntry>& Credits::Licences() {
  // The included file supplies the rows, so it must expand to valid LicenceEntry initializers.
  static const std::vector<LicenceEntry> entries{
#include "menus/LicenceTexts.inc"
  };
  return entries;
}

}  // namespace mirquenta
