/*
 * Fills the one-line preview, cutting the message to PreviewLength but leaving the name whole, and
 * swaps the two chat windows by fading one out and the other in.
 */
#include "online/ChatMiniWindow.h"

#include "common/StringExtension.h"
#include "common/UIAnimation.h"

namespace mirquenta {

void ChatMiniWindow::ShowMessage(const std::string& playerName, const std::string& message) {
  if (mq::Text* name = playerNameText.Get()) name->text = playerName;
  if (mq::Text* text = messageText.Get()) text->text = StringExtension::ToEllipsis(message, PreviewLength);
}

void ChatMiniWindow::ShowChatMainWindow() {
  UIAnimation::FadeOut(chatMiniWindowCangasGroup.Get());
  UIAnimation::FadeIn(chatMainWindowCanvasGroup.Get());
}

}  // namespace mirquenta
