#pragma once
// Builds the room chat on the driving controls' canvas: the one-line preview in the small chat
// window's slot (top-left, moved and hidden with it), the full chat window that opens over the
// slot's corner (the list of entries, the message field and the send button), the entry
// template, and the InGameChat that feeds them.
namespace mq {
class GameObject;
}

namespace mirquenta {

class GameNetwork;
class InGameChat;

// `chatSlot` is the small chat window's movable element of the cockpit.
InGameChat* BuildChat(mq::GameObject* chatSlot, GameNetwork* gameNetwork);

}  // namespace mirquenta
