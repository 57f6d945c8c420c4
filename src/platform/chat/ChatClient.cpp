#include "platform/chat/ChatClient.h"

#include <algorithm>
#include <mutex>
#include <thread>

#include "platform/net/Enet.h"
#include "platform/net/Protocol.h"

namespace mq::chat {

using namespace net::proto;

const char* ToString(ChatState state) {
  switch (state) {
    case ChatState::Uninitialized: return "uninitialized";
    case ChatState::Resolving: return "resolving";
    case ChatState::Connecting: return "connecting";
    case ChatState::Authenticating: return "authenticating";
    case ChatState::ConnectedToFrontEnd: return "connected";
    case ChatState::Disconnecting: return "disconnecting";
    case ChatState::Disconnected: return "disconnected";
  }
  return "unknown";
}

const char* ToString(ChatDisconnectCause cause) {
  switch (cause) {
    case ChatDisconnectCause::None: return "none";
    case ChatDisconnectCause::ClientRequest: return "client request";
    case ChatDisconnectCause::ServerShutdown: return "server shutdown";
    case ChatDisconnectCause::Kicked: return "kicked by the server";
    case ChatDisconnectCause::Timeout: return "connection timed out";
    case ChatDisconnectCause::ConnectFailed: return "server unreachable";
    case ChatDisconnectCause::AddressNotFound: return "server address not found";
    case ChatDisconnectCause::ProtocolMismatch: return "protocol mismatch";
    case ChatDisconnectCause::InvalidAppId: return "invalid application id";
    case ChatDisconnectCause::InvalidAuthentication: return "invalid authentication values";
    case ChatDisconnectCause::ServerFull: return "server full";
  }
  return "unknown";
}

namespace {

ChatDisconnectCause CauseOf(std::uint32_t reason) {
  switch (reason) {
    case kReasonClientRequest: return ChatDisconnectCause::ClientRequest;
    case kReasonServerShutdown: return ChatDisconnectCause::ServerShutdown;
    case kReasonKicked: return ChatDisconnectCause::Kicked;
    case kReasonProtocolMismatch: return ChatDisconnectCause::ProtocolMismatch;
    case kReasonServerFull: return ChatDisconnectCause::ServerFull;
    case kReasonBadHello: return ChatDisconnectCause::InvalidAuthentication;
    case kReasonInvalidAppId: return ChatDisconnectCause::InvalidAppId;
    case kReasonTimedOut: return ChatDisconnectCause::Timeout;
    default: return ChatDisconnectCause::None;
  }
}

constexpr std::size_t kPacketBytes = 8 * 1024;

// ENet's time-outs keep their lenient defaults: its retransmission back-off cuts off healthy
// peers on a lossy link with short limits. Silence is watched by the client itself.
net::EnetLimits EnetLimitsOf(const ChatClientSettings& settings) {
  net::EnetLimits limits;
  limits.maxPacketBytes = settings.maxIncomingPacketBytes;
  return limits;
}

}  // namespace

// The helper thread owns its share of this; the client may go away first without waiting.
struct ChatClient::Lookup {
  std::mutex mutex;
  bool done = false;
  std::optional<std::pair<std::uint32_t, std::uint16_t>> result;
};

ChatClient::ChatClient(ChatListener& l, ChatClientSettings s)
    : listener(l), settings(std::move(s)), alive(std::make_shared<bool>(true)) {
  net::EnsureEnetInitialized();
}

ChatClient::~ChatClient() {
  *alive = false;
  if (peer) enet_peer_disconnect_now(peer, kReasonClientRequest);
  if (host) enet_host_destroy(host);
}

void ChatClient::Debug(ChatDebugLevel level, const std::string& text) { listener.DebugReturn(level, text); }

void ChatClient::SetState(ChatState s) { state = s; }

bool ChatClient::Connect(const std::string& id, const std::string& version, const AuthenticationValues& auth) {
  if (state != ChatState::Uninitialized && state != ChatState::Disconnected) return false;
  const auto& L = settings.limits;
  for (const std::string& problem : {CheckText("application id", id, L.maxNameBytes, false),
                                     CheckText("application version", version, L.maxNameBytes, true),
                                     CheckText("user id", auth.UserId, L.maxUserIdBytes, false)}) {
    if (!problem.empty()) {
      Debug(ChatDebugLevel::Error, "chat connect refused: " + problem);
      return false;
    }
  }
  appId = id;
  appVersion = version;
  userId = auth.UserId;
  pendingCause = ChatDisconnectCause::None;
  disconnectRequested = false;
  outgoing.clear();
  connectStarted = Clock::now();
  SetState(ChatState::Resolving);
  const net::ServerAddress address = settings.address;
  if (net::IsNumericAddress(address.host)) {
    ENetAddress a{};
    std::string error;
    if (net::ResolveAddress(address.host, address.port, a, error)) StartEnet(a.host, a.port);
    return true;  // a failure to start is reported from Service()
  }
  auto lookup = std::make_shared<Lookup>();
  resolving = lookup;
  std::thread([lookup, address] {
    ENetAddress out{};
    std::string error;
    const bool ok = net::ResolveAddress(address.host, address.port, out, error);
    std::lock_guard<std::mutex> lock(lookup->mutex);
    if (ok) lookup->result = std::make_pair(out.host, out.port);
    lookup->done = true;
  }).detach();
  return true;
}

void ChatClient::StartEnet(std::uint32_t hostIp, std::uint16_t port) {
  ENetAddress a{};
  a.host = hostIp;
  a.port = port;
  host = enet_host_create(nullptr, 1, kChannelCount, 0, 0);
  if (!host) return;
  net::ApplyHostLimits(host, EnetLimitsOf(settings));
  peer = enet_host_connect(host, &a, kChannelCount, 0);
  if (!peer) {
    enet_host_destroy(host);
    host = nullptr;
    return;
  }
  // The peer's limits are set once it is connected: ENet's throttle command sent before the
  // handshake completes stalls the connection.
  enet_host_flush(host);  // the connection request leaves now, not at the next service call
  SetState(ChatState::Connecting);
  connectStarted = Clock::now();
}

void ChatClient::Disconnect() {
  if (state == ChatState::Uninitialized || state == ChatState::Disconnected) return;
  disconnectRequested = true;
}

bool ChatClient::Queue(std::string request) {
  if (outgoing.size() >= settings.maxQueuedRequests) {
    Debug(ChatDebugLevel::Warning, "chat request dropped: too many waiting for the next service call");
    return false;
  }
  outgoing.push_back(std::move(request));
  return true;
}

bool ChatClient::Subscribe(const std::vector<std::string>& channels) {
  if (!CanChat() || channels.empty() || channels.size() > settings.limits.maxChannelsPerRequest) return false;
  for (const auto& c : channels) {
    const std::string problem = CheckText("channel name", c, settings.limits.maxChannelBytes, false);
    if (!problem.empty()) {
      Debug(ChatDebugLevel::Error, "subscription refused: " + problem);
      return false;
    }
  }
  return Queue(EncodeSubscribe(channels));
}

bool ChatClient::Unsubscribe(const std::vector<std::string>& channels) {
  if (!CanChat() || channels.empty() || channels.size() > settings.limits.maxChannelsPerRequest) return false;
  for (const auto& c : channels)
    if (!CheckText("channel name", c, settings.limits.maxChannelBytes, false).empty()) return false;
  return Queue(EncodeUnsubscribe(channels));
}

bool ChatClient::PublishMessage(const std::string& channel, const std::string& message) {
  if (!CanChat()) return false;
  for (const std::string& problem : {CheckText("channel name", channel, settings.limits.maxChannelBytes, false),
                                     CheckText("message", message, settings.limits.maxMessageBytes, true)}) {
    if (!problem.empty()) {
      Debug(ChatDebugLevel::Error, "message not sent: " + problem);
      return false;
    }
  }
  return Queue(EncodePublish(channel, message));
}

void ChatClient::Flush() {
  if (!peer || outgoing.empty()) return;
  std::string packet;
  auto send = [&] {
    if (packet.empty()) return;
    ENetPacket* p = enet_packet_create(packet.data(), packet.size(), ENET_PACKET_FLAG_RELIABLE);
    if (enet_peer_send(peer, kChannelReliable, p) != 0) enet_packet_destroy(p);
    packet.clear();
  };
  for (const std::string& m : outgoing) {
    if (!packet.empty() && packet.size() + m.size() > kPacketBytes) send();
    packet += m;
  }
  send();
  outgoing.clear();
  enet_host_flush(host);
}

void ChatClient::Finish(ChatDisconnectCause cause) {
  if (peer) {
    enet_peer_reset(peer);
    peer = nullptr;
  }
  if (host) {
    enet_host_destroy(host);
    host = nullptr;
  }
  outgoing.clear();
  disconnectRequested = false;
  pendingCause = ChatDisconnectCause::None;
  lastCause = cause;
  SetState(ChatState::Disconnected);
  std::shared_ptr<bool> guard = alive;
  listener.OnChatStateChange(ChatState::Disconnected);
  if (!*guard) return;
  listener.OnDisconnected(cause);
}

bool ChatClient::HandlePacket(const std::uint8_t* data, std::size_t size) {
  std::vector<ChatEvent> events;
  std::string error;
  if (!DecodeChatPacket(std::span<const std::uint8_t>(data, size), events, error, settings.decode)) {
    Debug(ChatDebugLevel::Warning, "unusable packet from the chat service: " + error);
    return true;
  }
  std::shared_ptr<bool> guard = alive;
  for (ChatEvent& e : events) {
    switch (e.kind) {
      case ChatEvent::Kind::Welcome:
        if (state != ChatState::Authenticating) break;
        SetState(ChatState::ConnectedToFrontEnd);
        listener.OnChatStateChange(state);
        if (!*guard) return false;
        if (state == ChatState::ConnectedToFrontEnd) listener.OnConnected();
        break;
      case ChatEvent::Kind::Messages:
        if (state == ChatState::ConnectedToFrontEnd) listener.OnGetMessages(e.channel, e.senders, e.messages);
        break;
      case ChatEvent::Kind::Subscribed:
        if (state == ChatState::ConnectedToFrontEnd) listener.OnSubscribed(e.channels, e.results);
        break;
      case ChatEvent::Kind::Unsubscribed:
        if (state == ChatState::ConnectedToFrontEnd) listener.OnUnsubscribed(e.channels);
        break;
      case ChatEvent::Kind::Error:
        Debug(ChatDebugLevel::Error, "chat service refused a request: " + e.text);
        break;
      case ChatEvent::Kind::Bye:
        pendingCause = CauseOf(e.reason);
        Debug(ChatDebugLevel::Info, "chat service closes the connection: " + e.text);
        break;
      case ChatEvent::Kind::Unknown:
        break;
    }
    if (!*guard) return false;
    if (disconnectRequested || !host) break;  // a callback asked to leave; handled next
  }
  return true;
}

void ChatClient::Service() {
  if (state == ChatState::Uninitialized || state == ChatState::Disconnected) return;
  std::shared_ptr<bool> guard = alive;
  const auto now = Clock::now();

  if (state == ChatState::Resolving && !host) {
    if (disconnectRequested) {
      resolving.reset();
      return Finish(ChatDisconnectCause::ClientRequest);
    }
    if (resolving) {
      std::optional<std::pair<std::uint32_t, std::uint16_t>> result;
      {
        std::lock_guard<std::mutex> lock(resolving->mutex);
        if (!resolving->done) return;
        result = resolving->result;
      }
      resolving.reset();
      if (!result) return Finish(ChatDisconnectCause::AddressNotFound);
      StartEnet(result->first, result->second);
    }
    if (!host) return Finish(ChatDisconnectCause::ConnectFailed);
    listener.OnChatStateChange(state);
    if (!*guard) return;
  }

  if (disconnectRequested) {
    disconnectRequested = false;
    if (state == ChatState::Connecting || !peer) return Finish(ChatDisconnectCause::ClientRequest);
    Flush();
    enet_peer_disconnect_later(peer, kReasonClientRequest);
    SetState(ChatState::Disconnecting);
    disconnectStarted = now;
    listener.OnChatStateChange(state);
    if (!*guard) return;
  }

  ENetEvent ev;
  while (host && !disconnectRequested && enet_host_service(host, &ev, 0) > 0) {
    switch (ev.type) {
      case ENET_EVENT_TYPE_CONNECT: {
        net::ApplyPeerLimits(peer, EnetLimitsOf(settings));
        lastHeard = lastBeat = now;
        SetState(ChatState::Authenticating);
        outgoing.insert(outgoing.begin(), EncodeHello(appId, appVersion, userId));
        listener.OnChatStateChange(state);
        if (!*guard) return;
        break;
      }
      case ENET_EVENT_TYPE_RECEIVE: {
        lastHeard = now;
        bool go = true;
        // The stream channel carries only the service's heartbeats.
        if (state != ChatState::Disconnecting && ev.channelID == kChannelReliable) go = HandlePacket(ev.packet->data, ev.packet->dataLength);
        enet_packet_destroy(ev.packet);
        if (!go) return;
        break;
      }
      case ENET_EVENT_TYPE_DISCONNECT: {
        peer = nullptr;  // ENet has reset it already
        ChatDisconnectCause cause = pendingCause;
        if (cause == ChatDisconnectCause::None) cause = CauseOf(ev.data);
        if (cause == ChatDisconnectCause::None) {
          if (state == ChatState::Disconnecting) cause = ChatDisconnectCause::ClientRequest;
          else if (state == ChatState::Connecting) cause = ChatDisconnectCause::ConnectFailed;
          else cause = ChatDisconnectCause::Timeout;
        }
        if (state == ChatState::Disconnecting && cause != ChatDisconnectCause::ServerShutdown &&
            cause != ChatDisconnectCause::Kicked)
          cause = ChatDisconnectCause::ClientRequest;
        return Finish(cause);
      }
      default:
        break;
    }
  }
  if (!host) return;

  if ((state == ChatState::Connecting || state == ChatState::Authenticating) &&
      now - connectStarted > std::chrono::milliseconds(settings.connectTimeoutMs))
    return Finish(ChatDisconnectCause::ConnectFailed);
  if (state == ChatState::Disconnecting &&
      now - disconnectStarted > std::chrono::milliseconds(settings.disconnectTimeoutMs))
    return Finish(ChatDisconnectCause::ClientRequest);
  // Silence counts once the service has welcomed us; until then the connect time-out rules.
  if (state == ChatState::ConnectedToFrontEnd && settings.peerTimeoutMs > 0 &&
      now - lastHeard > std::chrono::milliseconds(settings.peerTimeoutMs)) {
    Debug(ChatDebugLevel::Warning, "no word from the chat service for " + std::to_string(settings.peerTimeoutMs) + " ms");
    if (!*guard) return;
    if (peer) {
      // One unacknowledged notice, in case the service still listens on a bad link.
      enet_peer_disconnect_now(peer, kReasonTimedOut);
      peer = nullptr;
    }
    return Finish(ChatDisconnectCause::Timeout);
  }
  if (disconnectRequested) return;
  Flush();
  // Chat traffic is all reliable, so the beat goes out on its schedule whatever else was sent.
  if (peer && (state == ChatState::Authenticating || state == ChatState::ConnectedToFrontEnd) &&
      now - lastBeat >= std::chrono::milliseconds(std::max(settings.heartbeatIntervalMs, 50))) {
    net::SendHeartbeat(peer);
    enet_host_flush(host);
    lastBeat = now;
  }
}

}  // namespace mq::chat
