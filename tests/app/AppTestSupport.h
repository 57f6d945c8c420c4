#pragma once
// A fresh game process for each test: its own data directory, engine, tweens and UI events, and
// the start-up watcher. The cipher password and salt are forgotten between runs, as they are
// between processes.
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/GameScene.h"
#include "app/StartupRun.h"
#include "common/Const.h"
#include "platform/core/Engine.h"
#include "platform/prefs/PrefsStore.h"
#include "platform/render/RenderSystem.h"
#include "platform/tween/Tween.h"
#include "support/TempDir.h"
#include "platform/ui/EventSystem.h"
#include "storage/Enc.h"

namespace mirquenta::testing_support {

// One run of the game ("process"): construct, Begin, step frames, destroy.
struct GameProcess {
  explicit GameProcess(bool autoStart, bool withRenderer = false) {
    mirquenta::Const::App::PASS.clear();
    mirquenta::Const::App::SALT.clear();
    mirquenta::Enc::Reset();
    engine = std::make_unique<mq::Engine>();
    tweens = std::make_unique<mq::TweenSystem>(*engine);
    events = std::make_unique<mq::EventSystem>(*engine);
    if (withRenderer) {
      mq::RenderOptions headless;
      headless.headless = true;
      render = mq::RenderSystem::Create(*engine, headless);
    }
    engine->SetTargetFrameRate(mirquenta::Const::App::TargetFrameRate);
    StartupRun::Options options;
    options.autoStart = autoStart;
    options.report = [this](const std::string& line) { log.push_back(line); };
    run = std::make_unique<StartupRun>(*engine, options);
    run->Begin();
  }
  ~GameProcess() {
    run.reset();
    render.reset();
    events.reset();
    tweens.reset();
    engine.reset();
    mq::Prefs::Close();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine->Frame(1.0f / 58.0f);
  }
  // Steps until `done` holds; false if it did not within maxFrames.
  bool Until(const std::function<bool()>& done, int maxFrames = 600) {
    for (int i = 0; i < maxFrames; ++i) {
      if (done()) return true;
      engine->Frame(1.0f / 58.0f);
    }
    return done();
  }
  bool Logged(const std::string& fragment) const {
    for (const auto& line : log)
      if (line.find(fragment) != std::string::npos) return true;
    return false;
  }

  std::unique_ptr<mq::Engine> engine;
  std::unique_ptr<mq::TweenSystem> tweens;
  std::unique_ptr<mq::EventSystem> events;
  std::unique_ptr<mq::RenderSystem> render;  // input from the devices arrives through it
  std::unique_ptr<StartupRun> run;
  std::vector<std::string> log;
};

// A game on the current data directory past its first run (the tutorial agreed to), stepped
// until its game scene has started up; null if it did not within 2000 frames.
inline std::unique_ptr<GameProcess> StartAfterFirstRun() {
  mq::Prefs::SetString(Const::PrefsKey::Tutorial, Const::App::Agreement);
  mq::Prefs::Save();
  auto game = std::make_unique<GameProcess>(/*autoStart=*/true);
  const bool started = game->Until([] {
    auto* scene = mq::FindObjectOfType<GameScene>();
    return scene && scene->StartupFinished();
  }, 2000);
  if (!started) game.reset();
  return game;
}

// A fresh data directory, and the display as it was before the test, whatever the test did or
// however it ended.
class DataDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp.Made());
    mq::Prefs::SetDataDirectory(dir);
  }
  void TearDown() override {
    mq::Prefs::Close();
    mq::Prefs::SetDataDirectory({});
    mirquenta::Const::App::PASS.clear();
    mirquenta::Const::App::SALT.clear();
    mirquenta::Enc::Reset();
    mq::Screen::SetNative(screen.nativeW, screen.nativeH);
    mq::Screen::SetResolution(screen.renderW, screen.renderH, screen.fullScreen);
  }
  mq::test::TempDir temp{"mq-app"};
  std::filesystem::path dir = temp.Path();

 private:
  struct Display {
    int nativeW = mq::Screen::NativeWidth(), nativeH = mq::Screen::NativeHeight();
    int renderW = mq::Screen::RenderWidth(), renderH = mq::Screen::RenderHeight();
    bool fullScreen = mq::Screen::FullScreen();
  } screen;
};

}  // namespace mirquenta::testing_support
