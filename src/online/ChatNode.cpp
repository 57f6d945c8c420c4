/*
 * Lays out one chat bubble in a coroutine: it sets the texts, waits a frame, measures the message,
 * then derives the sizes of text, bubble and entry from it. laidOut turns true only after the
 * panel is placed, which is what the chat list waits for before it scrolls.
 */
#include "online/ChatNode.h"

#include <algorithm>

#include "common/TovikColor.h"
#include "common/UIAnimation.h"
#include "platform/core/GameObject.h"
#include "platform/ui/RectTransform.h"

namespace mirquenta {

namespace {
mq::RectTransform* RectOf(mq::Component* c) { return c ? c->GetGameObject().GetComponent<mq::RectTransform>() : nullptr; }
}  // namespace

void ChatNode::Initialize(const std::string& playerName, const std::string& message, bool send) {
  isSend = send;
  laidOut = false;
  StartCoroutine(CoInitialize(playerName, message, send));
}

mq::Co ChatNode::CoInitialize(std::string playerName, std::string message, bool send) {
  mq::Text* name = playerNameText.Get();
  mq::Text* text = messageText.Get();
  mq::Image* bubble = backGroundImage.Get();
  mq::CanvasGroup* panel = canvasGroup.Get();
  if (!name || !text || !bubble || !panel) co_return;
  name->text = send ? std::string() : playerName;
  text->text = message;
  co_await mq::NextFrame{};

  // The message takes the width of its text, up to the widest a bubble may be, and wraps beyond.
  const float w = std::min(text->PreferredSize().x, MaxMessageWidth);
  // Measured again at the capped width, because wrapping makes the text taller.
  const float h = text->PreferredSize(w).y;
  mq::RectTransform* textRect = RectOf(text);
  mq::RectTransform* bubbleRect = RectOf(bubble);
  mq::RectTransform* panelRect = RectOf(panel);
  mq::RectTransform* nameRect = RectOf(name);
  mq::RectTransform* entryRect = GetGameObject().GetComponent<mq::RectTransform>();
  if (!textRect || !bubbleRect || !panelRect || !nameRect || !entryRect) co_return;
  textRect->sizeDelta = mq::Vec2(w, h);
  // The bubble's present height is the minimum; a text 80 high needs 80 + 24 = 104.
  const float bubbleHeight = std::max(bubbleRect->sizeDelta.y, h + 24.0f);
  bubbleRect->sizeDelta = mq::Vec2(w + 20.0f, bubbleHeight);
  const bool named = !send && !playerName.empty();
  // A shown name needs more room: a bubble 60 high gives an entry of 104 with a name and 76
  // without.
  entryRect->sizeDelta.y = bubbleHeight + (named ? 44.0f : 16.0f);

  if (send) {
    text->color = TovikColor::White();
    bubble->color = TovikColor::UIPurple();
    // For w = 200 the panel goes to 670 - 120 = 550; a wider text moves it further left by half
    // the extra width.
    panelRect->SetAnchoredPosition(mq::Vec2(SentRightEdge - (w * 0.5f + 20.0f), 0.0f));
  } else {
    // The name sits on the bubble's top edge (37 above the centre of a one-line bubble).
    nameRect->SetAnchoredPosition(mq::Vec2(w * -0.5f + 24.0f, bubbleHeight * 0.5f + 7.0f));
    panelRect->SetAnchoredPosition(mq::Vec2(w * 0.5f + 20.0f, 0.0f));
  }
  laidOut = true;
  UIAnimation::FadeIn(panel);
}

}  // namespace mirquenta
