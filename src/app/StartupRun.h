#pragma once
// One run of the game on an engine the caller owns: registers the scenes, opens the launch scene
// and watches the start-up, reporting each milestone once with its frame number, so that the
// executable, tests and benchmarks see the same sequence.
//
// With autoStart it also plays the launch screen as a player would: it taps the start button
// and, when the terms of use come up, their Agree button, through the UI event system.
#include <functional>
#include <string>

#include "platform/core/Engine.h"

namespace mirquenta {

class LaunchScene;
class GameScene;

class StartupRun : public mq::EngineSystem {
 public:
  struct Options {
    bool autoStart = false;
    // Called with a line for each start-up milestone.
    std::function<void(const std::string&)> report;
  };

  // Joins the engine's frame loop (its checks run at the end of every frame).
  StartupRun(mq::Engine& engine, Options options);
  ~StartupRun() override;
  StartupRun(const StartupRun&) = delete;
  StartupRun& operator=(const StartupRun&) = delete;

  // Registers the scenes and requests the launch scene.
  void Begin();

  LaunchScene* Launch() const;
  GameScene* Game() const;
  bool TermsShown() const { return termsShown; }
  bool Loading() const { return loading; }
  bool TrackRequested() const { return trackRequested; }
  bool TrackLoaded() const { return trackLoaded; }
  bool CarCreated() const { return carCreated; }
  bool TutorialShown() const { return tutorialShown; }
  bool Finished() const { return finished; }
  // Frame on which the track was requested (-1 before).
  int TrackRequestFrame() const { return trackRequestFrame; }

  void OnFrameEnd() override;

 private:
  void Report(const std::string& line) const;
  // Presses and releases the pointer on the centre of the named object's rectangle.
  bool Tap(const std::string& path);

  mq::Engine& engine;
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
  bool tutorialShown = false;
  bool finished = false;
  int trackRequestFrame = -1;
};

}  // namespace mirquenta
