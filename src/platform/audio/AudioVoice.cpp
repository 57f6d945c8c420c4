/*
 * Drives one main OpenAL source, plus a separate source for each one-shot while a device is open,
 * from settings held in the voice. Setters limit and store a value, then push it to the sources
 * that exist; ApplyAll pushes the settings when the main source is created, so those made without
 * a device are not lost. Clips play from a single buffer supplied by the engine, while generators
 * feed a queue of 512-frame blocks that needs regular EngineRefill calls. Without a source,
 * position and end are worked out from the engine's clock.
 */
#include "platform/audio/AudioVoice.h"

#include <AL/al.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>

namespace mq {
namespace {

constexpr int kStreamBlock = 512;

// Negates z because OpenAL's axes are right-handed: (1, 2, 3) becomes (1, 2, -3).
void ToAl(const Vec3& v, float out[3]) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = -v.z;
}

float Finite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

}  // namespace

AudioVoice::AudioVoice() { AudioEngine::Register(this); }

// Handles are released first, while the voice is still registered with the engine.
AudioVoice::~AudioVoice() {
  EngineDropDevice();
  AudioEngine::Unregister(this);
}

// Setting the clip already in use leaves it playing, unless a generator has to be removed. The
// buffer is detached because OpenAL refuses to delete one that a source still holds.
void AudioVoice::SetClip(AudioClipPtr newClip) {
  if (newClip == clip && !generator) return;
  Stop();
  if (source) alSourcei(source, AL_BUFFER, 0);
  generator.reset();
  clip = std::move(newClip);
}

void AudioVoice::SetGenerator(std::shared_ptr<AudioGenerator> newGenerator) {
  Stop();
  if (source) alSourcei(source, AL_BUFFER, 0);
  generator = std::move(newGenerator);
}

void AudioVoice::SetVolume(float v) {
  // Finite comes first because clamp lets NaN through. Infinity therefore gives 0 here, not 16.
  volume = std::clamp(Finite(v, 0.0f), 0.0f, 16.0f);
  ApplyGain();
}

void AudioVoice::SetPitch(float p) {
  pitch = std::clamp(Finite(p, 1.0f), 0.01f, 8.0f);
  ApplyPitch();
}

void AudioVoice::SetLoop(bool l) {
  loop = l;
  // Looping is kept off streams: a looping source never reports its queued buffers as processed,
  // so they could not be refilled.
  if (source && !generator) alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
}

void AudioVoice::SetSpatialBlend(float blend) {
  spatialBlend = std::clamp(Finite(blend, 0.0f), 0.0f, 1.0f);
  if (source) ApplySpatial(source);
  for (auto& o : oneShots)
    if (o.source) ApplySpatial(o.source);
  UpdateDoppler();
}

void AudioVoice::SetDopplerLevel(float level) {
  dopplerLevel = std::clamp(Finite(level, 0.0f), 0.0f, 5.0f);
  UpdateDoppler();
}

void AudioVoice::SetDistances(float minD, float maxD) {
  minDistance = std::max(0.01f, Finite(minD, 1.0f));
  // The far limit is raised to the near one when they are swapped: (10, 5) is stored as 10 and 10.
  maxDistance = std::max(minDistance, Finite(maxD, 500.0f));
  if (source) ApplySpatial(source);
  for (auto& o : oneShots)
    if (o.source) ApplySpatial(o.source);
}

void AudioVoice::SetOutput(AudioMixerGroup* group) {
  // The group is borrowed, not owned. EngineForgetGroup clears the pointer when its mixer goes
  // away.
  output = group;
  ApplyGain();
}

void AudioVoice::SetMute(bool m) {
  mute = m;
  ApplyGain();
}

void AudioVoice::SetPose(const Vec3& p, const Vec3& v) {
  // Position and velocity are judged separately; one with a non-finite component is ignored and
  // its last good value stays.
  if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) position = p;
  if (std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) velocity = v;
  if (Is3D()) {
    if (source) ApplySpatial(source);
    for (auto& o : oneShots)
      if (o.source) ApplySpatial(o.source);
  }
  UpdateDoppler();
}

