/*
 * Turns an engine's parameters into sound sample by sample. EngineSoundTemplate tidies the
 * parameters, measures a loudness gain and builds start-up, idle and loop clips, while EngineSynth
 * does the synthesis from a pointer to such a template. In Generate a smoothed rpm advances a
 * crank angle, Fire queues a pulse when the angle passes a firing slot, and the pulses run through
 * filters, noise, clipping and gain. The clips and the calibration drive a private EngineSynth
 * through RenderScript, so they share the live signal path. The template has to outlive the synths
 * that point to it.
 */
#include "platform/audio/EngineSynth.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace mq {
namespace {

// Set while OutputGain renders its test signal, so that the EngineSynth built for it takes gain 1
// instead of calling back into OutputGain, which would lock the same mutex twice. Being
// thread-local, it leaves synths built on other threads alone.
thread_local bool calibrating = false;
constexpr float kCalibrationRms = 0.18f;
constexpr int kClipRate = 48000;

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Renders a scripted run offline. drive is called before each block of up to 64 frames with the
// time of the block's first frame, so controls move in steps of 64 / 48000 s, about 1.3 ms. The
// last block is shorter when the length is not a multiple of 64.
std::vector<float> RenderScript(const EngineSoundTemplate& t, float seconds, std::uint32_t seed,
                                const std::function<void(EngineSynth&, float)>& drive) {
  EngineSynth synth(t, kClipRate, seed);
  long frames = static_cast<long>(seconds * kClipRate);
  std::vector<float> out(static_cast<size_t>(frames));
  constexpr int kBlock = 64;
  for (long i = 0; i < frames; i += kBlock) {
    int n = static_cast<int>(std::min<long>(kBlock, frames - i));
    drive(synth, static_cast<float>(i) / kClipRate);
    synth.Generate(out.data() + i, n);
  }
  return out;
}

}  // namespace

// ---- EngineSoundTemplate ----

EngineSoundTemplate::EngineSoundTemplate(EngineSoundParams p) : params(std::move(p)) {
  if (params.cylinders < 1) params.cylinders = 1;
  float cycle = params.rotary ? 360.0f : 720.0f;
  // A list of the wrong length is replaced by even spacing: four cylinders over 720 degrees give
  // 0, 180, 360 and 540.
  if (static_cast<int>(params.firingAngles.size()) != params.cylinders) {
    params.firingAngles.clear();
    for (int i = 0; i < params.cylinders; ++i)
      params.firingAngles.push_back(cycle * static_cast<float>(i) / params.cylinders);
  }
  // Generate walks the slots in index order and waits for the crank to reach the next one, so the
  // angles must ascend. The banks are not reordered with them: bank i belongs to the i-th smallest
  // angle.
  std::sort(params.firingAngles.begin(), params.firingAngles.end());
  if (static_cast<int>(params.banks.size()) != params.cylinders)
    params.banks.assign(static_cast<size_t>(params.cylinders), 0);
  // Banks index the two-element delay and gain arrays, so any non-zero value becomes 1.
  for (int& b : params.banks) b = b ? 1 : 0;
}

float EngineSoundTemplate::FiringsPerRevolution() const {
  return params.rotary ? static_cast<float>(params.cylinders)
                       : static_cast<float>(params.cylinders) / 2.0f;
}

float EngineSoundTemplate::OutputGain() const {
  // One mutex serves all templates. The first caller renders while holding it, and later callers
  // wait and then read the stored gain.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  if (outputGain > 0.0f) return outputGain;
  calibrating = true;
  std::vector<float> s = RenderScript(*this, 0.8f, 99, [](EngineSynth& e, float) {
    e.SetRpm(4000.0f);
    e.SetThrottle(1.0f);
  });
  calibrating = false;
  double sum = 0.0;
  // The first third is left out of the measurement, so the smoothers have time to move from idle
  // to the test speed and load.
  size_t from = s.size() / 3;
  for (size_t i = from; i < s.size(); ++i) sum += static_cast<double>(s[i]) * s[i];
  float rms = static_cast<float>(std::sqrt(sum / static_cast<double>(s.size() - from)));
  // An rms of 0.09 gives a gain of 2. A nearly silent engine gets 1 rather than a huge gain, and
  // since the result is above 0 it also marks the measurement as done.
  outputGain = rms > 1e-6f ? kCalibrationRms / rms : 1.0f;
  return outputGain;
}

