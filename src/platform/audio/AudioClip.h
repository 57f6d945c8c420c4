#pragma once
// A sound held in memory: float samples (interleaved when stereo) at a sample rate, with a name
// and a length. A clip may be "deferred": its length is known at once and its samples are made
// on first use (long synthesised music, for instance), or ahead of time by Prepare().
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mq {

class AudioClip {
 public:
  using Maker = std::function<std::vector<float>()>;
  // A maker for long work that watches `cancel` and may stop early once it is set. Whatever it
  // returns after that is thrown away: the clip stays unmade, to be made in full when next needed.
  using CancellableMaker = std::function<std::vector<float>(const std::atomic<bool>& cancel)>;

  // A clip from ready samples. channels is 1 or 2; samples.size() is frames x channels.
  static std::shared_ptr<AudioClip> Create(std::string name, int channels, int sampleRate,
                                           std::vector<float> samples);
  // A clip of `frames` frames whose samples `maker` produces when they are first needed. The
  // maker's result is cut or padded with silence to exactly frames x channels samples.
  static std::shared_ptr<AudioClip> CreateDeferred(std::string name, int channels, int sampleRate,
                                                   long frames, Maker maker);
  static std::shared_ptr<AudioClip> CreateDeferred(std::string name, int channels, int sampleRate,
                                                   long frames, CancellableMaker maker);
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
  // The same, unless `cancel` is set before the maker is done: then false, and the clip is left
  // unmade. A clip that is already made gives true.
  bool Prepare(const std::atomic<bool>& cancel) const;
  // Makes deferred clips' samples on a background worker, one after another in the order given,
  // so that playing them later does not stall a frame. Clips already made, or gone by the time
  // their turn comes, are skipped. When the program ends, pending work is dropped and the clip
  // being made is cancelled, so the exit does not wait for it.
  static void PrepareInBackground(const std::vector<std::shared_ptr<AudioClip>>& clips);
  // A deferred clip that has been made drops its samples and its device buffer, going back to
  // unmade: it is made again, in full, when next needed. Returns true when memory was given back.
  // A clip made from ready samples keeps them (there is nothing to remake them from). Call it
  // only when no voice is playing the clip and no other thread holds a reference from Samples().
  bool Unload();
  // True for a deferred clip (its samples can be dropped and made again).
  bool IsDeferred() const;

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
  mutable CancellableMaker maker;  // kept after making, so that an unloaded clip can be remade
  mutable std::vector<float> samples;
  mutable std::atomic<bool> ready{false};  // read without the lock: never waits on a maker
};

using AudioClipPtr = std::shared_ptr<AudioClip>;

// A worker that makes deferred clips one after another (what PrepareInBackground runs on).
// Destroying it drops what is still queued and cancels the clip being made, then waits for the
// worker, which is then only as long as a cancellable maker takes to notice.
class ClipPreparer {
 public:
  ClipPreparer() = default;
  ~ClipPreparer();
  ClipPreparer(const ClipPreparer&) = delete;
  ClipPreparer& operator=(const ClipPreparer&) = delete;
  void Add(const std::vector<AudioClipPtr>& clips);

 private:
  void Run();
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::weak_ptr<AudioClip>> queue;
  bool stopping = false;
  std::atomic<bool> cancel{false};
  std::thread worker;
};

// Writes interleaved float samples as a 16-bit PCM WAV file.
bool WriteWav(const std::string& path, const float* samples, long frames, int channels,
              int sampleRate);

}  // namespace mq
