/*
 * Holds sounds in memory, makes deferred ones on demand or on a worker, and writes them as WAV.
 * Consumers reach the data through Samples, which goes through Prepare; the ClipPreparer thread
 * calls the same Prepare with its own cancel flag. The clip's mutex lets one thread make the
 * samples, while the atomic `ready` flag tells readers without locking that they are complete.
 * Unload reverses the process and relies on the maker still being held.
 */
#include "platform/audio/AudioClip.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "platform/audio/AudioEngine.h"

namespace mq {

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int channels, int sampleRate,
                                             std::vector<float> samples) {
  std::shared_ptr<AudioClip> clip(new AudioClip());
  clip->name = std::move(name);
  clip->channels = channels == 2 ? 2 : 1;
  clip->sampleRate = sampleRate > 0 ? sampleRate : 48000;
  // Drops a trailing incomplete frame: 7 stereo samples become 6, hence 3 frames.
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
  // An empty maker must stay empty rather than be wrapped, since Prepare tests it and produces
  // silence in its place.
  CancellableMaker wrapped;
  if (maker) wrapped = [m = std::move(maker)](const std::atomic<bool>&) { return m(); };
  return CreateDeferred(std::move(name), channels, sampleRate, frames, std::move(wrapped));
}

std::shared_ptr<AudioClip> AudioClip::CreateDeferred(std::string name, int channels,
                                                     int sampleRate, long frames,
                                                     CancellableMaker maker) {
  std::shared_ptr<AudioClip> clip(new AudioClip());
  clip->name = std::move(name);
  clip->channels = channels == 2 ? 2 : 1;
  clip->sampleRate = sampleRate > 0 ? sampleRate : 48000;
  clip->frames = std::max(0L, frames);
  clip->maker = std::move(maker);
  return clip;
}

AudioClip::~AudioClip() {
  // Also takes the clip out of the engine's set of raw pointers, which would otherwise dangle.
  if (deviceBuffer) AudioEngine::ReleaseClipBuffer(*this);
}

const std::vector<float>& AudioClip::Samples() const {
  // This flag is never set, so Prepare cannot give up here and the caller blocks until the samples
  // exist.
  static const std::atomic<bool> never{false};
  Prepare(never);
  return samples;
}

bool AudioClip::Prepare(const std::atomic<bool>& cancel) const {
  // The acquire load pairs with the release store below: a thread that sees true also sees the
  // finished samples.
  if (ready.load(std::memory_order_acquire)) return true;
  std::lock_guard lock(mutex);
  // Checked again under the lock, as another thread may have made the clip while this one waited.
  if (!ready.load(std::memory_order_relaxed)) {
    if (cancel.load()) return false;
    std::vector<float> made = maker ? maker(cancel) : std::vector<float>{};
    if (cancel.load()) return false;  // cut short: the maker is kept for the next try
    // Forces the promised length: a clip of 100 stereo frames whose maker returned 150 samples
    // gets 50 zeros at the end.
    made.resize(static_cast<size_t>(frames) * channels, 0.0f);
    for (float& s : made)
      if (!std::isfinite(s)) s = 0.0f;
    samples = std::move(made);
    ready.store(true, std::memory_order_release);
  }
  return true;
}

bool AudioClip::IsDeferred() const {
  std::lock_guard lock(mutex);
  return static_cast<bool>(maker);
}

bool AudioClip::Unload() {
  // A clip held locked is being made on a worker: it is wanted, and waiting would stall.
  std::unique_lock lock(mutex, std::try_to_lock);
  if (!lock.owns_lock() || !maker || !ready.load(std::memory_order_relaxed)) return false;
  if (deviceBuffer) AudioEngine::ReleaseClipBuffer(*this);
  // Cleared before the samples go, so that a later Prepare takes the lock and remakes them instead
  // of returning early.
  ready.store(false, std::memory_order_release);
  // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
  std::vector<float>().swap(samples);
  return true;
}

ClipPreparer::~ClipPreparer() {
  {
    std::lock_guard lock(mutex);
    // Set under the lock so that the worker cannot miss it between testing its condition and going
    // to sleep.
    stopping = true;
    queue.clear();
  }
  // Reaches a maker that is already running, which `stopping` alone would not; the join below
  // waits for it to return.
  cancel = true;
  wake.notify_all();
  if (worker.joinable()) worker.join();
}

void ClipPreparer::Add(const std::vector<AudioClipPtr>& clips) {
  {
    std::lock_guard lock(mutex);
    if (stopping) return;
    for (const auto& clip : clips)
      if (clip) queue.push_back(clip);
    // The thread starts with the first Add. Being under the lock, two callers cannot both start
    // it.
    if (!worker.joinable()) worker = std::thread([this] { Run(); });
  }
  wake.notify_one();
}

void ClipPreparer::Run() {
  std::unique_lock lock(mutex);
  while (true) {
    wake.wait(lock, [this] { return stopping || !queue.empty(); });
    if (stopping) return;
    std::shared_ptr<AudioClip> clip = queue.front().lock();
    queue.pop_front();
    if (!clip) continue;
    // Unlocked while the clip is made, so Add never waits for a long maker.
    lock.unlock();
    clip->Prepare(cancel);
    // Let go before locking again: if this was the last reference, the clip is destroyed without
    // holding up the queue.
    clip.reset();
    lock.lock();
  }
}

namespace {
// One worker for all background preparation: music pieces are long, and one core is plenty.
ClipPreparer& BackgroundPreparer() {
  static ClipPreparer preparer;
  return preparer;
}
}  // namespace

void AudioClip::PrepareInBackground(const std::vector<std::shared_ptr<AudioClip>>& clips) {
  std::vector<std::shared_ptr<AudioClip>> pending;
  // Filtering here means that a list with nothing to make doesn't even create the preparer.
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
// Writes the low byte first whatever the host's byte order, as WAV requires: 0x1234 goes out as 34
// 12.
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
  // Rejected before fopen, which would empty an existing file.
  if (frames < 0 || channels < 1 || sampleRate <= 0) return false;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::uint32_t dataBytes = static_cast<std::uint32_t>(frames) * channels * 2;
  std::fwrite("RIFF", 1, 4, f);
  // The RIFF size leaves out its own 8-byte header: 4 bytes of WAVE, 24 of format chunk and 8 of
  // data header make 36. One second of 48000 Hz stereo has 192000 data bytes, so 192036 is
  // written.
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
    // Clamping avoids wrap-around in the 16-bit cast; full scale becomes 32767 or -32767.
    float v = std::isfinite(samples[i]) ? std::clamp(samples[i], -1.0f, 1.0f) : 0.0f;
    Put16(f, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767.0f))));
  }
  bool ok = std::ferror(f) == 0;
  // fclose flushes what is still buffered, so a full disk may show only here. A partial file is
  // then deleted.
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) std::remove(path.c_str());
  return ok;
}

}  // namespace mq
