/*
 * Assembles the advert's canvas from a shade, a card, texts, pictures and a close button, and
 * hands the changeable parts to the HouseAdvert component on the root. The texts start empty and
 * both canvas groups start at 0, so nothing is presented until that component fills and raises
 * them. The close button reports back to the same component.
 */
#include "app/AdvertBuild.h"

#include "common/UiBuild.h"
#include "menus/HouseAdvert.h"
#include "menus/UiStyle.h"
#include "platform/core/GameObject.h"

namespace mirquenta {

using namespace ui_build;
namespace style = ui_style;
using mq::Vec2;

HouseAdvert* BuildHouseAdvert() {
  mq::GameObject* root = CanvasRoot("HouseAdvert", nullptr, 80);
  auto* advert = root->AddComponent<HouseAdvert>();
  advert->canvasGroup = Group(root, 0.0f);
  Panel(Stretched("Shade", root), style::WithAlpha(style::Night(), 0.97f));  // takes every tap while shown

  mq::GameObject* card = style::Card(root, "Card", Vec2(1400.0f, 780.0f), Vec2(0.0f));
  // The text offsets share a left edge: taken from the centre, 330 - 600 / 2 and 350 - 640 / 2
  // both give 30. The space after \xB7 also matters, as a hex escape would swallow a following hex
  // digit.
  mq::Text* label = Label(Element("Label", card, Vec2(600.0f, 40.0f), Vec2(330.0f, -50.0f), Vec2(0.0f, 1.0f)),
                          "MIRQUENTA  \xC2\xB7  HOUSE ADVERT", style::SmallSize, style::Muted(), mq::TextAnchor::MiddleLeft);
  label->raycastTarget = false;
  advert->kindText = Label(Element("KindText", card, Vec2(600.0f, 50.0f), Vec2(330.0f, -150.0f), Vec2(0.0f, 1.0f)), "",
                           style::BodySize, style::Hot(), mq::TextAnchor::MiddleLeft);
  advert->kindText->fontStyle = mq::FontStyle::Bold;
  advert->titleText = Label(Element("TitleText", card, Vec2(640.0f, 150.0f), Vec2(350.0f, -260.0f), Vec2(0.0f, 1.0f)),
                            "", style::TitleSize, style::Ink(), mq::TextAnchor::MiddleLeft);
  advert->titleText->fontStyle = mq::FontStyle::Bold;
  // The title arrives later and its length is unknown here, while its box stays 640 by 150.
  advert->titleText->bestFit = true;
  advert->bodyText = Label(Element("BodyText", card, Vec2(640.0f, 300.0f), Vec2(350.0f, -500.0f), Vec2(0.0f, 1.0f)), "",
                           style::BodySize, style::Ink(), mq::TextAnchor::UpperLeft);
  mq::GameObject* pictureObject = Element("Picture", card, Vec2(600.0f, 400.0f), Vec2(-340.0f, -20.0f), Vec2(1.0f, 0.5f));
  advert->picture = pictureObject->AddComponent<mq::RawImage>();
  advert->picture->raycastTarget = false;
  // Same anchor and offset as the picture, so the two occupy one spot and the component holds
  // both.
  mq::Image* emblem = Panel(Element("Emblem", card, Vec2(360.0f), Vec2(-340.0f, -20.0f), Vec2(1.0f, 0.5f)),
                            style::WithAlpha(style::Ink(), 0.85f));
  emblem->sprite.name = "CockpitSteeringWheel";  // the driving controls' wheel picture
  emblem->raycastTarget = false;
  advert->emblem = emblem;
  // The countdown's right end lies at -200 + 150 = -50, inside the close button's span of -104 to
  // -20, so showing both together would overlap them.
  advert->countdownText = Label(Element("CountdownText", card, Vec2(300.0f, 40.0f), Vec2(-200.0f, -66.0f), Vec2(1.0f, 1.0f)),
                                "", style::SmallSize, style::Muted(), mq::TextAnchor::MiddleRight);
  mq::GameObject* close = style::IconButton(card, "CloseButton", "Cross", 84.0f, Vec2(-62.0f, -66.0f),
                                            style::ButtonKind::Secondary, style::Sound::Cancel,
                                            style::Bind(advert, &HouseAdvert::CloseButton), 0.0f, Vec2(1.0f, 1.0f));
  // A group of its own lets the button appear separately from the card, whose visibility hangs on
  // the root's group.
  advert->closeButton = Group(close, 0.0f);
  return advert;
}

}  // namespace mirquenta
