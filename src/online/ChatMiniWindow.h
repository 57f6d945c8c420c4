#pragma once
// ChatMiniWindow: the one-line preview of the room chat beside the driving controls. It shows
// the last message received (the player's own included); a tap opens the main window.
#include <string>

#include "platform/core/Component.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"

namespace mirquenta {

class ChatMiniWindow : public mq::Component {
 public:
  // Characters of a message the preview shows before it cuts it short.
  static constexpr int PreviewLength = 17;

  mq::Ref<mq::Text> playerNameText, messageText;
  mq::Ref<mq::CanvasGroup> chatMainWindowCanvasGroup, chatMiniWindowCangasGroup;

  // Both texts are shown as given (the caller has made them safe to show).
  void ShowMessage(const std::string& playerName, const std::string& message);
  void ShowChatMainWindow();
};

}  // namespace mirquenta
