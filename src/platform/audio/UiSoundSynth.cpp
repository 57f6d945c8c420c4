/*
 * Each call synthesises one short mono clip: a silent buffer is sized from the sample rate,
 * decaying tones are added into it, and the buffer is moved into the clip. Overlapping tones sum
 * without clamping, so the levels passed in must leave room.
 */
#include "platform/audio/UiSoundSynth.h"

#include <cmath>

#include "platform/audio/Dsp.h"

namespace mq {
namespace {

// A soft bell tone: sine with a decaying second partial, quick attack, exponential decay.
void AddTone(std::vector<float>& out, int rate, float startSec, float hz, float seconds,
             float level, float decayPerSec, float brightness) {
  long start = static_cast<long>(startSec * rate);
  long n = static_cast<long>(seconds * rate);
  dsp::Oscillator a, b;
  a.SetFrequency(hz, static_cast<float>(rate));
  b.SetFrequency(hz * 2.0f, static_cast<float>(rate));
  // Also stops at the buffer's end, so a tone longer than the room left is cut short.
  for (long i = 0; i < n && start + i < static_cast<long>(out.size()); ++i) {
    float t = static_cast<float>(i) / rate;
    // The 4 ms rise and the 10 ms closing fade prevent clicks. A 0.07 s tone with decay 28 is
    // still at exp(-1.96), about 0.14, at its end, so the fade must bring it to zero.
    float env = std::min(1.0f, t / 0.004f) * std::exp(-t * decayPerSec) *
                std::min(1.0f, (seconds - t) / 0.01f);
    float bright = brightness * std::exp(-t * decayPerSec * 2.0f);
    out[static_cast<size_t>(start + i)] += level * env * (a.Sine() + bright * b.Sine());
  }
}

}  // namespace

AudioClipPtr MakeUiSound(UiSoundKind kind, int rate) {
  std::vector<float> s;
  switch (kind) {
    case UiSoundKind::Select: {
      s.assign(static_cast<size_t>(0.18f * rate), 0.0f);
      AddTone(s, rate, 0.0f, 1046.5f, 0.07f, 0.32f, 28.0f, 0.35f);   // C6
      AddTone(s, rate, 0.055f, 1568.0f, 0.125f, 0.34f, 22.0f, 0.3f); // G6
      return AudioClip::Create("ui_select", 1, rate, std::move(s));
    }
    case UiSoundKind::Change: {
      s.assign(static_cast<size_t>(0.06f * rate), 0.0f);
      AddTone(s, rate, 0.0f, 1760.0f, 0.05f, 0.22f, 90.0f, 0.2f);
      // A touch of click for definition.
      dsp::Random rng(5);
      dsp::Biquad bp;
      bp.BandPass(4000.0f, 1.0f, static_cast<float>(rate));
      // The loop has no bounds check: at 48000 Hz it writes 192 samples into a buffer of 2880.
      for (long i = 0; i < static_cast<long>(0.004f * rate); ++i)
        s[static_cast<size_t>(i)] += bp.Process(rng.Bipolar()) * 0.25f * (1.0f - i / (0.004f * rate));
      return AudioClip::Create("ui_change", 1, rate, std::move(s));
    }
    case UiSoundKind::Cancel: {
      s.assign(static_cast<size_t>(0.2f * rate), 0.0f);
      AddTone(s, rate, 0.0f, 1318.5f, 0.07f, 0.28f, 26.0f, 0.2f);  // E6
      AddTone(s, rate, 0.06f, 880.0f, 0.14f, 0.3f, 20.0f, 0.15f);  // A5
      return AudioClip::Create("ui_cancel", 1, rate, std::move(s));
    }
  }
  return nullptr;
}

}  // namespace mq
