// mirquenta: the game.
//   --headless          no window and no sound device
//   --frames N          stop after N frames
//   --data-dir DIR      keep the preferences (and other data) in DIR
//   --script FILE       run a scenario script
//   --screenshot PATH   write frame N (--frames) as PNG, then stop
//   --window WxH        window size in pixels (default 1280x720)
//   --auto-start        tap to start and agree to the terms without a player
//   --real-time         a script's frames keep to the clock even without a window (online play)
//   --room-servers DIR  where each region's room service is (default: loopback, port 5055)
//   --version-url URL   the latest-version endpoint (default: loopback, port 8080, /version)
//   --chat-server ADDR  where the chat service is, host:port (default: loopback, port 5056)
//   --no-adverts        never show the game's own advert on joining a room
#include <CLI/CLI.hpp>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/GameScene.h"
#include "app/GameScript.h"
#include "app/StartupRun.h"
#include "common/Browser.h"
#include "common/Const.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/AudioSystem.h"
#include "platform/core/Engine.h"
#include "platform/net/RegionDirectory.h"
#include "platform/prefs/PrefsStore.h"
#include "platform/web/WebRequest.h"
#include "platform/render/RenderSystem.h"
#include "platform/tween/Tween.h"
#include "platform/ui/EventSystem.h"
#include "tracks/TrackContext.h"

namespace {

// Headless frames: as fast as possible when a frame count bounds the run, else at the target rate
// (a bot or a server-side player should not spin a core).
void RunHeadless(mq::Engine& engine, int frames) {
  using clock = std::chrono::steady_clock;
  auto next = clock::now();
  for (int i = 0; (frames < 0 || i < frames) && !engine.QuitRequested(); ++i) {
    const int fps = engine.TargetFrameRate() > 0 ? engine.TargetFrameRate() : 60;
    engine.Frame(1.0f / static_cast<float>(fps));
    if (frames < 0) {
      next += std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / fps));
      std::this_thread::sleep_until(next);
    }
  }
}

// A whole number of frames, 0 or more, said in words when it is not one.
const CLI::Validator kFrameCount(
    [](std::string& text) -> std::string {
      int value = 0;
      const char* end = text.data() + text.size();
      auto [ptr, ec] = std::from_chars(text.data(), end, value);
      if (text.empty() || ec != std::errc() || ptr != end || value < 0)
        return "needs a whole number of frames, 0 or more (got '" + text + "')";
      return {};
    },
    "FRAMES");

