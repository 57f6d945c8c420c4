#pragma once
// Opening web pages in the system browser. Headless runs (tests, bots) never start a browser:
// they print the address instead, so a scripted tap on a link is visible and harmless.
#include <string>

namespace mirquenta {

class Browser {
 public:
  Browser() = delete;
  // Whether pages may open in a browser; off until the windowed game turns it on.
  static void SetAllowed(bool allowed);
  static bool Allowed();
  // Opens `url`; false when it was not opened (not allowed, or the platform refused it).
  static bool Open(const std::string& url);
};

}  // namespace mirquenta
