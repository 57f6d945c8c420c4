#pragma once
// Small signal-processing building blocks shared by the synthesisers: noise, oscillators,
// filters and smoothers. Everything here is plain per-sample code with no allocation.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace mq::dsp {

inline constexpr float kPi = 3.14159265358979f;
inline constexpr float kTwoPi = 6.28318530717959f;

// xorshift noise: cheap, deterministic for a given seed.
class Random {
 public:
  explicit Random(std::uint32_t seed = 0x9E3779B9u) : state(seed ? seed : 1u) {}
  std::uint32_t NextU32() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  // Uniform in [0, 1).
  float Uniform() { return (NextU32() >> 8) * (1.0f / 16777216.0f); }
  // Uniform in [-1, 1).
  float Bipolar() { return Uniform() * 2.0f - 1.0f; }
  int Range(int lo, int hiInclusive) {
    return lo + static_cast<int>(NextU32() % static_cast<std::uint32_t>(hiInclusive - lo + 1));
  }

 private:
  std::uint32_t state;
};

// Sine from a shared table with linear interpolation; phase in cycles.
class SineTable {
 public:
  static float At(float phaseCycles) {
    static const SineTable table;
    float p = phaseCycles - std::floor(phaseCycles);
    float x = p * kSize;
    int i = static_cast<int>(x);
    float f = x - static_cast<float>(i);
    return table.values[i] + (table.values[i + 1] - table.values[i]) * f;
  }

 private:
  static constexpr int kSize = 4096;
  SineTable() {
    for (int i = 0; i <= kSize; ++i) values[i] = std::sin(kTwoPi * static_cast<float>(i) / kSize);
  }
  std::array<float, kSize + 1> values{};
};

inline float FastSin(float phaseCycles) { return SineTable::At(phaseCycles); }

// Band-limited correction for a saw or square step (polyBLEP).
inline float PolyBlep(float t, float dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0f;
  }
  if (t > 1.0f - dt) {
    t = (t - 1.0f) / dt;
    return t * t + t + t + 1.0f;
  }
  return 0.0f;
}

// Phase accumulator producing sine, band-limited saw and square.
class Oscillator {
 public:
  void SetFrequency(float hz, float sampleRate) { dt = std::clamp(hz / sampleRate, 0.0f, 0.49f); }
  void Reset(float p = 0.0f) { phase = p; }
  float Phase() const { return phase; }
  float Sine() {
    float v = FastSin(phase);
    Advance();
    return v;
  }
  float Saw() {
    float v = 2.0f * phase - 1.0f - PolyBlep(phase, dt);
    Advance();
    return v;
  }
  float Square() {
    float v = phase < 0.5f ? 1.0f : -1.0f;
    v += PolyBlep(phase, dt);
    float t2 = phase + 0.5f;
    if (t2 >= 1.0f) t2 -= 1.0f;
    v -= PolyBlep(t2, dt);
    Advance();
    return v;
  }
  float Triangle() {
    float v = phase < 0.5f ? 4.0f * phase - 1.0f : 3.0f - 4.0f * phase;
    Advance();
    return v;
  }

 private:
  void Advance() {
    phase += dt;
    if (phase >= 1.0f) phase -= 1.0f;
  }
  float phase = 0.0f;
  float dt = 0.0f;
};

// One-pole low-pass (and the matching high-pass as input minus low-pass).
class OnePole {
 public:
  void SetCutoff(float hz, float sampleRate) {
    hz = std::clamp(hz, 1.0f, sampleRate * 0.45f);
    a = 1.0f - std::exp(-kTwoPi * hz / sampleRate);
  }
  float LowPass(float x) {
    z += a * (x - z);
    return z;
  }
  float HighPass(float x) { return x - LowPass(x); }
  void Reset(float v = 0.0f) { z = v; }

 private:
  float a = 1.0f;
  float z = 0.0f;
};

