/*
 * Owns the OpenAL device and context, the listener, the list of voices and the buffers made for
 * clips. Open picks a device and falls back to silent operation; Update then runs once per frame,
 * updating voices and keeping their streams filled. A loopback device produces sound only when
 * asked: Render does so for the caller, and Update does so for the silent device, both through
 * RenderBlocks. BufferFor uploads a clip on first use, and a generation number ties that buffer to
 * the device it was made on.
 */
#include "platform/audio/AudioEngine.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "platform/audio/AudioVoice.h"

namespace mq {
namespace {

struct EngineState {
  bool open = false;
  AudioDeviceKind kind = AudioDeviceKind::None;
  int sampleRate = 48000;
  std::string deviceName;
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  LPALCRENDERSAMPLESSOFT renderSamples = nullptr;
  // A loopback device standing in for the null output: rendered into `pumpBuffer` as time passes,
  // so everything plays at its real pace and nothing is heard, whatever drivers OpenAL has.
  bool pumped = false;
  // Frames owed to the silent device, including the fraction that could not be rendered yet.
  double pumpDebt = 0.0;
  std::vector<float> pumpBuffer;
  // Raised by each Open, so a buffer id left from an earlier device is not taken for a current
  // one.
  unsigned int generation = 1;
  // Seconds of playback; it carries on across Close and Open.
  double clock = 0.0;
  // Not owned: voices enter and leave through Register and Unregister.
  std::vector<AudioVoice*> voices;
  // The clips whose buffers Close must delete. The pointers don't own; a clip leaves the set
  // through ReleaseClipBuffer.
  std::unordered_set<AudioClip*> clipsWithBuffers;
  Vec3 listenerPosition{0.0f};
  Vec3 listenerVelocity{0.0f};
  Vec3 listenerForward{0, 0, 1};
  Vec3 listenerUp{0, 1, 0};
};

EngineState& S() {
  static EngineState state;
  return state;
}

// Our axes are X right, Y up, Z forward; OpenAL's are X right, Y up, Z backward.
void ToAl(const Vec3& v, float out[3]) {
  out[0] = v.x;
  out[1] = v.y;
  // Our forward (0, 0, 1) becomes (0, 0, -1), the direction an OpenAL listener faces by default.
  out[2] = -v.z;
}

void ApplyListener() {
  EngineState& s = S();
  // Without a context the values just stay in the state, and Open applies them once a device
  // exists.
  if (!s.context) return;
  float p[3], v[3], f[3], u[3];
  ToAl(s.listenerPosition, p);
  ToAl(s.listenerVelocity, v);
  ToAl(s.listenerForward, f);
  ToAl(s.listenerUp, u);
  float orientation[6] = {f[0], f[1], f[2], u[0], u[1], u[2]};
  alListenerfv(AL_POSITION, p);
  alListenerfv(AL_VELOCITY, v);
  alListenerfv(AL_ORIENTATION, orientation);
}

// Null and Loopback both open a loopback device here; only Open tells them apart, by setting
// `pumped`. Once a device has been opened, a failure closes it again, so the caller can try
// another kind.
bool OpenOpenAl(AudioDeviceKind kind, int sampleRate) {
  EngineState& s = S();
  if (kind == AudioDeviceKind::Loopback || kind == AudioDeviceKind::Null) {
    // Loopback is an extension, so its support is checked and its functions are looked up at run
    // time.
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return false;
    auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    s.renderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
        alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!openLoopback || !s.renderSamples) return false;
    s.device = openLoopback(nullptr);
    if (!s.device) return false;
    // Fixes the output as stereo float, the layout RenderBlocks writes. HRTF and the limiter are
    // off so that they don't alter the rendered samples.
    ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                      ALC_FLOAT_SOFT, ALC_FREQUENCY, sampleRate, ALC_HRTF_SOFT, ALC_FALSE,
                      ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE, 0};
    s.context = alcCreateContext(s.device, attrs);
  } else {
    s.device = alcOpenDevice(nullptr);
    if (!s.device) return false;
    ALCint attrs[] = {ALC_FREQUENCY, sampleRate, 0};
    s.context = alcCreateContext(s.device, attrs);
  }
  if (!s.context || !alcMakeContextCurrent(s.context)) {
    if (s.context) alcDestroyContext(s.context);
    alcCloseDevice(s.device);
    s.context = nullptr;
    s.device = nullptr;
    return false;
  }
  const ALCchar* name = alcGetString(s.device, ALC_DEVICE_SPECIFIER);
  s.deviceName = name ? name : "";
  // The device may run at another rate than requested. The actual one is stored, since refill
  // targets and the clock are computed from it; the request stands if the query gives nothing.
  ALCint freq = sampleRate;
  alcGetIntegerv(s.device, ALC_FREQUENCY, 1, &freq);
  s.sampleRate = freq > 0 ? freq : sampleRate;
  // Doppler is worked out per voice (each has its own amount), so OpenAL's own is off.
  alDopplerFactor(0.0f);
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  alListenerf(AL_GAIN, 1.0f);
  return true;
}

}  // namespace

