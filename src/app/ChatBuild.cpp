/*
 * Builds the whole chat as one object tree and links its three components by hand. BuildChat makes
 * the InGameChat first, then the preview and the full window inside the slot, because the buttons
 * and links made later need those pointers. Both windows share the same two canvas groups, the
 * preview's starting at 1 and the full window's at 0, so the chat opens as the preview. The chat
 * is handed to the network only at the end, when its windows are in place. Entries are not made
 * here: the window receives MakeChatNode as the function that builds one.
 */
#include "app/ChatBuild.h"

#include "common/TovikColor.h"
#include "common/UiBuild.h"
#include "menus/UiStyle.h"
#include "online/ChatMainWindow.h"
#include "online/ChatMiniWindow.h"
#include "online/ChatNode.h"
#include "online/GameNetwork.h"
#include "online/InGameChat.h"
#include "platform/core/GameObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/InputField.h"

namespace mirquenta {

using namespace ui_build;
namespace style = ui_style;
using mq::Vec2;

namespace {

// The list, the message field and the send button are laid out against this width, so a change
// here moves or resizes them as well.
constexpr float kMainWidth = 740.0f;
// Its top stays below the menu's tab at the screen's top-left.
constexpr float kMainHeight = 500.0f;
// Characters the message field takes; the service's 500-byte limit is checked on sending.
constexpr int kMessageCharacters = 160;

mq::Color Glass() { return mq::Color(0.05f, 0.06f, 0.09f, 0.62f); }
// Received bubbles: light, so the chat's blue and red status lines read on them.
mq::Color ReceivedBubble() { return mq::Color(0.93f, 0.94f, 0.96f, 1.0f); }
mq::Color ReceivedText() { return mq::Color(0.10f, 0.11f, 0.15f, 1.0f); }

// The pivot changes below use the result without a null check, so pass only objects that carry a
// RectTransform.
mq::RectTransform* RectOf(mq::GameObject* o) { return o->GetComponent<mq::RectTransform>(); }

// One entry: the row the list stacks, the panel that fades in, the bubble with the message and
// the sender's name above it. Received entries keep these colours; sent ones are recoloured.
ChatNode* MakeChatNode(mq::GameObject& content) {
  mq::GameObject* row = mq::GameObject::Create("ChatNode", &content.GetTransform());
  row->AddComponent<mq::RectTransform>()->sizeDelta = Vec2(100.0f, 76.0f);
  auto* node = row->AddComponent<ChatNode>();
  mq::GameObject* panel = Element("Panel", row, Vec2(200.0f, 60.0f), Vec2(0.0f), Vec2(0.0f, 0.5f));
  // Starts at 0, so a new entry stays unseen until its group is raised.
  node->canvasGroup = Group(panel, 0.0f);
  mq::GameObject* bubbleObject = Element("BackGround", panel, Vec2(200.0f, 60.0f), Vec2(0.0f));
  mq::Image* bubble = Panel(bubbleObject, ReceivedBubble(), 24.0f);
  // Bubble, message and name all refuse raycasts, so a touch on an entry reaches what lies behind
  // it.
  bubble->raycastTarget = false;
  node->backGroundImage = bubble;
  mq::Text* message = Label(Element("MessageText", bubbleObject, Vec2(180.0f, 40.0f), Vec2(0.0f)), "", 30.0f,
                            ReceivedText(), mq::TextAnchor::MiddleLeft);
  message->raycastTarget = false;
  node->messageText = message;
  mq::GameObject* nameObject = Element("PlayerNameText", panel, Vec2(520.0f, 30.0f), Vec2(0.0f, 37.0f));
  // With the pivot on the left edge the 520-wide box extends to the right of its position instead
  // of being centred on it.
  RectOf(nameObject)->pivot = Vec2(0.0f, 0.5f);
  mq::Text* name = Label(nameObject, "", 24.0f, style::Hot(), mq::TextAnchor::MiddleLeft);
  name->fontStyle = mq::FontStyle::Bold;
  name->raycastTarget = false;
  node->playerNameText = name;
  return node;
}

// Anchor and pivot are both the bottom-left corner, so `position` is the gap from the parent's
// corner to the field's own corner.
mq::InputField* MessageField(mq::GameObject* parent, Vec2 size, Vec2 position) {
  mq::GameObject* object = Element("MessageInputField", parent, size, position, Vec2(0.0f, 0.0f));
  RectOf(object)->pivot = Vec2(0.0f, 0.0f);
  mq::Image* back = Panel(object, style::Raised(), 16.0f);
  auto* field = object->AddComponent<mq::InputField>();
  field->targetGraphic = back;
  // This does not replace the byte check on sending: 160 characters of three UTF-8 bytes make 480
  // and fit in 500, but 160 of four bytes make 640.
  field->characterLimit = kMessageCharacters;
  // The text box is 36 narrower than the field, which leaves 18 free on each side; the hint below
  // uses the same box so that both start at the same place.
  mq::Text* text = Label(Element("Text", object, Vec2(size.x - 36.0f, size.y - 12.0f), Vec2(0.0f)), "", 30.0f,
                         style::Ink(), mq::TextAnchor::MiddleLeft);
  text->supportRichText = false;  // what the player types is shown as typed
  mq::Text* hint = Label(Element("Placeholder", object, Vec2(size.x - 36.0f, size.y - 12.0f), Vec2(0.0f)),
                         "Say something to the room", 30.0f, style::Muted(), mq::TextAnchor::MiddleLeft);
  field->textComponent = text;
  field->placeholder = hint;
  return field;
}

}  // namespace

// The slot must exist, as it is used unchecked, while a null network is accepted and just leaves
// the chat unregistered.
InGameChat* BuildChat(mq::GameObject* slot, GameNetwork* gameNetwork) {
  // Created without the slot as its parent, so this object stands apart from the windows it feeds.
  auto* chat = mq::GameObject::Create("InGameChat")->AddComponent<InGameChat>();
  chat->gameNetwork = gameNetwork;

  // ----- the preview, filling the slot -----
  mq::GameObject* miniObject = Stretched("ChatMiniWindow", slot);
  auto* mini = miniObject->AddComponent<ChatMiniWindow>();
  mq::CanvasGroup* miniGroup = Group(miniObject, 1.0f);
  // The whole preview is one button, which is why each label on it turns its raycast target off: a
  // tap on the text must land here.
  ButtonOn(miniObject, Glass(), 24.0f, style::Bind(mini, &ChatMiniWindow::ShowChatMainWindow));
  Label(Element("Hint", miniObject, Vec2(140.0f, 30.0f), Vec2(-86.0f, -26.0f), Vec2(1.0f, 1.0f)), "CHAT  \xE2\x96\xB8",
        22.0f, style::Muted(), mq::TextAnchor::MiddleRight)
      ->raycastTarget = false;
  mq::Text* miniName = Label(Element("PlayerNameText", miniObject, Vec2(300.0f, 34.0f), Vec2(176.0f, -30.0f), Vec2(0.0f, 1.0f)),
                             "", 26.0f, style::Hot(), mq::TextAnchor::MiddleLeft);
  miniName->fontStyle = mq::FontStyle::Bold;
  miniName->raycastTarget = false;
  mq::Text* miniMessage = Label(Element("MessageText", miniObject, Vec2(420.0f, 60.0f), Vec2(0.0f, -14.0f)), "", 34.0f,
                                style::Ink(), mq::TextAnchor::MiddleLeft);
  // A long message runs on in one line instead of wrapping inside the 60-high box.
  miniMessage->horizontalOverflow = mq::WrapMode::Overflow;
  miniMessage->raycastTarget = false;
  mini->playerNameText = miniName;
  mini->messageText = miniMessage;

  // ----- the full window, opening up and right from the slot's bottom-left corner -----
  mq::GameObject* mainObject = Element("ChatMainWindow", slot, Vec2(kMainWidth, kMainHeight), Vec2(0.0f), Vec2(0.0f, 0.0f));
  RectOf(mainObject)->pivot = Vec2(0.0f, 0.0f);
  auto* window = mainObject->AddComponent<ChatMainWindow>();
  mq::CanvasGroup* mainGroup = Group(mainObject, 0.0f);
  Panel(mainObject, mq::Color(0.06f, 0.07f, 0.10f, 0.9f), 24.0f);  // takes the taps around the list
  style::Title(mainObject, "Title", "ROOM CHAT", Vec2(400.0f, 50.0f), Vec2(224.0f, -34.0f), Vec2(0.0f, 1.0f))->fontSize =
      32.0f;
  style::IconButton(mainObject, "CloseButton", "Cross", 56.0f, Vec2(-40.0f, -34.0f), style::ButtonKind::Secondary,
                    style::Sound::Cancel, style::Bind(window, &ChatMainWindow::ShowChatMiniWindow), 0.0f,
                    Vec2(1.0f, 1.0f));
  // The list is 716 by 320 and sits 26 above the window's centre, so it covers heights 116 to 436,
  // between the message field's top at 98 and the title row.
  style::ScrollList list = style::List(mainObject, "ScrollView", Vec2(kMainWidth - 24.0f, kMainHeight - 180.0f),
                                       Vec2(0.0f, 26.0f), 6.0f);
  // Centred 87 from the right edge, the button covers 578 to 728 of the 740, clear of the message
  // field, which ends at 552.
  style::Button(mainObject, "SendButton", "Send", Vec2(150.0f, 84.0f), Vec2(-87.0f, 56.0f), style::ButtonKind::Primary,
                style::Sound::Select, style::Bind(window, &ChatMainWindow::SendChatButton), Vec2(1.0f, 0.0f));
  window->messageInputField = MessageField(mainObject, Vec2(kMainWidth - 200.0f, 84.0f), Vec2(12.0f, 14.0f));
  window->scrollRect = list.scroll;
  window->content = RectOf(list.content);
  window->chatNodeTemplate = MakeChatNode;
  window->inGameChat = chat;

  // Each window gets both groups, since switching either way concerns the two of them.
  window->chatMainWindowCanvasGroup = mini->chatMainWindowCanvasGroup = mainGroup;
  window->chatMiniWindowCangasGroup = mini->chatMiniWindowCangasGroup = miniGroup;
  chat->chatMainWindow = window;
  chat->chatMiniWindow = mini;

  // The layout editing's drag handle stays over the chat windows.
  for (mq::Transform* child : slot->GetTransform().Children())
    if (child->GetGameObject().Name() == "DragArea") {
      // Later siblings are drawn on top, and the windows were added after the handle. The loop
      // ends right away, so it does not go on walking children it has just reordered.
      child->SetAsLastSibling();
      break;
    }
  // Comes last so that the network is given a chat whose windows are already linked.
  if (gameNetwork) gameNetwork->inGameChat = chat;
  return chat;
}

}  // namespace mirquenta
