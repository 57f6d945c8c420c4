// The game's own screenshot option, under Xvfb as in CI: `mirquenta --screenshot PATH --frames N`
// writes the launch screen, and the picture is a drawn screen rather than a blank one. The
// picture stays in the build folder (screenshots/launch.png) for a look.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <unistd.h>

#include "platform/render/Texture.h"

namespace {

std::string RunCommand(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) {
    *status = -1;
    return out;
  }
  std::array<char, 4096> buf{};
  while (std::fgets(buf.data(), buf.size(), pipe)) out += buf.data();
  *status = pclose(pipe);
  return out;
}

TEST(LaunchScreenshot, GameWritesAPictureOfTheLaunchScreen) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
  const std::string exe = MQ_GAME_EXE;
  int status = 0;
  const std::string help = RunCommand("'" + exe + "' --help", &status);
  if (help.find("--screenshot") == std::string::npos) GTEST_SKIP() << "this build of the game has no --screenshot";

  const auto dir = std::filesystem::temp_directory_path() / ("mq_launch_shot_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const auto shots = std::filesystem::path(MQ_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(shots);
  const std::string png = (shots / "launch.png").string();
  std::filesystem::remove(png);
  const std::string log = RunCommand("'" + exe + "' --screenshot '" + png + "' --frames 40 --data-dir '" + (dir / "data").string() + "'", &status);
  ASSERT_EQ(status, 0) << log;

  mq::Bitmap img;
  std::string error;
  ASSERT_TRUE(mq::ReadPng(png, img, &error)) << error << "\n" << log;
  EXPECT_GE(img.width, 320);
  EXPECT_GE(img.height, 180);
  // A drawn screen: many colours (text edges, panels), some bright text on a darker ground.
  std::set<std::uint32_t> colours;
  int bright = 0, total = 0;
  for (int y = 0; y < img.height; y += 2)
    for (int x = 0; x < img.width; x += 2) {
      const std::uint8_t* p = &img.pixels[(static_cast<std::size_t>(y) * img.width + x) * 4];
      colours.insert((p[0] << 16) | (p[1] << 8) | p[2]);
      if (p[0] + p[1] + p[2] > 600) ++bright;
      ++total;
    }
  EXPECT_GT(colours.size(), 64u) << "a nearly uniform picture";
  EXPECT_GT(bright, total / 500) << "no text to read";
  EXPECT_LT(bright, total / 2) << "a washed-out picture";
  std::filesystem::remove_all(dir);
}

}  // namespace
