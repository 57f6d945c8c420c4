// The game executable, headless, on a fresh data directory: a script taps through the first-run
// launch flow and prints what was stored; a second run in the same directory loads at once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <cmath>

#include <stb_image.h>

#include "common/Const.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string out;  // stdout and stderr
};

// `environment` is put before the command, e.g. "env -u DISPLAY".
Outcome Game(const std::string& args, bool headless = true, const std::string& environment = "") {
  Outcome run;
  const std::string command = environment + " ALSOFT_DRIVERS=null " + MQ_GAME_EXE +
                              (headless ? " --headless " : " ") + args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  std::array<char, 4096> buffer{};
  std::size_t n = 0;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.out.append(buffer.data(), n);
  const int raw = pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

bool Has(const Outcome& run, const std::string& text) { return run.out.find(text) != std::string::npos; }

class ExecutableTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(temp.Made()); }
  std::string Script(const std::string& name) const { return std::string(MQ_STARTUP_SCRIPTS) + "/" + name; }
  std::string DataDir() const { return "--data-dir " + (dir / "data").string(); }
  mq::test::TempDir temp{"mq-exe"};
  fs::path dir = temp.Path();
};

TEST_F(ExecutableTest, ScriptTapsThroughTheFirstRunAndASecondRunShowsNoTerms) {
  const std::string agreement = "prefs TermOfUseAgreement = " + mirquenta::Const::App::Agreement;
  const Outcome first = Game("--script " + Script("first_run.mqs") + " " + DataDir());
  ASSERT_EQ(first.status, 0) << first.out;
  EXPECT_TRUE(Has(first, "terms of use shown")) << first.out;
  EXPECT_TRUE(Has(first, "\"Terms of Use\"") || Has(first, "Terms of Use")) << first.out;
  EXPECT_TRUE(Has(first, agreement)) << first.out;
  EXPECT_TRUE(Has(first, "prefs PASS = (set, 20 characters)")) << first.out;
  EXPECT_TRUE(Has(first, "prefs Tutorial = " + mirquenta::Const::App::Agreement)) << first.out;
  EXPECT_TRUE(Has(first, "track requested: Darlingtom")) << first.out;
  EXPECT_TRUE(Has(first, "prefs Track = (not set)")) << first.out;
  EXPECT_TRUE(fs::exists(dir / "data" / "prefs.db"));

  const Outcome second = Game("--script " + Script("second_run.mqs") + " " + DataDir());
  ASSERT_EQ(second.status, 0) << second.out;
  EXPECT_FALSE(Has(second, "terms of use shown")) << second.out;
  EXPECT_FALSE(Has(second, "tutorial shown")) << second.out;
  EXPECT_TRUE(Has(second, agreement)) << second.out;
  EXPECT_TRUE(Has(second, "start-up finished")) << second.out;
}

TEST_F(ExecutableTest, HeadlessRunWithoutAScriptPlaysTheLaunchScreenItself) {
  const Outcome run = Game("--frames 120 " + DataDir());
  ASSERT_EQ(run.status, 0) << run.out;
  for (const char* milestone : {"terms of use shown", "agree to the terms of use", "game scene loaded",
                                "track requested: Darlingtom", "car created: tgt86", "start-up finished",
                                "launch scene unloaded", "frames run: 120"})
    EXPECT_TRUE(Has(run, milestone)) << milestone << "\n" << run.out;
}

TEST_F(ExecutableTest, ScriptErrorsNameTheLineAndFailTheRun) {
  const fs::path script = dir / "bad.mqs";
  std::ofstream(script) << "wait 1\n\ntap LaunchScene/NoSuchButton\n";
  const Outcome run = Game("--script " + script.string() + " " + DataDir());
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_TRUE(Has(run, "bad.mqs:3:")) << run.out;
  EXPECT_TRUE(Has(run, "NoSuchButton")) << run.out;

  std::ofstream(script) << "wait 1\nprefs Nothing\n";
  const Outcome unknown = Game("--script " + script.string() + " " + DataDir());
  EXPECT_EQ(unknown.status, 1);
  EXPECT_TRUE(Has(unknown, "bad.mqs:2:")) << unknown.out;
  EXPECT_TRUE(Has(unknown, "TermOfUseAgreement")) << unknown.out;  // lists the names there are
}

