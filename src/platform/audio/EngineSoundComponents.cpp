/*
 * Plays engine and turbo sound through an AudioSource, fed by a synthesiser or by a looped clip.
 * For the synthesised kind, Create makes the object and component, stores the output group and has
 * the synthesiser built; UseGenerator hands that to the source, and Update then pushes the public
 * fields to the source and, through ApplyToSynth, to the synthesiser. Subclass and base hold the
 * same synthesiser, one typed and one as a generator, so both pointers must change together. The
 * clip kind compares the wanted clip with the playing one and derives pitch and volume from rpm
 * and load.
 */
#include "platform/audio/EngineSoundComponents.h"

#include <algorithm>
#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"

namespace mq {
namespace {
AudioSource* SourceOn(GameObject& object) {
  AudioSource* s = object.GetComponent<AudioSource>();
  return s ? s : object.AddComponent<AudioSource>();
}
}  // namespace

// ---- SynthesisedSound ----

void SynthesisedSound::UseGenerator(std::shared_ptr<AudioGenerator> made) {
  // Works before or after the source exists: without one, only the pointer is kept and
  // EnsureSource attaches it later. Subclasses assign their synth first, because Apply reaches
  // ApplyToSynth from here.
  generator = std::move(made);
  if (source) {
    source->SetGenerator(generator);
    Apply();
    if (generator && IsActiveAndEnabled()) source->Play();
  }
}

void SynthesisedSound::EnsureSource() {
  if (!source) source = SourceOn(GetGameObject());
  if (source->Generator() != generator) source->SetGenerator(generator);
}

void SynthesisedSound::Awake() { EnsureSource(); }

void SynthesisedSound::OnEnable() {
  EnsureSource();
  // Settings go in before Play, so the sound starts with the current volume and inputs.
  Apply();
  if (generator && !source->IsPlaying()) source->Play();
}

void SynthesisedSound::OnDisable() {
  if (source) source->Stop();
}

void SynthesisedSound::Apply() {
  if (!source) return;
  // A NaN or infinite masterVolume becomes 0, and a negative one is raised to 0.
  source->SetVolume(std::max(0.0f, std::isfinite(masterVolume) ? masterVolume : 0.0f));
  source->SetDopplerLevel(dopplerLevel);
  source->SetSpatialBlend(spatialBlend);
  source->SetOutputAudioMixerGroup(output);
  ApplyToSynth();
}

void SynthesisedSound::Update() { Apply(); }

// ---- EngineSound ----

EngineSound* EngineSound::Create(const EngineSoundTemplate& t, Transform* parent,
                                 AudioMixerGroup* out) {
  GameObject* object = parent ? GameObject::Create(t.Name(), parent) : GameObject::Create(t.Name());
  object->GetTransform().localPosition = Vec3(0.0f);
  EngineSound* sound = object->AddComponent<EngineSound>();
  sound->output = out;
  sound->SetTemplate(&t);
  return sound;
}

void EngineSound::SetTemplate(const EngineSoundTemplate* t) {
  // Only the pointer is kept, so the template must outlive its use through Template().
  engine = t;
  synth = engine ? std::make_shared<EngineSynth>(*engine, AudioEngine::SampleRate(),
                                                 static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(this) >> 4))
                 : nullptr;
  UseGenerator(synth);
}

void EngineSound::ApplyToSynth() {
  if (!synth) return;
  synth->SetRpm(engineCurrentRpm);
  synth->SetGasPedal(gasPedalPressing);
  synth->SetPitchMultiplier(pitchMultiplier);
  synth->SetRpmLimit(maxRpmLimit);
}

// ---- TurboSound ----

TurboSound* TurboSound::Create(const TurboSoundParams& p, Transform* parent, AudioMixerGroup* out) {
  GameObject* object = parent ? GameObject::Create(p.name, parent) : GameObject::Create(p.name);
  object->GetTransform().localPosition = Vec3(0.0f);
  TurboSound* sound = object->AddComponent<TurboSound>();
  sound->output = out;
  sound->SetParams(p);
  return sound;
}

void TurboSound::SetParams(const TurboSoundParams& p) {
  params = p;
  synth = std::make_shared<TurboSynth>(params, AudioEngine::SampleRate());
  UseGenerator(synth);
}

void TurboSound::ApplyToSynth() {
  if (!synth) return;
  synth->SetRpm(engineCurrentRpm);
  synth->SetGasPedal(gasPedalPressing);
}

// ---- EngineSampleAudio ----

float EngineSampleAudio::CurrentPitch() const {
  // With baseRpm 1600, 800 rpm gives 0.5, while 8000 rpm gives 5 and is clamped to 4.
  if (baseRpm <= 0 || !std::isfinite(rpm)) return 1.0f;
  return std::clamp(rpm / static_cast<float>(baseRpm), 0.1f, 4.0f);
}

float EngineSampleAudio::CurrentVolume() const {
  float l = std::isfinite(load) ? std::clamp(load, 0.0f, 1.0f) : 0.0f;
  // With the default levels, load 0.5 gives 0.4 + 0.3 * 0.5 = 0.55.
  float v = volumeAtRest + (volumeAtFullLoad - volumeAtRest) * l;
  return std::isfinite(v) ? std::max(0.0f, v) : 0.0f;
}

void EngineSampleAudio::EnsureSource() {
  if (!source) source = SourceOn(GetGameObject());
}

void EngineSampleAudio::Awake() { EnsureSource(); }

void EngineSampleAudio::OnEnable() {
  EnsureSource();
  Update();
}

void EngineSampleAudio::OnDisable() {
  if (source) source->Stop();
  // Forgetting the clip makes the next Update see a change and call Play again after re-enabling.
  playingClip.reset();
}

void EngineSampleAudio::Update() {
  if (!source) return;
  if (engineClip != playingClip) {
    playingClip = engineClip;
    source->SetClip(engineClip);
    source->SetLoop(true);
    if (engineClip) source->Play();
  }
  source->SetPitch(CurrentPitch());
  source->SetVolume(CurrentVolume());
  source->SetSpatialBlend(spatialBlend);
  source->SetDopplerLevel(dopplerLevel);
  source->SetOutputAudioMixerGroup(output);
}

}  // namespace mq