// Biquad in transposed direct form II with the usual cookbook designs.
class Biquad {
 public:
  void LowPass(float hz, float q, float sampleRate) {
    float w = Omega(hz, sampleRate), cw = std::cos(w), alpha = std::sin(w) / (2.0f * q);
    Set((1 - cw) / 2, 1 - cw, (1 - cw) / 2, 1 + alpha, -2 * cw, 1 - alpha);
  }
  void HighPass(float hz, float q, float sampleRate) {
    float w = Omega(hz, sampleRate), cw = std::cos(w), alpha = std::sin(w) / (2.0f * q);
    Set((1 + cw) / 2, -(1 + cw), (1 + cw) / 2, 1 + alpha, -2 * cw, 1 - alpha);
  }
  // Band-pass with 0 dB gain at the centre.
  void BandPass(float hz, float q, float sampleRate) {
    float w = Omega(hz, sampleRate), cw = std::cos(w), alpha = std::sin(w) / (2.0f * q);
    Set(alpha, 0, -alpha, 1 + alpha, -2 * cw, 1 - alpha);
  }
  void Peaking(float hz, float q, float gainDb, float sampleRate) {
    float A = std::pow(10.0f, gainDb / 40.0f);
    float w = Omega(hz, sampleRate), cw = std::cos(w), alpha = std::sin(w) / (2.0f * q);
    Set(1 + alpha * A, -2 * cw, 1 - alpha * A, 1 + alpha / A, -2 * cw, 1 - alpha / A);
  }
  float Process(float x) {
    float y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
  }
  void Reset() { z1 = z2 = 0.0f; }

 private:
  static float Omega(float hz, float sampleRate) {
    return kTwoPi * std::clamp(hz, 5.0f, sampleRate * 0.45f) / sampleRate;
  }
  void Set(float nb0, float nb1, float nb2, float na0, float na1, float na2) {
    b0 = nb0 / na0;
    b1 = nb1 / na0;
    b2 = nb2 / na0;
    a1 = na1 / na0;
    a2 = na2 / na0;
  }
  float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  float z1 = 0, z2 = 0;
};

// Exponential approach to a target with separate rise and fall times (seconds).
class Smoother {
 public:
  void SetTimes(float riseSeconds, float fallSeconds, float sampleRate) {
    rise = Coefficient(riseSeconds, sampleRate);
    fall = Coefficient(fallSeconds, sampleRate);
  }
  float Next(float target) {
    value += (target > value ? rise : fall) * (target - value);
    return value;
  }
  float Value() const { return value; }
  void Jump(float v) { value = v; }

 private:
  static float Coefficient(float seconds, float sampleRate) {
    if (seconds <= 0.0f) return 1.0f;
    return 1.0f - std::exp(-1.0f / (seconds * sampleRate));
  }
  float value = 0.0f;
  float rise = 1.0f;
  float fall = 1.0f;
};

// Soft clipper: linear around zero, saturating towards +-1.
inline float SoftClip(float x) {
  if (x > 3.0f) return 1.0f;
  if (x < -3.0f) return -1.0f;
  float x2 = x * x;
  return x * (27.0f + x2) / (27.0f + 9.0f * x2);
}

// Fixed-length delay line with fractional reads (for chorus, echo and pipe delays).
template <int N>
class DelayLine {
 public:
  void Write(float x) {
    buffer[pos] = x;
    pos = (pos + 1) & (N - 1);
  }
  // Sample written `delay` samples ago (1 = the last one).
  float Read(float delay) const {
    delay = std::clamp(delay, 1.0f, static_cast<float>(N - 2));
    float rp = static_cast<float>(pos) - delay;
    while (rp < 0) rp += N;
    int i = static_cast<int>(rp);
    float f = rp - static_cast<float>(i);
    float a = buffer[i & (N - 1)], b = buffer[(i + 1) & (N - 1)];
    return a + (b - a) * f;
  }
  void Clear() { buffer.fill(0.0f); }

 private:
  static_assert((N & (N - 1)) == 0, "power of two");
  std::array<float, N> buffer{};
  int pos = 0;
};

inline float MidiToHz(float note) { return 440.0f * std::pow(2.0f, (note - 69.0f) / 12.0f); }

}  // namespace mq::dsp