AudioClipPtr EngineSoundTemplate::StartUpClip() const {
  if (startUp) return startUp;
  const float seconds = 2.8f;
  float idleRpm = params.idleRpm;
  // With an idle of 850 rpm, 2.2 times that is 1870, so the floor of 1900 rpm applies.
  float flare = std::max(idleRpm * 2.2f, 1900.0f);
  // The callback captures this and reads the parameters when it runs, so the template must still
  // be alive then.
  startUp = AudioClip::CreateDeferred(
      params.name + "_startup", 1, kClipRate, static_cast<long>(seconds * kClipRate),
      [this, seconds, idleRpm, flare] {
        std::vector<float> s = RenderScript(*this, seconds, 11, [=](EngineSynth& e, float t) {
          if (t < 0.75f) {
            e.SetCranking(true);
            e.SetRpm(220.0f + 30.0f * std::sin(t * 40.0f));
            e.SetThrottle(0.0f);
          } else if (t < 1.05f) {
            e.SetCranking(false);
            float u = (t - 0.75f) / 0.3f;
            e.SetRpm(400.0f + (flare - 400.0f) * u);
            e.SetThrottle(0.8f);
          } else {
            e.SetThrottle(0.0f);
            float u = (t - 1.05f);
            // The flare decays exponentially towards idle: from 1900 rpm with an 850 idle, one
            // second later the target is about 893 rpm.
            e.SetRpm(idleRpm + (flare - idleRpm) * std::exp(-u * 3.2f));
          }
        });
        // Fade in the starter and out the last moment, so the clip joins the idle clip.
        for (size_t i = 0; i < s.size(); ++i) {
          float t = static_cast<float>(i) / kClipRate;
          float g = std::min(1.0f, t / 0.03f) * std::min(1.0f, (seconds - t) / 0.4f);
          s[i] *= g;
        }
        return s;
      });
  return startUp;
}

AudioClipPtr EngineSoundTemplate::IdleClip() const {
  if (idle) return idle;
  const float seconds = 3.5f;
  float idleRpm = params.idleRpm;
  idle = AudioClip::CreateDeferred(
      params.name + "_idle", 1, kClipRate, static_cast<long>(seconds * kClipRate),
      [this, seconds, idleRpm] {
        // Renders 0.4 s more than needed and drops it below, so the clip begins after the filters
        // and smoothers have settled and still has the promised frame count.
        std::vector<float> s = RenderScript(*this, seconds + 0.4f, 23, [=](EngineSynth& e, float t) {
          // Two slow sines at unrelated rates move the speed by at most 2.5 percent, which keeps
          // the idle from sounding mechanical.
          e.SetRpm(idleRpm * (1.0f + 0.015f * std::sin(t * 2.1f) + 0.01f * std::sin(t * 5.3f)));
          e.SetThrottle(0.0f);
        });
        s.erase(s.begin(), s.begin() + static_cast<long>(0.4f * kClipRate));
        for (size_t i = 0; i < s.size(); ++i) {
          float t = static_cast<float>(i) / kClipRate;
          s[i] *= std::min(1.0f, t / 0.25f) * std::min(1.0f, (seconds - t) / 0.5f);
        }
        return s;
      });
  return idle;
}

AudioClipPtr EngineSoundTemplate::RenderLoop(float rpm, float load, float seconds,
                                             const std::string& name) const {
  // A non-finite length counts as one second. The lower bound of 0.2 s also keeps the loop longer
  // than the 0.08 s cross-fade.
  seconds = std::clamp(std::isfinite(seconds) ? seconds : 1.0f, 0.2f, 30.0f);
  const float fade = 0.08f;
  std::vector<float> s = RenderScript(*this, seconds + fade + 0.3f, 31, [=](EngineSynth& e, float) {
    e.SetRpm(rpm);
    e.SetThrottle(load);
  });
  s.erase(s.begin(), s.begin() + static_cast<long>(0.3f * kClipRate));
  long n = static_cast<long>(seconds * kClipRate);
  long f = static_cast<long>(fade * kClipRate);
  // Cross-fade the overhang onto the start so the loop point is seamless.
  for (long i = 0; i < f; ++i) {
    // At i = 0 the weight is 0, so the loop starts with sample n, the natural successor of sample
    // n - 1 at the loop's end. By the end of the fade the original start has taken over.
    float w = static_cast<float>(i) / static_cast<float>(f);
    s[static_cast<size_t>(i)] = s[static_cast<size_t>(i)] * w + s[static_cast<size_t>(n + i)] * (1.0f - w);
  }
  s.resize(static_cast<size_t>(n));
  return AudioClip::Create(name, 1, kClipRate, std::move(s));
}

