// Headless start-up, from opening the launch scene to the game scene's request for the stored
// track, in frames run back to back (what the frames cost to compute; the launch sequence's own
// waits of about half a second of game time are reported as the game_seconds counter).
//   FirstRun:  empty data directory: terms of use, agreement, new cipher keys.
//   Returning: the same directory again: the tap loads at once.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "app/StartupRun.h"
#include "common/Const.h"
#include "platform/core/Engine.h"
#include "platform/prefs/PrefsStore.h"
#include "platform/tween/Tween.h"
#include "platform/ui/EventSystem.h"
#include "storage/Enc.h"

namespace {

std::filesystem::path MakeDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "mq-startup-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return {};
  return pattern;
}

// One process's start-up up to the track request; returns the frames it took.
int StartUpToTrackRequest() {
  mirquenta::Const::App::PASS.clear();
  mirquenta::Const::App::SALT.clear();
  mirquenta::Enc::Reset();
  mq::Engine engine;
  mq::TweenSystem tweens(engine);
  mq::EventSystem events(engine);
  engine.SetTargetFrameRate(mirquenta::Const::App::TargetFrameRate);
  mirquenta::StartupRun::Options options;
  options.autoStart = true;
  mirquenta::StartupRun run(engine, options);
  run.Begin();
  while (!run.TrackRequested() && engine.FrameCount() < 2000) engine.Frame(1.0f / 58.0f);
  const int frames = run.TrackRequestFrame();
  mq::Prefs::Close();
  return frames;
}

void Report(benchmark::State& state, int frames) {
  state.counters["frames"] = frames;
  state.counters["game_seconds"] = frames / 58.0;
}

void FirstRun(benchmark::State& state) {
  int frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::filesystem::path dir = MakeDir();
    mq::Prefs::SetDataDirectory(dir);
    state.ResumeTiming();
    frames = StartUpToTrackRequest();
    state.PauseTiming();
    std::filesystem::remove_all(dir);
    state.ResumeTiming();
  }
  if (frames < 0) state.SkipWithError("the track was never requested");
  Report(state, frames);
}
BENCHMARK(FirstRun)->Unit(benchmark::kMillisecond);

void Returning(benchmark::State& state) {
  const std::filesystem::path dir = MakeDir();
  mq::Prefs::SetDataDirectory(dir);
  StartUpToTrackRequest();  // the first run agrees and settles the keys
  int frames = 0;
  for (auto _ : state) frames = StartUpToTrackRequest();
  std::filesystem::remove_all(dir);
  if (frames < 0) state.SkipWithError("the track was never requested");
  Report(state, frames);
}
BENCHMARK(Returning)->Unit(benchmark::kMillisecond);

}  // namespace
