#pragma once
// Scene components for sound: AudioSource (a voice that follows its game object) and
// AudioListener (the ear; put it on the active camera). The AudioSystem moves them every frame.
#include <memory>

#include "platform/audio/AudioVoice.h"
#include "platform/core/Component.h"

namespace mq {

class AudioSource : public Component {
 public:
  AudioSource();
  ~AudioSource() override;

  void SetClip(AudioClipPtr clip) { voice.SetClip(std::move(clip)); }
  const AudioClipPtr& Clip() const { return voice.Clip(); }
  // A streaming source of samples (synthesisers); replaces the clip while set.
  void SetGenerator(std::shared_ptr<AudioGenerator> generator) { voice.SetGenerator(std::move(generator)); }
  const std::shared_ptr<AudioGenerator>& Generator() const { return voice.Generator(); }

  void SetVolume(float v) { voice.SetVolume(v); }
  float Volume() const { return voice.Volume(); }
  void SetPitch(float p) { voice.SetPitch(p); }
  float Pitch() const { return voice.Pitch(); }
  void SetLoop(bool l) { voice.SetLoop(l); }
  bool Loop() const { return voice.Loop(); }
  void SetMute(bool m) { voice.SetMute(m); }
  bool Mute() const { return voice.Mute(); }
  // 0: 2D; 1: 3D (positioned at this object, attenuated by distance, Doppler-shifted).
  void SetSpatialBlend(float blend) { voice.SetSpatialBlend(blend); }
  float SpatialBlend() const { return voice.SpatialBlend(); }
  void SetDopplerLevel(float level) { voice.SetDopplerLevel(level); }
  float DopplerLevel() const { return voice.DopplerLevel(); }
  void SetDistances(float minDistance, float maxDistance) { voice.SetDistances(minDistance, maxDistance); }
  void SetOutputAudioMixerGroup(AudioMixerGroup* group) { voice.SetOutput(group); }
  AudioMixerGroup* OutputAudioMixerGroup() const { return voice.Output(); }

  // Starts playing when the component is first enabled.
  bool playOnAwake = false;

  void Play() { voice.Play(); }
  void Stop() { voice.Stop(); }
  void Pause() { voice.Pause(); }
  void UnPause() { voice.UnPause(); }
  bool IsPlaying() const { return voice.IsPlaying(); }
  float Time() const { return voice.Time(); }
  void SetTime(float seconds) { voice.SetTime(seconds); }
  // Plays a clip once over whatever is playing on this source; nothing is cut.
  void PlayOneShot(AudioClipPtr clip, float volumeScale = 1.0f) {
    voice.PlayOneShot(std::move(clip), volumeScale);
  }

  AudioVoice& Voice() { return voice; }
  const AudioVoice& Voice() const { return voice; }

  void OnEnable() override;
  void OnDisable() override;

  // Called by the AudioSystem: follow the object's world position.
  void SyncPose(float dt);

 private:
  AudioVoice voice;
  bool enabledOnce = false;
  bool hasLastPosition = false;
  Vec3 lastPosition{0.0f};
};

class AudioListener : public Component {
 public:
  AudioListener();
  ~AudioListener() override;
  void OnEnable() override;
  // Called by the AudioSystem when this is the listener in use.
  void SyncPose(float dt);
  // The listener enabled most recently that is still active (nullptr: none).
  static AudioListener* Current();

 private:
  bool hasLastPosition = false;
  Vec3 lastPosition{0.0f};
  unsigned long enableOrder = 0;
};

// Every live AudioSource (for the AudioSystem).
const std::vector<AudioSource*>& AllAudioSources();

}  // namespace mq
