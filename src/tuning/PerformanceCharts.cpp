/*
 * Keeps copies of up to three test results and shows them as one or two columns of charts. SetData
 * stores the copies, Rebuild turns those of the chosen drive into panels and texts and queues each
 * panel, and Update draws one queued plot per call while the sheet is shown. Data that arrives
 * while the sheet is hidden is just stored, and Show rebuilds from it.
 */
#include "tuning/PerformanceCharts.h"

#include <cmath>
#include <cstdio>

#include "common/UIAnimation.h"
#include "menus/UiStyle.h"
#include "platform/render/Texture.h"
#include "platform/ui/RectTransform.h"
#include "tuning/PerformanceCard.h"

namespace mirquenta {

namespace {
// Gives one decimal to fractions below 100 and none otherwise: 12.34 becomes 12.3, 150.6 becomes
// 151.
std::string Number(float v) {
  char b[32];
  if (std::fabs(v) >= 100 || v == std::floor(v)) std::snprintf(b, sizeof b, "%.0f", v);
  else std::snprintf(b, sizeof b, "%.1f", v);
  return b;
}
}  // namespace

void PerformanceCharts::Show() {
  shown = true;
  UIAnimation::FadeIn(canvasGroup.Get());
  Rebuild();
}

// The queue is left as it is, since Update draws nothing while hidden and Show starts a new one.
void PerformanceCharts::Hide() {
  shown = false;
  UIAnimation::FadeOut(canvasGroup.Get());
}

void PerformanceCharts::ShowRun(PerformanceRun value) {
  run = value;
  Rebuild();
}

void PerformanceCharts::SetData(Entry slot, Entry stock, Entry compare) {
  entries = {slot, stock, compare};
  // A copy of each run: the card may take new results while the sheet shows these.
  for (int i = 0; i < 3; ++i) {
    // A missing result leaves the former runs and figures in place, so readers must check this
    // flag before using them.
    has[static_cast<std::size_t>(i)] = entries[static_cast<std::size_t>(i)].result != nullptr;
    if (const auto* r = entries[static_cast<std::size_t>(i)].result) {
      runs[static_cast<std::size_t>(i)] = r->runs;
      figures[static_cast<std::size_t>(i)] = r->figures;
    }
    // The result belongs to the caller, so the pointer is dropped once its contents are copied.
    entries[static_cast<std::size_t>(i)].result = nullptr;
  }
  if (shown) Rebuild();
}

void PerformanceCharts::Rebuild() {
  for (std::size_t i = 0; i < runButtons.size(); ++i)
    if (mq::Button* b = runButtons[i].Get()) ui_style::SetEntryChosen(b, static_cast<int>(i) == static_cast<int>(run));
  const bool two = has[2];
  const std::vector<mq::telemetry::Sample>* stock = has[1] ? &RunSamples(runs[1], run) : nullptr;
  pending.clear();
  for (int c = 0; c < 2; ++c) {
    ColumnParts& col = columns[static_cast<std::size_t>(c)];
    const bool used = c == 0 || two;
    if (mq::GameObject* root = col.root.Get()) {
      root->SetActive(used);
      if (auto* rect = root->GetComponent<mq::RectTransform>()) {
        rect->sizeDelta.x = two ? halfWidth : fullWidth;
        // With a half width of 835 the columns sit at -432.5 and 432.5, which leaves 30 between
        // them if their pivots are equal.
        rect->SetAnchoredPosition(mq::Vec2(two ? (c == 0 ? -(halfWidth / 2 + 15) : halfWidth / 2 + 15) : 0.0f,
                                           rect->AnchoredPosition().y));
      }
    }
    std::vector<ChartPanel>& list = panels[static_cast<std::size_t>(c)];
    list.clear();
    if (!used) continue;
    // The second column shows entry 2, as entry 1 is the stock run drawn behind both columns.
    const std::size_t who = c == 0 ? 0 : 2;
    const std::vector<mq::telemetry::Sample>* slot = has[who] ? &RunSamples(runs[who], run) : nullptr;
    list = BuildRunPanels(slot, stock);
    if (mq::Text* t = col.title.Get())
      t->text = entries[who].name + "  (full)   against   " + entries[1].name + "  (faint)";
    for (int p = 0; p < kPanels && p < static_cast<int>(list.size()); ++p) {
      const ChartPanel& panel = list[static_cast<std::size_t>(p)];
      if (mq::Text* t = col.panelTitles[static_cast<std::size_t>(p)].Get()) t->text = panel.title;
      if (mq::Text* t = col.highTexts[static_cast<std::size_t>(p)].Get()) t->text = Number(panel.high);
      if (mq::Text* t = col.lowTexts[static_cast<std::size_t>(p)].Get()) t->text = Number(panel.low);
      pending.emplace_back(c, p);
    }
    // The limits of 40 and 8 must match the grid spacing in DrawChartPanel.
    if (mq::Text* t = col.timeText.Get())
      t->text = list.empty() ? "" : "time: 0 to " + Number(list[0].timeEnd) + " s (grid lines every " +
                                        (list[0].timeEnd > 40 ? "10" : list[0].timeEnd > 8 ? "5" : "1") + " s)";
  }
  // The figures the drive shown gives, for each record.
  if (mq::Text* t = figuresText.Get()) {
    using F = PerformanceCard::Figure;
    std::vector<F> shownFigures;
    switch (run) {
      case PerformanceRun::Launch: shownFigures = {F::To100, F::TopSpeed}; break;
      case PerformanceRun::Braking: shownFigures = {F::Brake100}; break;
      case PerformanceRun::Skidpad: shownFigures = {F::Skidpad}; break;
      case PerformanceRun::Course: shownFigures = {F::Course}; break;
    }
    std::string text;
    // The stock figures come last, after both slots.
    for (std::size_t i : {std::size_t{0}, std::size_t{2}, std::size_t{1}}) {
      if (!has[i]) continue;
      if (!text.empty()) text += "      ";
      text += entries[i].name + ":";
      for (F f : shownFigures) text += std::string(" ") + PerformanceCard::FormatFigure(f, figures[i], true);
    }
    t->text = text;
  }
}

void PerformanceCharts::DrawNext() {
  if (pending.empty()) return;
  // The pair is copied, not referenced, because the erase below would put the next one in its
  // place.
  const auto [c, p] = pending.front();
  // Removed before the checks below, so a panel without an image cannot hold up the queue.
  pending.erase(pending.begin());
  ColumnParts& col = columns[static_cast<std::size_t>(c)];
  mq::RawImage* image = col.images[static_cast<std::size_t>(p)].Get();
  const std::vector<ChartPanel>& list = panels[static_cast<std::size_t>(c)];
  if (!image || p >= static_cast<int>(list.size())) return;
  const float width = has[2] ? halfWidth : fullWidth;
  image->texture = mq::Texture2D::FromBitmap(
      DrawChartPanel(list[static_cast<std::size_t>(p)], static_cast<int>(width), static_cast<int>(panelHeight)));
}

void PerformanceCharts::Update() {
  if (shown) DrawNext();
}

}  // namespace mirquenta