// ---- EngineSynth ----

EngineSynth::EngineSynth(const EngineSoundTemplate& t, int sampleRate, std::uint32_t seed)
    : engine(&t), p(&t.Params()), fs(static_cast<float>(sampleRate > 0 ? sampleRate : 48000)),
      rng(seed * 2654435761u + 12345u) {
  cycleDegrees = p->rotary ? 360.0f : 720.0f;
  targetRpm = p->idleRpm;
  rpmSmooth.SetTimes(0.03f, 0.03f, fs);
  // Starts at idle speed instead of sweeping up from zero.
  rpmSmooth.Jump(targetRpm);
  loadSmooth.SetTimes(0.05f, 0.09f, fs);
  slotJitter.assign(p->firingAngles.size(), 0.0f);
  // Tabulates one pulse over its life u from 0 to 1: a sine hump raised to the sharpness, then
  // tilted so the tail is weaker. At mid-pulse the tilt factor is 0.625.
  for (int i = 0; i < 256; ++i) {
    float u = (static_cast<float>(i) + 0.5f) / 256.0f;
    shape[static_cast<size_t>(i)] =
        std::pow(std::sin(dsp::kPi * u), p->pulseSharpness) * (1.0f - 0.75f * u);
  }
  for (int k = 0; k < 3; ++k) {
    const auto& f = p->formants[static_cast<size_t>(k)];
    formantFilters[static_cast<size_t>(k)].BandPass(f.hz, std::max(0.3f, f.q), fs);
  }
  noiseFilter.BandPass(p->noiseHz, 0.7f, fs);
  intakeFilter.BandPass(p->intakeHz, 1.2f, fs);
  clatterFilter.BandPass(3800.0f, 1.5f, fs);
  crackleFilter.LowPass(2200.0f, 0.8f, fs);
  dcBlock.SetCutoff(25.0f, fs);
  envFollow.SetCutoff(120.0f, fs);
  toneFilter.SetCutoff(p->lowpassIdleHz, fs);
  toneFilter2.SetCutoff(p->lowpassIdleHz, fs);
  // Per-sample factors for envelopes that fall to 1/e in 2.5 ms and 12 ms, which is 120 and 576
  // samples at 48 kHz.
  clatterDecay = std::exp(-1.0f / (0.0025f * fs));
  crackleDecay = std::exp(-1.0f / (0.012f * fs));
  if (p->turbo) turboVoice.Configure(p->turboParams, fs, seed + 77);
  // The first synth built for a template pays for the calibration render here, so construction can
  // be slow once.
  gain = calibrating ? 1.0f : engine->OutputGain();
}

// Like the other numeric setters, it ignores NaN and infinity and keeps the last good value. The
// change is only a target; Generate glides towards it.
void EngineSynth::SetRpm(float rpm) {
  if (!std::isfinite(rpm)) return;
  targetRpm = std::clamp(rpm, 0.0f, 30000.0f);
}

void EngineSynth::SetThrottle(float t) {
  if (std::isfinite(t)) throttle = Clamp01(t);
}

void EngineSynth::SetRpmLimit(float rpm) {
  if (std::isfinite(rpm)) rpmLimit = std::max(0.0f, rpm);
}

void EngineSynth::SetPitchMultiplier(float m) {
  if (std::isfinite(m)) pitchMultiplier = std::clamp(m, 0.1f, 4.0f);
}

void EngineSynth::SetCranking(bool c) { cranking = c; }

void EngineSynth::SetLevel(float l) {
  if (std::isfinite(l)) level = std::clamp(l, 0.0f, 4.0f);
}

float EngineSynth::EffectiveRpm() const { return rpmSmooth.Value() * pitchMultiplier; }

