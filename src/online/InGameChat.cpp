#include "online/InGameChat.h"

#include "common/Const.h"
#include "online/ChatMainWindow.h"
#include "online/ChatMiniWindow.h"
#include "online/ChatText.h"
#include "online/GameNetwork.h"
#include "online/PlayerText.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/net/RoomClient.h"

namespace mirquenta {

InGameChat::InGameChat() = default;
InGameChat::~InGameChat() = default;

bool InGameChat::IsConnectedOrConnecting() const {
  if (!client) return false;
  if (awaitingTicket) return true;
  switch (client->State()) {
    case mq::chat::ChatState::Resolving:
    case mq::chat::ChatState::Connecting:
    case mq::chat::ChatState::Authenticating:
    case mq::chat::ChatState::ConnectedToFrontEnd:
      return true;
    default:
      return false;
  }
}

void InGameChat::Connect(const std::string& channel) {
  if (client) {
    // One client at a time: the one there leaves first, and the new connection follows it.
    if (IsConnectedOrConnecting() && channel == channelName) return;
    const bool leaving = !IsConnectedOrConnecting();
    reconnectChannel = channel;
    if (awaitingTicket) Drop();
    else if (!leaving) client->Disconnect();
    return;
  }
  channelName = channel;
  reconnectChannel.clear();
  mq::chat::ChatClientSettings settings;
  std::string error;
  if (!mq::net::ParseServerAddress(Const::Net::ChatServer, settings.address, error))
    mq::Log::Error("The chat server \"" + Const::Net::ChatServer + "\" cannot be read: " + error);
  mq::chat::ChatListener& listener = *this;
  client = std::make_unique<mq::chat::ChatClient>(listener, std::move(settings));
  awaitingTicket = true;
  ticketWaitStarted = mq::Time::Seconds();
  StartWhenTicketed();
}

void InGameChat::StartWhenTicketed() {
  GameNetwork* network = gameNetwork.Get();
  if (!network || !network->InRoom()) {
    Drop();
    return;
  }
  const mq::chat::AuthenticationValues auth = mq::chat::AuthenticationFrom(network->Client());
  if (auth.Ticket.empty()) {
    if (mq::Time::Seconds() - ticketWaitStarted > TicketWaitSeconds) {
      mq::Log::Warning("The room service sent no chat ticket; the chat stays off.");
      Drop();
    }
    return;
  }
  awaitingTicket = false;
  // The chat service's application is the room service's.
  if (!client->Connect(mq::net::RoomClientSettings{}.appId, Const::App::Version, auth)) Drop();
}

void InGameChat::Disconnect() {
  reconnectChannel.clear();
  if (!client) return;
  if (awaitingTicket) {
    Drop();
    return;
  }
  client->Disconnect();
  // The goodbye leaves now: the application may stop before the next service call, and the
  // service would hold this user id until it noticed the silence.
  client->Service();
}

InGameChat::SendResult InGameChat::SendChat(const std::string& message) {
  GameNetwork* network = gameNetwork.Get();
  const bool inRoom = network && network->InRoom();
  if (inRoom && !IsConnectedOrConnecting()) {
    // The message is dropped; the player sends again once "chat connected." shows.
    Connect(network->RoomName());
    return SendResult::Connecting;
  }
  if (!client) {
    Status(OnlineOnlyLine);
    return SendResult::OnlineOnly;
  }
  if (!client->CanChat()) {
    Status(NotSentLine);
    return SendResult::Refused;
  }
  if (message.size() > mq::chat::ChatTextLimits{}.maxMessageBytes) {
    Status(TooLongLine);
    return SendResult::Refused;
  }
  if (!client->PublishMessage(channelName, message)) {
    Status(NotSentLine);
    return SendResult::Refused;
  }
  return SendResult::Published;
}

void InGameChat::Update() {
  ++serviceCount;
  if (client && awaitingTicket) StartWhenTicketed();
  const auto now = std::chrono::steady_clock::now();
  if (client && (serviceCount > ServiceInterval || now - lastService > MaxServiceGap)) {
    serviceCount = 0;
    lastService = now;
    client->Service();  // may drop the client through its callbacks
  }
}

void InGameChat::OnDestroy() {
  reconnectChannel.clear();
  if (client && !awaitingTicket) {
    client->Disconnect();
    client->Service();
  }
  client.reset();
}

// ---- The service's events -------------------------------------------------------------------

void InGameChat::OnConnected() {
  Status(ConnectedLine);
  if (client && !client->Subscribe({channelName}))
    mq::Log::Warning("The chat could not subscribe to the room's channel \"" + channelName + "\".");
}

void InGameChat::OnDisconnected(mq::chat::ChatDisconnectCause cause) {
  if (cause != mq::chat::ChatDisconnectCause::ClientRequest)
    mq::Log::Info(std::string("Chat disconnected: ") + mq::chat::ToString(cause) + ".");
  Drop();
}

void InGameChat::Drop() {
  // The client may be the one calling: it allows being destroyed from its callbacks.
  client.reset();
  awaitingTicket = false;
  channelName.clear();
  Status(DisconnectedLine);
  if (!reconnectChannel.empty()) {
    const std::string channel = std::move(reconnectChannel);
    reconnectChannel.clear();
    GameNetwork* network = gameNetwork.Get();
    if (network && network->InRoom()) Connect(channel);
  }
}

void InGameChat::OnGetMessages(const std::string& channel, const std::vector<std::string>& senders,
                               const std::vector<std::string>& messages) {
  if (channel != channelName) {
    mq::Log::Warning("Chat messages for another channel than the room's were ignored.");
    return;
  }
  // The service stamps every sender with the user id it took with a ticket, so a message is ours
  // exactly when it carries our whole user id (name and UUID): a player who took our UUID behind
  // a name of their own is someone else.
  const std::string me = client ? client->UserId() : std::string();
  const std::size_t n = std::min(senders.size(), messages.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::string shownName = ChatText::Shown(PlayerText::DisplayName(senders[i]));
    const std::string shownMessage = ChatText::Shown(messages[i]);
    const bool mine = !me.empty() && senders[i] == me;
    Entry(shownName, shownMessage, mine);
    if (ChatMiniWindow* mini = chatMiniWindow.Get()) mini->ShowMessage(shownName, shownMessage);
  }
}

void InGameChat::OnSubscribed(const std::vector<std::string>& channels, const std::vector<bool>& results) {
  for (std::size_t i = 0; i < channels.size() && i < results.size(); ++i)
    if (!results[i]) mq::Log::Warning("The chat service refused the room's channel \"" + channels[i] + "\".");
}

void InGameChat::DebugReturn(mq::chat::ChatDebugLevel level, const std::string& message) {
  if (level == mq::chat::ChatDebugLevel::Info) mq::Log::Info("Chat: " + message);
  else mq::Log::Warning("Chat: " + message);
}

// ---- Entries --------------------------------------------------------------------------------

void InGameChat::Status(const char* line) {
  lines.emplace_back(line);
  if (ChatMainWindow* window = chatMainWindow.Get()) window->InstaintiateReceiveChatNode("", line);
}

void InGameChat::Entry(const std::string& shownName, const std::string& shownMessage, bool isSend) {
  lines.push_back((isSend ? "(sent) " : "") + shownName + ": " + shownMessage);
  ChatMainWindow* window = chatMainWindow.Get();
  if (!window) return;
  if (isSend) window->InstantiateSendChatNode("", shownMessage);
  else window->InstaintiateReceiveChatNode(shownName, shownMessage);
}

}  // namespace mirquenta
