/*
 * Measures sample buffers in the time domain (level, peak, slices) and in the frequency domain.
 * MagnitudeSpectrum windows the signal and runs Fft on overlapping frames; PeakFrequency, LevelAt
 * and Centroid then read the averaged result. Those three turn bins into Hz from sampleRate and
 * fftSize, so they need the same fftSize the spectrum was made with. No state is kept between
 * calls.
 */
#include "platform/audio/Analysis.h"

#include <algorithm>
#include <cmath>

namespace mq::audio_analysis {

// On interleaved stereo, stride 2 with offset 1 measures the right channel alone. The sum is kept
// in double so that long buffers don't lose small squares; if no sample is visited the result is
// 0.
float Rms(const std::vector<float>& s, int stride, int offset) {
  if (stride < 1) stride = 1;
  double sum = 0.0;
  long n = 0;
  for (size_t i = static_cast<size_t>(std::max(0, offset)); i < s.size(); i += static_cast<size_t>(stride)) {
    sum += static_cast<double>(s[i]) * s[i];
    ++n;
  }
  return n ? static_cast<float>(std::sqrt(sum / static_cast<double>(n))) : 0.0f;
}

float Peak(const std::vector<float>& s) {
  float p = 0.0f;
  // A NaN sample is passed over, because std::max keeps p when the comparison is false.
  for (float v : s) p = std::max(p, std::fabs(v));
  return p;
}

float ToDecibels(float linear) {
  // The negated test also catches NaN and negative input. The limit joins the formula without a
  // step: 20 x log10(1e-10) is -200.
  if (!(linear > 1e-10f)) return -200.0f;
  return 20.0f * std::log10(linear);
}

std::vector<float> ToMono(const std::vector<float>& stereo) {
  std::vector<float> m(stereo.size() / 2);
  for (size_t i = 0; i < m.size(); ++i) m[i] = 0.5f * (stereo[2 * i] + stereo[2 * i + 1]);
  return m;
}

std::vector<float> Slice(const std::vector<float>& s, long from, long to, int channels) {
  long frames = static_cast<long>(s.size()) / std::max(1, channels);
  from = std::clamp(from, 0L, frames);
  // Clamping against the already clamped `from` makes a reversed range come out empty.
  to = std::clamp(to, from, frames);
  return {s.begin() + from * channels, s.begin() + to * channels};
}

void Fft(std::vector<float>& d, int n) {
  // Reorders the values by bit-reversed index, with j counting in reverse binary beside i. For n =
  // 8, i = 1 pairs with j = 4 and i = 3 with j = 6; i < j swaps each pair once.
  for (int i = 1, j = 0; i < n; ++i) {
    int bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      std::swap(d[2 * i], d[2 * j]);
      std::swap(d[2 * i + 1], d[2 * j + 1]);
    }
  }
  // Butterfly passes join transforms of half length into length len; cr and ci hold the twiddle
  // factor, turned by one step per k.
  for (int len = 2; len <= n; len <<= 1) {
    double ang = -2.0 * M_PI / len;
    float wr = static_cast<float>(std::cos(ang)), wi = static_cast<float>(std::sin(ang));
    for (int i = 0; i < n; i += len) {
      float cr = 1.0f, ci = 0.0f;
      for (int k = 0; k < len / 2; ++k) {
        int a = i + k, b = i + k + len / 2;
        float br = d[2 * b] * cr - d[2 * b + 1] * ci;
        float bi = d[2 * b] * ci + d[2 * b + 1] * cr;
        d[2 * b] = d[2 * a] - br;
        d[2 * b + 1] = d[2 * a + 1] - bi;
        d[2 * a] += br;
        d[2 * a + 1] += bi;
        float nr = cr * wr - ci * wi;
        ci = cr * wi + ci * wr;
        cr = nr;
      }
    }
  }
}