// Default always succeeds, if need be with the silent device or none at all. Null and Loopback
// return false when they cannot be had, yet the engine still counts as open, without a device.
bool AudioEngine::Open(const AudioEngineOptions& options) {
  Close();
  EngineState& s = S();
  s.sampleRate = options.sampleRate > 0 ? options.sampleRate : 48000;
  ++s.generation;
  bool ok = true;
  s.pumped = false;
  s.pumpDebt = 0.0;
  switch (options.kind) {
    case AudioDeviceKind::Default:
      if (OpenOpenAl(AudioDeviceKind::Default, s.sampleRate)) {
        s.kind = AudioDeviceKind::Default;
      } else if (OpenOpenAl(AudioDeviceKind::Null, s.sampleRate)) {
        // No sound card (or no sound server): carry on silently, with real playback.
        s.kind = AudioDeviceKind::Null;
        s.pumped = true;
        s.deviceName = "null";
      } else {
        s.kind = AudioDeviceKind::None;
        s.deviceName = "none";
      }
      break;
    case AudioDeviceKind::Null:
      if (OpenOpenAl(AudioDeviceKind::Null, s.sampleRate)) {
        s.kind = AudioDeviceKind::Null;
        s.pumped = true;
        s.deviceName = "null";
      } else {
        s.kind = AudioDeviceKind::None;
        s.deviceName = "none";
        ok = false;
      }
      break;
    case AudioDeviceKind::Loopback:
      if (OpenOpenAl(options.kind, s.sampleRate)) {
        s.kind = options.kind;
      } else {
        s.kind = AudioDeviceKind::None;
        s.deviceName = "none";
        ok = false;
      }
      break;
    case AudioDeviceKind::None:
      s.kind = AudioDeviceKind::None;
      s.deviceName = "none";
      break;
  }
  s.open = true;
  ApplyListener();
  // Voices that outlived an earlier device are updated at once rather than at the next frame.
  for (AudioVoice* v : s.voices) v->EngineUpdate();
  return ok;
}

void AudioEngine::Close() {
  EngineState& s = S();
  if (!s.open) return;
  // Voices let go first, because OpenAL refuses to delete a buffer that a source still uses.
  for (AudioVoice* v : s.voices) v->EngineDropDevice();
  if (s.context) {
    for (AudioClip* clip : s.clipsWithBuffers) {
      if (clip->deviceBuffer && clip->deviceBufferGeneration == s.generation) {
        ALuint b = clip->deviceBuffer;
        alDeleteBuffers(1, &b);
      }
      clip->deviceBuffer = 0;
    }
    // A context must not be current when it is destroyed.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(s.context);
  }
  s.clipsWithBuffers.clear();
  if (s.device) alcCloseDevice(s.device);
  s.context = nullptr;
  s.device = nullptr;
  s.renderSamples = nullptr;
  s.pumped = false;
  s.open = false;
  s.kind = AudioDeviceKind::None;
}

bool AudioEngine::IsOpen() { return S().open; }
AudioDeviceKind AudioEngine::Kind() { return S().open ? S().kind : AudioDeviceKind::None; }
bool AudioEngine::IsSilent() {
  const AudioDeviceKind kind = Kind();
  return kind == AudioDeviceKind::Null || kind == AudioDeviceKind::None;
}
int AudioEngine::SampleRate() { return S().sampleRate; }
const std::string& AudioEngine::DeviceName() { return S().deviceName; }
double AudioEngine::Clock() { return S().clock; }
bool AudioEngine::HasDevice() { return S().open && S().context != nullptr; }

namespace {
// Renders `frames` stereo frames from the loopback device, refilling streams between blocks.
void RenderBlocks(float* out, int frames) {
  EngineState& s = S();
  constexpr int kBlock = 256;
  int done = 0;
  while (done < frames) {
    // Blocks are at most 256 frames, so 600 frames are rendered as 256, 256 and 88. Short blocks
    // let streams be topped up before they run dry.
    int n = std::min(kBlock, frames - done);
    for (AudioVoice* v : s.voices) v->EngineRefill(kBlock * 4);
    s.renderSamples(s.device, out + 2 * static_cast<size_t>(done), n);
    done += n;
    // Here time follows the frames rendered, not the caller's dt, so the clock agrees with the
    // audio produced.
    s.clock += static_cast<double>(n) / s.sampleRate;
  }
}
}  // namespace

