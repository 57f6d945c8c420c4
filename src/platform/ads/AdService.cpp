/*
 * Holds the current advert service and puts a pause around each advert: Show refuses while one is
 * open, and Close without an open advert does nothing, so each pause is matched by one resume.
 */
#include "platform/ads/AdService.h"

#include "platform/core/Engine.h"

namespace mq::ads {

namespace {
AdService* current = nullptr;
}  // namespace

AdService* AdService::Current() { return current; }
void AdService::SetCurrent(AdService* service) { current = service; }

bool PausingAdService::Show() {
  if (showing || !IsReady()) return false;
  showing = true;
  ++shown;
  Open();
  if (Engine* engine = Engine::TryCurrent()) engine->SetApplicationPaused(true, Engine::PauseCause::Advert);
  return true;
}

void PausingAdService::Close() {
  if (!showing) return;
  showing = false;
  Closed();
  if (Engine* engine = Engine::TryCurrent()) engine->SetApplicationPaused(false, Engine::PauseCause::Advert);
}

}  // namespace mq::ads
