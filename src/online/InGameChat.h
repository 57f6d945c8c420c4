#pragma once
// InGameChat: the room chat. It owns the chat client while one exists, connects it to the chat
// service with the room service's ticket for this player's nick name, keeps it subscribed to the
// room's one channel (named after the room), publishes what the player sends and turns the
// service's events into entries of the two chat windows.
//
// The online controller decides when the chat connects (a room joined, the app resumed in a
// room) and disconnects (the app paused in a room, the room service gone). The client is serviced
// every 31st frame; out of a room the chat only says that it works online.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/chat/ChatClient.h"
#include "platform/core/Component.h"

namespace mirquenta {

class ChatMainWindow;
class ChatMiniWindow;
class GameNetwork;

class InGameChat : public mq::Component, private mq::chat::ChatListener {
 public:
  // The chat's own status lines: the only entries that carry mark-up.
  static constexpr const char* ConnectedLine = "<color=#0000ff>chat connected.</color>";
  static constexpr const char* DisconnectedLine = "<color=#0000ff>chat disconnected.</color>";
  static constexpr const char* OnlineOnlyLine = "<color=#ff0000>chat is online only.</color>";
  static constexpr const char* TooLongLine = "<color=#ff0000>message too long, not sent.</color>";
  static constexpr const char* NotSentLine = "<color=#ff0000>message not sent: chat is not connected yet.</color>";
  // A connection waits this long for the room service's ticket before it gives up.
  static constexpr float TicketWaitSeconds = 10.0f;
  // The client is given its service call when the frame counter passes this, or when this much
  // real time has gone by since the last one (slow frames would otherwise starve the heartbeat
  // and the service would take the player for gone).
  static constexpr int ServiceInterval = 30;
  static constexpr std::chrono::milliseconds MaxServiceGap{1000};

  mq::Ref<GameNetwork> gameNetwork;
  mq::Ref<ChatMainWindow> chatMainWindow;
  mq::Ref<ChatMiniWindow> chatMiniWindow;

  InGameChat();
  ~InGameChat() override;

  // The chat client while one exists (connecting, connected or leaving), else null.
  mq::chat::ChatClient* ChatClient() const { return client.get(); }
  // Connected to the service, or on the way there (a leaving client does not count).
  bool IsConnectedOrConnecting() const;
  const std::string& ChannelName() const { return channelName; }

  void Connect(const std::string& channelName);
  void Disconnect();
  // What happened to a message the player sent.
  enum class SendResult { Published, Connecting, OnlineOnly, Refused };
  SendResult SendChat(const std::string& message);

  void Update() override;
  void OnDestroy() override;

  // Every status line and entry this chat added, in order ("name: message", status lines as
  // they stand), for tools and tests.
  const std::vector<std::string>& Lines() const { return lines; }

 private:
  // ChatListener.
  void OnConnected() override;
  void OnDisconnected(mq::chat::ChatDisconnectCause cause) override;
  void OnGetMessages(const std::string& channel, const std::vector<std::string>& senders,
                     const std::vector<std::string>& messages) override;
  void OnSubscribed(const std::vector<std::string>& channels, const std::vector<bool>& results) override;
  void DebugReturn(mq::chat::ChatDebugLevel level, const std::string& message) override;

  // Connects the client made by Connect once the room service has a ticket for the nick name.
  void StartWhenTicketed();
  void Drop();  // forgets the client and says so
  void Status(const char* line);
  void Entry(const std::string& shownName, const std::string& shownMessage, bool isSend);

  std::unique_ptr<mq::chat::ChatClient> client;
  std::string channelName;
  // A connection asked for while the last client was still leaving: made once it has gone.
  std::string reconnectChannel;
  bool awaitingTicket = false;
  double ticketWaitStarted = 0.0;
  std::int32_t serviceCount = 0;
  std::chrono::steady_clock::time_point lastService{};
  std::vector<std::string> lines;
};

}  // namespace mirquenta