TEST_F(ExecutableTest, BadCommandLinesAreSaidInWordsAndFailTheRun) {
  struct Case {
    const char* args;
    const char* message;
  };
  const Case cases[] = {
      {"--frames abc", "--frames: needs a whole number of frames, 0 or more (got 'abc')"},
      {"--frames -5", "--frames: needs a whole number of frames, 0 or more (got '-5')"},
      {"--frames 1.5", "--frames: needs a whole number of frames, 0 or more"},
      {"--frames", "--frames"},
      {"--screenshot x.png", "--screenshot needs --frames N"},
      {"--no-such-flag", "--no-such-flag"},
  };
  for (const auto& c : cases) {
    const Outcome run = Game(std::string(c.args) + " " + DataDir());
    EXPECT_NE(run.status, 0) << c.args << "\n" << run.out;
    EXPECT_TRUE(Has(run, c.message)) << c.args << "\n" << run.out;
    EXPECT_LT(run.out.size(), 400u) << c.args << ": " << run.out;
  }
}

// A data directory that cannot be created is treated as one that cannot be written: the run goes
// on with the settings in memory, says so, and exits normally.
TEST_F(ExecutableTest, DataDirectoryThatCannotBeCreatedRunsInMemory) {
  std::ofstream(dir / "file") << "not a folder";
  const Outcome run = Game("--frames 30 --data-dir " + (dir / "file" / "data").string());
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_TRUE(Has(run, "kept in memory")) << run.out;
  EXPECT_TRUE(Has(run, "frames run: 30")) << run.out;
}

// Without a display and without --headless the game says so and runs headless; a screenshot,
// which needs a window, fails the run instead.
TEST_F(ExecutableTest, NoDisplayIsSaidAndTheRunGoesHeadless) {
  const std::string noDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER";
  const Outcome run = Game("--frames 30 " + DataDir(), /*headless=*/false, noDisplay);
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_TRUE(Has(run, "no display found")) << run.out;
  EXPECT_TRUE(Has(run, "running headless")) << run.out;
  EXPECT_TRUE(Has(run, "frames run: 30")) << run.out;

  const Outcome shot =
      Game("--frames 5 --screenshot " + (dir / "x.png").string() + " " + DataDir(), /*headless=*/false, noDisplay);
  EXPECT_NE(shot.status, 0) << shot.out;
  EXPECT_TRUE(Has(shot, "no display found")) << shot.out;
  EXPECT_FALSE(fs::exists(dir / "x.png"));
}

TEST_F(ExecutableTest, ScreenshotThatCannotBeWrittenFailsTheRun) {
  const fs::path png = dir / "no-such-folder" / "launch.png";
  const Outcome run = Game("--frames 5 --screenshot " + png.string() + " " + DataDir(), /*headless=*/false);
  if (run.status != 0 && Has(run, "cannot open a window")) GTEST_SKIP() << "no display: " << run.out;
  EXPECT_NE(run.status, 0) << run.out;
  EXPECT_TRUE(Has(run, "no screenshot written to " + png.string())) << run.out;
}

// Every `mqs` block of the scripting guide runs, in order, as separate runs in one data directory;
// every block names its language, so a script example cannot hide in an untagged block.
TEST_F(ExecutableTest, TheScriptingGuidesExamplesRun) {
  std::ifstream guide(std::string(MQ_SOURCE_DIR) + "/docs/scenario-scripts.md");
  ASSERT_TRUE(guide);
  std::vector<std::string> scripts;
  std::string line, language;
  bool inBlock = false;
  int lineNumber = 0;
  while (std::getline(guide, line)) {
    ++lineNumber;
    if (line.rfind("```", 0) == 0) {
      if (!inBlock) {
        language = line.substr(3);
        EXPECT_FALSE(language.empty()) << "scenario-scripts.md:" << lineNumber << ": a block without a language";
        if (language == "mqs") scripts.emplace_back();
      }
      inBlock = !inBlock;
    } else if (inBlock && language == "mqs") {
      scripts.back() += line + "\n";
    }
  }
  ASSERT_GE(scripts.size(), 3u);
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    const fs::path file = dir / ("example" + std::to_string(i + 1) + ".mqs");
    std::ofstream(file) << scripts[i];
    const Outcome run = Game("--script " + file.string() + " " + DataDir());
    EXPECT_EQ(run.status, 0) << "example " << i + 1 << ":\n" << scripts[i] << run.out;
  }
}

