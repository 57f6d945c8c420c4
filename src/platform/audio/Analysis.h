#pragma once
// Measuring sound: levels, spectra and peaks. Used by the tools that judge the synthesisers and
// by tests that check what the mixer renders.
#include <cstddef>
#include <vector>

namespace mq::audio_analysis {

// Root mean square of every `stride`-th sample starting at `offset`.
float Rms(const std::vector<float>& samples, int stride = 1, int offset = 0);
float Peak(const std::vector<float>& samples);
float ToDecibels(float linear);  // -200 for silence

// Average of a stereo stream's two channels.
std::vector<float> ToMono(const std::vector<float>& stereo);
// Frames [from, to) of an interleaved stream.
std::vector<float> Slice(const std::vector<float>& samples, long from, long to, int channels = 1);

// Welch-averaged magnitude spectrum (Hann window, half-overlapping frames of fftSize, a power
// of two). Entry k is the level at k x sampleRate / fftSize Hz.
std::vector<float> MagnitudeSpectrum(const std::vector<float>& mono, int fftSize);
// The strongest peak between loHz and hiHz, refined between bins.
float PeakFrequency(const std::vector<float>& spectrum, int sampleRate, int fftSize, float loHz,
                    float hiHz);
// Level of the spectrum at a frequency (largest bin within +-toleranceHz).
float LevelAt(const std::vector<float>& spectrum, int sampleRate, int fftSize, float hz,
              float toleranceHz);
// Spectral centroid in Hz (brightness).
float Centroid(const std::vector<float>& spectrum, int sampleRate, int fftSize);
// In-place radix-2 FFT of interleaved complex values (re, im), n a power of two.
void Fft(std::vector<float>& data, int n);

}  // namespace mq::audio_analysis