bool HasEnv(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// A window needs an X or Wayland display, unless the video driver was chosen by hand.
bool DisplayFound() { return HasEnv("DISPLAY") || HasEnv("WAYLAND_DISPLAY") || HasEnv("SDL_VIDEODRIVER"); }

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"Mirquenta, a car-driving sandbox"};
  bool headless = false;
  int frames = -1;
  std::string dataDir;
  std::string script;
  std::string screenshot;
  std::string windowSize;
  bool autoStart = false;
  cli.add_flag("--headless", headless, "Run without a window and without a sound device");
  cli.add_option("--frames", frames, "Stop after this many frames")->check(kFrameCount);
  cli.add_option("--data-dir", dataDir, "Folder of the game's data (preferences database)");
  cli.add_option("--script", script, "Run a scenario script")->check(CLI::ExistingFile);
  cli.add_option("--screenshot", screenshot, "Write the picture of frame N (--frames) as PNG, then stop");
  cli.add_option("--window", windowSize, "Window size in pixels, WIDTHxHEIGHT (default 1280x720)")
      ->check([](const std::string& text) -> std::string {
        int w = 0, h = 0;
        char x = 0, extra = 0;
        if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || x != 'x' || w < 64 || h < 64 ||
            w > 16384 || h > 16384)
          return "needs WIDTHxHEIGHT, each 64 to 16384 (got '" + text + "')";
        return {};
      });
  cli.add_flag("--auto-start", autoStart,
               "Tap to start and agree to the terms of use without a player (always on when headless without a script)");
  bool realTime = false;
  cli.add_flag("--real-time", realTime,
               "Keep a script's frames to the clock without a window too, as online play with other processes needs");
  std::string trackName;
  cli.add_option("--track", trackName, "Start on this track (its scene name, such as Curl) instead of the stored one");
  std::string roomServers;
  std::string versionUrl;
  std::string chatServer;
  cli.add_option("--room-servers", roomServers,
                 "Where each region's room service is, e.g. \"*=host:5055\" or \"eu=host:5055,*=other:5055\" "
                 "(default: " + mirquenta::Const::Net::RoomServers + ")");
  cli.add_option("--version-url", versionUrl,
                 "Address answering GET with the latest version (default: " + mirquenta::Const::App::LatestVersionURL + ")");
  cli.add_option("--chat-server", chatServer,
                 "Where the chat service is, host:port (default: " + mirquenta::Const::Net::ChatServer + ")");
  bool noAdverts = false;
  cli.add_flag("--no-adverts", noAdverts, "Never show the game's own advert when a room is joined");
  CLI11_PARSE(cli, argc, argv);
  if (noAdverts) mirquenta::Const::App::HouseAdverts = false;
  if (!roomServers.empty()) {
    mq::net::RegionDirectory directory;
    std::string error;
    if (!mq::net::RegionDirectory::Parse(roomServers, directory, error)) {
      std::cerr << "mirquenta: --room-servers: " << error << "\n";
      return 2;
    }
    mirquenta::Const::Net::RoomServers = roomServers;
  }
  if (!versionUrl.empty()) {
    mq::web::ParsedUrl url;
    std::string error;
    if (!mq::web::ParseUrl(versionUrl, url, error)) {
      std::cerr << "mirquenta: --version-url: " << error << "\n";
      return 2;
    }
    mirquenta::Const::App::LatestVersionURL = versionUrl;
  }
  if (!chatServer.empty()) {
    mq::net::ServerAddress address;
    std::string error;
    if (!mq::net::ParseServerAddress(chatServer, address, error)) {
      std::cerr << "mirquenta: --chat-server: " << error << "\n";
      return 2;
    }
    mirquenta::Const::Net::ChatServer = chatServer;
  }

  if (!trackName.empty()) {
    for (const mirquenta::TrackData& row : mirquenta::TrackContext::Rows())
      if (row.TrackSceneName == trackName) mirquenta::GameScene::StartTrackOverride() = row.Track;
    if (!mirquenta::GameScene::StartTrackOverride()) {
      std::cerr << "mirquenta: no track named '" << trackName << "'; the tracks are:";
      for (const mirquenta::TrackData& row : mirquenta::TrackContext::Rows()) std::cerr << " " << row.TrackSceneName;
      std::cerr << "\n";
      return 2;
    }
  }

  if (!screenshot.empty() && frames <= 0) {
    std::cerr << "mirquenta: --screenshot needs --frames N (the frame to capture, 1 or more)\n";
    return 2;
  }
  if (!screenshot.empty() && headless) {
    std::cerr << "mirquenta: --screenshot needs a window; leave out --headless\n";
    return 2;
  }
  if (!headless && !DisplayFound()) {
    if (!screenshot.empty()) {
      std::cerr << "mirquenta: cannot open a window: no display found (DISPLAY and WAYLAND_DISPLAY are not "
                   "set), and --screenshot needs one\n";
      return 1;
    }
    std::cerr << "mirquenta: no display found (DISPLAY and WAYLAND_DISPLAY are not set): running headless\n";
    headless = true;
  }
  // A data directory that cannot be created or written is not fatal: the preferences store says
  // so once and the game runs with its settings kept in memory.
  if (!dataDir.empty()) mq::Prefs::SetDataDirectory(dataDir);

  mq::Engine engine;
  mq::TweenSystem tweens(engine);
  mq::EventSystem events(engine);
  engine.SetTargetFrameRate(mirquenta::Const::App::TargetFrameRate);

  mq::RenderOptions renderOptions;
  renderOptions.headless = headless;
  renderOptions.screenshotPath = screenshot;
  renderOptions.screenshotFrame = frames;
  if (!windowSize.empty()) std::sscanf(windowSize.c_str(), "%dx%d", &renderOptions.width, &renderOptions.height);
  std::string renderError;
  std::unique_ptr<mq::RenderSystem> render =
      mq::RenderSystem::Create(engine, renderOptions, &renderError, /*requireWindow=*/!screenshot.empty());
  if (!render) {
    std::cerr << "mirquenta: cannot open a window: " << renderError << "\n";
    return 1;
  }
  const bool windowed = !render->IsHeadless();
  mirquenta::Browser::SetAllowed(windowed);

  mq::AudioEngineOptions audioOptions;
  // Headless runs play through the silent output, so sounds keep their real timing.
  audioOptions.kind = windowed ? mq::AudioDeviceKind::Default : mq::AudioDeviceKind::Null;
  mq::AudioSystem audio(engine, audioOptions);

  mirquenta::StartupRun::Options options;
  options.autoStart = autoStart || (!windowed && script.empty());
  const auto started = std::chrono::steady_clock::now();
  options.report = [started](const std::string& line) {
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    std::printf("[%8.1f ms] %s\n", ms, line.c_str());
    std::fflush(stdout);
  };
  mirquenta::StartupRun run(engine, options);
  std::printf("data directory: %s\n", mq::Prefs::DataDirectory().string().c_str());
  run.Begin();

  int status = 0;
  if (!script.empty()) {
    mq::script::ScenarioRunner::Options scriptOptions;
    scriptOptions.realTime = windowed || realTime;
    mirquenta::GameScript game(engine, std::cout, scriptOptions);
    game.SetRenderSystem(render.get());
    const mq::script::RunResult result = game.RunFile(script);
    if (!result) {
      std::cerr << "mirquenta: " << result.error << "\n";
      status = 1;
    }
  } else if (windowed) {
    mq::RunMainLoop(engine, *render, frames < 0 ? 0 : frames);
  } else {
    RunHeadless(engine, frames);
  }

  if (!screenshot.empty()) {
    const std::optional<std::string> shot = render->ScreenshotOutcome();
    if (!shot || !shot->empty()) {
      std::cerr << "mirquenta: no screenshot written to " << screenshot << ": "
                << (shot ? *shot : "the run ended before frame " + std::to_string(frames)) << "\n";
      if (status == 0) status = 1;
    }
  }
  std::printf("frames run: %d\n", engine.FrameCount());
  mq::Prefs::Close();
  return status;
}
