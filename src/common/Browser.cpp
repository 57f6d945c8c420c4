/*
 * Keeps one process-wide switch, off at start, that Open() checks before passing an address to the
 * platform; while it is off the address is only logged.
 */
#include "common/Browser.h"

#include "platform/core/Log.h"
#include "platform/render/RenderSystem.h"

namespace mirquenta {
namespace {
bool allowed = false;
}

void Browser::SetAllowed(bool value) { allowed = value; }
bool Browser::Allowed() { return allowed; }

bool Browser::Open(const std::string& url) {
  if (!allowed) {
    mq::Log::Info("Page not opened (no browser in this run): " + url);
    return false;
  }
  return mq::RenderSystem::OpenURL(url);
}

}  // namespace mirquenta