std::vector<float> MagnitudeSpectrum(const std::vector<float>& mono, int fftSize) {
  int n = 1;
  while (n < fftSize) n <<= 1;
  std::vector<double> acc(static_cast<size_t>(n / 2 + 1), 0.0);
  std::vector<float> win(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) win[static_cast<size_t>(i)] = 0.5f - 0.5f * std::cos(2.0f * static_cast<float>(M_PI) * i / n);
  std::vector<float> buf(static_cast<size_t>(2 * n));
  int frames = 0;
  // Frames advance by half their length and must fit whole: a signal shorter than n gives an
  // all-zero spectrum.
  for (size_t start = 0; start + static_cast<size_t>(n) <= mono.size(); start += static_cast<size_t>(n / 2)) {
    for (int i = 0; i < n; ++i) {
      buf[static_cast<size_t>(2 * i)] = mono[start + static_cast<size_t>(i)] * win[static_cast<size_t>(i)];
      buf[static_cast<size_t>(2 * i + 1)] = 0.0f;
    }
    Fft(buf, n);
    for (int k = 0; k <= n / 2; ++k)
      acc[static_cast<size_t>(k)] += std::hypot(buf[static_cast<size_t>(2 * k)], buf[static_cast<size_t>(2 * k + 1)]);
    ++frames;
  }
  std::vector<float> out(acc.size(), 0.0f);
  if (frames)
    for (size_t k = 0; k < acc.size(); ++k) out[k] = static_cast<float>(acc[k] / frames * 2.0 / (n / 2));
  return out;
}

float PeakFrequency(const std::vector<float>& sp, int sampleRate, int fftSize, float loHz,
                    float hiHz) {
  if (sp.size() < 3) return 0.0f;
  float binHz = static_cast<float>(sampleRate) / fftSize;
  // Keeps a neighbour on both sides of each candidate bin, which the refinement below reads.
  int lo = std::max(1, static_cast<int>(std::floor(loHz / binHz)));
  int hi = std::min(static_cast<int>(sp.size()) - 2, static_cast<int>(std::ceil(hiHz / binHz)));
  if (lo > hi) return 0.0f;
  int best = lo;
  for (int k = lo; k <= hi; ++k)
    if (sp[static_cast<size_t>(k)] > sp[static_cast<size_t>(best)]) best = k;
  float a = sp[static_cast<size_t>(best - 1)], b = sp[static_cast<size_t>(best)], c = sp[static_cast<size_t>(best + 1)];
  // Fits a parabola through the three bins. With 0.5, 1.0, 0.8 the offset is 0.5 x -0.3 / -0.7,
  // about 0.21 bin upwards. The clamp matters when the strongest bin lies at the edge of the range
  // and its outer neighbour is higher.
  float denom = a - 2 * b + c;
  float offset = std::fabs(denom) > 1e-12f ? 0.5f * (a - c) / denom : 0.0f;
  return (static_cast<float>(best) + std::clamp(offset, -0.5f, 0.5f)) * binHz;
}

float LevelAt(const std::vector<float>& sp, int sampleRate, int fftSize, float hz, float tol) {
  float binHz = static_cast<float>(sampleRate) / fftSize;
  int lo = std::max(0, static_cast<int>(std::floor((hz - tol) / binHz)));
  int hi = std::min(static_cast<int>(sp.size()) - 1, static_cast<int>(std::ceil((hz + tol) / binHz)));
  float m = 0.0f;
  for (int k = lo; k <= hi; ++k) m = std::max(m, sp[static_cast<size_t>(k)]);
  return m;
}

float Centroid(const std::vector<float>& sp, int sampleRate, int fftSize) {
  double num = 0.0, den = 0.0;
  float binHz = static_cast<float>(sampleRate) / fftSize;
  // Starts at bin 1 so that a constant offset in the signal doesn't pull the result down.
  for (size_t k = 1; k < sp.size(); ++k) {
    num += static_cast<double>(sp[k]) * k * binHz;
    den += sp[k];
  }
  return den > 0 ? static_cast<float>(num / den) : 0.0f;
}

}  // namespace mq::audio_analysis
