/*
 * Collects the preset pointers at construction and answers range-checked lookups by enum value.
 */
#include "audio/GTurboSoundTemplates.h"

namespace mirquenta {

GTurboSoundTemplates::GTurboSoundTemplates() {
  for (int i = 0; i < mq::kTurboSoundPresetCount; ++i) gTurboObjects.push_back(mq::TurboSoundPreset(i));
}

const mq::TurboSoundParams* GTurboSoundTemplates::Get(GTurbo gTurbo) const {
  const auto index = static_cast<std::int32_t>(gTurbo);
  // Negatives are rejected before the cast to size_t, which would turn -1 into a huge index. Value
  // 5 fails even if the public vector has grown.
  if (index < 0 || index >= SoundCount || static_cast<size_t>(index) >= gTurboObjects.size()) return nullptr;
  return gTurboObjects[static_cast<size_t>(index)];
}

}  // namespace mirquenta
