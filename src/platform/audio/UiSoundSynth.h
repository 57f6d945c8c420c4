#pragma once
// The user interface's short sounds, made by code: a bright rising "select" blip, a soft "change"
// tick, and a falling "cancel" blip.
#include "platform/audio/AudioClip.h"

namespace mq {

enum class UiSoundKind { Select, Change, Cancel };

AudioClipPtr MakeUiSound(UiSoundKind kind, int sampleRate = 48000);

}  // namespace mq
