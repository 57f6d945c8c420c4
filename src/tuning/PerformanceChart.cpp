/*
 * Turns the recorded steps of test drives into panels of curves and draws a panel as a bitmap.
 * RunSamples picks a drive's step list, BuildRunPanels puts one or two such lists into four panels
 * on a common time axis with rounded value ranges, and DrawChartPanel maps a finished panel to
 * pixels through the blending and line helpers. The functions share no state, so panels can be
 * built together and drawn later, one at a time.
 */
#include "tuning/PerformanceChart.h"

#include <algorithm>
#include <cmath>
#include <cstdint>


namespace mirquenta {

using mq::telemetry::CarRuns;
using mq::telemetry::Sample;

const char* PerformanceRunName(PerformanceRun run) {
  switch (run) {
    case PerformanceRun::Launch: return "Launch";
    case PerformanceRun::Braking: return "Braking";
    case PerformanceRun::Skidpad: return "Skidpad";
    case PerformanceRun::Course: return "Course";
  }
  return "";
}

// Returns a reference into runs, so the caller must keep runs alive while it reads the samples. A
// value outside the enumerators gives the course.
const std::vector<Sample>& RunSamples(const CarRuns& runs, PerformanceRun run) {
  switch (run) {
    case PerformanceRun::Launch: return runs.launch;
    case PerformanceRun::Braking: return runs.braking;
    case PerformanceRun::Skidpad: return runs.skidpad;
    case PerformanceRun::Course: break;
  }
  return runs.course;
}

double CombinedSlipPercent(const Sample& s, int wheel) {
  // The tangent runs off to infinity near 90 degrees, so the angle stops at 89, where it is about
  // 57. A slip ratio of 0.1 with an angle of 5.7 degrees, tangent 0.1, gives about 14 percent.
  const double angle = std::clamp(s.slipAngle[wheel], -89.0, 89.0) * 3.14159265358979 / 180.0;
  return 100.0 * std::hypot(s.slipRatio[wheel], std::tan(angle));
}

namespace {

// Wheel colours (FL, FR, RL, RR) and the axles'.
const mq::Color kWheel[4] = {{0.36f, 0.66f, 1.0f, 1}, {0.35f, 0.85f, 0.55f, 1}, {1.0f, 0.55f, 0.18f, 1}, {0.95f, 0.35f, 0.55f, 1}};
const mq::Color kSpeed{1.0f, 0.55f, 0.18f, 1};
const mq::Color kRpm{0.36f, 0.66f, 1.0f, 1};

// Values from 0 to 130 give a raw step of 32.5 and a magnitude of 10; 5 x 10 is the first step to
// reach it, so the panel runs from 0 to 150.
void NiceRange(ChartPanel& p) {
  float lo = 1e30f, hi = -1e30f;
  for (const ChartSeries& s : p.series)
    for (float v : s.value)
      if (std::isfinite(v)) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
  // With no finite value lo stays above hi, and the range falls back to 0 to 1.
  if (lo > hi) lo = 0, hi = 1;
  lo = std::min(lo, 0.0f);
  // A car rolling back a little on its springs does not make a negative scale.
  if (lo > -0.02f * (hi - lo)) lo = 0;
  // A flat line at zero would make raw zero, which has no finite logarithm.
  if (hi - lo < 1e-3f) hi = lo + 1;
  // Round outwards to a step of 1, 2 or 5 x 10^n, four or five steps in all.
  const float raw = (hi - lo) / 4.0f;
  const float mag = std::pow(10.0f, std::floor(std::log10(raw)));
  float step = mag;
  for (float m : {1.0f, 2.0f, 5.0f, 10.0f})
    if (m * mag >= raw) {
      step = m * mag;
      break;
    }
  p.low = std::floor(lo / step) * step;
  p.high = std::ceil(hi / step) * step;
}

}  // namespace

// A null or empty run adds no series, but four panels come back even when both are missing.
std::vector<ChartPanel> BuildRunPanels(const std::vector<Sample>* slot, const std::vector<Sample>* stock) {
  ChartPanel speed{"Speed (km/h)", {}}, rpm{"Engine (rpm)", {}}, slip{"Tire slip, front and rear axle (%)", {}},
      load{"Wheel load, FL FR RL RR (N)", {}};
  // The longer run sets the end for all panels; starting at 1 s keeps the axis from having no
  // length.
  float end = 1;
  auto add = [&](const std::vector<Sample>* run, bool faint) {
    if (!run || run->empty()) return;
    // Each run counts from its own first step, so both start at zero whatever their recorded
    // times.
    const double t0 = run->front().time;
    end = std::max(end, static_cast<float>(run->back().time - t0));
    auto series = [&](const std::string& name, mq::Color color, auto value) {
      ChartSeries s{name, {}, {}, color, faint};
      s.time.reserve(run->size());
      s.value.reserve(run->size());
      for (const Sample& x : *run) {
        s.time.push_back(static_cast<float>(x.time - t0));
        s.value.push_back(static_cast<float>(value(x)));
      }
      return s;
    };
    const std::string who = faint ? "stock " : "";
    speed.series.push_back(series(who + "speed", kSpeed, [](const Sample& x) { return x.speedKmh; }));
    rpm.series.push_back(series(who + "rpm", kRpm, [](const Sample& x) { return x.rpm; }));
    slip.series.push_back(series(who + "front", kWheel[0], [](const Sample& x) {
      return 0.5 * (CombinedSlipPercent(x, 0) + CombinedSlipPercent(x, 1));
    }));
    slip.series.push_back(series(who + "rear", kWheel[2], [](const Sample& x) {
      return 0.5 * (CombinedSlipPercent(x, 2) + CombinedSlipPercent(x, 3));
    }));
    const char* wheels[4] = {"FL", "FR", "RL", "RR"};
    for (int w = 0; w < 4; ++w)
      load.series.push_back(series(who + wheels[w], kWheel[w], [w](const Sample& x) { return x.load[w]; }));
  };
  // Stock first, so the slot's lines are drawn over it.
  add(stock, true);
  add(slot, false);
  // The slip cap below finds its panel by index 2, so this order must be kept.
  std::vector<ChartPanel> panels{speed, rpm, slip, load};
  for (ChartPanel& p : panels) {
    p.timeEnd = end;
    NiceRange(p);
  }
  // Slip at a standstill or in a spin runs off any scale: show up to 40 %.
  panels[2].low = 0;
  // Must follow NiceRange, which would overwrite it. A rounded top of 150 becomes 40, one of 20
  // stays.
  panels[2].high = std::min(panels[2].high, 40.0f);
  return panels;
}

namespace {

// Mixes the colour over the pixel, weighted by alpha times coverage. Pixels outside the image are
// dropped, so callers need not clip. The added 0.5 rounds the cast: white at half weight over 0
// gives 127.5, stored as 128.
void Blend(mq::Bitmap& image, int x, int y, const mq::Color& color, float coverage) {
  if (x < 0 || y < 0 || x >= image.width || y >= image.height || coverage <= 0.0f) return;
  std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)) * 4];
  const float a = std::clamp(color.a * coverage, 0.0f, 1.0f);
  const float rgb[3] = {color.r, color.g, color.b};
  for (int i = 0; i < 3; ++i)
    p[i] = static_cast<std::uint8_t>(static_cast<float>(p[i]) * (1.0f - a) + std::clamp(rgb[i], 0.0f, 1.0f) * 255.0f * a + 0.5f);
  p[3] = static_cast<std::uint8_t>(static_cast<float>(p[3]) * (1.0f - a) + 255.0f * a + 0.5f);
}

