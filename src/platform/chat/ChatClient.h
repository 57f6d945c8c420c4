#pragma once
// Client of the chat service.
//
// Nothing here blocks and nothing runs behind the caller's back: the client does its network
// work only inside Service(), which the frame loop calls on the main thread, and every listener
// callback is made from there. Requests made between two service calls go out together at the
// next one. (A host name, unlike a numeric address, is resolved on a helper thread; its outcome
// is still reported from Service().)
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/chat/ChatProtocol.h"
#include "platform/net/Protocol.h"
#include "platform/net/RegionDirectory.h"

namespace mq::net {
class EnetLink;
class HostLookup;
class RoomClient;
}  // namespace mq::net

namespace mq::chat {

enum class ChatState { Uninitialized, Resolving, Connecting, Authenticating, ConnectedToFrontEnd, Disconnecting, Disconnected };
const char* ToString(ChatState state);

enum class ChatDisconnectCause {
  None,
  ClientRequest,     // Disconnect() was called
  ServerShutdown,    // the service is going down
  Kicked,            // dropped for misbehaving
  Timeout,           // the connection went silent
  ConnectFailed,     // the service could not be reached
  AddressNotFound,   // the host name does not resolve
  ProtocolMismatch,
  InvalidAppId,
  InvalidAuthentication,  // user id, application id or version refused
  ServerFull,
};
const char* ToString(ChatDisconnectCause cause);

enum class ChatDebugLevel { Error, Warning, Info };

// Who the user is; the service stamps every message with this id. The service takes an id only
// with the room service's ticket for it (net::RoomClient::ChatTicket).
struct AuthenticationValues {
  std::string UserId;
  std::string Ticket;
};
// The room client's nick name as the user id, with its ticket (empty until it has one).
AuthenticationValues AuthenticationFrom(const net::RoomClient& room);

class ChatListener {
 public:
  virtual ~ChatListener() = default;
  virtual void OnConnected() {}
  virtual void OnDisconnected(ChatDisconnectCause /*cause*/) {}
  // One batch of a channel: senders[i] sent messages[i], in the order the service received them.
  virtual void OnGetMessages(const std::string& /*channel*/, const std::vector<std::string>& /*senders*/,
                             const std::vector<std::string>& /*messages*/) {}
  virtual void OnChatStateChange(ChatState /*state*/) {}
  virtual void OnSubscribed(const std::vector<std::string>& /*channels*/, const std::vector<bool>& /*results*/) {}
  virtual void OnUnsubscribed(const std::vector<std::string>& /*channels*/) {}
  // Refusals by the service and anything received that could not be used.
  virtual void DebugReturn(ChatDebugLevel /*level*/, const std::string& /*message*/) {}
};

struct ChatClientSettings {
  net::ServerAddress address{"127.0.0.1", 5056};
  int connectTimeoutMs = 5000;
  int disconnectTimeoutMs = 1000;
  // Silence from the service for this long ends the connection (cause Timeout). The client sends
  // a heartbeat every heartbeatIntervalMs. The defaults are those of the room client and the
  // services; ENet's own dead-peer limits (net::EnetLimits) stay the last resort.
  int peerTimeoutMs = net::kSilenceTimeoutMs;
  int heartbeatIntervalMs = net::kHeartbeatIntervalMs;
  std::size_t maxIncomingPacketBytes = 256 * 1024;
  std::size_t maxQueuedRequests = 64;  // between two service calls
  ChatTextLimits limits;
  ChatDecodeLimits decode;
};

class ChatClient {
 public:
  // The listener must outlive the client (or the client be destroyed first); it may destroy the
  // client from inside any callback.
  explicit ChatClient(ChatListener& listener, ChatClientSettings settings = {});
  ~ChatClient();
  ChatClient(const ChatClient&) = delete;
  ChatClient& operator=(const ChatClient&) = delete;

  // Starts connecting; the outcome arrives as OnConnected or OnDisconnected. False (with a
  // DebugReturn error) when the values are refused at once or a connection is under way.
  bool Connect(const std::string& appId, const std::string& appVersion, const AuthenticationValues& auth);
  // Asks to leave; OnDisconnected follows from a later service call.
  void Disconnect();
  // Receives, delivers callbacks, and sends everything queued since the last call.
  void Service();

  // Only while connected. False when the request is refused before it is sent.
  bool Subscribe(const std::vector<std::string>& channels);
  bool Unsubscribe(const std::vector<std::string>& channels);
  bool PublishMessage(const std::string& channel, const std::string& message);

  ChatState State() const { return state; }
  bool CanChat() const { return state == ChatState::ConnectedToFrontEnd; }
  const std::string& UserId() const { return userId; }
  ChatDisconnectCause LastDisconnectCause() const { return lastCause; }

 private:
  using Clock = std::chrono::steady_clock;
  void SetState(ChatState s);
  void StartEnet();
  bool HandlePacket(const std::uint8_t* data, std::size_t size);  // false when this client is gone
  bool Queue(std::string request);
  void Flush();
  void Finish(ChatDisconnectCause cause);  // resets and reports; the client may be gone afterwards
  void Debug(ChatDebugLevel level, const std::string& text);

  ChatListener& listener;
  ChatClientSettings settings;
  std::shared_ptr<bool> alive;
  std::unique_ptr<net::EnetLink> link;
  std::unique_ptr<net::HostLookup> lookup;
  ChatState state = ChatState::Uninitialized;
  std::string appId, appVersion, userId, ticket;
  Clock::time_point connectStarted, disconnectStarted, lastHeard, lastBeat;
  bool disconnectRequested = false;
  ChatDisconnectCause pendingCause = ChatDisconnectCause::None;
  ChatDisconnectCause lastCause = ChatDisconnectCause::None;
  std::vector<std::string> outgoing;
};

}  // namespace mq::chat
