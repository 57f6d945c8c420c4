#pragma once
// PerformanceCharts: the telemetry sheet the performance card opens. For the drive picked with
// its buttons (launch, braking, skidpad, course) it shows the four panels of PerformanceChart
// (speed, rpm, slip, wheel loads) of the slot's last run over the stock run; comparing two
// slots, each slot has its column, side by side. The plots are drawn one panel a frame, so no
// frame waits for more than one small picture.
#include <array>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Selectable.h"
#include "testdrive/PerformanceWorker.h"
#include "tuning/PerformanceChart.h"

namespace mirquenta {

class PerformanceCharts : public mq::Component {
 public:
  static constexpr int kPanels = 4;
  struct ColumnParts {
    mq::Ref<mq::GameObject> root;
    mq::Ref<mq::Text> title;
    std::array<mq::Ref<mq::RawImage>, kPanels> images;
    std::array<mq::Ref<mq::Text>, kPanels> panelTitles, highTexts, lowTexts;
    mq::Ref<mq::Text> timeText;
  };
  mq::Ref<mq::CanvasGroup> canvasGroup;
  std::array<mq::Ref<mq::Button>, kPerformanceRunCount> runButtons;
  mq::Ref<mq::Text> figuresText;
  std::array<ColumnParts, 2> columns;
  float fullWidth = 1700.0f, halfWidth = 835.0f, panelHeight = 120.0f;

  void Show();
  void Hide();
  bool IsShown() const { return shown; }
  void ShowRun(PerformanceRun run);
  PerformanceRun Run() const { return run; }

  // The runs to chart: the slot's (`slot`), the stock record's, and a second slot's to compare
  // (null: one column). Names head the columns.
  struct Entry {
    const mq::telemetry::PerformanceResult* result = nullptr;
    std::string name;
  };
  void SetData(Entry slot, Entry stock, Entry compare);

  // The panels of a column as drawn (for tests: they hold the runs' own steps).
  const std::vector<ChartPanel>& Panels(int column) const { return panels[static_cast<std::size_t>(column)]; }
  bool Drawing() const { return !pending.empty(); }

  void Update() override;

 private:
  void Rebuild();
  void DrawNext();

  bool shown = false;
  PerformanceRun run = PerformanceRun::Launch;
  std::array<Entry, 3> entries;  // slot, stock, compare
  std::array<mq::telemetry::CarRuns, 3> runs;
  std::array<mq::telemetry::CarFigures, 3> figures;
  std::array<bool, 3> has{false, false, false};
  std::array<std::vector<ChartPanel>, 2> panels;
  std::vector<std::pair<int, int>> pending;  // column, panel
};

}  // namespace mirquenta