// A plot line of a series whose x grows along it: in every pixel column the line covers one
// vertical interval (the union of its segments there), widened by the half width, and painted
// once with soft ends. It costs a few pixels a column, whatever the number of points.
void PlotLine(mq::Bitmap& image, const std::vector<mq::Vec2>& points, float width, const mq::Color& color) {
  if (points.size() < 2) return;
  // A column that no segment touches keeps lo above hi, which makes the paint loop skip it.
  std::vector<float> lo(static_cast<std::size_t>(image.width), 1e30f), hi(static_cast<std::size_t>(image.width), -1e30f);
  for (std::size_t i = 1; i < points.size(); ++i) {
    mq::Vec2 a = points[i - 1], b = points[i];
    if (b.x < a.x) std::swap(a, b);
    const int c0 = std::max(0, static_cast<int>(std::floor(a.x))), c1 = std::min(image.width - 1, static_cast<int>(std::floor(b.x)));
    for (int col = c0; col <= c1; ++col) {
      // The segment's y over this column's span.
      const float x0 = std::max(a.x, static_cast<float>(col)), x1 = std::min(b.x, static_cast<float>(col + 1));
      const float dx = b.x - a.x;
      // From (10, 20) to (12, 40), column 10 gets y from 20 to 30. A nearly vertical segment
      // avoids the division and adds its whole height below.
      const float y0 = dx > 1e-6f ? a.y + (b.y - a.y) * (x0 - a.x) / dx : a.y;
      const float y1 = dx > 1e-6f ? a.y + (b.y - a.y) * (x1 - a.x) / dx : b.y;
      auto& l = lo[static_cast<std::size_t>(col)];
      auto& h = hi[static_cast<std::size_t>(col)];
      l = std::min({l, y0, y1, dx > 1e-6f ? l : std::min(a.y, b.y)});
      h = std::max({h, y0, y1, dx > 1e-6f ? h : std::max(a.y, b.y)});
    }
  }
  const float half = width * 0.5f;
  for (int col = 0; col < image.width; ++col) {
    const float top = lo[static_cast<std::size_t>(col)] - half, bottom = hi[static_cast<std::size_t>(col)] + half;
    if (top > bottom) continue;
    const int r0 = std::max(0, static_cast<int>(std::floor(top))), r1 = std::min(image.height - 1, static_cast<int>(std::floor(bottom)));
    for (int row = r0; row <= r1; ++row) {
      // The share of this pixel row inside the interval: one that starts at 3.25 and runs past row
      // 3 covers 0.75 of it.
      const float cover = std::min(static_cast<float>(row + 1), bottom) - std::max(static_cast<float>(row), top);
      Blend(image, col, row, color, std::clamp(cover, 0.0f, 1.0f));
    }
  }
}