float AudioVoice::RoutingGain() const {
  if (mute) return 0.0f;
  return output ? output->EffectiveGain() : 1.0f;
}

float AudioVoice::AppliedGain() const { return volume * RoutingGain(); }

// Creates the main source on first need, so a voice that has not played holds no device source.
// Returns false without a device or when OpenAL has no source to give; callers then go on by the
// clock.
bool AudioVoice::EnsureSource() {
  if (source) return true;
  if (!AudioEngine::HasDevice()) return false;
  // Clears any older error, so the check below reports on alGenSources alone.
  alGetError();
  ALuint s = 0;
  alGenSources(1, &s);
  if (alGetError() != AL_NO_ERROR || !s) return false;
  source = s;
  ApplyAll();
  return true;
}

void AudioVoice::ApplyTo(unsigned int src, float gainScale) const {
  // OpenAL's default maximum gain is 1, which would cut off volumes above full level.
  alSourcef(src, AL_MAX_GAIN, 16.0f);
  alSourcef(src, AL_GAIN, volume * gainScale * RoutingGain());
  alSourcef(src, AL_PITCH, std::clamp(pitch * dopplerShift, 0.01f, 8.0f));
  ApplySpatial(src);
}

void AudioVoice::ApplySpatial(unsigned int src) const {
  if (Is3D()) {
    float p[3];
    ToAl(position, p);
    alSourcei(src, AL_SOURCE_RELATIVE, AL_FALSE);
    alSourcefv(src, AL_POSITION, p);
    // Forces positioning for stereo clips too, which OpenAL Soft otherwise plays straight to the
    // speakers.
    alSourcei(src, AL_SOURCE_SPATIALIZE_SOFT, AL_TRUE);
    alSourcef(src, AL_REFERENCE_DISTANCE, minDistance);
    alSourcef(src, AL_MAX_DISTANCE, maxDistance);
    alSourcef(src, AL_ROLLOFF_FACTOR, 1.0f);
  } else {
    // For 2D the source sits on the listener with no rolloff, so neither the listener's movement
    // nor distance changes its level.
    float zero[3] = {0, 0, 0};
    alSourcei(src, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcefv(src, AL_POSITION, zero);
    alSourcei(src, AL_SOURCE_SPATIALIZE_SOFT, AL_FALSE);
    alSourcef(src, AL_ROLLOFF_FACTOR, 0.0f);
  }
}

void AudioVoice::ApplyAll() {
  if (!source) return;
  ApplyTo(source, 1.0f);
  if (!generator) alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
  appliedRevision = output ? output->Mixer().Revision() : 0;
}

void AudioVoice::ApplyGain() {
  float routing = RoutingGain();
  if (source) alSourcef(source, AL_GAIN, volume * routing);
  for (auto& o : oneShots)
    if (o.source) alSourcef(o.source, AL_GAIN, volume * o.scale * routing);
  // Remembers which mixer state these gains came from, so EngineUpdate can skip the work until the
  // revision moves.
  appliedRevision = output ? output->Mixer().Revision() : 0;
}

void AudioVoice::ApplyPitch() {
  float p = std::clamp(pitch * dopplerShift, 0.01f, 8.0f);
  if (source) alSourcef(source, AL_PITCH, p);
  for (auto& o : oneShots)
    if (o.source) alSourcef(o.source, AL_PITCH, p);
}

// Compares the speeds of listener and source along the line from source to listener. With level 1,
// a resting listener and a source approaching at 34.33 m/s, the shift is 343.3 / (343.3 - 34.33),
// about 1.11. A 2D voice, a zero level or a source on top of the listener gives 1.
void AudioVoice::UpdateDoppler() {
  float shift = 1.0f;
  if (Is3D() && dopplerLevel > 0.0f) {
    Vec3 toListener = AudioEngine::ListenerPosition() - position;
    float d = glm::length(toListener);
    if (d > 1e-4f) {
      Vec3 dir = toListener / d;
      const float c = AudioEngine::SpeedOfSound;
      // Capping both speeds at 95% of c / level keeps the divisor at 5% of c or more, so it cannot
      // reach zero or turn negative.
      float limit = c / dopplerLevel * 0.95f;
      float vls = std::clamp(glm::dot(AudioEngine::ListenerVelocity(), dir), -limit, limit);
      float vss = std::clamp(glm::dot(velocity, dir), -limit, limit);
      shift = (c - dopplerLevel * vls) / (c - dopplerLevel * vss);
      shift = std::clamp(shift, 0.25f, 4.0f);
    }
  }
  if (shift != dopplerShift) {
    dopplerShift = shift;
    ApplyPitch();
  }
}

void AudioVoice::Play() {
  Stop();
  // Set before the source is sought, so a voice without a device still counts as playing by the
  // clock, and because EngineRefill does nothing unless this is set.
  playing = true;
  paused = false;
  startClock = AudioEngine::Clock();
  startOffset = 0.0f;
  if (!EnsureSource()) return;
  ApplyAll();
  if (generator) {
    StartStream();
    return;
  }
  if (!clip) return;
  ALuint b = AudioEngine::BufferFor(*clip);
  if (!b) return;
  alSourcei(source, AL_BUFFER, static_cast<ALint>(b));
  alSourcePlay(source);
}

// Fills the queue before starting. At 48000 Hz the base target is 4800 frames, a tenth of a
// second; on a loopback device it is 2048.
void AudioVoice::StartStream() {
  queuedFrames = 0;
  EngineRefill(AudioEngine::Kind() == AudioDeviceKind::Loopback ? kStreamBlock * 4
                                                                : AudioEngine::SampleRate() / 10);
  alSourcePlay(source);
}

void AudioVoice::StopStream() {
  if (!source) return;
  // Stopping marks the queued buffers as processed, which is what allows them to be unqueued. They
  // are kept in freeBuffers for the next stream.
  alSourceStop(source);
  ALint queued = 0;
  alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
  while (queued-- > 0) {
    ALuint b = 0;
    alSourceUnqueueBuffers(source, 1, &b);
    if (b) freeBuffers.push_back(b);
  }
  // Clears the source's streaming type, so a clip's buffer can be attached to it later.
  alSourcei(source, AL_BUFFER, 0);
  queuedFrames = 0;
  queuedSizes.clear();
}

void AudioVoice::Stop() {
  bool wasPlaying = playing;
  playing = false;
  paused = false;
  if (source) {
    if (generator || !queuedSizes.empty()) {
      StopStream();
    } else if (wasPlaying) {
      alSourceStop(source);
    }
  }
  for (auto& o : oneShots) {
    if (o.source) {
      alSourceStop(o.source);
      ALuint s = o.source;
      alDeleteSources(1, &s);
    }
  }
  oneShots.clear();
}

void AudioVoice::Pause() {
  // One-shots pause with their voice even when the voice itself plays nothing.
  if (paused || (!playing && oneShots.empty())) return;
  // Time must be read before paused is set, since from then on it returns startOffset itself.
  if (playing) startOffset = Time();
  paused = true;
  if (source && playing) alSourcePause(source);
  for (auto& o : oneShots)
    if (o.source) alSourcePause(o.source);
}

void AudioVoice::UnPause() {
  if (!paused) return;
  paused = false;
  if (playing) {
    // Moves the start back so the clock resumes at the paused position: 3 s into a clip at pitch
    // 1.5 means a start 2 s ago.
    startClock = AudioEngine::Clock() - startOffset / std::max(pitch, 0.01f);
    if (source) alSourcePlay(source);
  }
  for (auto& o : oneShots) {
    if (!o.source) continue;
    ALint state = AL_STOPPED;
    alGetSourcei(o.source, AL_SOURCE_STATE, &state);
    // Only paused one-shots are resumed; playing a stopped one would start it again from the
    // beginning.
    if (state == AL_PAUSED) alSourcePlay(o.source);
  }
}

bool AudioVoice::IsPlaying() const {
  if (!playing) return false;
  if (paused) return false;
  // A generator has no end, so a brief underrun of its queue does not count as stopped.
  if (generator) return true;
  if (!clip) return false;
  if (source) {
    ALint state = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
  }
  if (loop) return true;
  return (AudioEngine::Clock() - startClock) * pitch < clip->Length();
}

float AudioVoice::Time() const {
  if (!playing || !clip || generator) return 0.0f;
  if (paused) return startOffset;
  if (source) {
    float t = 0.0f;
    alGetSourcef(source, AL_SEC_OFFSET, &t);
    return t;
  }
  double t = (AudioEngine::Clock() - startClock) * pitch;
  // Wraps a looping position into the clip: 5 s into a 2 s clip reads as 1 s.
  if (loop && clip->Length() > 0) t = std::fmod(t, static_cast<double>(clip->Length()));
  return static_cast<float>(std::min(t, static_cast<double>(clip->Length())));
}

void AudioVoice::SetTime(float seconds) {
  if (!clip || generator || !std::isfinite(seconds)) return;
  seconds = std::clamp(seconds, 0.0f, clip->Length());
  // Updates the clock start and the paused offset together, so Time agrees whether the voice is
  // paused, timed by the clock or resumed later.
  startClock = AudioEngine::Clock() - seconds / std::max(pitch, 0.01f);
  startOffset = seconds;
  if (source && playing) alSourcef(source, AL_SEC_OFFSET, seconds);
}

// Each one-shot gets its own source and keeps its clip alive through its pointer. If no source or
// buffer can be had, it is still listed and ends by the clock: a 3 s clip at pitch 1.5 lasts 2 s.
void AudioVoice::PlayOneShot(AudioClipPtr shot, float volumeScale) {
  if (!shot) return;
  OneShot o;
  o.clip = std::move(shot);
  o.scale = std::clamp(Finite(volumeScale, 0.0f), 0.0f, 16.0f);
  o.endClock = AudioEngine::Clock() + o.clip->Length() / std::max(pitch, 0.01f);
  if (AudioEngine::HasDevice()) {
    ALuint b = AudioEngine::BufferFor(*o.clip);
    ALuint s = 0;
    alGetError();
    alGenSources(1, &s);
    if (alGetError() == AL_NO_ERROR && s && b) {
      o.source = s;
      ApplyTo(s, o.scale);
      alSourcei(s, AL_LOOPING, AL_FALSE);
      alSourcei(s, AL_BUFFER, static_cast<ALint>(b));
      alSourcePlay(s);
    } else if (s) {
      alDeleteSources(1, &s);
    }
  }
  oneShots.push_back(std::move(o));
}

int AudioVoice::ActiveOneShots() const {
  int n = 0;
  for (const auto& o : oneShots) {
    if (o.source) {
      ALint state = AL_STOPPED;
      alGetSourcei(o.source, AL_SOURCE_STATE, &state);
      if (state == AL_PLAYING || state == AL_PAUSED) ++n;
    } else if (AudioEngine::Clock() < o.endClock) {
      ++n;
    }
  }
  return n;
}

void AudioVoice::EngineUpdate() {
  if (output && output->Mixer().Revision() != appliedRevision) ApplyGain();
  UpdateDoppler();
  // Retire finished one-shots.
  for (auto it = oneShots.begin(); it != oneShots.end();) {
    bool done;
    if (it->source) {
      ALint state = AL_STOPPED;
      alGetSourcei(it->source, AL_SOURCE_STATE, &state);
      // A paused one-shot is in neither state, so it survives until it is resumed or stopped.
      done = state == AL_STOPPED || state == AL_INITIAL;
      if (done) {
        ALuint s = it->source;
        alDeleteSources(1, &s);
      }
    } else {
      done = AudioEngine::Clock() >= it->endClock;
    }
    it = done ? oneShots.erase(it) : it + 1;
  }
}

// Takes back played buffers, then generates blocks until the queue reaches its target. Does
// nothing for a paused or stopped voice, so the generator does not advance meanwhile.
void AudioVoice::EngineRefill(int targetFrames) {
  if (!source || !generator || !playing || paused) return;
  ALint processed = 0;
  alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
  while (processed-- > 0) {
    ALuint b = 0;
    alSourceUnqueueBuffers(source, 1, &b);
    if (b) freeBuffers.push_back(b);
    if (!queuedSizes.empty()) {
      // OpenAL returns the oldest buffers first, so the front size belongs to the buffer just
      // unqueued.
      queuedFrames -= queuedSizes.front();
      queuedSizes.erase(queuedSizes.begin());
    }
  }
  int channels = generator->Channels() == 2 ? 2 : 1;
  // A higher pitch consumes the stream faster.
  float speed = std::max(1.0f, pitch * dopplerShift);
  // The extra block gives a margin. A target of 4800 at speed 1 becomes 5312, which takes 11
  // blocks (5632 frames); at speed 2 it becomes 10112, or 20 blocks.
  int target = static_cast<int>(static_cast<float>(targetFrames) * speed) + kStreamBlock;
  int added = 0;
  // The cap of 64 blocks, 32768 frames, bounds the work of a single call.
  while (queuedFrames < target && added < 64) {
    ALuint b = 0;
    if (!freeBuffers.empty()) {
      b = freeBuffers.back();
      freeBuffers.pop_back();
    } else {
      alGetError();
      alGenBuffers(1, &b);
      if (alGetError() != AL_NO_ERROR || !b) break;
      allBuffers.push_back(b);
    }
    // Zeroed each time, so frames the generator leaves unwritten are silent instead of repeating
    // the last block.
    scratch.assign(static_cast<size_t>(kStreamBlock) * channels, 0.0f);
    generator->Generate(scratch.data(), kStreamBlock);
    // Bad samples are silenced before the monitor and the device see them.
    for (float& s : scratch)
      if (!std::isfinite(s)) s = 0.0f;
    if (monitor) monitor(scratch.data(), kStreamBlock, channels);
    alBufferData(b, channels == 2 ? AL_FORMAT_STEREO_FLOAT32 : AL_FORMAT_MONO_FLOAT32,
                 scratch.data(), static_cast<ALsizei>(scratch.size() * sizeof(float)),
                 AudioEngine::SampleRate());
    alSourceQueueBuffers(source, 1, &b);
    queuedFrames += kStreamBlock;
    queuedSizes.push_back(kStreamBlock);
    ++added;
  }
  // An underrun stops the source; carry on from the fresh buffers.
  ALint state = AL_STOPPED;
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  // The state is checked because alSourcePlay on a source already playing would start its queue
  // over.
  if (state != AL_PLAYING && queuedFrames > 0) alSourcePlay(source);
}

// Releases the device handles but keeps clip, generator and settings, so a later Play can build a
// new source. With no device open, the handles are just forgotten.
void AudioVoice::EngineDropDevice() {
  double keepStart = startClock;
  if (AudioEngine::HasDevice()) {
    Stop();
    if (source) {
      alSourcei(source, AL_BUFFER, 0);
      ALuint s = source;
      alDeleteSources(1, &s);
    }
    // Buffers go after the source, since OpenAL will not delete a buffer still attached to one.
    for (ALuint b : allBuffers) alDeleteBuffers(1, &b);
  }
  source = 0;
  allBuffers.clear();
  freeBuffers.clear();
  queuedSizes.clear();
  queuedFrames = 0;
  oneShots.clear();
  // Without its device the voice has stopped; it plays again when asked.
  playing = false;
  startClock = keepStart;
}

void AudioVoice::EngineForgetGroup(const AudioMixer& mixer) {
  if (output && &output->Mixer() == &mixer) {
    // Cleared before ApplyGain, which would otherwise read the group being removed. The voice then
    // plays at its own volume, unrouted.
    output = nullptr;
    ApplyGain();
  }
}

}  // namespace mq