// Queues the exhaust pulse for one firing, may raise the clatter and crackle envelopes, and draws
// the timing offset this slot will have in the next cycle.
void EngineSynth::Fire(int slot, float degreesPerSample) {
  const int n = static_cast<int>(p->firingAngles.size());
  float load = loadSmooth.Value();
  float rpm = rpmSmooth.Value();
  int bank = p->banks[static_cast<size_t>(slot)];
  float amp;
  if (cranking) {
    amp = 0.12f * (1.0f + 0.3f * rng.Bipolar());
  } else {
    amp = p->offLoadLevel + (1.0f - p->offLoadLevel) * load;
    // 1 at or below idle and 0 from 1500 rpm above it: an 850 idle at 1600 rpm gives 0.5, so the
    // lope fades as the revs rise.
    float nearIdle = Clamp01(1.0f - (rpm - p->idleRpm) / 1500.0f);
    float variation = p->roughness + p->idleLope * nearIdle;
    // The lope wanders slowly (a few cycles), the roughness from firing to firing.
    lopeState += (rng.Bipolar() - lopeState) * 0.35f;
    amp *= std::max(0.05f, 1.0f + p->roughness * rng.Bipolar() + p->idleLope * nearIdle * lopeState);
    (void)variation;
    if (limiterCut) amp *= 0.06f;
  }
  amp *= p->bankGain[static_cast<size_t>(bank)];
  // Samples until the next cylinder fires. Four cylinders at 6000 rpm and 48 kHz turn 0.75 degrees
  // per sample, so 180 degrees take 240 samples, and a duty of 0.45 makes a pulse of 108.
  float intervalSamples = cycleDegrees / static_cast<float>(n) / std::max(1e-4f, degreesPerSample);
  float length = std::clamp(p->pulseDuty * intervalSamples, 0.00035f * fs, 0.012f * fs);
  // Travel time down the bank's pipe, stored as a negative age: 2 ms at 48 kHz starts the pulse at
  // -96, and it stays silent until it reaches 0. When 32 pulses are in flight a new one is
  // dropped.
  float delay = p->bankDelayMs[static_cast<size_t>(bank)] * 0.001f * fs;
  if (pulseCount < static_cast<int>(pulses.size()))
    pulses[static_cast<size_t>(pulseCount++)] = Pulse{-delay, length, amp};

  if (!cranking && p->clatter > 0.0f)
    clatterEnv = std::max(clatterEnv, p->clatter * (0.55f + 0.45f * (1.0f - load)) *
                                          (0.8f + 0.4f * rng.Uniform()));
  bool overrun = load < 0.15f && rpm > 2800.0f && !cranking;
  if ((overrun || limiterCut) && p->crackle > 0.0f && rng.Uniform() < p->crackle * 0.1f)
    crackleEnv = std::max(crackleEnv, p->crackle * (0.5f + 0.5f * rng.Uniform()));
  // Next firing's timing wander.
  slotJitter[static_cast<size_t>(slot)] =
      rng.Bipolar() * p->timingJitter * cycleDegrees / static_cast<float>(n);
}

void EngineSynth::UpdateFilters(float rpm, float load) {
  float rpmNorm = Clamp01((rpm - p->idleRpm) / 6000.0f);
  if (p->camChangeRpm > 0.0f) {
    float target = rpm > p->camChangeRpm ? 1.0f : 0.0f;
    // Closes a fifth of the remaining gap per update, so the cam change blends in over several
    // updates instead of switching.
    camBlend += (target - camBlend) * 0.2f;
  }
  float bright = Clamp01(0.55f * load + 0.45f * rpmNorm + 0.25f * camBlend * p->camChangeBoost);
  // With the default tone range, full load at idle speed gives a brightness of 0.55 and a cutoff
  // of 4385 Hz.
  float cutoff = p->lowpassIdleHz + (p->lowpassLoadHz - p->lowpassIdleHz) * bright;
  toneFilter.SetCutoff(cutoff, fs);
  toneFilter2.SetCutoff(cutoff * 1.4f, fs);
  if (p->whineLevel > 0.0f) whine.SetFrequency(p->whineOrder * rpm / 60.0f, fs);
  if (cranking) starter.SetFrequency(95.0f + 10.0f * rng.Bipolar(), fs);
}