// A window shows the launch screen: a dark backdrop with the bright title across its middle.
TEST_F(ExecutableTest, ScreenshotOfTheLaunchScreenShowsTheTitle) {
  const fs::path png = dir / "launch.png";
  const Outcome run = Game("--frames 20 --screenshot " + png.string() + " " + DataDir(), /*headless=*/false);
  if (run.status != 0 && Has(run, "cannot open a window")) GTEST_SKIP() << "no display: " << run.out;
  ASSERT_EQ(run.status, 0) << run.out;
  int w = 0, h = 0, channels = 0;
  unsigned char* pixels = stbi_load(png.string().c_str(), &w, &h, &channels, 3);
  ASSERT_NE(pixels, nullptr) << "no picture at " << png;
  auto luma = [&](int x, int y) {
    const unsigned char* p = pixels + (static_cast<std::size_t>(y) * w + x) * 3;
    return (p[0] * 3 + p[1] * 6 + p[2]) / 10;
  };
  int bright = 0, dark = 0, band = 0;
  for (int y = h / 4; y < h / 2; ++y)  // the title's band
    for (int x = 0; x < w; ++x, ++band) bright += luma(x, y) > 200;
  for (int y = 0; y < h; y += 4)
    for (int x = 0; x < w; x += 4) dark += luma(x, y) < 40;
  stbi_image_free(pixels);
  EXPECT_GT(bright, band / 50) << "the title is missing";
  EXPECT_GT(dark, (w / 4) * (h / 4) / 3) << "the backdrop is not dark";
}

}  // namespace

namespace {

struct CarLine {
  float x = 0, y = 0, z = 0, speed = 0;
  std::string state;
};

// Every "car: MODEL state=S position=(x, y, z) speed=V km/h gear=G" line, in order.
std::vector<CarLine> CarLines(const std::string& out) {
  std::vector<CarLine> lines;
  std::size_t at = 0;
  while ((at = out.find("car: ", at)) != std::string::npos) {
    const std::size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end - at);
    at = end;
    CarLine c;
    char state[32] = {0};
    const std::size_t s = line.find("state=");
    if (s == std::string::npos) continue;
    if (std::sscanf(line.c_str() + s, "state=%31s position=(%f, %f, %f) speed=%f", state, &c.x, &c.y, &c.z, &c.speed) == 5) {
      c.state = state;
      lines.push_back(c);
    }
  }
  return lines;
}

}  // namespace

TEST_F(ExecutableTest, ThePlayersCarDrivesForwardWithTheKeyboardAndBrakesToAStop) {
  const Outcome run = Game("--auto-start --script " + Script("drive.mqs") + " " + DataDir());
  ASSERT_EQ(run.status, 0) << run.out;
  const std::vector<CarLine> lines = CarLines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  const CarLine& standing = lines[0];
  const CarLine& driving = lines[1];
  const CarLine& stopped = lines[2];
  // It stands on the ground at the spawn point, inside the garage area: a ghost there.
  EXPECT_NEAR(standing.y, 0.0f, 0.1f) << run.out;
  EXPECT_EQ(standing.state, "Stealth") << run.out;
  // Out of the area it is solid once nothing touched it for a second.
  EXPECT_EQ(stopped.state, "Show") << run.out;
  // It drives off along the straight it stands on and stays in its lane: where it stops lies on
  // the line from where it stood through where it drove, further along.
  const float dx = driving.x - standing.x, dz = driving.z - standing.z;
  const float along = std::hypot(dx, dz);
  EXPECT_GT(along, 40.0f) << run.out;
  EXPECT_GT(driving.speed, 50.0f) << run.out;
  const float sx = stopped.x - standing.x, sz = stopped.z - standing.z;
  EXPECT_LT(std::abs(sx * dz - sz * dx) / along, 1.0f) << "left its lane: " << run.out;
  EXPECT_GT((sx * dx + sz * dz) / along, along) << run.out;
  EXPECT_LT(std::abs(stopped.speed), 0.5f) << run.out;
}

