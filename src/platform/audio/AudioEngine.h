#pragma once
// The sound device and everything that plays on it, on OpenAL Soft.
//
// One engine per process, opened once: on the system's default output (falling back to a
// silent output when there is none), on a silent output (headless runs; OpenAL Soft's loopback
// device rendered into nothing as time passes, so it needs no driver settings), or on a
// loopback device whose mix the program pulls itself with Render() (tests that measure sound).
// Voices (AudioVoice) are created freely before or after the device opens; a voice without a
// device keeps its settings and reports playback by the clock alone.
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioMixer.h"
#include "platform/core/Math.h"

namespace mq {

class AudioVoice;

enum class AudioDeviceKind {
  Default,   // the system's output; falls back to Null, then None
  Null,      // a silent output: everything plays at its real pace, nothing is heard
  Loopback,  // rendered on demand by Render(); stereo 32-bit float
  None,      // no OpenAL at all: playback is only timed
};

struct AudioEngineOptions {
  AudioDeviceKind kind = AudioDeviceKind::Default;
  int sampleRate = 48000;
};

// A source of samples made on the fly (engine synthesisers, for instance). Generate is called
// on the main thread from the engine's update and from Render.
class AudioGenerator {
 public:
  virtual ~AudioGenerator() = default;
  virtual int Channels() const { return 1; }
  // Fills `frames` frames (interleaved when stereo).
  virtual void Generate(float* out, int frames) = 0;
};

class AudioEngine {
 public:
  // Opens the device; an engine already open is closed first. Returns false when the requested
  // kind could not be had (Default then falls back as told above and still returns true).
  static bool Open(const AudioEngineOptions& options = {});
  static void Close();
  static bool IsOpen();
  // The kind actually in use (None when closed).
  static AudioDeviceKind Kind();
  // True when nothing played is heard: a silent output, no OpenAL, or no device open.
  static bool IsSilent();
  static int SampleRate();
  static const std::string& DeviceName();

  // Per-frame work: refills streaming voices, re-applies mixer gains, follows positions,
  // computes Doppler shifts and retires finished one-shots. dt advances the engine's clock.
  static void Update(float dt);
  // Loopback only: renders `frames` stereo frames into out (2 x frames floats). Streams are
  // refilled between small blocks so rendering long spans is exact. Returns false (and writes
  // silence) on any other kind of device.
  static bool Render(float* out, int frames);
  static std::vector<float> Render(int frames);

  // The listener (the active camera's ear).
  static void SetListener(const Vec3& position, const Vec3& velocity, const Vec3& forward,
                          const Vec3& up);
  static Vec3 ListenerPosition();
  static Vec3 ListenerVelocity();

  static constexpr float SpeedOfSound = 343.3f;

  // Seconds of audio the engine has advanced (Update dt or rendered frames).
  static double Clock();

  // Used by clips, mixers and voices.
  static void ReleaseClipBuffer(AudioClip& clip);
  static void ForgetMixer(const AudioMixer& mixer);
  static void Register(AudioVoice* voice);
  static void Unregister(AudioVoice* voice);
  static unsigned int BufferFor(AudioClip& clip);
  static bool HasDevice();
};

}  // namespace mq