void EngineSynth::Generate(float* out, int frames) {
  const int n = static_cast<int>(p->firingAngles.size());
  for (int i = 0; i < frames; ++i) {
    float target = targetRpm;
    // Rev limiter: hold the revs at the limit and cut firings in bursts.
    if (rpmLimit > 0.0f && target >= rpmLimit - 1.0f && !cranking) {
      target = rpmLimit;
      // The phase wraps every 32 ms and flips the cut, so firings alternate between full and
      // reduced level in bursts while the target drops to 97 percent of the limit.
      limiterPhase += 1.0f / (0.032f * fs);
      if (limiterPhase >= 1.0f) {
        limiterPhase -= 1.0f;
        limiterCut = !limiterCut;
      }
      if (limiterCut) target = rpmLimit * 0.97f;
    } else {
      limiterCut = false;
      limiterPhase = 0.0f;
    }
    float rpm = rpmSmooth.Next(target);
    float load = loadSmooth.Next(cranking ? 0.0f : throttle);
    // The countdown starts at 0, so the first sample sets the filters and oscillators; after that
    // they are refreshed every 64 samples to save work.
    if (--filterCountdown <= 0) {
      filterCountdown = 64;
      UpdateFilters(rpm, load);
    }
    // The pitch multiplier acts on the crank alone. The filters, whine and turbo get the unscaled
    // rpm.
    float crankRpm = std::max(0.0f, rpm * pitchMultiplier);
    float degreesPerSample = crankRpm / 60.0f * 360.0f / fs;
    crank += degreesPerSample;
    if (crankRpm > 30.0f) {
      // At most four firings per sample, which bounds the loop at extreme speeds; leftovers wait
      // for the next sample.
      for (int guard = 0; guard < 4; ++guard) {
        float next = p->firingAngles[static_cast<size_t>(nextSlot)] +
                     slotJitter[static_cast<size_t>(nextSlot)];
        if (crank < next) break;
        Fire(nextSlot, degreesPerSample);
        if (++nextSlot >= n) {
          nextSlot = 0;
          // Subtracting the cycle instead of zeroing the angle keeps the fraction past the last
          // slot, so the pitch does not drift.
          crank -= cycleDegrees;
        }
      }
    } else if (crank >= cycleDegrees) {
      crank -= cycleDegrees;
    }

    // Exhaust pulses at the collector.
    float x = 0.0f;
    for (int k = 0; k < pulseCount;) {
      Pulse& pu = pulses[static_cast<size_t>(k)];
      if (pu.age >= 0.0f) {
        int idx = static_cast<int>(pu.age / pu.length * 256.0f);
        if (idx >= 256) {
          // The last pulse moves into the freed place, and k stays put so that the moved pulse is
          // handled in this sample too. Order among pulses does not matter because they are
          // summed.
          pulses[static_cast<size_t>(k)] = pulses[static_cast<size_t>(--pulseCount)];
          continue;
        }
        x += pu.amp * shape[static_cast<size_t>(idx)];
      }
      pu.age += 1.0f;
      ++k;
    }
    // The pulses are one-sided, so their constant offset is removed before the filters and the
    // level follower see them.
    x = dcBlock.HighPass(x);
    // The follower tracks the exhaust level, so the combustion noise below swells with the pulses
    // instead of hissing steadily.
    float env = envFollow.LowPass(std::fabs(x));

    float y = p->dry * x;
    for (int k = 0; k < 3; ++k) {
      const auto& f = p->formants[static_cast<size_t>(k)];
      if (f.gain != 0.0f) y += f.gain * formantFilters[static_cast<size_t>(k)].Process(x);
    }
    float white = rng.Bipolar();
    y += noiseFilter.Process(white) * env * p->combustionNoise * (0.4f + 0.6f * load) * 3.0f;
    float rpmNorm = Clamp01((rpm - p->idleRpm) / 6000.0f);
    if (p->intakeNoise > 0.0f)
      y += intakeFilter.Process(rng.Bipolar()) * p->intakeNoise * load * (0.2f + rpmNorm) *
           (1.0f + 1.5f * camBlend * p->camChangeBoost);
    if (clatterEnv > 1e-4f) {
      y += clatterFilter.Process(white) * clatterEnv;
      clatterEnv *= clatterDecay;
    }
    if (crackleEnv > 1e-4f) {
      y += crackleFilter.Process(rng.Bipolar()) * crackleEnv * 1.5f;
      crackleEnv *= crackleDecay;
    }
    if (p->whineLevel > 0.0f) y += whine.Sine() * p->whineLevel * (0.15f + load) * rpmNorm;
    if (cranking) y += (starter.Saw() * 0.05f + noiseFilter.Process(white) * 0.01f);

    y = toneFilter2.LowPass(toneFilter.LowPass(y));
    // Drive pushes the signal into the soft clipper, and the division takes the added level back
    // out. The turbo is added afterwards and so escapes both the clipper and the tone filters.
    y = dsp::SoftClip(y * p->drive) / p->drive;
    if (p->turbo) y += turboVoice.Next(rpm, load) * 0.3f;
    float v = y * gain * level;
    out[i] = std::clamp(v, -1.0f, 1.0f);
  }
}

}  // namespace mq
