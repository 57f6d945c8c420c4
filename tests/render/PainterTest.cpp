// Pictures painted on the CPU: coverage at edges, winding, strokes painted once where they
// overlap, rings, and bad input.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/render/Painter.h"

using namespace mq;

namespace {

TEST(Painter, RectanglesCoverWholeAndPartPixels) {
  Bitmap img(40, 20, Color(0, 0, 0, 1));
  Painter p(img);
  // The right edge at 30.5 cuts pixel 30 in half, so white over black gives 0.5 there. Pixel 29 is
  // fully inside, and row 15 begins exactly where the rectangle ends.
  p.FillRect({10, 5}, {30.5f, 15}, Color(1, 1, 1, 1));
  EXPECT_NEAR(img.GetPixel(10, 5).r, 1.0f, 0.01f);
  EXPECT_NEAR(img.GetPixel(29, 14).r, 1.0f, 0.01f);
  EXPECT_NEAR(img.GetPixel(30, 10).r, 0.5f, 0.02f) << "half a pixel covered";
  EXPECT_NEAR(img.GetPixel(9, 10).r, 0.0f, 0.01f);
  EXPECT_NEAR(img.GetPixel(20, 15).r, 0.0f, 0.01f);
  // Rounded corners leave the corner pixel dark, the edge middle lit.
  Bitmap round(40, 40, Color(0, 0, 0, 1));
  // With a radius of 12 the centre of pixel (0, 0) is about 16 from the arc's centre at (12, 12),
  // hence outside. Pixel 20 on the top row lies on the straight part between 12 and 28.
  Painter(round).FillRect({0, 0}, {40, 40}, Color(1, 0, 0, 1), 12);
  EXPECT_LT(round.GetPixel(0, 0).r, 0.05f);
  EXPECT_GT(round.GetPixel(20, 0).r, 0.95f);
}

TEST(Painter, PolygonsFillByWinding) {
  Bitmap img(64, 64, Color(0, 0, 0, 1));
  Painter p(img);
  // A five-pointed star drawn in one stroke crosses itself; non-zero winding fills its centre.
  std::vector<Vec2> star;
  for (int i = 0; i < 5; ++i) {
    // Starts at the top, as y grows downwards, and turns 144 degrees per step to reach every
    // second point. The centre is then circled twice, which an even-odd rule would leave empty.
    const float a = -1.5707963f + i * 2.0f * 6.2831853f / 5.0f;
    star.emplace_back(32 + std::cos(a) * 30, 32 + std::sin(a) * 30);
  }
  p.FillPolygon(star, Color(0, 1, 0, 1));
  EXPECT_GT(img.GetPixel(32, 32).g, 0.95f);
  EXPECT_GT(img.GetPixel(32, 6).g, 0.5f) << "the top point";
  EXPECT_LT(img.GetPixel(2, 62).g, 0.05f);
}

TEST(Painter, TranslucentStrokesArePaintedOnceWhereTheyOverlap) {
  Bitmap img(64, 64, Color(0, 0, 0, 1));
  Painter p(img);
  const Color half(1, 1, 1, 0.5f);
  // The first two segments meet at (32, 32). Blending each one separately would give 0.75 there
  // instead of 0.5.
  p.StrokePolyline({{8, 32}, {32, 32}, {32, 8}, {56, 56}}, 6, half);
  EXPECT_NEAR(img.GetPixel(20, 32).r, 0.5f, 0.02f);
  EXPECT_NEAR(img.GetPixel(32, 32).r, 0.5f, 0.02f) << "the join is not darker";
  EXPECT_NEAR(img.GetPixel(20, 20).r, 0.0f, 0.01f);
  Bitmap ring(64, 64, Color(0, 0, 0, 1));
  // Radius 20 and width 4 paint the band from 18 to 22, which the two points sampled below lie in.
  Painter(ring).StrokeCircle({32, 32}, 20, 4, Color(0, 0, 1, 1));
  EXPECT_LT(ring.GetPixel(32, 32).b, 0.01f) << "the middle stays open";
  EXPECT_GT(ring.GetPixel(52, 32).b, 0.9f);
  EXPECT_GT(ring.GetPixel(32, 12).b, 0.9f);
}

TEST(Painter, BadInputPaintsNothing) {
  Bitmap img(16, 16, Color(0, 0, 0, 1));
  // A full copy, compared exactly at the end, so one changed byte anywhere fails the test.
  const Bitmap before = img;
  Painter p(img);
  p.FillPolygon({{0, 0}, {NAN, 5}, {10, 10}}, Color(1, 1, 1, 1));
  p.StrokePolyline({{0, 0}, {10, 10}}, NAN, Color(1, 1, 1, 1));
  p.FillCircle({8, 8}, -3, Color(1, 1, 1, 1));
  p.FillRect({0, 0}, {INFINITY, 4}, Color(1, 1, 1, 1));
  p.FillPolygon({{-100, -100}, {-50, -100}, {-50, -50}}, Color(1, 1, 1, 1));  // off the picture
  EXPECT_EQ(img.pixels, before.pixels);
  // A bitmap without pixels must be neither written to nor given a size by painting.
  Bitmap empty;
  Painter(empty).FillCircle({1, 1}, 4, Color(1, 1, 1, 1));
  EXPECT_TRUE(empty.IsEmpty());
}

}  // namespace
