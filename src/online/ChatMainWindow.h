#pragma once
// ChatMainWindow: the room chat's full window, a scrolling list of entries (ChatNode) and the
// input field with its send button. The list keeps the latest MaxEntries entries.
#include <deque>
#include <functional>
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Coroutine.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"

namespace mirquenta {

class ChatNode;
class InGameChat;

class ChatMainWindow : public mq::Component {
 public:
  // Entries the list keeps; the oldest goes when a new one would pass it. A list that only grew
  // would slow every frame's layout down with each message of a long session.
  static constexpr int MaxEntries = 200;

  mq::Ref<InGameChat> inGameChat;
  mq::Ref<mq::CanvasGroup> chatMainWindowCanvasGroup, chatMiniWindowCangasGroup;
  mq::Ref<mq::InputField> messageInputField;
  mq::Ref<mq::ScrollRect> scrollRect;
  mq::Ref<mq::RectTransform> content;
  // Makes one entry under the given parent: the entry template.
  std::function<ChatNode*(mq::GameObject& parent)> chatNodeTemplate;

  void SendChatButton();
  // An entry of the player's own (shown without a name) and a received one. Both texts are shown
  // as given: the caller has made them safe to show.
  void InstantiateSendChatNode(const std::string& playerName, const std::string& message);
  void InstaintiateReceiveChatNode(const std::string& playerName, const std::string& message);
  void ShowChatMiniWindow();

  int EntryCount() const;

 private:
  mq::Co CoInstantiateChatNode(std::string playerName, std::string message, bool isSend);

  std::deque<mq::Ref<ChatNode>> entries;  // oldest first
};

}  // namespace mirquenta
