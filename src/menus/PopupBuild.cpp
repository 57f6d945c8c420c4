/*
 * Builds the notice slots and the two modal popups under one canvas root and returns pointers to
 * their components. Every slot is created with its fades, text and link to the Notice, and is
 * registered there together with its two places. The popups share PopupCard for the layer, the
 * card and the texts; BuildPopups then adds the popup component, fills its references and binds
 * the buttons to its methods.
 */
#include "menus/PopupBuild.h"

#include <iterator>
#include <string>

#include "common/UiBuild.h"
#include "menus/MessagePopup.h"
#include "menus/Notice.h"
#include "menus/OkCancelPopup.h"
#include "menus/UiStyle.h"

namespace mirquenta {

using namespace ui_build;
namespace style = ui_style;
using ui_style::Bind;

namespace {

// A hidden modal layer: the dimming takes every touch, the card holds a title and a message.
mq::GameObject* PopupCard(mq::GameObject* root, const std::string& name, mq::CanvasGroup*& group, mq::Text*& title,
                          mq::Text*& message) {
  // The group belongs to the whole layer, so fading it takes the shade and the card together. The
  // results come back through the reference parameters, while the card is returned for the caller
  // to put its buttons on.
  mq::GameObject* layer = Stretched(name, root);
  group = Group(layer, 0.0f);
  Panel(Stretched("Shade", layer), style::Shade());
  mq::GameObject* card = style::Card(layer, "Card", mq::Vec2(1100.0f, 560.0f), mq::Vec2(0.0f));
  title = style::Title(card, "Title", "", mq::Vec2(980.0f, 90.0f), mq::Vec2(0.0f, -80.0f), mq::Vec2(0.5f, 1.0f));
  title->bestFit = true;
  message = style::Body(card, "Message", "", mq::Vec2(980.0f, 220.0f), mq::Vec2(0.0f, 30.0f));
  message->bestFit = true;
  return card;
}
}  // namespace

Popups BuildPopups() {
  Popups popups;
  mq::GameObject* root = CanvasRoot("Popups", nullptr, 60);

  // Over the drive: banners in a column under the stopwatch, the newest slot lowest. Over an
  // out-game screen: a row, from the left, in the band along the top edge that the cards leave
  // free, so that a card's title and rows stay readable.
  mq::GameObject* noticeObject = Stretched("Notice", root);
  popups.notice = noticeObject->AddComponent<Notice>();
  // Centres 600 apart with slots 570 wide leave 30 between neighbours. The assertion ties the row
  // to NoticeSlots: another slot needs another x here.
  const float rowX[] = {-600.0f, 0.0f, 600.0f};
  static_assert(std::size(rowX) == NoticeSlots);
  for (int i = 0; i < NoticeSlots; ++i) {
    // The three slots get y = -150, -250 and -350; at a height of 84 that leaves 16 between them.
    const Notice::SlotPlace overDrive{mq::Vec2(0.0f, -150.0f - 100.0f * static_cast<float>(i)), mq::Vec2(980.0f, 84.0f)};
    popups.notice->overDrive.push_back(overDrive);
    // Both place lists and the node list gain one entry per pass, in the same order, because
    // PlaceOverScreen pairs them by index.
    popups.notice->overScreen.push_back({mq::Vec2(rowX[i], -42.0f), mq::Vec2(570.0f, 60.0f)});
    // Created at its place over the drive, which agrees with isOverScreen being false at the
    // start.
    mq::GameObject* slot = Element("NoticeNode" + std::to_string(i + 1), noticeObject, overDrive.size,
                                   overDrive.position, mq::Vec2(0.5f, 1.0f));
    mq::CanvasGroup* group = Group(slot, 0.0f);
    group->interactable = false;
    Panel(slot, style::WithAlpha(style::Night(), 0.86f), 42.0f)->raycastTarget = false;
    Panel(Element("Accent", slot, mq::Vec2(12.0f, 44.0f), mq::Vec2(34.0f, 0.0f), mq::Vec2(0.0f, 0.5f)), style::Hot(), 6.0f)
        ->raycastTarget = false;
    auto* node = slot->AddComponent<NoticeNode>();
    node->canvasGroup = group;
    node->noticeText = Label(Stretched("Text", slot), "", style::BodySize, style::Ink());
    node->noticeText->GetRectTransform()->Stretch(mq::Vec2(70.0f, 0.0f), mq::Vec2(-40.0f, 0.0f));
    node->noticeText->bestFit = true;
    // The link back to the queue: without it OnShown would find no service and leave the queued
    // texts waiting.
    node->notice = popups.notice;
    popups.notice->nodes.emplace_back(node);
  }

  // PopupCard overwrites these three on each call, so a popup must take its references before the
  // next card is built.
  mq::CanvasGroup* group = nullptr;
  mq::Text* title = nullptr;
  mq::Text* message = nullptr;

  mq::GameObject* messageCard = PopupCard(root, "MessagePopup", group, title, message);
  // The component goes on the layer, the card's parent, where the CanvasGroup also sits.
  popups.message = messageCard->GetTransform().Parent()->GetGameObject().AddComponent<MessagePopup>();
  popups.message->messagePopupCanvasGroup = group;
  popups.message->titleText = title;
  popups.message->messageText = message;
  style::Button(messageCard, "CloseButton", "OK", mq::Vec2(380.0f, style::ButtonHeight), mq::Vec2(0.0f, 90.0f),
                style::ButtonKind::Primary, style::Sound::Select, Bind(popups.message, &MessagePopup::Hide),
                mq::Vec2(0.5f, 0.0f));

  mq::GameObject* okCard = PopupCard(root, "OkCancelPopup", group, title, message);
  // Same arrangement as for the message: component on the layer, buttons on the card.
  popups.okCancel = okCard->GetTransform().Parent()->GetGameObject().AddComponent<OkCancelPopup>();
  popups.okCancel->canvasGroup = group;
  popups.okCancel->titleText = title;
  popups.okCancel->messageText = message;
  // The two buttons are 380 wide with centres 440 apart, which leaves 60 between Cancel on the
  // left and OK on the right.
  style::Button(okCard, "CancelButton", "Cancel", mq::Vec2(380.0f, style::ButtonHeight), mq::Vec2(-220.0f, 90.0f),
                style::ButtonKind::Secondary, style::Sound::Cancel,
                Bind(popups.okCancel, &OkCancelPopup::CancelButtonAction), mq::Vec2(0.5f, 0.0f));
  style::Button(okCard, "OkButton", "OK", mq::Vec2(380.0f, style::ButtonHeight), mq::Vec2(220.0f, 90.0f),
                style::ButtonKind::Primary, style::Sound::Select, Bind(popups.okCancel, &OkCancelPopup::OkButtonAction),
                mq::Vec2(0.5f, 0.0f));
  return popups;
}

}  // namespace mirquenta
