#pragma once
// The telemetry charts of the performance card: for one drive (launch, braking, skidpad or the
// reference course) four panels over time, the slot's run drawn full over the stock run drawn
// faint: speed, engine rpm, combined tire slip per axle, and the load on each wheel. The panels'
// series are the runs' recorded steps themselves; the plot (grid and lines, one interval per
// pixel column for each line, about a millisecond a panel) is drawn into a bitmap here, and the
// texts around it are UI labels.
#include <string>
#include <vector>

#include "platform/core/Color.h"
#include "platform/render/Texture.h"
#include "testdrive/CarDrive.h"

namespace mirquenta {

enum class PerformanceRun { Launch, Braking, Skidpad, Course };
inline constexpr int kPerformanceRunCount = 4;
const char* PerformanceRunName(PerformanceRun run);
const std::vector<mq::telemetry::Sample>& RunSamples(const mq::telemetry::CarRuns& runs, PerformanceRun run);

struct ChartSeries {
  std::string name;
  std::vector<float> time;   // s from the run's first step
  std::vector<float> value;
  mq::Color color;
  bool faint = false;        // the stock run
};

struct ChartPanel {
  std::string title;  // with its unit
  std::vector<ChartSeries> series;
  float timeEnd = 1;              // s, the longer run's length
  float low = 0, high = 1;        // value range shown (rounded outwards)
};

// The combined slip of a wheel, in percent: |(slip ratio, tan slip angle)|, what the tire's
// friction curve reads.
double CombinedSlipPercent(const mq::telemetry::Sample& s, int wheel);

// The four panels of a run of the slot against the stock run (either may be null or empty).
std::vector<ChartPanel> BuildRunPanels(const std::vector<mq::telemetry::Sample>* slot,
                                       const std::vector<mq::telemetry::Sample>* stock);

// The plot of a panel (grid, zero line, series) on a dark card, `width` x `height` pixels.
mq::Bitmap DrawChartPanel(const ChartPanel& panel, int width, int height);

}  // namespace mirquenta
