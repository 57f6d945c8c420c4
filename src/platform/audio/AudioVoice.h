#pragma once
// One playing sound: a clip or a generator, with volume, pitch, looping, mixer routing, and a
// 2D (straight to the speakers) or 3D (positioned, distance-attenuated, Doppler-shifted) mode.
// One-shots started from a voice share its routing and position and never cut what plays.
#include <functional>
#include <memory>
#include <vector>

#include "platform/audio/AudioEngine.h"

namespace mq {

class AudioVoice {
 public:
  AudioVoice();
  ~AudioVoice();
  AudioVoice(const AudioVoice&) = delete;
  AudioVoice& operator=(const AudioVoice&) = delete;

  // What plays. Setting either one stops the voice; a generator takes precedence over a clip.
  void SetClip(AudioClipPtr clip);
  const AudioClipPtr& Clip() const { return clip; }
  void SetGenerator(std::shared_ptr<AudioGenerator> generator);
  const std::shared_ptr<AudioGenerator>& Generator() const { return generator; }

  void SetVolume(float v);
  float Volume() const { return volume; }
  void SetPitch(float p);
  float Pitch() const { return pitch; }
  void SetLoop(bool l);
  bool Loop() const { return loop; }
  // 0: 2D; 1: 3D. Values in between count as 3D from 0.5 on.
  void SetSpatialBlend(float blend);
  float SpatialBlend() const { return spatialBlend; }
  bool Is3D() const { return spatialBlend >= 0.5f; }
  // Doppler amount: 0 none, 1 physical, more exaggerates.
  void SetDopplerLevel(float level);
  float DopplerLevel() const { return dopplerLevel; }
  void SetDistances(float minDistance, float maxDistance);
  float MinDistance() const { return minDistance; }
  float MaxDistance() const { return maxDistance; }
  void SetOutput(AudioMixerGroup* group);
  AudioMixerGroup* Output() const { return output; }
  void SetMute(bool m);
  bool Mute() const { return mute; }

  // World position and velocity (m/s) of a 3D voice.
  void SetPose(const Vec3& position, const Vec3& velocity);
  Vec3 Position() const { return position; }

  void Play();
  void Stop();  // also stops this voice's one-shots
  void Pause();
  void UnPause();
  bool IsPlaying() const;
  bool IsPaused() const { return paused; }
  // Playback position in seconds within the clip.
  float Time() const;
  void SetTime(float seconds);

  // Plays `clip` once more on top of whatever plays, scaled by volumeScale.
  void PlayOneShot(AudioClipPtr clip, float volumeScale = 1.0f);
  int ActiveOneShots() const;

  // Sees every block a generator makes for this voice, as it is queued (meters, scopes). The
  // samples are interleaved when the generator is stereo.
  using Monitor = std::function<void(const float* samples, int frames, int channels)>;
  void SetMonitor(Monitor m) { monitor = std::move(m); }

  // The factor by which Doppler currently shifts the pitch (1 when 2D or at rest).
  float DopplerShift() const { return dopplerShift; }
  // The gain last handed to the device: volume x mixer routing (0 when muted).
  float AppliedGain() const;

  // Called by the audio engine.
  void EngineUpdate();
  void EngineRefill(int targetFrames);
  void EngineDropDevice();
  void EngineForgetGroup(const AudioMixer& mixer);

 private:
  struct OneShot {
    unsigned int source = 0;
    AudioClipPtr clip;
    float scale = 1.0f;
    double endClock = 0.0;
  };
  bool EnsureSource();
  void ApplyAll();
  void ApplyGain();
  void ApplyPitch();
  void ApplySpatial(unsigned int src) const;
  void ApplyTo(unsigned int src, float gainScale) const;
  float RoutingGain() const;
  void UpdateDoppler();
  void StopStream();
  void StartStream();

  AudioClipPtr clip;
  std::shared_ptr<AudioGenerator> generator;
  float volume = 1.0f;
  float pitch = 1.0f;
  bool loop = false;
  float spatialBlend = 0.0f;
  float dopplerLevel = 1.0f;
  float minDistance = 1.0f;
  float maxDistance = 500.0f;
  bool mute = false;
  AudioMixerGroup* output = nullptr;
  unsigned long appliedRevision = 0;
  Vec3 position{0.0f};
  Vec3 velocity{0.0f};
  float dopplerShift = 1.0f;

  unsigned int source = 0;
  bool playing = false;  // Play was called and the sound has not been stopped
  bool paused = false;
  double startClock = 0.0;  // for timing without a device
  float startOffset = 0.0f;

  // Streaming state.
  std::vector<unsigned int> freeBuffers;
  std::vector<unsigned int> allBuffers;
  int queuedFrames = 0;
  std::vector<float> scratch;
  std::vector<int> queuedSizes;

  std::vector<OneShot> oneShots;
  Monitor monitor;
};

}  // namespace mq
