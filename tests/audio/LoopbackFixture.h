#pragma once
// A game engine whose sound goes to OpenAL Soft's loopback device, and helpers to render frames
// of it and measure what comes out.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/audio/Analysis.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSystem.h"
#include "platform/core/Engine.h"

namespace mq::testing {

constexpr int kRate = 48000;
constexpr int kFps = 60;
constexpr int kFramesPerTick = kRate / kFps;

// A mono sine of the given frequency and amplitude; whole periods, so it loops without a click.
inline AudioClipPtr Tone(float hz, float seconds, float amplitude = 0.25f) {
  long frames = std::lround(seconds * kRate);
  std::vector<float> s(static_cast<size_t>(frames));
  for (long i = 0; i < frames; ++i)
    s[static_cast<size_t>(i)] = amplitude * std::sin(6.283185307f * hz * static_cast<float>(i) / kRate);
  return AudioClip::Create("tone", 1, kRate, std::move(s));
}

class LoopbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = std::make_unique<Engine>();
    audio = std::make_unique<AudioSystem>(*engine, AudioEngineOptions{AudioDeviceKind::Loopback, kRate});
    ASSERT_EQ(AudioEngine::Kind(), AudioDeviceKind::Loopback) << "OpenAL Soft's loopback device is needed";
    ASSERT_EQ(AudioEngine::SampleRate(), kRate);
  }
  void TearDown() override {
    audio.reset();
    engine.reset();
  }

  // One game frame of 1/60 s, then that frame's audio (stereo, interleaved).
  std::vector<float> Tick() {
    engine->Frame(1.0f / kFps);
    return AudioEngine::Render(kFramesPerTick);
  }
  // n game frames; their audio end to end.
  std::vector<float> Ticks(int n) {
    std::vector<float> all;
    for (int i = 0; i < n; ++i) {
      std::vector<float> one = Tick();
      all.insert(all.end(), one.begin(), one.end());
    }
    return all;
  }
  // Renders without advancing the game (gain ramps settle, then the steady level is measured).
  static float SteadyRms(int frames = 9600) {
    AudioEngine::Render(4800);
    return audio_analysis::Rms(AudioEngine::Render(frames));
  }

  std::unique_ptr<Engine> engine;
  std::unique_ptr<AudioSystem> audio;
};

}  // namespace mq::testing
