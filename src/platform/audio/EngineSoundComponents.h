#pragma once
// Components that give a car its voice:
//   EngineSound        the engine-sound synthesiser, driven by rpm and the gas pedal;
//   TurboSound         a turbocharger's whistle and blow-off, driven the same way;
//   EngineSampleAudio  the vehicle engine's own sampled sound: one looped clip pitched by rpm
//                      against a base rpm and faded between a level at rest and at full load.
// Each plays through an AudioSource on its own object (added when missing), 3D by default.
#include <memory>

#include "platform/audio/AudioComponents.h"
#include "platform/audio/EngineSynth.h"
#include "platform/audio/TurboSynth.h"
#include "platform/core/Component.h"

namespace mq {

class Transform;

// What the synthesised car sounds share: the driving inputs, the source settings and an
// AudioSource on the object that plays the synthesiser while the component is enabled.
class SynthesisedSound : public Component {
 public:
  // Driving inputs.
  float engineCurrentRpm = 800.0f;
  bool gasPedalPressing = false;
  // Settings.
  float masterVolume = 1.0f;
  float dopplerLevel = 1.0f;
  float spatialBlend = 1.0f;
  AudioMixerGroup* output = nullptr;

  AudioSource* Source() const { return source.Get(); }

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  // Applies the fields to the synthesiser and source now (Update does it every frame).
  void Apply();

 protected:
  // Plays a newly made synthesiser (or silence for none) from now on.
  void UseGenerator(std::shared_ptr<AudioGenerator> generator);
  // Hands the driving inputs and settings to the synthesiser.
  virtual void ApplyToSynth() = 0;

 private:
  void EnsureSource();
  std::shared_ptr<AudioGenerator> generator;
  Ref<AudioSource> source;
};

class EngineSound : public SynthesisedSound {
 public:
  // A new object named after the template, under `parent` at local position (0, 0, 0), with
  // an EngineSound playing `engine` through `output`.
  static EngineSound* Create(const EngineSoundTemplate& engine, Transform* parent,
                             AudioMixerGroup* output = nullptr);

  void SetTemplate(const EngineSoundTemplate* engine);
  const EngineSoundTemplate* Template() const { return engine; }

  float pitchMultiplier = 1.0f;
  float maxRpmLimit = 0.0f;  // <= 0: no limit

  EngineSynth* Synth() const { return synth.get(); }

 private:
  void ApplyToSynth() override;
  const EngineSoundTemplate* engine = nullptr;
  std::shared_ptr<EngineSynth> synth;
};

class TurboSound : public SynthesisedSound {
 public:
  static TurboSound* Create(const TurboSoundParams& params, Transform* parent,
                            AudioMixerGroup* output = nullptr);
  void SetParams(const TurboSoundParams& params);

  TurboSynth* Synth() const { return synth.get(); }

 private:
  void ApplyToSynth() override;
  TurboSoundParams params;
  std::shared_ptr<TurboSynth> synth;
};

class EngineSampleAudio : public Component {
 public:
  AudioClipPtr engineClip;
  int baseRpm = 1600;            // the clip's own rpm: played at pitch 1 there
  float volumeAtRest = 0.4f;     // level with the throttle shut
  float volumeAtFullLoad = 0.7f; // level at full throttle
  float spatialBlend = 1.0f;
  float dopplerLevel = 1.0f;
  AudioMixerGroup* output = nullptr;

  // Driving inputs: engine rpm and load 0..1.
  float rpm = 800.0f;
  float load = 0.0f;

  AudioSource* Source() const { return source.Get(); }
  float CurrentPitch() const;
  float CurrentVolume() const;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  void EnsureSource();
  Ref<AudioSource> source;
  AudioClipPtr playingClip;
};

}  // namespace mq
