/*
 * Lays out the shared pieces of the tuning pages from ui_style elements and hands back the
 * controls a page has to wire up. PageArea makes the object a page component is added to; Page
 * then fills that object and stores its canvas group, scroll view and explanation card in the
 * component, where ISettingUIContent's show and hide calls find them. Rows, headings and spacers
 * go into the list's content afterwards. Sizes derive from the constants in the header, so
 * changing one of those moves several pieces at once.
 */
#include "tuning/SettingUIBuildParts.h"

#include "common/UiBuild.h"
#include "platform/ui/RectTransform.h"

namespace mirquenta::tuning_build {
namespace style = ui_style;
using namespace ui_build;
using style::ButtonKind;
using style::Sound;

// Anchor and pivot both sit at the middle of the left edge, so `position` is where the text
// begins, measured from the parent's left edge, and a wider `size` only grows to the right.
mq::Text* LeftLabel(mq::GameObject* parent, const std::string& text, mq::Vec2 size, mq::Vec2 position,
                    float fontSize, mq::Color color) {
  mq::Text* label = Label(Element("Label", parent, size, position, mq::Vec2(0.0f, 0.5f)), text, fontSize, color,
                          mq::TextAnchor::MiddleLeft);
  label->GetRectTransform()->pivot = mq::Vec2(0.0f, 0.5f);
  return label;
}

mq::GameObject* Row(mq::GameObject* content, const std::string& name, float height) {
  mq::GameObject* row = Element(name, content, mq::Vec2(kRowWidth, height), mq::Vec2(0.0f));
  // The background takes no pointer hits, so it cannot stand in the way of what lies behind the
  // row.
  Panel(row, style::Raised(), 14.0f)->raycastTarget = false;
  return row;
}

// Unlike Row, this has no background panel, so the text stands directly on the page.
void Heading(mq::GameObject* content, const std::string& text) {
  mq::GameObject* row = Element("Heading", content, mq::Vec2(kRowWidth, 70.0f), mq::Vec2(0.0f));
  mq::Text* label = LeftLabel(row, text, mq::Vec2(kRowWidth - 40.0f, 60.0f), mq::Vec2(8.0f, -4.0f), style::SmallSize,
                              style::Hot());
  label->fontStyle = mq::FontStyle::Bold;
}

mq::Dropdown* DropdownRow(mq::GameObject* content, const std::string& name, const std::string& label,
                          const std::vector<std::string>& options) {
  mq::GameObject* row = Row(content, name, 110.0f);
  // With kRowWidth at 896 the label runs from 30 to 406. The box, 440 wide and centred 250 from
  // the right edge, runs from 426 to 866, which leaves a gap of 20 between them. Widening one
  // means narrowing the other.
  LeftLabel(row, label, mq::Vec2(kRowWidth - 520.0f, 70.0f), mq::Vec2(30.0f, 0.0f));
  mq::GameObject* box = Element("Dropdown", row, mq::Vec2(440.0f, 80.0f), mq::Vec2(-250.0f, 0.0f), mq::Vec2(1.0f, 0.5f));
  mq::Image* background = Panel(box, style::Quiet(), 12.0f);
  auto* dropdown = box->AddComponent<mq::Dropdown>();
  dropdown->targetGraphic = background;
  // The caption ends at 384 of the box's 440 units, just short of the chevron, which starts at
  // 387; longer option names are fitted into that width.
  mq::Text* caption = LeftLabel(box, "", mq::Vec2(360.0f, 70.0f), mq::Vec2(24.0f, 0.0f));
  caption->bestFit = true;
  dropdown->captionText = caption;
  mq::Image* chevron = Panel(Element("Chevron", box, mq::Vec2(34.0f), mq::Vec2(-36.0f, 0.0f), mq::Vec2(1.0f, 0.5f)),
                             style::Ink());
  chevron->sprite.name = "Chevron";
  chevron->raycastTarget = false;
  chevron->GetGameObject().GetTransform().SetLocalEulerAngles(mq::Vec3(0.0f, 0.0f, -90.0f));
  dropdown->listColor = style::Card();
  dropdown->itemHighlightColor = style::WithAlpha(style::Accent(), 0.5f);
  dropdown->checkColor = style::Hot();
  dropdown->itemFontSize = style::BodySize;
  dropdown->itemHeight = 72.0f;
  dropdown->AddOptions(options);
  dropdown->RefreshShownValue();
  // Hooked up after the options are in, so filling the list here cannot play the sound.
  dropdown->onValueChanged.AddListener([](int) { style::Play(Sound::Change); });
  return dropdown;
}

// Builds the box, the highlight and the text, but attaches no edit handler; that is left to the
// caller. The highlight starts fully transparent and is returned so that a page can flash it, as
// SettingUIDrivetrain::Mark does.
FieldParts NumberField(mq::GameObject* parent, const std::string& name, mq::Vec2 size, mq::Vec2 position,
                       mq::Vec2 anchor, mq::InputContentType type) {
  FieldParts parts;
  mq::GameObject* box = Element(name, parent, size, position, anchor);
  mq::Image* background = Panel(box, style::Night(), 12.0f);
  parts.mark = Panel(Stretched("Mark", box), style::WithAlpha(style::Hot(), 0.0f), 12.0f);
  // The highlight stretches over the whole box, so it must stay out of the pointer's way.
  parts.mark->raycastTarget = false;
  parts.field = box->AddComponent<mq::InputField>();
  parts.field->targetGraphic = background;
  parts.field->contentType = type;
  mq::Text* text = Label(Stretched("Text", box), "", style::BodySize, style::Ink(), mq::TextAnchor::MiddleCenter);
  text->GetRectTransform()->Stretch(mq::Vec2(12.0f, 0.0f), mq::Vec2(-12.0f, 0.0f));
  parts.field->textComponent = text;
  return parts;
}

mq::GameObject* Spacer(mq::GameObject* content, float height) {
  return Element("Spacer", content, mq::Vec2(kRowWidth, height), mq::Vec2(0.0f));
}

// The page component must already sit on its panel, because the panel is taken from it and not
// created here. The panel starts at alpha 0 and stays unseen until Show fades it in.
PageParts Page(mq::GameObject* card, ISettingUIContent* page, const std::string& title, const std::string& explain,
               bool withExplain) {
  PageParts parts;
  parts.panel = &page->GetGameObject();
  page->canvasGroup = Group(parts.panel, 0.0f);
  mq::Text* heading = LeftLabel(parts.panel, title, mq::Vec2(600.0f, 70.0f), mq::Vec2(10.0f, kPageHeight / 2 - 40.0f),
                                style::HeadingSize);
  heading->fontStyle = mq::FontStyle::Bold;
  // The panel reaches 430 above and below its centre. The list is 760 high and centred 50 lower,
  // so it runs from 330 down to -430 and stays clear of the heading, whose lower edge is at 355.
  parts.list = style::List(parts.panel, "List", mq::Vec2(kPageWidth, kPageHeight - 100.0f), mq::Vec2(0.0f, -50.0f));
  page->scrollRect = parts.list.scroll;
  (void)card;
  // On this path explainCanvasGroup is left unset and the page has no explanation button.
  if (!withExplain) return parts;
  // The card covers 300 down to -220, below the heading line, so the explanation button stays
  // uncovered while the card is open.
  mq::GameObject* explainPanel = style::Card(parts.panel, "Explain", mq::Vec2(kPageWidth - 80.0f, 520.0f), mq::Vec2(0.0f, 40.0f));
  page->explainCanvasGroup = Group(explainPanel, 0.0f);
  style::Body(explainPanel, "Text", explain, mq::Vec2(kPageWidth - 160.0f, 400.0f), mq::Vec2(0.0f, -20.0f),
              mq::Vec2(0.5f), style::SmallSize, mq::TextAnchor::UpperLeft);
  style::IconButton(explainPanel, "CloseButton", "Cross", 70.0f, mq::Vec2(-50.0f, -50.0f), ButtonKind::Secondary,
                    Sound::Cancel, Call<ISettingUIContent>(page, [](ISettingUIContent& p) { p.HideExplain(); }), 0.0f,
                    mq::Vec2(1.0f, 1.0f));
  style::Button(parts.panel, "ExplainButton", "?", mq::Vec2(80.0f, 70.0f), mq::Vec2(-45.0f, kPageHeight / 2 - 40.0f),
                ButtonKind::Ghost, Sound::Select,
                Call<ISettingUIContent>(page, [](ISettingUIContent& p) { p.ShowExplain(); }), mq::Vec2(1.0f, 0.5f));
  return parts;
}

// Measured from the card's top left corner, the centre lies at 300 + 460 = 760 across and 1040 -
// 430 - 30 = 580 down. That leaves 30 units free at the right and at the bottom, and 150 at the
// top.
mq::GameObject* PageArea(mq::GameObject* card, const std::string& name) {
  return Element(name, card, mq::Vec2(kPageWidth, kPageHeight), mq::Vec2(kPageX + kPageWidth / 2, -(kCardHeight - kPageHeight / 2 - 30.0f)),
                 mq::Vec2(0.0f, 1.0f));
}

style::SliderRow SliderIn(mq::GameObject* content, const std::string& name, const std::string& label,
                          std::function<void(float)> onChange, float stepSize) {
  // The range 0 to 1 is only a start; a page with other units must set its own before loading a
  // value, as SettingUIDrivetrain::Initialize does.
  style::SliderRow row = style::Slider(content, name, label, mq::Vec2(0.0f), kRowWidth, 0.0f, 1.0f, nullptr, nullptr);
  mq::Ref<mq::Slider> slider(row.slider);
  // Makes the click action for one button. It goes through the slider rather than calling
  // `onChange`, so a step is clamped and handled just like a drag. The reference reads as null
  // once the slider is gone, and StepSlider then does nothing.
  auto step = [slider](float delta) {
    return [slider, delta] { StepSlider(slider.Get(), delta); };
  };
  if (auto* minus = row.minusButton->GetComponent<mq::Button>()) minus->onClick.AddListener(step(-stepSize));
  if (auto* plus = row.plusButton->GetComponent<mq::Button>()) plus->onClick.AddListener(step(stepSize));
  row.slider->onValueChanged.AddListener(std::move(onChange));
  return row;
}

}  // namespace mirquenta::tuning_build
