#pragma once
// A small chart renderer for the telemetry tool: stacked panels of line series over a shared
// x axis, with grid, axis figures and a legend, written as PNG.
#include <cstdint>
#include <string>
#include <vector>

namespace mq::telemetry {

struct Series {
  std::string name;
  std::vector<double> y;  // one value per x sample; NaN leaves a gap
  std::uint32_t color = 0x1f77b4;  // 0xRRGGBB
};

struct Panel {
  std::string title;
  std::vector<Series> series;
  // Fixed y range when min < max; otherwise fitted to the data.
  double yMin = 0, yMax = 0;
};

struct Chart {
  std::string title;
  std::string xLabel;
  std::vector<double> x;
  std::vector<Panel> panels;
  int width = 1400;
  int panelHeight = 220;
};

// Renders the chart and writes it as a PNG file. False (with a reason) when it cannot.
bool WritePng(const Chart& chart, const std::string& path, std::string* error = nullptr);

// A palette of distinct colours for series i.
std::uint32_t PaletteColor(int i);

}  // namespace mq::telemetry
