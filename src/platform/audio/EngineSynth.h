#pragma once
// The engine-sound synthesiser. An engine is modelled as its exhaust pulses: each cylinder (or
// rotor) fires at its own crank angle, the pulses travel down their bank's pipe (so unequal
// headers give the boxer's rumble and a cross-plane V8's burble), and the collector's
// resonances, combustion noise, intake howl, mechanical clatter, gear or supercharger whine,
// overrun crackle and an optional turbo colour the result. The firing rate, rpm / 60 x
// cylinders / 2 for a four-stroke piston engine and rpm / 60 x rotors for a rotary, is the pitch
// the ear hears.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/Dsp.h"
#include "platform/audio/TurboSynth.h"

namespace mq {

struct EngineFormant {
  float hz = 200.0f;
  float q = 1.0f;
  float gain = 0.0f;
};

struct EngineSoundParams {
  std::string name;
  std::string description;
  // Layout: number of cylinders (rotors for a rotary) and, in firing order, the crank angle of
  // each firing within the cycle (720 degrees; 360 for a rotary) and the exhaust bank it uses.
  int cylinders = 4;
  bool rotary = false;
  std::vector<float> firingAngles;
  std::vector<int> banks;
  std::array<float, 2> bankDelayMs{0.0f, 0.0f};
  std::array<float, 2> bankGain{1.0f, 1.0f};
  // Exhaust pulse: its length as a share of the firing interval, and how peaky it is.
  float pulseDuty = 0.45f;
  float pulseSharpness = 1.5f;
  // Collector resonances and tone.
  std::array<EngineFormant, 3> formants{};
  float dry = 0.6f;
  float lowpassIdleHz = 1800.0f;
  float lowpassLoadHz = 6500.0f;
  float drive = 1.4f;
  // Noise and character.
  float combustionNoise = 0.12f;
  float noiseHz = 2200.0f;
  float intakeNoise = 0.04f;
  float intakeHz = 700.0f;
  float roughness = 0.08f;   // firing-to-firing level variation
  float idleLope = 0.0f;     // extra unevenness near idle (lumpy cams, rotary brap)
  float timingJitter = 0.01f;
  float clatter = 0.0f;      // diesel knock
  float whineOrder = 0.0f;   // whine at this multiple of crank speed...
  float whineLevel = 0.0f;   // ...this loud
  float crackle = 0.0f;      // overrun pops
  float offLoadLevel = 0.45f;
  float camChangeRpm = 0.0f;  // variable cam timing kicks in here (0: none)
  float camChangeBoost = 0.0f;
  float idleRpm = 850.0f;
  bool turbo = false;
  TurboSoundParams turboParams;
};

// A template: the parameters plus a loudness calibration and the two garage clips (engine
// start and idle), made when first asked for.
class EngineSoundTemplate {
 public:
  explicit EngineSoundTemplate(EngineSoundParams params);
  const std::string& Name() const { return params.name; }
  const EngineSoundParams& Params() const { return params; }
  // Firings per crank revolution: cylinders / 2 for pistons, rotors for a rotary.
  float FiringsPerRevolution() const;
  // Frequency the firing pulses repeat at, in Hz, for a crank speed.
  float FiringFrequency(float rpm) const { return rpm / 60.0f * FiringsPerRevolution(); }
  // Gain that brings this engine to the common loudness.
  float OutputGain() const;

  // Starter motor, catch, a flare of revs and settling to idle (about 2.8 s).
  AudioClipPtr StartUpClip() const;
  // Idling for about 3.5 s.
  AudioClipPtr IdleClip() const;
  // A seamlessly looping sample of the engine at a steady rpm and load.
  AudioClipPtr RenderLoop(float rpm, float load, float seconds, const std::string& name) const;

 private:
  EngineSoundParams params;
  mutable float outputGain = 0.0f;
  mutable AudioClipPtr startUp;
  mutable AudioClipPtr idle;
};

class EngineSynth : public AudioGenerator {
 public:
  explicit EngineSynth(const EngineSoundTemplate& engine, int sampleRate = 48000,
                       std::uint32_t seed = 1);

  void SetRpm(float rpm);
  float Rpm() const { return targetRpm; }
  void SetGasPedal(bool pressed) { SetThrottle(pressed ? 1.0f : 0.0f); }
  void SetThrottle(float throttle);
  // Revs never go past this (the rev limiter cuts in); <= 0: no limit.
  void SetRpmLimit(float rpm);
  float RpmLimit() const { return rpmLimit; }
  // Scales the heard pitch (crank speed) without moving the pipe resonances.
  void SetPitchMultiplier(float multiplier);
  float PitchMultiplier() const { return pitchMultiplier; }
  // Starter motor turning the engine over without combustion.
  void SetCranking(bool cranking);
  // Output gain on top of the calibration.
  void SetLevel(float level);

  void Generate(float* out, int frames) override;
  // The crank speed the synthesiser is actually at (smoothed, limited, pitch-scaled).
  float EffectiveRpm() const;
  const EngineSoundTemplate& Template() const { return *engine; }

 private:
  struct Pulse {
    float age;     // samples since the pulse reached the collector (negative: still in the pipe)
    float length;  // samples
    float amp;
  };
  void Fire(int slot, float degreesPerSample);
  void UpdateFilters(float rpm, float load);

  const EngineSoundTemplate* engine;
  const EngineSoundParams* p;
  float fs;
  dsp::Random rng;
  float targetRpm = 850.0f;
  float throttle = 0.0f;
  float rpmLimit = 0.0f;
  float pitchMultiplier = 1.0f;
  float level = 1.0f;
  bool cranking = false;
  dsp::Smoother rpmSmooth;
  dsp::Smoother loadSmooth;
  float crank = 0.0f;       // degrees within the cycle
  int nextSlot = 0;
  float cycleDegrees = 720.0f;
  std::vector<float> slotJitter;
  std::array<Pulse, 32> pulses{};
  int pulseCount = 0;
  std::array<float, 256> shape{};
  std::array<dsp::Biquad, 3> formantFilters;
  dsp::Biquad noiseFilter;
  dsp::Biquad intakeFilter;
  dsp::Biquad clatterFilter;
  dsp::Biquad crackleFilter;
  dsp::OnePole toneFilter;
  dsp::OnePole toneFilter2;
  dsp::OnePole dcBlock;
  dsp::OnePole envFollow;
  dsp::Oscillator whine;
  dsp::Oscillator starter;
  TurboVoice turboVoice;
  float clatterEnv = 0.0f;
  float clatterDecay = 0.0f;
  float crackleEnv = 0.0f;
  float crackleDecay = 0.0f;
  float limiterPhase = 0.0f;
  bool limiterCut = false;
  float lopeState = 0.0f;
  int filterCountdown = 0;
  float gain = 1.0f;
  float camBlend = 0.0f;
};

// The engine templates, by name.
class EngineSoundLibrary {
 public:
  static const EngineSoundTemplate* Find(const std::string& name);
  static const std::vector<std::string>& Names();
};

}  // namespace mq
