#include "platform/audio/TurboSynth.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace mq {

void TurboVoice::Configure(const TurboSoundParams& params, float sampleRate, std::uint32_t seed) {
  p = params;
  fs = sampleRate;
  rng = dsp::Random(seed);
  boost.SetTimes(std::max(0.05f, p.spoolSeconds), std::max(0.05f, p.spoolSeconds * 0.45f), fs);
  whistleLevel.SetTimes(0.05f, 0.05f, fs);
  hissFilter.BandPass(6500.0f, 0.8f, fs);
  blowFilter.BandPass(p.blowOffHz, 1.2f, fs);
  blowOff = 0.0f;
  blowDecay = std::exp(-1.0f / (std::max(0.05f, p.blowOffSeconds) * 0.35f * fs));
}

float TurboVoice::Next(float rpm, float load) {
  float span = std::max(1.0f, p.boostFullRpm - p.boostStartRpm);
  float rpmFactor = std::clamp((rpm - p.boostStartRpm) / span, 0.0f, 1.0f);
  float b = boost.Next(load * rpmFactor);
  peakBoostSinceOpen = std::max(peakBoostSinceOpen, b);
  // Throttle snapping shut on boost opens the blow-off valve.
  if (lastLoad > 0.5f && load < 0.3f && b > 0.35f && p.blowOffLevel > 0.0f) {
    blowOff = p.blowOffLevel * std::min(1.0f, b * 1.3f);
    blowPhase = 0.0f;
    peakBoostSinceOpen = 0.0f;
  }
  lastLoad = load;

  float out = 0.0f;
  // Whistle: two slightly detuned partials sweeping with boost; quiet off throttle.
  float level = whistleLevel.Next(p.whistleLevel * b * b * (0.35f + 0.65f * load));
  if (level > 1e-5f) {
    float hz = p.whistleHz * (0.5f + 0.5f * b);
    whistle.SetFrequency(hz, fs);
    whistle2.SetFrequency(hz * 1.503f, fs);
    out += level * (whistle.Sine() + 0.3f * whistle2.Sine());
    out += hissFilter.Process(rng.Bipolar()) * p.hissLevel * b * load;
  }
  if (blowOff > 1e-4f) {
    float n = rng.Bipolar();
    float env = blowOff;
    if (p.flutterHz > 0.0f) {
      // Compressor surge: the hiss chopped at the flutter rate, slowing as it dies.
      blowPhase += p.flutterHz * (0.6f + 0.4f * env / std::max(1e-3f, p.blowOffLevel)) / fs;
      float chop = 0.5f + 0.5f * dsp::FastSin(blowPhase);
      env *= chop * chop;
    }
    // The hiss drops in pitch as the pressure bleeds away.
    if (--filterCountdown <= 0) {
      filterCountdown = 64;
      float ratio = blowOff / std::max(1e-3f, p.blowOffLevel);
      blowFilter.BandPass(p.blowOffHz * (0.55f + 0.6f * ratio), 1.1f, fs);
    }
    out += blowFilter.Process(n) * env * 2.2f;
    blowOff *= blowDecay;
  }
  return out;
}

TurboSynth::TurboSynth(const TurboSoundParams& params, int sampleRate, std::uint32_t seed) {
  voice.Configure(params, static_cast<float>(sampleRate), seed);
  load.SetTimes(0.06f, 0.04f, static_cast<float>(sampleRate));
}

void TurboSynth::SetRpm(float r) {
  if (std::isfinite(r)) rpm = std::clamp(r, 0.0f, 30000.0f);
}

void TurboSynth::SetThrottle(float t) {
  if (std::isfinite(t)) throttle = std::clamp(t, 0.0f, 1.0f);
}

void TurboSynth::Generate(float* out, int frames) {
  for (int i = 0; i < frames; ++i) out[i] = voice.Next(rpm, load.Next(throttle));
}

const TurboSoundParams* TurboSoundPreset(int index) {
  static const std::array<TurboSoundParams, kTurboSoundPresetCount> presets = [] {
    std::array<TurboSoundParams, kTurboSoundPresetCount> p;
    // Small, quick turbo with a crisp blow-off hiss.
    p[0] = {"Sound_1", 5200, 0.05f, 0.018f, 0.45f, 2000, 4000, 0.22f, 0.30f, 3200, 0};
    // Mid-size turbo, deeper whistle, long psh.
    p[1] = {"Sound_2", 3800, 0.07f, 0.025f, 0.75f, 2500, 5000, 0.30f, 0.45f, 2400, 0};
    // Big single turbo: slow spool, loud whistle, compressor flutter on lift.
    p[2] = {"Sound_3", 3000, 0.09f, 0.03f, 1.10f, 3000, 5800, 0.28f, 0.55f, 1800, 22};
    // Twin turbos: high whistle, soft recirculated blow-off.
    p[3] = {"Sound_4", 6200, 0.045f, 0.015f, 0.55f, 2200, 4200, 0.12f, 0.25f, 3600, 0};
    // Race turbo: screaming whistle, sharp flutter.
    p[4] = {"Sound_5", 4600, 0.1f, 0.035f, 0.9f, 3200, 6000, 0.32f, 0.40f, 2800, 34};
    return p;
  }();
  if (index < 0 || index >= kTurboSoundPresetCount) return nullptr;
  return &presets[static_cast<size_t>(index)];
}

}  // namespace mq
