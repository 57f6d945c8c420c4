/*
 * Ties the audio engine's open and close to this object's lifetime and runs one audio step per
 * rendered frame, using unscaled time so that game time scaling does not affect it.
 */
#include "platform/audio/AudioSystem.h"

#include "platform/audio/AudioComponents.h"

namespace mq {

AudioSystem::AudioSystem(Engine& e, const AudioEngineOptions& options) : engine(&e) {
  AudioEngine::Open(options);
  engine->AddSystem(this, 100);
}

AudioSystem::~AudioSystem() {
  if (engine) engine->RemoveSystem(this);
  AudioEngine::Close();
}

void AudioSystem::OnRender() { Step(engine->UnscaledFrameTime()); }

void AudioSystem::Step(float dt) {
  // Poses go in before the engine update, so the Doppler shifts computed there use this frame's
  // listener and sources.
  if (AudioListener* listener = AudioListener::Current()) listener->SyncPose(dt);
  for (AudioSource* s : AllAudioSources())
    if (s->IsAlive() && s->IsActiveAndEnabled() && s->SpatialBlend() >= 0.5f) s->SyncPose(dt);
  AudioEngine::Update(dt);
}

void AudioSystem::OnApplicationPause(bool paused) {
  if (paused) {
    // Only what is playing now is paused, and only that is resumed: a source the game paused
    // itself stays paused.
    pausedByApplication.clear();
    for (AudioSource* s : AllAudioSources()) {
      if (!s->IsAlive() || s->Voice().IsPaused()) continue;
      if (!s->Voice().IsPlaying() && s->Voice().ActiveOneShots() == 0) continue;
      s->Pause();
      pausedByApplication.emplace_back(s);
    }
  } else {
    // The list holds Ref handles, and a source whose Get returns null by now is skipped.
    for (const Ref<AudioSource>& s : pausedByApplication)
      if (AudioSource* source = s.Get()) source->UnPause();
    pausedByApplication.clear();
  }
}

}  // namespace mq