namespace {
// The values of every "controls:" line, and the gear and heading of every "car:" line, in order.
struct ControlsLine {
  float throttle = 0, brake = 0, clutch = 0, steer = 0;
};
std::vector<ControlsLine> ControlsLines(const std::string& out) {
  std::vector<ControlsLine> lines;
  std::size_t at = 0;
  while ((at = out.find("controls: throttle=", at)) != std::string::npos) {
    ControlsLine c;
    if (std::sscanf(out.c_str() + at, "controls: throttle=%f brake=%f clutch=%f steer=%f", &c.throttle, &c.brake, &c.clutch,
                    &c.steer) == 4)
      lines.push_back(c);
    ++at;
  }
  return lines;
}
struct Heading {
  int gear = 0;
  float heading = 0;
};
std::vector<Heading> Headings(const std::string& out) {
  std::vector<Heading> lines;
  std::size_t at = 0;
  while ((at = out.find(" gear=", at)) != std::string::npos) {
    Heading h;
    if (std::sscanf(out.c_str() + at, " gear=%d heading=%f", &h.gear, &h.heading) == 2) lines.push_back(h);
    ++at;
  }
  return lines;
}
// Degrees turned to the right from heading a to heading b (-180..180).
float Turned(const Heading& a, const Heading& b) { return std::fmod(b.heading - a.heading + 540.0f, 360.0f) - 180.0f; }
}  // namespace

TEST_F(ExecutableTest, ThePlayersCarDrivesWithEachKindOfTouchControl) {
  const Outcome run = Game("--auto-start --script " + Script("controls.mqs") + " " + DataDir());
  ASSERT_EQ(run.status, 0) << run.out;
  const std::vector<ControlsLine> c = ControlsLines(run.out);
  const std::vector<Heading> car = Headings(run.out);
  ASSERT_EQ(c.size(), 7u) << run.out;
  ASSERT_EQ(car.size(), 7u) << run.out;
  // Touch buttons: the throttle at its input speed of 6 per second, within one step of 0.02 s
  // after 5 frames; steering right turns the car right; the shift buttons change the gear.
  EXPECT_NEAR(c[0].throttle, 0.6f, 0.121f) << run.out;
  EXPECT_GT(Turned(car[0], car[1]), 10.0f) << run.out;
  EXPECT_EQ(car[2].gear, car[1].gear + 1) << run.out;
  EXPECT_EQ(car[3].gear, car[1].gear) << run.out;
  EXPECT_NE(run.out.find("\"customCameraIndex\":1"), std::string::npos) << "the camera view is stored\n" << run.out;
  // Sliders: a finger at the middle of the throttle slider is half throttle; the brake slider
  // stays where it was let go.
  EXPECT_NEAR(c[2].throttle, 0.5f, 0.02f) << run.out;
  EXPECT_NEAR(c[3].brake, 0.5f, 0.02f) << run.out;
  // Tilt to the right turns the car right.
  EXPECT_GT(Turned(car[4], car[5]), 5.0f) << run.out;
  // Pressure areas at half pressure: half throttle, half right lock; a full press brakes fully.
  EXPECT_NEAR(c[5].throttle, 0.5f, 1e-3f) << run.out;
  EXPECT_NEAR(c[5].steer, 0.5f, 1e-3f) << run.out;
  EXPECT_GT(Turned(car[5], car[6]), 1.0f) << run.out;
  EXPECT_NEAR(c[6].brake, 1.0f, 1e-3f) << run.out;
}

