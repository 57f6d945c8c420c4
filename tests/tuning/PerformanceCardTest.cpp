// The performance card on the tuning screen: it measures the slot's record and the stock record
// on its worker, shows "measuring" and restarts when the record changes (not for its name or
// paint), calls its runs off when the screen closes and is destroyed cleanly mid-run, compares
// another slot of the model, and its charts hold the steps of the runs it measured.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>
#include <thread>

#include "TuningScreenFixture.h"
#include "storage/PlayerPrefsEx.h"
#include "tuning/PerformanceCard.h"
#include "tuning/PerformanceChart.h"
#include "tuning/PerformanceCharts.h"
#include "vehicle/GVehicleContext.h"
#include "vehicle/GVehicleSettingPreset.h"

namespace mirquenta {
namespace {

using mq::telemetry::Sample;

class PerformanceCardTest : public TuningScreen {
 protected:
  PerformanceCard* Card() { return mq::FindObjectOfType<PerformanceCard>(); }
  // Frames until nothing is measured any more (the worker runs in real time beside them).
  bool Settle(double seconds = 240.0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      Run(0.02f);
      PerformanceCard* card = Card();
      if (card && !card->Measuring(PerformanceCard::SlotColumn) && !card->Measuring(PerformanceCard::StockColumn) &&
          !card->Measuring(PerformanceCard::CompareColumn) && card->Result(PerformanceCard::SlotColumn)) {
        Run(0.02f);
        return true;
      }
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  }
  // A record as the card hands it to the drives: without its name and paint, which change no figure.
  static GVehicleSetting AsDriven(GVehicleSetting s) {
    const GVehicleSetting unpainted{};
    s.SettingName.clear();
    s.BodyColor = unpainted.BodyColor;
    s.BodyMaterialMetallic = unpainted.BodyMaterialMetallic;
    s.BodyMaterialSmoothness = unpainted.BodyMaterialSmoothness;
    s.WheelColor = unpainted.WheelColor;
    s.WheelGloss = unpainted.WheelGloss;
    return s;
  }
};

TEST_F(PerformanceCardTest, MeasuresTheSlotAgainstStockAndMeasuresAgainWhenTheRecordChanges) {
  PerformanceCard* card = Card();
  ASSERT_NE(card, nullptr);
  ASSERT_TRUE(Settle());
  const auto& stock = card->Result(PerformanceCard::StockColumn);
  const auto& slot = card->Result(PerformanceCard::SlotColumn);
  ASSERT_TRUE(stock && slot);
  EXPECT_EQ(stock->record, AsDriven(*GVehicleSettingPreset::Get(GVehicleName::tgt86)));
  EXPECT_EQ(slot->record, AsDriven(Record()));
  EXPECT_EQ(card->statusText->text, "tap for telemetry");
  for (int f = 0; f < PerformanceCard::kFigures; ++f) {
    const auto figure = static_cast<PerformanceCard::Figure>(f);
    EXPECT_EQ(card->figureTexts[f][PerformanceCard::SlotColumn]->text, PerformanceCard::FormatFigure(figure, slot->figures));
    EXPECT_EQ(card->figureTexts[f][PerformanceCard::StockColumn]->text, PerformanceCard::FormatFigure(figure, stock->figures));
  }
  const int started = card->Worker()->RunsStarted();

  // A renamed or repainted slot is the same car: nothing is measured again and the figures stay.
  const auto shown = [&] {
    std::vector<std::string> texts;
    for (int f = 0; f < PerformanceCard::kFigures; ++f) texts.push_back(card->figureTexts[f][PerformanceCard::SlotColumn]->text);
    return texts;
  };
  const std::vector<std::string> before = shown();
  const std::vector<std::function<void(GVehicleSetting&)>> sameCar = {
      [](GVehicleSetting& s) { s.SettingName = "renamed"; },
      [](GVehicleSetting& s) { s.BodyColor = mq::Color(0.9f, 0.1f, 0.2f, 1.0f); },
      [](GVehicleSetting& s) { s.BodyMaterialMetallic = 0.9f, s.BodyMaterialSmoothness = 0.2f; },
      [](GVehicleSetting& s) { s.WheelColor = mq::Color(0.1f, 0.1f, 0.1f, 1.0f), s.WheelGloss = 0.7f; },
  };
  for (std::size_t i = 0; i < sameCar.size(); ++i) {
    sameCar[i](Record());
    Run(0.1f);
    EXPECT_FALSE(card->Measuring(PerformanceCard::SlotColumn)) << "change " << i;
    EXPECT_EQ(card->Worker()->RunsStarted(), started) << "change " << i;
    EXPECT_EQ(shown(), before) << "change " << i;
    EXPECT_EQ(card->statusText->text, "tap for telemetry") << "change " << i;
  }

  // Two changes in a row: the card shows "measuring", and the figures in the end are the last record's.
  const float stockFinal = Record().DifferentialGearRatio;
  Record().DifferentialGearRatio = stockFinal * 1.1f;
  Run(0.02f);
  EXPECT_TRUE(card->Measuring(PerformanceCard::SlotColumn));
  EXPECT_EQ(card->statusText->text, "measuring");
  Record().DifferentialGearRatio = stockFinal * 1.3f;  // a shorter final drive
  Run(0.02f);
  ASSERT_TRUE(Settle());
  const auto& tuned = card->Result(PerformanceCard::SlotColumn);
  ASSERT_TRUE(tuned);
  EXPECT_FLOAT_EQ(tuned->record.DifferentialGearRatio, stockFinal * 1.3f);
  EXPECT_LT(tuned->figures.to100, stock->figures.to100);
  EXPECT_LT(tuned->figures.topSpeedKmh, stock->figures.topSpeedKmh);
  // The stock record was not measured again.
  EXPECT_LE(card->Worker()->RunsStarted(), started + 2);
  // Better than stock in green, worse in red.
  EXPECT_GT(card->figureTexts[PerformanceCard::To100][PerformanceCard::SlotColumn]->color.g,
            card->figureTexts[PerformanceCard::To100][PerformanceCard::SlotColumn]->color.r);
  EXPECT_GT(card->figureTexts[PerformanceCard::TopSpeed][PerformanceCard::SlotColumn]->color.r,
            card->figureTexts[PerformanceCard::TopSpeed][PerformanceCard::SlotColumn]->color.g);
}

TEST_F(PerformanceCardTest, ClosingCallsTheRunsOffAndDestroyingTheScreenMidRunIsClean) {
  PerformanceCard* card = Card();
  ASSERT_NE(card, nullptr);
  Run(0.02f);
  ASSERT_TRUE(card->Measuring(PerformanceCard::SlotColumn) || card->Measuring(PerformanceCard::StockColumn));
  screen->ShowGarageUI();
  Run(0.02f);
  EXPECT_FALSE(card->Measuring(PerformanceCard::SlotColumn));
  EXPECT_FALSE(card->Measuring(PerformanceCard::StockColumn));
  // Opened again, it measures again; destroyed mid-run, the worker stops and is joined.
  screen->Open();
  Run(0.1f);
  Record().Weight += 150;
  Run(0.02f);
  ASSERT_TRUE(Card()->Measuring(PerformanceCard::SlotColumn) || Card()->Measuring(PerformanceCard::StockColumn));
  mq::Destroy(&screen->GetGameObject());
  screen = nullptr;
  Run(0.1f);
  EXPECT_EQ(Card(), nullptr);
}

TEST_F(PerformanceCardTest, ComparesAnotherStoredSlotOfTheModelAsAThirdColumn) {
  GVehicleSetting second = *GVehicleSettingPreset::Get(GVehicleName::tgt86);
  second.SettingName = "long legs";
  second.DifferentialGearRatio *= 0.8f;
  PlayerPrefsEx::SetObject(GVehicleContext::GetSettingPrefsKey(GVehicleName::tgt86) + "2", second);
  Open(GVehicleName::tgt86, 1);
  PerformanceCard* card = Card();
  ASSERT_NE(card, nullptr);
  Run(0.02f);
  EXPECT_EQ(card->OtherSlots(), (std::array<int, 2>{2, 3}));
  EXPECT_EQ(card->compareButtonTexts[0]->text, "Slot 2 · long legs");
  EXPECT_EQ(card->compareButtonTexts[1]->text, "Slot 3");  // never stored: the stock record
  EXPECT_FALSE(card->compareCells[0]->ActiveSelf());
  card->SetCompareSlot(1);  // the slot being edited is no other slot
  EXPECT_EQ(card->CompareSlot(), 0);
  card->OnCompareButton(0);
  EXPECT_EQ(card->CompareSlot(), 2);
  EXPECT_TRUE(card->compareCells[0]->ActiveSelf());
  EXPECT_EQ(card->columnTitles[PerformanceCard::CompareColumn]->text, "Slot 2 · long legs");
  ASSERT_TRUE(Settle());
  const auto& compare = card->Result(PerformanceCard::CompareColumn);
  ASSERT_TRUE(compare);
  EXPECT_EQ(compare->record, AsDriven(second));
  EXPECT_GT(compare->figures.topSpeedKmh, card->Result(PerformanceCard::StockColumn)->figures.topSpeedKmh);
  EXPECT_EQ(card->figureTexts[PerformanceCard::TopSpeed][PerformanceCard::CompareColumn]->text,
            PerformanceCard::FormatFigure(PerformanceCard::TopSpeed, compare->figures));
  // The same button again stops comparing.
  card->OnCompareButton(0);
  EXPECT_EQ(card->CompareSlot(), 0);
  EXPECT_FALSE(card->compareCells[0]->ActiveSelf());
}

// Each series of each panel against the run it was drawn from.
void ExpectPanelsHoldTheRun(const std::vector<ChartPanel>& panels, const std::vector<Sample>& slot,
                            const std::vector<Sample>& stock) {
  ASSERT_EQ(panels.size(), 4u);
  // Stock first (faint), then the slot: speed, rpm, 2 axles' slip, 4 wheel loads each.
  const std::size_t counts[4] = {1, 1, 2, 4};
  for (std::size_t p = 0; p < 4; ++p) {
    SCOPED_TRACE(panels[p].title);
    ASSERT_EQ(panels[p].series.size(), 2 * counts[p]);
    for (std::size_t k = 0; k < panels[p].series.size(); ++k) {
      const ChartSeries& s = panels[p].series[k];
      const bool faint = k < counts[p];
      EXPECT_EQ(s.faint, faint);
      const std::vector<Sample>& run = faint ? stock : slot;
      const std::size_t index = k % counts[p];
      ASSERT_EQ(s.value.size(), run.size());
      for (std::size_t i = 0; i < run.size(); i += 37) {
        EXPECT_FLOAT_EQ(s.time[i], static_cast<float>(run[i].time - run.front().time));
        double expected = 0;
        switch (p) {
          case 0: expected = run[i].speedKmh; break;
          case 1: expected = run[i].rpm; break;
          case 2: {
            const int a = static_cast<int>(index) * 2;
            expected = 0.5 * (CombinedSlipPercent(run[i], a) + CombinedSlipPercent(run[i], a + 1));
            break;
          }
          default: expected = run[i].load[index]; break;
        }
        EXPECT_FLOAT_EQ(s.value[i], static_cast<float>(expected)) << "step " << i;
      }
    }
    EXPECT_LE(panels[p].low, 0.0f);
    EXPECT_GT(panels[p].timeEnd, 0.0f);
  }
}

TEST_F(PerformanceCardTest, TheChartsHoldTheStepsOfTheLastRunsAndDrawEveryPanel) {
  PerformanceCard* card = Card();
  ASSERT_NE(card, nullptr);
  Record().GVehicleTireRear = GVehicleTire::Sports_Soft;
  ASSERT_TRUE(Settle());
  PerformanceCharts* charts = card->charts.Get();
  ASSERT_NE(charts, nullptr);
  card->OpenCharts();
  EXPECT_TRUE(charts->IsShown());
  const auto& slot = card->Result(PerformanceCard::SlotColumn)->runs;
  const auto& stock = card->Result(PerformanceCard::StockColumn)->runs;
  for (int r = 0; r < kPerformanceRunCount; ++r) {
    const auto run = static_cast<PerformanceRun>(r);
    SCOPED_TRACE(PerformanceRunName(run));
    charts->ShowRun(run);
    ExpectPanelsHoldTheRun(charts->Panels(0), RunSamples(slot, run), RunSamples(stock, run));
    EXPECT_TRUE(charts->Panels(1).empty());
  }
  // One panel a frame until all four are drawn at the column's width.
  EXPECT_TRUE(charts->Drawing());
  Run(0.1f);
  EXPECT_FALSE(charts->Drawing());
  for (const auto& image : charts->columns[0].images) {
    ASSERT_TRUE(image->texture);
    EXPECT_EQ(image->texture->Width(), static_cast<int>(charts->fullWidth));
  }
  EXPECT_FALSE(charts->columns[1].root->ActiveSelf());
  charts->Hide();
  EXPECT_FALSE(charts->IsShown());
}

TEST(PerformanceChart, PanelsOfOneRunAloneAndOfNone) {
  std::vector<Sample> run(5);
  for (int i = 0; i < 5; ++i) {
    run[i].time = 3.0 + 0.02 * i;
    run[i].speedKmh = 10.0 * i;
    run[i].slipRatio[2] = 0.1;
    run[i].slipAngle[2] = 45.0;
  }
  const std::vector<ChartPanel> panels = BuildRunPanels(&run, nullptr);
  ASSERT_EQ(panels.size(), 4u);
  EXPECT_EQ(panels[0].series.size(), 1u);
  EXPECT_FLOAT_EQ(panels[0].timeEnd, 1.0f);  // never shorter than a second
  EXPECT_FLOAT_EQ(panels[0].high, 40.0f);
  // The combined slip of a wheel at 10 % slip ratio and 45 degrees is |(0.1, 1)|.
  EXPECT_NEAR(CombinedSlipPercent(run[0], 2), 100.0 * std::hypot(0.1, 1.0), 1e-9);
  EXPECT_FLOAT_EQ(panels[2].high, 40.0f);  // slip shown up to 40 %
  const mq::Bitmap picture = DrawChartPanel(panels[0], 300, 80);
  EXPECT_EQ(picture.width, 300);
  EXPECT_EQ(picture.height, 80);
  for (const ChartPanel& p : BuildRunPanels(nullptr, nullptr)) EXPECT_TRUE(p.series.empty());
}

}  // namespace
}  // namespace mirquenta
