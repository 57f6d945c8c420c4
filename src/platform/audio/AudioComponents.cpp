/*
 * Ties voices and the listener to scene objects. Constructors and destructors keep global lists of
 * both kinds, which AllAudioSources and AudioListener::Current read. Each SyncPose derives a
 * velocity from the previous position and passes it on with the new one, to the voice or to
 * AudioEngine.
 */
#include "platform/audio/AudioComponents.h"

#include <algorithm>

#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"

namespace mq {
namespace {
std::vector<AudioSource*>& Sources() {
  static std::vector<AudioSource*> v;
  return v;
}
std::vector<AudioListener*>& Listeners() {
  static std::vector<AudioListener*> v;
  return v;
}
unsigned long nextEnableOrder = 1;
}  // namespace

const std::vector<AudioSource*>& AllAudioSources() { return Sources(); }

AudioSource::AudioSource() { Sources().push_back(this); }

AudioSource::~AudioSource() {
  auto& v = Sources();
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

void AudioSource::OnEnable() {
  hasLastPosition = false;
  // Places the voice before Play, with zero velocity because the old position was just forgotten.
  SyncPose(0.0f);
  if (!enabledOnce) {
    enabledOnce = true;
    if (playOnAwake) Play();
  } else if (playOnAwake && !IsPlaying()) {
    Play();
  }
}

void AudioSource::OnDisable() { Stop(); }

void AudioSource::SyncPose(float dt) {
  Vec3 p = GetTransform().Position();
  Vec3 v{0.0f};
  // Moving 0.5 units in 0.02 s gives 25 units per second; a first or near-zero step counts as
  // standing still.
  if (hasLastPosition && dt > 1e-5f) v = (p - lastPosition) / dt;
  lastPosition = p;
  hasLastPosition = true;
  voice.SetPose(p, v);
}

AudioListener::AudioListener() { Listeners().push_back(this); }

AudioListener::~AudioListener() {
  auto& v = Listeners();
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

void AudioListener::OnEnable() {
  enableOrder = nextEnableOrder++;
  // Otherwise a move made while disabled would look like one enormous jump.
  hasLastPosition = false;
}

AudioListener* AudioListener::Current() {
  AudioListener* best = nullptr;
  for (AudioListener* l : Listeners())
    if (l->IsAlive() && l->IsActiveAndEnabled() && (!best || l->enableOrder > best->enableOrder))
      best = l;
  return best;
}

void AudioListener::SyncPose(float dt) {
  Transform& t = GetTransform();
  Vec3 p = t.Position();
  Vec3 v{0.0f};
  if (hasLastPosition && dt > 1e-5f) v = (p - lastPosition) / dt;
  lastPosition = p;
  hasLastPosition = true;
  AudioEngine::SetListener(p, v, t.Forward(), t.Up());
}

}  // namespace mq
