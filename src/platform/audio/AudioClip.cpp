#include "platform/audio/AudioClip.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <thread>

#include "platform/audio/AudioEngine.h"

namespace mq {

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int channels, int sampleRate,
                                             std::vector<float> samples) {
  std::shared_ptr<AudioClip> clip(new AudioClip());
  clip->name = std::move(name);
  clip->channels = channels == 2 ? 2 : 1;
  clip->sampleRate = sampleRate > 0 ? sampleRate : 48000;
  samples.resize(samples.size() - samples.size() % clip->channels);
  for (float& s : samples)
    if (!std::isfinite(s)) s = 0.0f;
  clip->frames = static_cast<long>(samples.size()) / clip->channels;
  clip->samples = std::move(samples);
  clip->ready = true;
  return clip;
}

std::shared_ptr<AudioClip> AudioClip::CreateDeferred(std::string name, int channels,
                                                     int sampleRate, long frames, Maker maker) {
  std::shared_ptr<AudioClip> clip(new AudioClip());
  clip->name = std::move(name);
  clip->channels = channels == 2 ? 2 : 1;
  clip->sampleRate = sampleRate > 0 ? sampleRate : 48000;
  clip->frames = std::max(0L, frames);
  clip->maker = std::move(maker);
  return clip;
}

AudioClip::~AudioClip() {
  if (deviceBuffer) AudioEngine::ReleaseClipBuffer(*this);
}

const std::vector<float>& AudioClip::Samples() const {
  if (ready.load(std::memory_order_acquire)) return samples;
  std::lock_guard lock(mutex);
  if (!ready.load(std::memory_order_relaxed)) {
    std::vector<float> made = maker ? maker() : std::vector<float>{};
    made.resize(static_cast<size_t>(frames) * channels, 0.0f);
    for (float& s : made)
      if (!std::isfinite(s)) s = 0.0f;
    samples = std::move(made);
    maker = nullptr;
    ready.store(true, std::memory_order_release);
  }
  return samples;
}

namespace {
// One worker for all background preparation: music pieces are long, and one core is plenty.
class Preparer {
 public:
  ~Preparer() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
      queue.clear();
    }
    wake.notify_all();
    if (worker.joinable()) worker.join();
  }
  void Add(const std::vector<std::shared_ptr<AudioClip>>& clips) {
    {
      std::lock_guard lock(mutex);
      for (const auto& clip : clips)
        if (clip) queue.push_back(clip);
      if (!worker.joinable()) worker = std::thread([this] { Run(); });
    }
    wake.notify_one();
  }

 private:
  void Run() {
    std::unique_lock lock(mutex);
    while (true) {
      wake.wait(lock, [this] { return stopping || !queue.empty(); });
      if (stopping) return;
      std::shared_ptr<AudioClip> clip = queue.front().lock();
      queue.pop_front();
      if (!clip) continue;
      lock.unlock();
      clip->Prepare();
      clip.reset();
      lock.lock();
    }
  }
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::weak_ptr<AudioClip>> queue;
  bool stopping = false;
  std::thread worker;
};

Preparer& BackgroundPreparer() {
  static Preparer preparer;
  return preparer;
}
}  // namespace

void AudioClip::PrepareInBackground(const std::vector<std::shared_ptr<AudioClip>>& clips) {
  std::vector<std::shared_ptr<AudioClip>> pending;
  for (const auto& clip : clips)
    if (clip && !clip->IsReady()) pending.push_back(clip);
  if (!pending.empty()) BackgroundPreparer().Add(pending);
}

bool AudioClip::IsReady() const { return ready.load(std::memory_order_acquire); }

bool AudioClip::SaveWav(const std::string& path) const {
  const auto& s = Samples();
  return WriteWav(path, s.data(), frames, channels, sampleRate);
}

namespace {
void Put16(std::FILE* f, std::uint16_t v) {
  unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
  std::fwrite(b, 1, 2, f);
}
void Put32(std::FILE* f, std::uint32_t v) {
  Put16(f, static_cast<std::uint16_t>(v));
  Put16(f, static_cast<std::uint16_t>(v >> 16));
}
}  // namespace

bool WriteWav(const std::string& path, const float* samples, long frames, int channels,
              int sampleRate) {
  if (frames < 0 || channels < 1 || sampleRate <= 0) return false;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::uint32_t dataBytes = static_cast<std::uint32_t>(frames) * channels * 2;
  std::fwrite("RIFF", 1, 4, f);
  Put32(f, 36 + dataBytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  Put32(f, 16);
  Put16(f, 1);
  Put16(f, static_cast<std::uint16_t>(channels));
  Put32(f, static_cast<std::uint32_t>(sampleRate));
  Put32(f, static_cast<std::uint32_t>(sampleRate * channels * 2));
  Put16(f, static_cast<std::uint16_t>(channels * 2));
  Put16(f, 16);
  std::fwrite("data", 1, 4, f);
  Put32(f, dataBytes);
  for (long i = 0; i < frames * channels; ++i) {
    float v = std::isfinite(samples[i]) ? std::clamp(samples[i], -1.0f, 1.0f) : 0.0f;
    Put16(f, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767.0f))));
  }
  bool ok = std::ferror(f) == 0;
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) std::remove(path.c_str());
  return ok;
}

}  // namespace mq
