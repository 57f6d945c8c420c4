#pragma once
// Turbocharger sound: the spool whistle that rises with boost, and the blow-off (a hiss, or a
// flutter of the compressor surging) when the throttle shuts on boost.
#include <memory>
#include <string>

#include "platform/audio/AudioEngine.h"
#include "platform/audio/Dsp.h"

namespace mq {

struct TurboSoundParams {
  std::string name;
  float whistleHz = 4200.0f;     // whistle pitch at full boost (half of it off boost)
  float whistleLevel = 0.06f;    // whistle loudness at full boost
  float hissLevel = 0.02f;       // intake rush under boost
  float spoolSeconds = 0.7f;     // time to build boost
  float boostStartRpm = 2200.0f; // boost begins to build here...
  float boostFullRpm = 4500.0f;  // ...and is full from here
  float blowOffLevel = 0.25f;    // 0: no blow-off valve
  float blowOffSeconds = 0.35f;
  float blowOffHz = 2600.0f;     // centre of the blow-off hiss
  float flutterHz = 0.0f;        // >0: compressor flutter instead of a hiss, at this rate
};

// The per-sample turbo voice, shared by the engine synthesiser and TurboSynth.
class TurboVoice {
 public:
  void Configure(const TurboSoundParams& params, float sampleRate, std::uint32_t seed);
  // rpm of the engine, load 0..1; returns one sample.
  float Next(float rpm, float load);
  float Boost() const { return boost.Value(); }
  bool BlowingOff() const { return blowOff > 0.001f; }

 private:
  TurboSoundParams p;
  float fs = 48000.0f;
  dsp::Smoother boost;
  dsp::Smoother whistleLevel;
  dsp::Oscillator whistle;
  dsp::Oscillator whistle2;
  dsp::Biquad hissFilter;
  dsp::Biquad blowFilter;
  dsp::Random rng;
  float blowOff = 0.0f;      // envelope of the running blow-off
  float blowDecay = 0.0f;
  float blowPhase = 0.0f;
  float lastLoad = 0.0f;
  float peakBoostSinceOpen = 0.0f;
  int filterCountdown = 0;
};

// A stand-alone turbo sound driven by rpm and the gas pedal.
class TurboSynth : public AudioGenerator {
 public:
  explicit TurboSynth(const TurboSoundParams& params, int sampleRate = 48000,
                      std::uint32_t seed = 7);
  void SetRpm(float rpm);
  void SetGasPedal(bool pressed) { throttle = pressed ? 1.0f : 0.0f; }
  void SetThrottle(float t);
  float Boost() const { return voice.Boost(); }
  void Generate(float* out, int frames) override;

 private:
  TurboVoice voice;
  dsp::Smoother load;
  float rpm = 800.0f;
  float throttle = 0.0f;
};

// The five turbo presets ("Sound_1" .. "Sound_5"); nullptr for any other index.
const TurboSoundParams* TurboSoundPreset(int index);
constexpr int kTurboSoundPresetCount = 5;

}  // namespace mq
