/*
 * Builds the performance card and the telemetry sheet it opens, and hands their texts, images and
 * buttons to the components that drive them. The card is laid out from its top edge down: title,
 * column heads, five figure rows, compare buttons; the sheet comes last. Many texts start empty,
 * and PerformanceCard::Refresh fills the card's own and switches its third column on and off.
 * Positions count from the anchor passed with them and y grows upwards, so steps down from a top
 * edge are negative.
 */
#include "tuning/PerformanceCardBuild.h"

#include <string>

#include "common/UiBuild.h"
#include "menus/UiStyle.h"
#include "platform/ui/RectTransform.h"
#include "tuning/PerformanceCard.h"
#include "tuning/PerformanceCharts.h"
#include "tuning/SettingUI.h"
#include "tuning/SettingUIBuildParts.h"

namespace mirquenta {
namespace {

namespace style = ui_style;
using namespace ui_build;
using tuning_build::Call;
using tuning_build::LeftLabel;

constexpr float kWidth = 600.0f, kHeight = 530.0f;
constexpr float kLabelX = 24.0f;
// Indexed by PerformanceCard::Column, so stock at 297 stands left of the edited slot at 397
// although its index is higher. The compare column ends at 517 + 56 = 573, inside the card's 600.
constexpr float kColumnX[3] = {397.0f, 297.0f, 517.0f};  // centres: slot, stock, compare
constexpr float kColumnWidth = 112.0f;

// x is the cell's centre, counted from the card's left edge, and y runs down from its top. The
// width is fixed, so bestFit makes a long slot name fit.
mq::Text* Cell(mq::GameObject* parent, const std::string& name, const std::string& text, float x, float y, float size,
               mq::Color color = style::Ink()) {
  mq::Text* t = Label(Element(name, parent, mq::Vec2(kColumnWidth, 44.0f), mq::Vec2(x, y), mq::Vec2(0.0f, 1.0f)), text, size,
                      color, mq::TextAnchor::MiddleCenter);
  t->bestFit = true;
  t->raycastTarget = false;
  return t;
}

PerformanceCharts* BuildCharts(mq::GameObject* root) {
  mq::GameObject* panel = Stretched("PerformanceCharts", root);
  auto* charts = panel->AddComponent<PerformanceCharts>();
  charts->canvasGroup = Group(panel, 0.0f);
  style::ScreenFrame frame = style::Screen(panel, "Telemetry", mq::Vec2(1840.0f, 1040.0f),
                                           Call<PerformanceCharts>(charts, [](PerformanceCharts& c) { c.Hide(); }));
  mq::GameObject* card = frame.card;
  for (int i = 0; i < kPerformanceRunCount; ++i) {
    const auto run = static_cast<PerformanceRun>(i);
    // Buttons 200 wide at a step of 215 leave gaps of 15: the first spans 70 to 270, the second
    // 285 to 485.
    mq::GameObject* b = Element(std::string(PerformanceRunName(run)) + "Button", card, mq::Vec2(200.0f, 64.0f),
                                mq::Vec2(170.0f + 215.0f * static_cast<float>(i), -175.0f), mq::Vec2(0.0f, 1.0f));
    // The callback takes `run` by value, as the loop variable is long gone when the button is
    // pressed.
    charts->runButtons[static_cast<std::size_t>(i)] =
        ButtonOn(b, style::Raised(), 12.0f, Call<PerformanceCharts>(charts, [run](PerformanceCharts& c) {
                   style::Play(style::Sound::Select);
                   c.ShowRun(run);
                 }));
    Label(Stretched("Text", b), PerformanceRunName(run), style::SmallSize, style::Ink())->fontStyle = mq::FontStyle::Bold;
  }
  charts->figuresText = LeftLabel(card, "", mq::Vec2(880.0f, 60.0f), mq::Vec2(940.0f, -175.0f), style::SmallSize);
  // LeftLabel takes no anchor, so it is moved to the sheet's top left corner afterwards; the
  // position given above counts from there.
  charts->figuresText->GetRectTransform()->anchorMin = charts->figuresText->GetRectTransform()->anchorMax = mq::Vec2(0.0f, 1.0f);
  charts->figuresText->bestFit = true;
  const float top = -225.0f;
  // One panel's share of the height: 36 for its title, the plot, and a gap of 12 before the next.
  const float row = 36.0f + charts->panelHeight + 12.0f;
  for (int c = 0; c < 2; ++c) {
    PerformanceCharts::ColumnParts& parts = charts->columns[static_cast<std::size_t>(c)];
    mq::GameObject* column = Element("Column" + std::to_string(c), card,
                                     mq::Vec2(charts->fullWidth, 50.0f + row * PerformanceCharts::kPanels + 40.0f),
                                     mq::Vec2(0.0f, top), mq::Vec2(0.5f, 1.0f));
    // With the pivot on the top edge the column hangs down from `top`, whatever its height. The
    // height adds 50 above the panels for the title and 40 below them for the time text.
    column->GetComponent<mq::RectTransform>()->pivot = mq::Vec2(0.5f, 1.0f);
    parts.root = column;
    parts.title = Label(Element("Title", column, mq::Vec2(0.0f, 44.0f), mq::Vec2(0.0f, -22.0f), mq::Vec2(0.5f, 1.0f)), "",
                        style::SmallSize, style::Hot(), mq::TextAnchor::MiddleLeft);
    // Replaces the size and place given to Element: anchored to both sides with no extra width,
    // the title follows the column when that is resized.
    parts.title->GetRectTransform()->Set(mq::Vec2(0.0f, 1.0f), mq::Vec2(1.0f, 1.0f), mq::Vec2(0.5f, 1.0f), mq::Vec2(0.0f, 44.0f));
    parts.title->bestFit = true;
    for (int p = 0; p < PerformanceCharts::kPanels; ++p) {
      // Panel 0 has its title at -50 and its plot at -86; panel 1 starts one `row` further down.
      const float y = -50.0f - row * static_cast<float>(p);
      mq::Text* title = Label(Element("PanelTitle" + std::to_string(p), column, mq::Vec2(0.0f), mq::Vec2(0.0f)), "",
                              style::SmallSize * 0.8f, style::Muted(), mq::TextAnchor::MiddleLeft);
      title->GetRectTransform()->Set(mq::Vec2(0.0f, 1.0f), mq::Vec2(1.0f, 1.0f), mq::Vec2(0.5f, 1.0f), mq::Vec2(0.0f, 34.0f),
                                     mq::Vec2(0.0f, y));
      parts.panelTitles[static_cast<std::size_t>(p)] = title;
      mq::GameObject* plot = Element("Plot" + std::to_string(p), column, mq::Vec2(0.0f), mq::Vec2(0.0f));
      plot->GetComponent<mq::RectTransform>()->Set(mq::Vec2(0.0f, 1.0f), mq::Vec2(1.0f, 1.0f), mq::Vec2(0.5f, 1.0f),
                                                   mq::Vec2(0.0f, charts->panelHeight), mq::Vec2(0.0f, y - 36.0f));
      auto* image = plot->AddComponent<mq::RawImage>();
      image->raycastTarget = false;
      parts.images[static_cast<std::size_t>(p)] = image;
      // The value range at the plot's top and bottom right.
      mq::Text* high = Label(Element("High", plot, mq::Vec2(160.0f, 30.0f), mq::Vec2(-84.0f, -18.0f), mq::Vec2(1.0f, 1.0f)), "",
                             style::SmallSize * 0.7f, style::Muted(), mq::TextAnchor::MiddleRight);
      // A label 160 wide centred 84 in from the right edge leaves a margin of 4, and 30 high
      // centred 18 up leaves 3 below it.
      mq::Text* low = Label(Element("Low", plot, mq::Vec2(160.0f, 30.0f), mq::Vec2(-84.0f, 18.0f), mq::Vec2(1.0f, 0.0f)), "",
                            style::SmallSize * 0.7f, style::Muted(), mq::TextAnchor::MiddleRight);
      parts.highTexts[static_cast<std::size_t>(p)] = high;
      parts.lowTexts[static_cast<std::size_t>(p)] = low;
    }
    mq::Text* time = Label(Element("Time", column, mq::Vec2(0.0f), mq::Vec2(0.0f)), "", style::SmallSize * 0.7f, style::Muted(),
                           mq::TextAnchor::MiddleRight);
    // The last plot ends 12 above this line, the gap counted in `row`, and the 30 high text fits
    // in the 40 left at the column's foot.
    time->GetRectTransform()->Set(mq::Vec2(0.0f, 1.0f), mq::Vec2(1.0f, 1.0f), mq::Vec2(0.5f, 1.0f), mq::Vec2(0.0f, 30.0f),
                                  mq::Vec2(0.0f, -50.0f - row * PerformanceCharts::kPanels));
    parts.timeText = time;
    // Both columns are made at full width in the same place, so the second starts switched off;
    // left on, it would lie over the first.
    if (c == 1) column->SetActive(false);
  }
  return charts;
}

}  // namespace

PerformanceCard* BuildPerformanceCard(mq::GameObject* root, SettingUI* ui) {
  // The position is the card's centre from the screen's top right corner: -330 puts the right edge
  // 30 in, and -30 - 265 = -295 puts the top edge 30 down.
  mq::GameObject* card = style::Card(root, "PerformanceCard", mq::Vec2(kWidth, kHeight), mq::Vec2(-330.0f, -30.0f - kHeight / 2),
                                     mq::Vec2(1.0f, 1.0f));
  auto* perf = card->AddComponent<PerformanceCard>();
  perf->settingUI = ui;
  // The whole card is the way to the charts; the compare buttons lie over it.
  ButtonOn(Stretched("Tap", card), style::WithAlpha(style::Card(), 0.01f), 26.0f,
           Call<PerformanceCard>(perf, [](PerformanceCard& p) {
             style::Play(style::Sound::Select);
             p.OpenCharts();
           }));
  mq::Text* title = LeftLabel(card, "Performance", mq::Vec2(300.0f, 60.0f), mq::Vec2(kLabelX, -50.0f), style::BodySize);
  title->GetRectTransform()->anchorMin = title->GetRectTransform()->anchorMax = mq::Vec2(0.0f, 1.0f);
  title->fontStyle = mq::FontStyle::Bold;
  // Texts made after the tap area lie over it. If they took the pointer, a tap on them would not
  // reach the button that opens the charts; the other plain texts and the row bands have it
  // switched off for the same reason.
  title->raycastTarget = false;
  mq::Text* status = Label(Element("Status", card, mq::Vec2(260.0f, 50.0f), mq::Vec2(-150.0f, -50.0f), mq::Vec2(1.0f, 1.0f)),
                           "", style::SmallSize * 0.85f, style::Hot(), mq::TextAnchor::MiddleRight);
  status->raycastTarget = false;
  perf->statusText = status;

  const float headerY = -105.0f;
  for (int c = 0; c < PerformanceCard::kColumns; ++c) {
    mq::Text* t = Cell(card, "Column" + std::to_string(c), "", kColumnX[c], headerY, style::SmallSize * 0.8f, style::Muted());
    t->fontStyle = mq::FontStyle::Bold;
    perf->columnTitles[static_cast<std::size_t>(c)] = t;
  }
  // The title takes index 5, behind the figure cells 0 to 4 set in the loop below, so Refresh can
  // switch the whole column in one pass.
  perf->compareCells[PerformanceCard::kFigures] = &perf->columnTitles[PerformanceCard::CompareColumn]->GetGameObject();
  for (int f = 0; f < PerformanceCard::kFigures; ++f) {
    const auto figure = static_cast<PerformanceCard::Figure>(f);
    // Rows step by 52, from -157 for the first to -365 for the fifth; bands 48 high leave 4
    // between them.
    const float y = headerY - 52.0f * static_cast<float>(f + 1);
    // Made before the row's label and cells, so that it is drawn behind them.
    mq::GameObject* band = Element("Row" + std::to_string(f), card, mq::Vec2(kWidth - 28.0f, 48.0f), mq::Vec2(0.0f, y),
                                   mq::Vec2(0.5f, 1.0f));
    Panel(band, style::Raised(), 10.0f)->raycastTarget = false;
    mq::Text* label = LeftLabel(card, PerformanceCard::FigureLabel(figure), mq::Vec2(220.0f, 44.0f), mq::Vec2(kLabelX, y),
                                style::SmallSize * 0.85f, style::Muted());
    label->GetRectTransform()->anchorMin = label->GetRectTransform()->anchorMax = mq::Vec2(0.0f, 1.0f);
    label->raycastTarget = false;
    for (int c = 0; c < PerformanceCard::kColumns; ++c) {
      mq::Text* t = Cell(card, "Figure" + std::to_string(f) + "_" + std::to_string(c), "...", kColumnX[c], y,
                         style::SmallSize * 0.85f);
      t->fontStyle = mq::FontStyle::Bold;
      perf->figureTexts[static_cast<std::size_t>(f)][static_cast<std::size_t>(c)] = t;
      if (c == PerformanceCard::CompareColumn) perf->compareCells[static_cast<std::size_t>(f)] = &t->GetGameObject();
    }
  }
  // Compare with another slot of the model.
  const float compareY = headerY - 52.0f * 6.0f - 24.0f;
  // compareY comes to -105 - 312 - 24 = -441; the buttons, 60 high, reach down to -471 on a card
  // of 530.
  mq::Text* compare = LeftLabel(card, "Compare", mq::Vec2(160.0f, 60.0f), mq::Vec2(kLabelX, compareY), style::SmallSize * 0.85f,
                                style::Muted());
  compare->GetRectTransform()->anchorMin = compare->GetRectTransform()->anchorMax = mq::Vec2(0.0f, 1.0f);
  compare->raycastTarget = false;
  for (int i = 0; i < 2; ++i) {
    // Centres at 265 and 480 give spans of 165 to 365 and 380 to 580, 20 short of the card's right
    // edge.
    mq::GameObject* b = Element("CompareButton" + std::to_string(i), card, mq::Vec2(200.0f, 60.0f),
                                mq::Vec2(265.0f + 215.0f * static_cast<float>(i), compareY), mq::Vec2(0.0f, 1.0f));
    // The callback carries the button's index, not a slot number: which slot it means depends on
    // the slot being edited and is worked out at the press.
    perf->compareButtons[static_cast<std::size_t>(i)] =
        ButtonOn(b, style::Raised(), 12.0f, Call<PerformanceCard>(perf, [i](PerformanceCard& p) {
                   style::Play(style::Sound::Change);
                   p.OnCompareButton(i);
                 }));
    mq::Text* t = Label(Stretched("Text", b), "", style::SmallSize * 0.8f, style::Ink());
    // Keeps the text 10 clear of the button's left and right edges, and bestFit works within that
    // narrower box.
    t->GetRectTransform()->Stretch(mq::Vec2(10.0f, 0.0f), mq::Vec2(-10.0f, 0.0f));
    t->bestFit = true;
    perf->compareButtonTexts[static_cast<std::size_t>(i)] = t;
  }
  // The sheet is a child of `root` like the card, and is made after it so that it is drawn over
  // the card when shown.
  perf->charts = BuildCharts(root);
  return perf;
}

}  // namespace mirquenta