void AudioEngine::Update(float dt) {
  EngineState& s = S();
  const bool timed = dt > 0.0f && std::isfinite(dt);
  // Loopback and pumped devices are left out because RenderBlocks moves their clock; adding dt too
  // would count the time twice.
  if (timed && s.kind != AudioDeviceKind::Loopback && !s.pumped) s.clock += dt;
  // Enough queued audio to ride out a slow frame: about 0.1 s.
  int target = s.sampleRate / 10;
  // Voices may unregister while we walk (a finished one-shot never does; copies are cheap).
  std::vector<AudioVoice*> voices = s.voices;
  for (AudioVoice* v : voices) {
    v->EngineUpdate();
    // Devices rendered by hand get their refills in RenderBlocks, block by block.
    if (s.kind != AudioDeviceKind::Loopback && !s.pumped) v->EngineRefill(target);
  }
  // Turns elapsed time into frames. At 44100 Hz a dt of 0.016 s owes 705.6 frames: 705 are
  // rendered and 0.6 is carried over, so rounding doesn't build up into drift.
  if (s.pumped && s.renderSamples && timed) {
    // At most a quarter second per frame: a long stall is not caught up.
    s.pumpDebt = std::min(s.pumpDebt + static_cast<double>(dt) * s.sampleRate, 0.25 * s.sampleRate);
    const int frames = static_cast<int>(s.pumpDebt);
    if (frames > 0) {
      s.pumpDebt -= frames;
      s.pumpBuffer.resize(2 * static_cast<size_t>(frames));
      RenderBlocks(s.pumpBuffer.data(), frames);
    }
  }
}

bool AudioEngine::Render(float* out, int frames) {
  EngineState& s = S();
  if (frames <= 0) return true;
  // Only a caller-driven loopback device can be rendered; otherwise the buffer is filled with
  // silence, so `out` is defined either way. It must hold 2 x frames floats.
  if (!s.open || s.kind != AudioDeviceKind::Loopback || !s.renderSamples) {
    std::memset(out, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
    return false;
  }
  std::vector<AudioVoice*> voices = s.voices;
  for (AudioVoice* v : voices) v->EngineUpdate();
  RenderBlocks(out, frames);
  return true;
}

std::vector<float> AudioEngine::Render(int frames) {
  std::vector<float> out(2 * static_cast<size_t>(std::max(0, frames)));
  Render(out.data(), frames);
  return out;
}

void AudioEngine::SetListener(const Vec3& position, const Vec3& velocity, const Vec3& forward,
                              const Vec3& up) {
  EngineState& s = S();
  auto finite = [](const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
  };
  // One bad component discards the whole update, leaving the last good pose in force.
  if (!finite(position) || !finite(velocity) || !finite(forward) || !finite(up)) return;
  s.listenerPosition = position;
  s.listenerVelocity = velocity;
  // A near-zero vector has no direction and normalising it would give NaN, so the previous one is
  // kept.
  if (glm::length(forward) > 1e-6f) s.listenerForward = glm::normalize(forward);
  if (glm::length(up) > 1e-6f) s.listenerUp = glm::normalize(up);
  ApplyListener();
}

Vec3 AudioEngine::ListenerPosition() { return S().listenerPosition; }
Vec3 AudioEngine::ListenerVelocity() { return S().listenerVelocity; }

void AudioEngine::ReleaseClipBuffer(AudioClip& clip) {
  EngineState& s = S();
  // Deletes only a buffer of the current device: after a reopen the same id could belong to
  // another clip.
  if (s.context && clip.deviceBuffer && clip.deviceBufferGeneration == s.generation) {
    ALuint b = clip.deviceBuffer;
    alDeleteBuffers(1, &b);
  }
  clip.deviceBuffer = 0;
  s.clipsWithBuffers.erase(&clip);
}

void AudioEngine::ForgetMixer(const AudioMixer& mixer) {
  for (AudioVoice* v : S().voices) v->EngineForgetGroup(mixer);
}

void AudioEngine::Register(AudioVoice* voice) { S().voices.push_back(voice); }

void AudioEngine::Unregister(AudioVoice* voice) {
  auto& v = S().voices;
  v.erase(std::remove(v.begin(), v.end(), voice), v.end());
}

// Returns 0 when there is no context, no samples or an OpenAL error. Nothing is stored on the clip
// in those cases, so a later call tries again.
unsigned int AudioEngine::BufferFor(AudioClip& clip) {
  EngineState& s = S();
  if (!s.context) return 0;
  if (clip.deviceBuffer && clip.deviceBufferGeneration == s.generation) return clip.deviceBuffer;
  // A deferred clip not yet made is made right here, holding up the caller.
  const std::vector<float>& samples = clip.Samples();
  if (samples.empty()) return 0;
  ALuint b = 0;
  // Clears any older error, so that the check below reports on alGenBuffers alone.
  alGetError();
  alGenBuffers(1, &b);
  if (alGetError() != AL_NO_ERROR || !b) return 0;
  // OpenAL copies the data, so the buffer doesn't depend on the clip's own vector afterwards.
  alBufferData(b, clip.Channels() == 2 ? AL_FORMAT_STEREO_FLOAT32 : AL_FORMAT_MONO_FLOAT32,
               samples.data(), static_cast<ALsizei>(samples.size() * sizeof(float)),
               clip.SampleRate());
  if (alGetError() != AL_NO_ERROR) {
    alDeleteBuffers(1, &b);
    return 0;
  }
  clip.deviceBuffer = b;
  clip.deviceBufferGeneration = s.generation;
  // Recorded so that Close can delete the buffer and reset the clip's id.
  s.clipsWithBuffers.insert(&clip);
  return b;
}

}  // namespace mq
