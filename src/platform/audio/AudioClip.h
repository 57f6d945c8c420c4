#pragma once
// A sound held in memory: float samples (interleaved when stereo) at a sample rate, with a name
// and a length. A clip may be "deferred": its length is known at once and its samples are made
// on first use (long synthesised music, for instance), or ahead of time by Prepare().
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace mq {

class AudioClip {
 public:
  using Maker = std::function<std::vector<float>()>;

  // A clip from ready samples. channels is 1 or 2; samples.size() is frames x channels.
  static std::shared_ptr<AudioClip> Create(std::string name, int channels, int sampleRate,
                                           std::vector<float> samples);
  // A clip of `frames` frames whose samples `maker` produces when they are first needed. The
  // maker's result is cut or padded with silence to exactly frames x channels samples.
  static std::shared_ptr<AudioClip> CreateDeferred(std::string name, int channels, int sampleRate,
                                                   long frames, Maker maker);
  ~AudioClip();
  AudioClip(const AudioClip&) = delete;
  AudioClip& operator=(const AudioClip&) = delete;

  const std::string& Name() const { return name; }
  int Channels() const { return channels; }
  int SampleRate() const { return sampleRate; }
  long Frames() const { return frames; }
  // Length in seconds.
  float Length() const { return sampleRate > 0 ? static_cast<float>(frames) / sampleRate : 0.0f; }

  // The samples, made first if the clip is deferred. Safe to call from any thread.
  const std::vector<float>& Samples() const;
  bool IsReady() const;
  // Makes a deferred clip's samples now (no-op otherwise).
  void Prepare() const { Samples(); }
  // Makes deferred clips' samples on a background worker, one after another in the order given,
  // so that playing them later does not stall a frame. Clips already made, or gone by the time
  // their turn comes, are skipped. Pending work is dropped when the program ends.
  static void PrepareInBackground(const std::vector<std::shared_ptr<AudioClip>>& clips);

  // Writes the clip as a 16-bit PCM WAV file; false (with nothing written) on failure.
  bool SaveWav(const std::string& path) const;

  // Identifier of the sound buffer the audio engine made for this clip (0: none yet).
  unsigned int deviceBuffer = 0;
  unsigned int deviceBufferGeneration = 0;

 private:
  AudioClip() = default;
  std::string name;
  int channels = 1;
  int sampleRate = 48000;
  long frames = 0;
  mutable std::mutex mutex;
  mutable Maker maker;
  mutable std::vector<float> samples;
  mutable std::atomic<bool> ready{false};  // read without the lock: never waits on a maker
};

using AudioClipPtr = std::shared_ptr<AudioClip>;

// Writes interleaved float samples as a 16-bit PCM WAV file.
bool WriteWav(const std::string& path, const float* samples, long frames, int channels,
              int sampleRate);

}  // namespace mq
