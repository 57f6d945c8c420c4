/*
 * Keeps a table of five figures for up to three records in step with the garage. Update drives it:
 * it notices the screen opening or the model or slot changing, asks for the figures of the columns
 * in use, takes the finished runs and redraws. `asked` holds the request a column waits for and
 * `results` the figures it shows; a finished run is accepted only when its number matches the one
 * in `asked`. Until then a column goes on showing its earlier figures, dimmed.
 */
#include "tuning/PerformanceCard.h"

#include <cmath>
#include <cstdio>
#include <map>

#include "menus/UiStyle.h"
#include "storage/PlayerPrefsEx.h"
#include "tuning/PerformanceCharts.h"
#include "tuning/SettingUI.h"
#include "tuning/TuningGarage.h"
#include "vehicle/GVehicleContext.h"
#include "vehicle/GVehicleSettingPreset.h"

namespace mirquenta {

using mq::telemetry::CarFigures;
using mq::telemetry::PerformanceResult;
using mq::telemetry::PerformanceWorker;

namespace {
// The record as the drives see it: its name and its paint (body and rims) change no figure, so
// a record that differs from the last one measured only in those keeps the figures shown.
GVehicleSetting Measured(GVehicleSetting record) {
  const GVehicleSetting unpainted{};
  record.SettingName.clear();
  record.BodyColor = unpainted.BodyColor;
  record.BodyMaterialMetallic = unpainted.BodyMaterialMetallic;
  record.BodyMaterialSmoothness = unpainted.BodyMaterialSmoothness;
  record.WheelColor = unpainted.WheelColor;
  record.WheelGloss = unpainted.WheelGloss;
  return record;
}

// "Slot 2", or "Slot 2 · name" for a slot named other than the stock record's name.
std::string SlotLabel(const std::string& name, int slot, const std::string& stockName) {
  std::string label = "Slot " + std::to_string(slot);
  if (!name.empty() && name != stockName) label += " · " + name;
  return label;
}
// The stock records' figures, kept for the process once measured: they never change, so a card
// opened again on a model (or another card) shows them at once. The main thread's only.
std::map<GVehicleName, PerformanceResult>& StockFigures() {
  static std::map<GVehicleName, PerformanceResult> kept;
  return kept;
}
}  // namespace

const char* PerformanceCard::FigureLabel(Figure figure) {
  switch (figure) {
    case To100: return "0-100 km/h (s)";
    case TopSpeed: return "Top speed (km/h)";
    case Brake100: return "100-0 km/h (m)";
    case Skidpad: return "Skidpad (g)";
    case Course: return "Test course (s)";
  }
  return "";
}

// A negative time or distance means the car never got there and comes out as "-", without a unit
// even when `unit` is set. Top speed and skidpad have no such case.
std::string PerformanceCard::FormatFigure(Figure figure, const CarFigures& f, bool unit) {
  char b[32];
  switch (figure) {
    case To100:
      if (f.to100 < 0) return "-";
      std::snprintf(b, sizeof b, unit ? "%.2f s" : "%.2f", f.to100);
      break;
    case TopSpeed: std::snprintf(b, sizeof b, unit ? "%.1f km/h" : "%.1f", f.topSpeedKmh); break;
    case Brake100:
      if (f.brake100 < 0) return "-";
      std::snprintf(b, sizeof b, unit ? "%.1f m" : "%.1f", f.brake100);
      break;
    case Skidpad: std::snprintf(b, sizeof b, unit ? "%.3f g" : "%.3f", f.skidpadG); break;
    case Course:
      if (f.courseTime < 0) return "-";
      std::snprintf(b, sizeof b, unit ? "%.2f s" : "%.2f", f.courseTime);
      break;
  }
  return b;
}

int PerformanceCard::CompareToStock(Figure figure, const CarFigures& f, const CarFigures& stock) {
  // The tolerance is half of the last digit FormatFigure prints, so differences too small to show
  // count as equal. With two decimals, 9.020 against 9.024 s differs by 0.004 and gives 0; 9.02
  // against 9.03 gives -1, as the lower time wins.
  double a = 0, s = 0, tolerance = 0;
  bool lowerIsBetter = true;
  switch (figure) {
    case To100: a = f.to100, s = stock.to100, tolerance = 0.005; break;
    case TopSpeed: a = f.topSpeedKmh, s = stock.topSpeedKmh, tolerance = 0.05, lowerIsBetter = false; break;
    case Brake100: a = f.brake100, s = stock.brake100, tolerance = 0.05; break;
    case Skidpad: a = f.skidpadG, s = stock.skidpadG, tolerance = 0.0005, lowerIsBetter = false; break;
    case Course: a = f.courseTime, s = stock.courseTime, tolerance = 0.005; break;
  }
  const bool timed = figure == To100 || figure == Brake100 || figure == Course;
  // Has to come before the numeric comparison, where a negative "not reached" would pass for the
  // best time of all. Both missing gives 0, only this car's missing 1, only the stock car's
  // missing -1.
  if (timed && (a < 0 || s < 0)) return (a < 0) == (s < 0) ? 0 : (a < 0 ? 1 : -1);
  if (std::fabs(a - s) <= tolerance) return 0;
  // Equal values have left above, so a < s is a true either-or. A top speed of 250 against 245
  // makes both sides false, which match: -1, better.
  return (a < s) == lowerIsBetter ? -1 : 1;
}

ITuningGarage* PerformanceCard::Garage() const {
  SettingUI* ui = settingUI.Get();
  return ui ? ui->garageUI : nullptr;
}

// The worker is made by the first Ask that needs a run; before that nothing can be busy.
bool PerformanceCard::Measuring(Column column) const { return worker && worker->Busy(column); }

std::string PerformanceCard::ColumnName(Column column) const {
  switch (column) {
    case StockColumn: return "Stock";
    case SlotColumn:
      // The edited slot's name comes from the garage's live record, so a rename shows at the next
      // redraw; the compare slot's name is the stored one that ReadOtherSlots fetched.
      if (ITuningGarage* g = Garage()) return SlotLabel(g->CurrentSetting().SettingName, g->CurrentSlot(), stockName);
      return "";
    case CompareColumn:
      return compareSlot ? SlotLabel(slotNames[static_cast<std::size_t>(compareSlot)], compareSlot, stockName) : "";
  }
  return "";
}

// With slot 2 on the card this gives {1, 3}. Before the first ReadOtherSlots shownSlot is 0 and
// matches no slot, so the n < 2 test is what stops a third write.
std::array<int, 2> PerformanceCard::OtherSlots() const {
  std::array<int, 2> out{0, 0};
  std::size_t n = 0;
  for (int s = 1; s <= 3 && n < 2; ++s)
    if (s != shownSlot) out[n++] = s;
  return out;
}

void PerformanceCard::Ask(Column column, GVehicleName model, const GVehicleSetting& record) {
  auto& last = asked[static_cast<std::size_t>(column)];
  const GVehicleSetting measured = Measured(record);
  // Update calls this every frame, so an unchanged record must end here; otherwise each frame
  // would put in a new request and no run would get to its end.
  if (last && last->model == model && last->record == measured) return;
  auto& have = results[static_cast<std::size_t>(column)];
  // Kept stock figures are taken over only when the column has none for this model, and only if
  // they were measured from this same record.
  if (column == StockColumn && (!have || have->model != model))
    if (auto kept = StockFigures().find(model); kept != StockFigures().end() && kept->second.record == measured) have = kept->second;
  // A setting moved and put back before its run came in: the figures shown still hold. `last`
  // takes their request number, so the result for the value in between no longer matches in Update
  // and is dropped.
  if (have && have->model == model && have->record == measured) {
    last = Asked{model, measured, have->request};
    return;
  }
  if (!worker) worker = std::make_unique<PerformanceWorker>();
  last = Asked{model, measured, worker->Request(column, model, measured)};
}

void PerformanceCard::ReadOtherSlots(GVehicleName model, int current) {
  // The stock record is the default for the reads below, so a slot with nothing stored takes the
  // stock name and SlotLabel shows just "Slot 3".
  const GVehicleSetting stock = GVehicleSettingPreset::Get(model).value_or(GVehicleSetting{});
  for (int s = 1; s <= 3; ++s)
    slotNames[static_cast<std::size_t>(s)] =
        PlayerPrefsEx::GetObject(GVehicleContext::GetSettingPrefsKey(model) + std::to_string(s), stock).SettingName;
  stockName = stock.SettingName;
  // Update compares these two with the garage, so the store is read again only on opening, a new
  // model or a new slot.
  shownModel = model;
  shownSlot = current;
}

void PerformanceCard::SetCompareSlot(int slot) {
  ITuningGarage* g = Garage();
  // Anything that can't be compared, the edited slot included, becomes 0 and so ends the
  // comparison.
  if (!g || slot < 1 || slot > 3 || slot == g->CurrentSlot()) slot = 0;
  compareSlot = slot;
  // The old slot's record, figures and request go before the new record is read, so its figures
  // never stand under the new slot's name and a late result finds no request to match.
  compareRecord.reset();
  results[CompareColumn].reset();
  asked[CompareColumn].reset();
  if (worker) worker->Cancel(CompareColumn);
  if (slot && g) {
    const GVehicleName model = g->CurrentVehicleName();
    const GVehicleSetting stock = GVehicleSettingPreset::Get(model).value_or(GVehicleSetting{});
    // Only the record is fetched here; the next Update asks for its figures.
    compareRecord = PlayerPrefsEx::GetObject(GVehicleContext::GetSettingPrefsKey(model) + std::to_string(slot), stock);
  }
  Refresh();
}

void PerformanceCard::OnCompareButton(int index) {
  // While slot 2 is edited, button 1 stands for slot 3; pressed again while 3 is compared, it
  // passes 0.
  const int slot = OtherSlots()[static_cast<std::size_t>(std::clamp(index, 0, 1))];
  SetCompareSlot(slot == compareSlot ? 0 : slot);
}

void PerformanceCard::CallOff() {
  if (worker)
    for (int c = 0; c < kColumns; ++c) worker->Cancel(c);
  // Without this, Ask would find the record already asked for when the screen opens again and
  // never repeat the cancelled run. The results stay, so unchanged records need no new run.
  for (auto& a : asked) a.reset();
}

void PerformanceCard::Update() {
  SettingUI* ui = settingUI.Get();
  ITuningGarage* g = Garage();
  const bool open = ui && g && ui->IsOpen();
  if (!open) {
    // The screen went back to the garage: nothing more to measure until it opens again.
    if (wasOpen) CallOff();
    wasOpen = false;
    return;
  }
  const GVehicleName model = g->CurrentVehicleName();
  if (!wasOpen || shownModel != model || shownSlot != g->CurrentSlot()) {
    // Another model's figures say nothing about this one and are dropped. After a mere change of
    // slot they stay on show until the new ones arrive.
    if (shownModel != model) {
      for (auto& r : results) r.reset();
      CallOff();
    }
    // Opening the screen or changing slot ends a comparison, since the compared slot may now be
    // the edited one: comparing with 3, then switching to 3.
    if (compareSlot) {
      compareSlot = 0;
      compareRecord.reset();
      results[CompareColumn].reset();
      asked[CompareColumn].reset();
      if (worker) worker->Cancel(CompareColumn);
    }
    ReadOtherSlots(model, g->CurrentSlot());
  }
  wasOpen = true;
  Ask(SlotColumn, model, g->CurrentSetting());
  Ask(StockColumn, model, GVehicleSettingPreset::Get(model).value_or(GVehicleSetting{}));
  if (compareRecord) Ask(CompareColumn, model, *compareRecord);

  bool arrived = false;
  if (worker)
    for (PerformanceResult& r : worker->Take()) {
      const auto& a = asked[static_cast<std::size_t>(r.lane)];
      if (r.lane < 0 || r.lane >= kColumns || !a || a->request != r.request) continue;  // an older request
      // The copy for later cards has to be taken before the next line moves r away.
      if (r.lane == StockColumn) StockFigures()[r.model] = r;
      results[static_cast<std::size_t>(r.lane)] = std::move(r);
      arrived = true;
    }
  // Runs even when nothing arrived, because names, the busy state and the compare choice change
  // without a result.
  Refresh();
  if (arrived)
    if (PerformanceCharts* sheet = charts.Get(); sheet && sheet->IsShown()) OpenCharts();
}

void PerformanceCard::Refresh() {
  const bool comparing = compareSlot != 0;
  for (auto& cell : compareCells)
    if (mq::GameObject* o = cell.Get(); o && o->ActiveSelf() != comparing) o->SetActive(comparing);
  for (int c = 0; c < kColumns; ++c)
    if (mq::Text* t = columnTitles[static_cast<std::size_t>(c)].Get()) t->text = ColumnName(static_cast<Column>(c));
  const auto& stock = results[StockColumn];
  for (int c = 0; c < kColumns; ++c) {
    const auto& r = results[static_cast<std::size_t>(c)];
    const bool busy = Measuring(static_cast<Column>(c));
    for (int f = 0; f < kFigures; ++f) {
      mq::Text* t = figureTexts[static_cast<std::size_t>(f)][static_cast<std::size_t>(c)].Get();
      if (!t) continue;
      const Figure figure = static_cast<Figure>(f);
      t->text = r ? FormatFigure(figure, r->figures) : "...";
      mq::Color color = ui_style::Ink();
      // The colours rate a column against stock, so they need both results: green for better, red
      // for worse. The stock column keeps the plain ink.
      if (r && stock && c != StockColumn) {
        const int better = CompareToStock(figure, r->figures, stock->figures);
        if (better < 0) color = mq::Color(0.45f, 0.9f, 0.5f, 1.0f);
        if (better > 0) color = mq::Color(1.0f, 0.45f, 0.4f, 1.0f);
      }
      if (busy) color.a = 0.45f;  // the figures of the record before
      t->color = color;
    }
  }
  const bool measuring = Measuring(SlotColumn) || Measuring(StockColumn) || (comparing && Measuring(CompareColumn));
  if (mq::Text* t = statusText.Get()) t->text = measuring ? "measuring" : "tap for telemetry";
  const std::array<int, 2> others = OtherSlots();
  for (std::size_t i = 0; i < 2; ++i) {
    const int slot = others[i];
    if (mq::Text* t = compareButtonTexts[i].Get())
      t->text = SlotLabel(slotNames[static_cast<std::size_t>(slot)], slot, stockName);
    if (mq::Button* b = compareButtons[i].Get()) ui_style::SetEntryChosen(b, slot == compareSlot);
  }
}

void PerformanceCard::OpenCharts() {
  PerformanceCharts* sheet = charts.Get();
  if (!sheet) return;
  // An entry gets the address of the card's own result, not a copy, and null for a column that has
  // no figures yet.
  const auto entry = [&](Column c) {
    const auto& r = results[static_cast<std::size_t>(c)];
    return PerformanceCharts::Entry{r ? &*r : nullptr, ColumnName(c)};
  };
  sheet->SetData(entry(SlotColumn), entry(StockColumn),
                 compareSlot ? entry(CompareColumn) : PerformanceCharts::Entry{});
  if (!sheet->IsShown()) sheet->Show();
}

void PerformanceCard::OnDestroy() {
  // Joins the worker: the run under way stops at its next step and takes nothing of ours with it.
  worker.reset();
}

}  // namespace mirquenta