// A one-pixel grid line, across (horizontal) or down.
void GridLine(mq::Bitmap& image, bool horizontal, int at, int from, int to, const mq::Color& color) {
  for (int i = from; i <= to; ++i) Blend(image, horizontal ? i : at, horizontal ? at : i, color, 1.0f);
}

}  // namespace

mq::Bitmap DrawChartPanel(const ChartPanel& panel, int width, int height) {
  mq::Bitmap image(std::max(8, width), std::max(8, height), mq::Color(0.07f, 0.08f, 0.11f, 1.0f));
  const float left = 8, right = static_cast<float>(image.width) - 8, top = 8, bottom = static_cast<float>(image.height) - 8;
  const float span = std::max(1e-6f, panel.high - panel.low);
  // Values outside the range are held at the edge, so slip above its cap runs along the top.
  auto y = [&](float v) { return bottom - (std::clamp(v, panel.low, panel.high) - panel.low) / span * (bottom - top); };
  auto x = [&](float t) { return left + std::clamp(t / std::max(1e-6f, panel.timeEnd), 0.0f, 1.0f) * (right - left); };
  const mq::Color grid(1, 1, 1, 0.08f);
  for (int i = 0; i <= 4; ++i) {
    GridLine(image, true, static_cast<int>(top + (bottom - top) * static_cast<float>(i) / 4.0f), static_cast<int>(left),
             static_cast<int>(right), grid);
  }
  // A vertical line every 10 s (every 5 s on short runs).
  const float every = panel.timeEnd > 40 ? 10.0f : panel.timeEnd > 8 ? 5.0f : 1.0f;
  // Runs of up to 8 s get a line every second. PerformanceCharts::Rebuild repeats the limits of 40
  // and 8 in its time label, so both places must change together.
  for (float t = every; t < panel.timeEnd; t += every) {
    GridLine(image, false, static_cast<int>(x(t)), static_cast<int>(top), static_cast<int>(bottom), grid);
  }
  if (panel.low < 0 && panel.high > 0) {
    GridLine(image, true, static_cast<int>(y(0)), static_cast<int>(left), static_cast<int>(right), mq::Color(1, 1, 1, 0.25f));
  }
  for (const ChartSeries& s : panel.series) {
    std::vector<mq::Vec2> points;
    points.reserve(s.time.size());
    // Non-finite values are left out, so the line joins the points on either side of the gap.
    for (std::size_t i = 0; i < s.time.size(); ++i)
      if (std::isfinite(s.value[i])) points.push_back({x(s.time[i]), y(s.value[i])});
    mq::Color c = s.color;
    if (s.faint) c.a = 0.35f;
    PlotLine(image, points, s.faint ? 3.0f : 2.5f, c);
  }
  return image;
}

}  // namespace mirquenta
