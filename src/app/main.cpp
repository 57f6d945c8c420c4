// mirquenta: the game.
//   --headless        no window and no sound device
//   --frames N        stop after N frames
//   --data-dir DIR    keep the preferences (and other data) in DIR
//   --script FILE     run a scenario script
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "app/Const.h"
#include "app/StartupRun.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/prefs/PrefsStore.h"
#include "platform/tween/Tween.h"

int main(int argc, char** argv) {
  CLI::App cli{"Mirquenta, a car-driving sandbox"};
  bool headless = false;
  int frames = -1;
  std::string dataDir;
  std::string script;
  bool autoStart = false;
  cli.add_flag("--headless", headless, "Run without a window and without a sound device");
  cli.add_option("--frames", frames, "Stop after this many frames")->check(CLI::NonNegativeNumber);
  cli.add_option("--data-dir", dataDir, "Folder of the game's data (preferences database)");
  cli.add_option("--script", script, "Run a scenario script")->check(CLI::ExistingFile);
  cli.add_flag("--auto-start", autoStart,
               "Tap to start and agree to the terms of use without a player (default when headless without a script)");
  CLI11_PARSE(cli, argc, argv);

  if (!dataDir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    if (ec) {
      std::cerr << "mirquenta: cannot use the data directory " << dataDir << ": " << ec.message() << "\n";
      return 2;
    }
    mq::Prefs::SetDataDirectory(dataDir);
  }
  if (!script.empty()) {
    std::cerr << "mirquenta: scenario scripts are not available in this build\n";
    return 2;
  }
  if (!headless) {
    std::cerr << "mirquenta: no window is available in this build; running headless\n";
    headless = true;
  }

  mq::Engine engine;
  mq::TweenSystem tweens(engine);
  engine.SetTargetFrameRate(mirquenta::Const::App::TargetFrameRate);

  mirquenta::StartupRun::Options options;
  options.autoStart = autoStart || script.empty();
  const auto started = std::chrono::steady_clock::now();
  options.report = [started](const std::string& line) {
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    std::printf("[%8.1f ms] %s\n", ms, line.c_str());
    std::fflush(stdout);
  };
  mirquenta::StartupRun run(options);
  std::printf("data directory: %s\n", mq::Prefs::DataDirectory().string().c_str());
  run.Begin();

  // With a frame count the loop runs as fast as it can; otherwise it keeps the target rate.
  const bool paced = frames < 0;
  auto next = std::chrono::steady_clock::now();
  for (int i = 0; frames < 0 || i < frames; ++i) {
    const float dt = 1.0f / static_cast<float>(engine.TargetFrameRate() > 0 ? engine.TargetFrameRate() : 60);
    engine.Frame(dt);
    run.AfterFrame();
    if (engine.QuitRequested()) break;
    if (paced) {
      next += std::chrono::microseconds(static_cast<long long>(1e6 / (engine.TargetFrameRate() > 0 ? engine.TargetFrameRate() : 60)));
      std::this_thread::sleep_until(next);
    }
  }
  std::printf("frames run: %d\n", engine.FrameCount());
  mq::Prefs::Close();
  return 0;
}
