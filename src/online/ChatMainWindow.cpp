/*
 * Moves messages between the input field, InGameChat and the scrolling list. Each entry is built
 * by a coroutine that creates the node, drops the oldest ones beyond the limit, then waits for the
 * node's own layout before it scrolls.
 */
#include "online/ChatMainWindow.h"

#include "common/UIAnimation.h"
#include "online/ChatNode.h"
#include "online/InGameChat.h"
#include "platform/core/GameObject.h"

namespace mirquenta {

void ChatMainWindow::SendChatButton() {
  InGameChat* chat = inGameChat.Get();
  if (!chat) return;
  mq::InputField* field = messageInputField.Get();
  const std::string text = field ? field->GetText() : std::string();
  // A message the chat could not take stays in the field, so the player loses nothing.
  if (chat->SendChat(text) != InGameChat::SendResult::Refused && field) field->SetText("");
}

// The name is ignored, and the empty one passed on leaves the entry without a sender.
void ChatMainWindow::InstantiateSendChatNode(const std::string&, const std::string& message) {
  StartCoroutine(CoInstantiateChatNode("", message, true));
}

void ChatMainWindow::InstaintiateReceiveChatNode(const std::string& playerName, const std::string& message) {
  StartCoroutine(CoInstantiateChatNode(playerName, message, false));
}

// Both texts are taken by value because the coroutine runs on after the caller's strings may be
// gone.
mq::Co ChatMainWindow::CoInstantiateChatNode(std::string playerName, std::string message, bool isSend) {
  mq::RectTransform* parent = content.Get();
  if (!parent || !chatNodeTemplate) co_return;
  ChatNode* node = chatNodeTemplate(parent->GetGameObject());
  if (!node) co_return;
  mq::Transform& t = node->GetTransform();
  t.localPosition.z = 0.0f;
  t.localScale = mq::Vec3(1.0f);
  node->Initialize(playerName, message, isSend);
  entries.emplace_back(node);
  // The 201st entry pushes out the first; a ref whose node is already gone is simply popped.
  while (entries.size() > static_cast<std::size_t>(MaxEntries)) {
    if (ChatNode* oldest = entries.front().Get()) mq::Destroy(&oldest->GetGameObject());
    entries.pop_front();
  }
  // Newer entries can destroy this node during the waits, so it is watched through a ref and the
  // loop ends once that is empty.
  mq::Ref<ChatNode> added(node);
  co_await mq::NextFrame{};
  // The list is scrolled once the entry has its size and the list has been laid out with it.
  while (added.Get() && !added.Get()->IsLaidOut()) co_await mq::NextFrame{};
  co_await mq::NextFrame{};
  if (mq::ScrollRect* scroll = scrollRect.Get()) scroll->SetVerticalNormalizedPosition(0.0f);
}

void ChatMainWindow::ShowChatMiniWindow() {
  UIAnimation::FadeOut(chatMainWindowCanvasGroup.Get());
  UIAnimation::FadeIn(chatMiniWindowCangasGroup.Get());
}

int ChatMainWindow::EntryCount() const {
  int n = 0;
  for (const mq::Ref<ChatNode>& e : entries)
    if (e.Get()) ++n;
  return n;
}

}  // namespace mirquenta
