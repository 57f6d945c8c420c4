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
  if (AudioListener* listener = AudioListener::Current()) listener->SyncPose(dt);
  for (AudioSource* s : AllAudioSources())
    if (s->IsAlive() && s->IsActiveAndEnabled() && s->SpatialBlend() >= 0.5f) s->SyncPose(dt);
  AudioEngine::Update(dt);
}

void AudioSystem::OnApplicationPause(bool paused) {
  for (AudioSource* s : AllAudioSources()) {
    if (!s->IsAlive()) continue;
    if (paused) s->Pause();
    else s->UnPause();
  }
}

}  // namespace mq
