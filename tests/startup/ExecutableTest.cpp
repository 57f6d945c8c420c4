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

#include "app/Const.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string out;  // stdout and stderr
};

Outcome Game(const std::string& args) {
  Outcome run;
  const std::string command = std::string("ALSOFT_DRIVERS=null ") + MQ_GAME_EXE + " --headless " + args + " 2>&1";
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
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "mq-exe-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string Script(const std::string& name) const { return std::string(MQ_STARTUP_SCRIPTS) + "/" + name; }
  std::string DataDir() const { return "--data-dir " + (dir / "data").string(); }
  fs::path dir;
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

}  // namespace
