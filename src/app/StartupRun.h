#pragma once
// One run of the game on an engine the caller owns: registers the scenes, opens the launch scene
// and watches the start-up so that the executable (and tests and benchmarks) can report it.
#include <functional>
#include <string>

#include "platform/core/Engine.h"

namespace mirquenta {

class LaunchScene;
class GameScene;

class StartupRun {
 public:
  struct Options {
    // Taps the start button and agrees to the terms of use as a player would (headless runs
    // without a script).
    bool autoStart = false;
    // Called with a line for each start-up milestone.
    std::function<void(const std::string&)> report;
  };

  explicit StartupRun(Options options);
  // Registers the scenes and requests the launch scene.
  void Begin();
  // Call once per frame, after Engine::Frame.
  void AfterFrame();

  LaunchScene* Launch() const;
  GameScene* Game() const;
  bool TermsShown() const { return termsShown; }
  bool TrackRequested() const { return trackRequested; }
  bool CarCreated() const { return carCreated; }
  bool Finished() const { return finished; }

 private:
  void Report(const std::string& line) const;
  Options options;
  bool tapped = false;
  bool termsShown = false;
  bool agreed = false;
  bool loading = false;
  bool gameLoaded = false;
  bool trackRequested = false;
  bool trackLoaded = false;
  bool carCreated = false;
  bool launchGone = false;
  bool finished = false;
};

}  // namespace mirquenta
