/*
 * Draws a chart into an RGB byte buffer in memory and hands the finished buffer to stb_image_write
 * as a PNG. WritePng fixes the image size from the panel count, then for each panel finds the y
 * range, maps data to pixels, and paints the grid, curves, legend and frame in that order, later
 * strokes covering earlier ones. Drawing goes through Canvas, whose Pixel does the clipping and
 * blending. Figure and NiceStep choose the axis labels and where they stand.
 */
#include "Plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#include <stb_easy_font.h>

namespace mq::telemetry {

namespace {

// Pixels are stored row by row from the top, three bytes each in the order red, green, blue, which
// is the layout stbi_write_png expects.
struct Canvas {
  int w, h;
  std::vector<std::uint8_t> rgb;
  // The cast makes the product size_t arithmetic, so a large image does not overflow int. The fill
  // value 255 gives a white background.
  Canvas(int w, int h) : w(w), h(h), rgb(static_cast<std::size_t>(w) * h * 3, 255) {}
  void Pixel(int x, int y, std::uint32_t c, double alpha = 1.0) {
    // Callers rely on this clipping: lines and labels may run past the image edge.
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
    const int src[3] = {static_cast<int>((c >> 16) & 255), static_cast<int>((c >> 8) & 255), static_cast<int>(c & 255)};
    // Blends towards the new colour by alpha: a white channel (255) under a source of 31 at alpha
    // 0.5 becomes 255 + (31 - 255) * 0.5 = 143.
    for (int k = 0; k < 3; ++k) p[k] = static_cast<std::uint8_t>(std::lround(p[k] + (src[k] - p[k]) * alpha));
  }
  // x1 and y1 are exclusive, so a rectangle with x0 == x1 or y0 == y1 paints nothing.
  void Fill(int x0, int y0, int x1, int y1, std::uint32_t c) {
    for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(w, x1); ++x) Pixel(x, y, c);
  }
  // Anti-aliased line of the given width (Wu-style coverage by distance to the segment).
  void Line(double x0, double y0, double x1, double y1, std::uint32_t c, double width = 1.5) {
    // Coverage ends at width / 2 + 0.5 from the segment, so this margin keeps every touched pixel
    // inside the scanned box.
    const double r = width * 0.5 + 1;
    const int minX = static_cast<int>(std::floor(std::min(x0, x1) - r)), maxX = static_cast<int>(std::ceil(std::max(x0, x1) + r));
    const int minY = static_cast<int>(std::floor(std::min(y0, y1) - r)), maxY = static_cast<int>(std::ceil(std::max(y0, y1) + r));
    const double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
    for (int y = minY; y <= maxY; ++y)
      for (int x = minX; x <= maxX; ++x) {
        // Position of the nearest point along the segment, 0 at the start and 1 at the end. A
        // zero-length line takes 0 and becomes a dot instead of dividing by zero.
        double t = len2 > 0 ? ((x - x0) * dx + (y - y0) * dy) / len2 : 0;
        t = std::clamp(t, 0.0, 1.0);
        const double px = x0 + t * dx - x, py = y0 + t * dy - y;
        const double d = std::sqrt(px * px + py * py);
        // With the default width of 1.5 a pixel is fully covered up to 0.25 from the segment and
        // fades to nothing at 1.25.
        const double cover = std::clamp(width * 0.5 + 0.5 - d, 0.0, 1.0);
        if (cover > 0) Pixel(x, y, c, cover);
      }
  }
  void Text(int x, int y, const std::string& s, std::uint32_t c, int scale = 1) {
    static char buffer[99999];
    // stb_easy_font emits quads of 64 bytes into the buffer and stops when it is full, so a very
    // long string is cut short.
    const int quads = stb_easy_font_print(0, 0, const_cast<char*>(s.c_str()), nullptr, buffer, sizeof buffer);
    const float* v = reinterpret_cast<const float*>(buffer);
    for (int q = 0; q < quads; ++q) {
      const float* p = v + q * 16;  // four vertices of x, y, z, colour
      const int qx0 = static_cast<int>(p[0]), qy0 = static_cast<int>(p[1]);
      // Floats 8 and 9 are x and y of the third vertex, the corner opposite the first.
      const int qx1 = static_cast<int>(p[8]), qy1 = static_cast<int>(p[9]);
      Fill(x + qx0 * scale, y + qy0 * scale, x + qx1 * scale, y + qy1 * scale, c);
    }
  }
  static int TextWidth(const std::string& s, int scale = 1) {
    return stb_easy_font_width(const_cast<char*>(s.c_str())) * scale;
  }
};

std::string Figure(double v) {
  char buf[32];
  // Tick sums can miss zero by a rounding error, which would otherwise be printed with an
  // exponent.
  if (std::abs(v) < 1e-9) v = 0;
  const double a = std::abs(v);
  // Keeps labels short: 1500 gives 1.5e+03, 250 gives 250, 12.34 gives 12.3 and 5 gives 5.00.
  if (a >= 1000 || (a > 0 && a < 0.01)) std::snprintf(buf, sizeof buf, "%.3g", v);
  else if (a >= 100) std::snprintf(buf, sizeof buf, "%.0f", v);
  else if (a >= 10) std::snprintf(buf, sizeof buf, "%.1f", v);
  else std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// A "nice" tick step for a range split into about n parts.
double NiceStep(double range, int n) {
  // The negated test also catches NaN. The step must be positive, or the tick loops would not
  // advance.
  if (!(range > 0)) return 1;
  const double raw = range / n;
  const double mag = std::pow(10.0, std::floor(std::log10(raw)));
  const double f = raw / mag;
  // A range of 230 in 5 parts gives raw 46, mag 10 and f 4.6, hence a step of 50.
  return (f < 1.5 ? 1 : f < 3 ? 2 : f < 7 ? 5 : 10) * mag;
}

}  // namespace

std::uint32_t PaletteColor(int i) {
  static const std::uint32_t colors[] = {0x1f77b4, 0xd62728, 0x2ca02c, 0xff7f0e, 0x9467bd,
                                         0x8c564b, 0xe377c2, 0x7f7f7f, 0xbcbd22, 0x17becf};
  // The second modulo keeps negative indices in range: -1 gives 9, and 12 wraps to 2.
  return colors[((i % 10) + 10) % 10];
}

bool WritePng(const Chart& chart, const std::string& path, std::string* error) {
  if (chart.x.empty() || chart.panels.empty()) {
    if (error) *error = "nothing to plot";
    return false;
  }
  const int left = 80, right = 190, top = 40, gap = 34, bottom = 40;
  const int W = std::max(400, chart.width);
  const int H = top + static_cast<int>(chart.panels.size()) * (chart.panelHeight + gap) + bottom;
  Canvas cv(W, H);
  cv.Text(left, 12, chart.title, 0x202020, 2);
  double xMin = chart.x.front(), xMax = chart.x.front();
  for (double v : chart.x)
    if (std::isfinite(v)) xMin = std::min(xMin, v), xMax = std::max(xMax, v);
  // A single sample or a constant x gets a width of 1, so X below does not divide by zero.
  if (!(xMax > xMin)) xMax = xMin + 1;
  const int plotW = W - left - right;
  for (std::size_t p = 0; p < chart.panels.size(); ++p) {
    const Panel& panel = chart.panels[p];
    // The title takes the first 16 pixels of the panel. At the default height the first plot spans
    // rows 56 to 260.
    const int y0 = top + static_cast<int>(p) * (chart.panelHeight + gap) + 16;
    const int y1 = y0 + chart.panelHeight - 16;
    double lo = panel.yMin, hi = panel.yMax;
    if (!(hi > lo)) {
      lo = 1e300, hi = -1e300;
      for (const Series& s : panel.series)
        for (double v : s.y)
          if (std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
      if (lo > hi) lo = 0, hi = 1;
      // Flat data would give a zero range: a constant 3 becomes 2.5 to 3.5, then 2.45 to 3.55 with
      // the padding.
      if (hi - lo < 1e-9) lo -= 0.5, hi += 0.5;
      const double pad = 0.05 * (hi - lo);
      lo -= pad, hi += pad;
    }
    cv.Text(left, y0 - 14, panel.title, 0x202020);
    cv.Fill(left, y0, left + plotW, y1, 0xf7f7f7);
    auto X = [&](double v) { return left + (v - xMin) / (xMax - xMin) * plotW; };
    // Image rows grow downwards, so lo lies at y1 and hi at y0.
    auto Y = [&](double v) { return y1 - (v - lo) / (hi - lo) * (y1 - y0); };
    const double ys = NiceStep(hi - lo, 5);
    // Starts at the first multiple of the step at or above lo, so the labels are round numbers.
    for (double t = std::ceil(lo / ys) * ys; t <= hi; t += ys) {
      const int yy = static_cast<int>(std::lround(Y(t)));
      for (int x = left; x < left + plotW; ++x) cv.Pixel(x, yy, 0xdddddd);
      const std::string label = Figure(t);
      cv.Text(left - 6 - Canvas::TextWidth(label), yy - 4, label, 0x404040);
    }
    const double xs = NiceStep(xMax - xMin, 10);
    for (double t = std::ceil(xMin / xs) * xs; t <= xMax; t += xs) {
      const int xx = static_cast<int>(std::lround(X(t)));
      for (int y = y0; y < y1; ++y) cv.Pixel(xx, y, 0xdddddd);
      if (p + 1 == chart.panels.size()) {
        const std::string label = Figure(t);
        cv.Text(xx - Canvas::TextWidth(label) / 2, y1 + 6, label, 0x404040);
      }
    }
    if (lo < 0 && hi > 0) {
      const int yy = static_cast<int>(std::lround(Y(0)));
      for (int x = left; x < left + plotW; ++x) cv.Pixel(x, yy, 0x999999);
    }
    for (std::size_t si = 0; si < panel.series.size(); ++si) {
      const Series& s = panel.series[si];
      const std::size_t n = std::min(s.y.size(), chart.x.size());
      for (std::size_t i = 1; i < n; ++i) {
        if (!std::isfinite(s.y[i - 1]) || !std::isfinite(s.y[i])) continue;
        // Values outside a fixed range are drawn along the panel's edge instead of running into
        // its neighbours.
        const double a = std::clamp(s.y[i - 1], lo, hi), b = std::clamp(s.y[i], lo, hi);
        cv.Line(X(chart.x[i - 1]), Y(a), X(chart.x[i]), Y(b), s.color);
      }
      const int ly = y0 + 4 + static_cast<int>(si) * 14;
      cv.Fill(left + plotW + 12, ly + 2, left + plotW + 28, ly + 5, s.color);
      cv.Text(left + plotW + 34, ly, s.name, 0x202020);
    }
    // Frame.
    for (int x = left; x < left + plotW; ++x) cv.Pixel(x, y0, 0x808080), cv.Pixel(x, y1, 0x808080);
    for (int y = y0; y <= y1; ++y) cv.Pixel(left, y, 0x808080), cv.Pixel(left + plotW, y, 0x808080);
  }
  cv.Text(left + plotW / 2 - Canvas::TextWidth(chart.xLabel) / 2, H - 18, chart.xLabel, 0x202020);
  if (!stbi_write_png(path.c_str(), W, H, 3, cv.rgb.data(), W * 3)) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace mq::telemetry
