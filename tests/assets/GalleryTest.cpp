// The gallery draws all its sheets through the real renderer, so a change that breaks them
// fails here rather than going unnoticed.
#include <gtest/gtest.h>

#include <filesystem>

#include "Gallery.h"
#include "platform/render/Texture.h"

namespace {

TEST(Gallery, DrawsEverySheet) {
  const std::string dir = (std::filesystem::temp_directory_path() / ("mq-gallery-" + std::to_string(::getpid()))).string();
  mirquenta::gallery::Options o;
  o.outDir = dir;
  o.cellWidth = 240;
  o.cellHeight = 135;
  const auto result = mirquenta::gallery::Render(o);
  if (result.error.find("no window") != std::string::npos) GTEST_SKIP() << result.error;
  EXPECT_EQ(result.error, "");
  for (const char* name : {"contact_sheet.png", "side_sheet.png", "rim_sheet.png", "curve_sheet.png"}) {
    mq::Bitmap img;
    ASSERT_TRUE(mq::ReadPng(dir + "/" + name, img)) << name;
    EXPECT_GT(img.width, 1000) << name;
    // Not a blank sheet: the middle of the first cell differs from the sheet's background.
    const mq::Color bg = img.GetPixel(img.width - 1, img.height - 1), cell = img.GetPixel(img.width / 12, img.height / 16);
    EXPECT_GT(std::fabs(cell.r - bg.r) + std::fabs(cell.g - bg.g) + std::fabs(cell.b - bg.b), 0.05f) << name;
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir + "/curves"), {}), 42);
  std::filesystem::remove_all(dir);
}

}  // namespace
