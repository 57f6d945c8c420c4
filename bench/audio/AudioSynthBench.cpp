// CPU cost of the synthesised sound, as a share of real time: "cpu_per_audio_s" is CPU seconds
// spent per second of audio made (0.01 = 1 % of one core).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/audio/EngineSynth.h"
#include "platform/audio/MusicSynth.h"
#include "platform/audio/TurboSynth.h"

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 512;  // the size the audio engine streams in

// Three cars as a room has them: a V8, a turbo four and a rotary, revving up and down.
struct ThreeEngines {
  std::vector<std::unique_ptr<mq::EngineSynth>> synths;
  std::vector<float> block = std::vector<float>(kBlock);
  double t = 0.0;
  ThreeEngines() {
    for (const char* name : {"v8_american_classic", "i4_german2", "rotary_x7_turbo1"})
      synths.push_back(std::make_unique<mq::EngineSynth>(*mq::EngineSoundLibrary::Find(name), kRate));
    for (auto& s : synths) s->SetRpmLimit(7500.0f);
  }
  // One second of all three.
  float Second() {
    float sum = 0.0f;
    for (int b = 0; b < kRate / kBlock; ++b) {
      t += static_cast<double>(kBlock) / kRate;
      for (size_t k = 0; k < synths.size(); ++k) {
        const double phase = t * 0.4 + static_cast<double>(k) * 0.3;
        synths[k]->SetRpm(static_cast<float>(1500.0 + 2800.0 * (1.0 + std::sin(phase * 6.28318))));
        synths[k]->SetGasPedal(std::fmod(phase, 1.0) < 0.6);
        synths[k]->Generate(block.data(), kBlock);
        sum += block[0];
      }
    }
    return sum;
  }
};

void SetShare(benchmark::State& state, double audioSecondsPerIteration) {
  state.counters["cpu_per_audio_s"] = benchmark::Counter(
      audioSecondsPerIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ThreeEngines(benchmark::State& state) {
  ThreeEngines engines;
  for (auto _ : state) benchmark::DoNotOptimize(engines.Second());
  SetShare(state, 1.0);
}
BENCHMARK(BM_ThreeEngines)->Unit(benchmark::kMillisecond);

// One music piece rendered whole (it is made once, before it first plays).
void BM_MusicPiece(benchmark::State& state) {
  const mq::MusicPieceSpec spec = mq::MusicSynth::DefaultPieces()[static_cast<size_t>(state.range(0))];
  for (auto _ : state) benchmark::DoNotOptimize(mq::MusicSynth::Render(spec, kRate).data());
  state.SetLabel(spec.name);
  SetShare(state, mq::MusicSynth::Length(spec));
}
BENCHMARK(BM_MusicPiece)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->Iterations(2);

// The whole load of a second of driving in a room: three engines and one second's share of the
// music (a piece's rendering spread over its length).
void BM_ThreeEnginesAndMusic(benchmark::State& state) {
  ThreeEngines engines;
  const mq::MusicPieceSpec spec = mq::MusicSynth::DefaultPieces()[0];
  const float length = mq::MusicSynth::Length(spec);
  const int seconds = static_cast<int>(std::ceil(length));
  for (auto _ : state) {
    benchmark::DoNotOptimize(mq::MusicSynth::Render(spec, kRate).data());
    for (int s = 0; s < seconds; ++s) benchmark::DoNotOptimize(engines.Second());
  }
  SetShare(state, seconds);
}
BENCHMARK(BM_ThreeEnginesAndMusic)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Turbo(benchmark::State& state) {
  mq::TurboSynth turbo(*mq::TurboSoundPreset(2), kRate);
  std::vector<float> block(kBlock);
  double t = 0.0;
  for (auto _ : state) {
    for (int b = 0; b < kRate / kBlock; ++b) {
      t += static_cast<double>(kBlock) / kRate;
      turbo.SetRpm(static_cast<float>(2000.0 + 2500.0 * (1.0 + std::sin(t * 2.5))));
      turbo.SetGasPedal(std::fmod(t, 3.0) < 2.0);
      turbo.Generate(block.data(), kBlock);
    }
    benchmark::DoNotOptimize(block.data());
  }
  SetShare(state, 1.0);
}
BENCHMARK(BM_Turbo)->Unit(benchmark::kMillisecond);

}  // namespace
