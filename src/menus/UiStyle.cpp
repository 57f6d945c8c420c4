/*
 * Holds the look of the menus: the palette, the click sounds and the builders for cards, buttons,
 * switches, sliders and lists. The builders put together elements from ui_build, colour them from
 * the palette functions here and return what the caller still has to fill or connect. Larger
 * pieces use smaller ones: Screen is made of Card, Title and IconButton, and Slider takes its two
 * step buttons from IconButton. Click handlers pass through WithSound, so the sound is part of the
 * button and callers need not play it.
 */
#include "menus/UiStyle.h"

#include "common/TovikColor.h"
#include "common/UiBuild.h"
#include "audio/UISound.h"
#include "platform/ui/RectTransform.h"

namespace mirquenta::ui_style {

using namespace ui_build;

// Replaces the alpha and does not multiply it: Shade() with 0.5 gives 0.5, not 0.31.
mq::Color WithAlpha(mq::Color color, float alpha) { return mq::Color(color.r, color.g, color.b, alpha); }

mq::Color Ink() { return mq::Color(0.93f, 0.94f, 0.96f, 1.0f); }
mq::Color Muted() { return mq::Color(0.62f, 0.66f, 0.76f, 1.0f); }
mq::Color Night() { return mq::Color(0.04f, 0.05f, 0.08f, 1.0f); }
mq::Color Card() { return mq::Color(0.11f, 0.13f, 0.18f, 1.0f); }
mq::Color Raised() { return mq::Color(0.17f, 0.19f, 0.25f, 1.0f); }
// Accent and Hot come from the shared TovikColor palette, so a change there recolours the stripes,
// primary buttons and underlines built here.
mq::Color Accent() { return TovikColor::UIPurple(); }
mq::Color Hot() { return TovikColor::Orange(); }
mq::Color Quiet() { return mq::Color(0.30f, 0.32f, 0.38f, 1.0f); }
// At an alpha of 0.62 about 38 percent of what lies behind remains visible.
mq::Color Shade() { return mq::Color(0.0f, 0.0f, 0.0f, 0.62f); }

// Without a UISound instance the call is silent, so the controls also work in a scene that has no
// sound object.
void Play(Sound sound) {
  if (sound == Sound::None) return;
  UISound* ui = UISound::Instance();
  if (!ui) return;
  switch (sound) {
    case Sound::Select: ui->PlaySelectClip(); break;
    case Sound::Change: ui->PlayChangeClip(); break;
    case Sound::Cancel: ui->PlayCancelClip(); break;
    case Sound::None: break;
  }
}

namespace {
mq::Color KindColor(ButtonKind kind) {
  switch (kind) {
    case ButtonKind::Primary: return Accent();
    case ButtonKind::Secondary: return Quiet();
    case ButtonKind::Ghost: return WithAlpha(Raised(), 0.9f);
  }
  // Reached just for a value outside the enum; such a button gets the quiet colour.
  return Quiet();
}

// The returned closure owns the handler, so the caller's copy need not outlive the call. The sound
// comes first, before the handler can change the screen, and a button with an empty handler still
// sounds.
std::function<void()> WithSound(Sound sound, std::function<void()> onClick) {
  return [sound, onClick = std::move(onClick)] {
    Play(sound);
    if (onClick) onClick();
  };
}

// Null when the object has no RectTransform.
mq::RectTransform* Rect(mq::GameObject* object) { return object->GetComponent<mq::RectTransform>(); }
}  // namespace

mq::Text* Title(mq::GameObject* parent, const std::string& name, const std::string& text, mq::Vec2 size,
                mq::Vec2 position, mq::Vec2 anchor) {
  mq::Text* label = Label(Element(name, parent, size, position, anchor), text, TitleSize, Ink());
  label->fontStyle = mq::FontStyle::Bold;
  return label;
}

// Unlike Title, the size and alignment are left to the caller, and the font style stays as Label
// sets it.
mq::Text* Body(mq::GameObject* parent, const std::string& name, const std::string& text, mq::Vec2 size,
               mq::Vec2 position, mq::Vec2 anchor, float fontSize, mq::TextAnchor alignment) {
  return Label(Element(name, parent, size, position, anchor), text, fontSize, Ink(), alignment);
}

mq::GameObject* Card(mq::GameObject* parent, const std::string& name, mq::Vec2 size, mq::Vec2 position,
                     mq::Vec2 anchor) {
  mq::GameObject* card = Element(name, parent, size, position, anchor);
  Panel(card, Card(), 26.0f);
  // The stripe is 52 narrower than the card, 26 at either end: on a card 1100 wide it is 1048. It
  // takes no touches, so it never stands between the pointer and the card.
  Panel(Element("Stripe", card, mq::Vec2(size.x - 52.0f, 8.0f), mq::Vec2(0.0f, -5.0f), mq::Vec2(0.5f, 1.0f)), Accent(),
        4.0f)
      ->raycastTarget = false;
  return card;
}

mq::GameObject* Button(mq::GameObject* parent, const std::string& name, const std::string& label, mq::Vec2 size,
                       mq::Vec2 position, ButtonKind kind, Sound sound, std::function<void()> onClick,
                       mq::Vec2 anchor) {
  mq::GameObject* button = Element(name, parent, size, position, anchor);
  // The handler is moved on into the sound wrapper, so `onClick` must not be used after this line.
  ButtonOn(button, KindColor(kind), 14.0f, WithSound(sound, std::move(onClick)));
  mq::Text* text = Label(Stretched("Text", button), label, ButtonTextSize, Ink());
  text->fontStyle = mq::FontStyle::Bold;
  text->bestFit = true;
  return button;
}

// The icon is 46 percent of the button's size, about 38.6 for a button of 84. The rotation is set
// on the icon object alone, so the button's own shape stays upright; this lets one chevron serve
// both directions.
mq::GameObject* IconButton(mq::GameObject* parent, const std::string& name, const std::string& shape, float size,
                           mq::Vec2 position, ButtonKind kind, Sound sound, std::function<void()> onClick,
                           float degrees, mq::Vec2 anchor) {
  mq::GameObject* button = Element(name, parent, mq::Vec2(size), position, anchor);
  ButtonOn(button, KindColor(kind), 14.0f, WithSound(sound, std::move(onClick)));
  mq::GameObject* icon = Element("Icon", button, mq::Vec2(size * 0.46f), mq::Vec2(0.0f));
  icon->GetTransform().SetLocalEulerAngles(mq::Vec3(0.0f, 0.0f, degrees));
  mq::Image* image = Panel(icon, Ink());
  // The shape is chosen by name, through the sprite, with no texture set here.
  image->sprite.name = shape;
  image->raycastTarget = false;
  return button;
}

ScreenFrame Screen(mq::GameObject* panel, const std::string& title, mq::Vec2 cardSize, std::function<void()> onClose) {
  ScreenFrame frame;
  Panel(Stretched("Shade", panel), Shade());  // takes the taps around the card
  frame.card = Card(panel, "Card", cardSize, mq::Vec2(0.0f));
  // The title is 260 narrower than the card, 130 at either side. The close button, 84 wide and
  // centred 62 from the right edge, reaches 104 inwards and so stays clear of it.
  frame.title = Title(frame.card, "Title", title, mq::Vec2(cardSize.x - 260.0f, 90.0f), mq::Vec2(0.0f, -70.0f),
                      mq::Vec2(0.5f, 1.0f));
  Panel(Element("Underline", frame.card, mq::Vec2(120.0f, 6.0f), mq::Vec2(0.0f, -124.0f), mq::Vec2(0.5f, 1.0f)), Hot(),
        3.0f)
      ->raycastTarget = false;
  // With an empty handler no close button is made, so the screen needs another way out.
  if (onClose)
    frame.closeButton = IconButton(frame.card, "CloseButton", "Cross", 84.0f, mq::Vec2(-62.0f, -66.0f),
                                   ButtonKind::Secondary, Sound::Cancel, std::move(onClose), 0.0f, mq::Vec2(1.0f, 1.0f));
  return frame;
}

// A row with the label on the left and the box on the right. At a width of 900 the label runs from
// 30 to 760 and the box from 812 to 876.
mq::Toggle* Switch(mq::GameObject* parent, const std::string& name, const std::string& label, mq::Vec2 position,
                   float width) {
  mq::GameObject* row = Element(name, parent, mq::Vec2(width, 96.0f), position);
  Panel(row, Raised(), 14.0f);
  mq::Text* text = Label(Element("Label", row, mq::Vec2(width - 170.0f, 80.0f), mq::Vec2(30.0f, 0.0f), mq::Vec2(0.0f, 0.5f)),
                         label, BodySize, Ink(), mq::TextAnchor::MiddleLeft);
  // With the pivot on the left edge, the 30 in the position is the label's left margin and not its
  // centre.
  text->GetRectTransform()->pivot = mq::Vec2(0.0f, 0.5f);
  // The toggle sits on the row and not on the box, so it belongs to the panel that lies under the
  // label as well.
  auto* toggle = row->AddComponent<mq::Toggle>();
  mq::GameObject* box = Element("Box", row, mq::Vec2(64.0f), mq::Vec2(-56.0f, 0.0f), mq::Vec2(1.0f, 0.5f));
  mq::Image* boxImage = Panel(box, Quiet(), 12.0f);
  mq::Image* mark = Panel(Element("Check", box, mq::Vec2(50.0f), mq::Vec2(0.0f)), Accent());
  mark->sprite.name = "Check";
  mark->raycastTarget = false;
  // The two graphics have different roles: the box is the toggle's target graphic, while the mark
  // is the one that stands for its value.
  toggle->targetGraphic = boxImage;
  toggle->graphic = mark;
  // Hangs on the value change and not on a click, so a caller's own listener can be added beside
  // it.
  toggle->onValueChanged.AddListener([](bool) { Play(Sound::Change); });
  return toggle;
}

// Builds the row without connecting its parts: the step buttons run the caller's handlers, and
// nothing here listens to the slider or writes the value text. The caller has to do both.
SliderRow Slider(mq::GameObject* parent, const std::string& name, const std::string& label, mq::Vec2 position,
                 float width, float min, float max, std::function<void()> onMinus, std::function<void()> onPlus) {
  SliderRow result;
  // The label and the value on the first line, minus, track and plus across the second.
  result.row = Element(name, parent, mq::Vec2(width, 170.0f), position);
  Panel(result.row, Raised(), 14.0f)->raycastTarget = false;
  mq::Text* text = Label(Element("Label", result.row, mq::Vec2(width - 200.0f, 60.0f), mq::Vec2(30.0f, 42.0f), mq::Vec2(0.0f, 0.5f)),
                         label, BodySize, Ink(), mq::TextAnchor::MiddleLeft);
  text->GetRectTransform()->pivot = mq::Vec2(0.0f, 0.5f);
  const float line = -32.0f;
  // At a width of 900 the track runs from 130 to 770, 640 wide. The minus button covers 26 to 102
  // and the plus button 798 to 874, which leaves 28 on either side of the track.
  const float trackLeft = 130.0f;
  const float trackRight = width - 130.0f;
  const float trackWidth = trackRight - trackLeft;
  result.minusButton = IconButton(result.row, "MinusButton", "Chevron", 76.0f, mq::Vec2(64.0f, line),
                                  ButtonKind::Secondary, Sound::Change, std::move(onMinus), 180.0f, mq::Vec2(0.0f, 0.5f));
  // Anchored to the left edge like the minus button, so its x is counted across the full width.
  result.plusButton = IconButton(result.row, "PlusButton", "Chevron", 76.0f, mq::Vec2(width - 64.0f, line),
                                 ButtonKind::Secondary, Sound::Change, std::move(onPlus), 0.0f, mq::Vec2(0.0f, 0.5f));

  mq::GameObject* sliderObject =
      Element("Slider", result.row, mq::Vec2(trackWidth, 80.0f), mq::Vec2(trackLeft + trackWidth * 0.5f, line),
              mq::Vec2(0.0f, 0.5f));
  Panel(sliderObject, mq::Color(0, 0, 0, 0));  // the whole height takes touches
  Panel(Element("Track", sliderObject, mq::Vec2(trackWidth, 14.0f), mq::Vec2(0.0f)), Quiet(), 7.0f)->raycastTarget = false;
  // The fill and the handle each get an area of the track's size as parent, so both are measured
  // against the same length.
  mq::GameObject* fillArea = Element("FillArea", sliderObject, mq::Vec2(trackWidth, 14.0f), mq::Vec2(0.0f));
  mq::GameObject* fill = Stretched("Fill", fillArea);
  Panel(fill, Accent(), 7.0f)->raycastTarget = false;
  mq::GameObject* handleArea = Element("HandleArea", sliderObject, mq::Vec2(trackWidth, 14.0f), mq::Vec2(0.0f));
  mq::GameObject* handle = Element("Handle", handleArea, mq::Vec2(44.0f), mq::Vec2(0.0f));
  Panel(handle, Ink(), 22.0f);
  result.slider = sliderObject->AddComponent<mq::Slider>();
  // The slider needs both rects and its target graphic from the objects above, so it is set up
  // after them.
  result.slider->fillRect = Rect(fill);
  result.slider->handleRect = Rect(handle);
  result.slider->targetGraphic = handle->GetComponent<mq::Image>();
  result.slider->SetRange(min, max);
  // Values are whole steps: a range of 0 to 10 has eleven positions.
  result.slider->SetWholeNumbers(true);

  result.valueText = Label(Element("Value", result.row, mq::Vec2(160.0f, 60.0f), mq::Vec2(-30.0f, 42.0f), mq::Vec2(1.0f, 0.5f)),
                           "", BodySize, Ink(), mq::TextAnchor::MiddleRight);
  // With the pivot on the right edge, numbers of different length end at the same margin of 30.
  result.valueText->GetRectTransform()->pivot = mq::Vec2(1.0f, 0.5f);
  result.valueText->fontStyle = mq::FontStyle::Bold;
  return result;
}

// Three parts work together: the view clips and takes the drags, the content holds the entries,
// and the scroll moves the content. Entries belong under `content`; placed directly under the view
// they would neither be stacked nor scroll.
ScrollList List(mq::GameObject* parent, const std::string& name, mq::Vec2 size, mq::Vec2 position, float spacing,
                mq::Vec2 anchor) {
  ScrollList list;
  list.view = Element(name, parent, size, position, anchor);
  Panel(list.view, WithAlpha(Night(), 0.55f), 14.0f);  // the view itself takes the drags
  list.view->AddComponent<mq::RectMask2D>();
  list.content = mq::GameObject::Create("Content", &list.view->GetTransform());
  // Anchored along the view's top edge with the pivot at the top, so added height extends
  // downwards and the first entry stays at the top.
  list.content->AddComponent<mq::RectTransform>()->Set(mq::Vec2(0.0f, 1.0f), mq::Vec2(1.0f, 1.0f), mq::Vec2(0.5f, 1.0f),
                                                        mq::Vec2(0.0f, 0.0f));
  list.stack = list.content->AddComponent<mq::VerticalLayoutGroup>();
  list.stack->spacing = spacing;
  list.stack->paddingLeft = list.stack->paddingRight = 12.0f;
  list.stack->paddingTop = list.stack->paddingBottom = 12.0f;
  list.scroll = list.view->AddComponent<mq::ScrollRect>();
  list.scroll->content = Rect(list.content);
  // Vertical scrolling only, since the content is anchored across the view's full width.
  list.scroll->horizontal = false;
  list.scroll->vertical = true;
  return list;
}

// Sets a height but no position, because in a List the content's layout group stacks the entries.
// The Raised colour is the one SetEntryChosen gives an entry that is not chosen, so a new entry
// starts unmarked.
mq::Button* ListEntry(mq::GameObject* content, const std::string& name, const std::string& label, float height,
                      std::function<void()> onClick) {
  mq::GameObject* entry = mq::GameObject::Create(name, &content->GetTransform());
  entry->AddComponent<mq::RectTransform>()->sizeDelta = mq::Vec2(100.0f, height);
  mq::Button* button = ButtonOn(entry, Raised(), 12.0f, WithSound(Sound::Change, std::move(onClick)));
  mq::Text* text = Label(Stretched("Text", entry), label, BodySize, Ink(), mq::TextAnchor::MiddleLeft);
  // Insets the text by 28 on the left and 20 on the right, in place of the full stretch.
  text->GetRectTransform()->Stretch(mq::Vec2(28.0f, 0.0f), mq::Vec2(-20.0f, 0.0f));
  text->bestFit = true;
  return button;
}

// Marks one entry and knows nothing of the others, so the caller must also clear the one chosen
// before. A null entry is ignored, which lets callers pass the result of a component lookup
// directly.
void SetEntryChosen(mq::Button* entry, bool chosen) {
  if (!entry) return;
  if (auto* image = entry->GetGameObject().GetComponent<mq::Image>()) image->color = chosen ? Accent() : Raised();
}

}  // namespace mirquenta::ui_style
