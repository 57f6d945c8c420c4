#pragma once
// PerformanceCard: the car's figures on the tuning screen, for the slot being edited beside the
// stock record's (0-100 km/h, top speed, 100-0 km/h, skidpad g, the test driver's time on the
// reference course), measured by the test drives on a background worker. Every frame it looks at
// the garage's record; when the record differs from the one last measured (in anything but its
// name and paint, which change no figure) it asks the worker again (which calls off the run
// under way), and shows "measuring" until the newest figures are in. Another slot of the same model can be picked to compare: its stored record is measured too
// and shown as a third column. A tap on the card opens the telemetry charts of the last runs.
// Closing the screen calls the runs off; destroying the card stops and joins the worker.
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Component.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Selectable.h"
#include "testdrive/PerformanceWorker.h"
#include "vehicle/GVehicleSetting.h"

namespace mirquenta {

class ITuningGarage;
class PerformanceCharts;
class SettingUI;

class PerformanceCard : public mq::Component {
 public:
  // Lanes of the worker, in the order they are measured when several wait.
  enum Column { SlotColumn = 0, StockColumn = 1, CompareColumn = 2 };
  static constexpr int kColumns = 3;
  enum Figure { To100 = 0, TopSpeed, Brake100, Skidpad, Course };
  static constexpr int kFigures = 5;

  mq::Ref<SettingUI> settingUI;
  std::array<std::array<mq::Ref<mq::Text>, kColumns>, kFigures> figureTexts;
  std::array<mq::Ref<mq::Text>, kColumns> columnTitles;
  std::array<mq::Ref<mq::GameObject>, kFigures + 1> compareCells;  // the third column (title last)
  mq::Ref<mq::Text> statusText;
  std::array<mq::Ref<mq::Button>, 2> compareButtons;
  std::array<mq::Ref<mq::Text>, 2> compareButtonTexts;
  mq::Ref<PerformanceCharts> charts;

  void Update() override;
  void OnDestroy() override;

  // The card's tap: the charts of the last runs.
  void OpenCharts();
  // The compare buttons: the i-th other slot of the model (again: stop comparing).
  void OnCompareButton(int index);
  // Compares with `slot` (1 to 3, not the current one), or stops comparing with 0.
  void SetCompareSlot(int slot);
  int CompareSlot() const { return compareSlot; }
  // The slots the two compare buttons stand for.
  std::array<int, 2> OtherSlots() const;

  // A run of the column is waiting or under way.
  bool Measuring(Column column) const;
  const std::optional<mq::telemetry::PerformanceResult>& Result(Column column) const {
    return results[static_cast<std::size_t>(column)];
  }
  std::string ColumnName(Column column) const;
  mq::telemetry::PerformanceWorker* Worker() const { return worker.get(); }

  // A figure as the card shows it ("9.02", "245.6", ... or "-" when not reached; with its unit,
  // "9.02 s", when `unit`).
  static std::string FormatFigure(Figure figure, const mq::telemetry::CarFigures& f, bool unit = false);
  // -1 better than stock, +1 worse, 0 the same or not comparable.
  static int CompareToStock(Figure figure, const mq::telemetry::CarFigures& f, const mq::telemetry::CarFigures& stock);
  static const char* FigureLabel(Figure figure);

 private:
  struct Asked {
    GVehicleName model;
    GVehicleSetting record;
    std::uint64_t request = 0;
  };
  ITuningGarage* Garage() const;
  void Ask(Column column, GVehicleName model, const GVehicleSetting& record);
  void ReadOtherSlots(GVehicleName model, int current);
  void CallOff();
  void Refresh();

  std::unique_ptr<mq::telemetry::PerformanceWorker> worker;
  std::array<std::optional<Asked>, kColumns> asked;
  std::array<std::optional<mq::telemetry::PerformanceResult>, kColumns> results;
  int compareSlot = 0;
  std::optional<GVehicleSetting> compareRecord;
  std::array<std::string, 4> slotNames;  // by slot number, from the store
  std::string stockName;                 // the stock record's slot name
  std::optional<GVehicleName> shownModel;
  int shownSlot = 0;
  bool wasOpen = false;
};

}  // namespace mirquenta
