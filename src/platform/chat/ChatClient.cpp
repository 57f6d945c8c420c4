/*
 * Runs a chat session as a state machine that the caller drives by calling Service() repeatedly.
 * Connect() validates its input and starts the address lookup; Service() then carries the session
 * through connecting, authenticating, chatting and closing, and checks the time-outs. Requests are
 * encoded and queued at once but leave only when the queue is flushed. Listener callbacks may ask
 * to disconnect or even destroy the client, so the code rechecks a shared alive flag after
 * callbacks before touching members again.
 */
#include "platform/chat/ChatClient.h"

#include <algorithm>

#include "platform/net/Enet.h"
#include "platform/net/EnetLink.h"
#include "platform/net/Protocol.h"
#include "platform/net/RoomClient.h"

namespace mq::chat {

using namespace net::proto;

// There is no default case, so a compiler can warn when a new state lacks a name; the final return
// covers values outside the enum.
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

// Translates both the reason in a Bye event and the data of an ENet disconnect. A code without a
// case becomes None instead of an error.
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

ChatClient::ChatClient(ChatListener& l, ChatClientSettings s)
    : listener(l),
      settings(std::move(s)),
      alive(std::make_shared<bool>(true)),
      link(std::make_unique<net::EnetLink>()),
      lookup(std::make_unique<net::HostLookup>()) {
  net::EnsureEnetInitialized();
}

// Finish(), HandlePacket() and Service() hold their own copies of this shared pointer on the
// stack, so they can still read the flag after the object is gone.
ChatClient::~ChatClient() { *alive = false; }

void ChatClient::Debug(ChatDebugLevel level, const std::string& text) { listener.DebugReturn(level, text); }

void ChatClient::SetState(ChatState s) { state = s; }

// The nick name becomes the chat user id. Connect() refuses the result if the ticket is empty.
AuthenticationValues AuthenticationFrom(const net::RoomClient& room) {
  return AuthenticationValues{room.NickName(), room.ChatTicket()};
}

// True means only that an attempt has begun; its outcome arrives through callbacks from Service().
// All checks come before the first assignment, so a refused call leaves the state and stored
// identity as they were.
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
  if (auth.Ticket.empty() || auth.Ticket.size() > kMaxTicketBytes) {
    Debug(ChatDebugLevel::Error, auth.Ticket.empty()
                                     ? "chat connect refused: no chat ticket (the room client has one once it is "
                                       "connected with this nick name)"
                                     : "chat connect refused: chat ticket too long");
    return false;
  }
  appId = id;
  appVersion = version;
  userId = auth.UserId;
  ticket = auth.Ticket;
  // Clears what an earlier session may have left, so that an old cause, disconnect request or
  // queued message cannot leak into this one.
  pendingCause = ChatDisconnectCause::None;
  disconnectRequested = false;
  outgoing.clear();
  connectStarted = Clock::now();
  SetState(ChatState::Resolving);
  lookup->Start(settings.address);
  // A numeric address is known at once; a failure to start is reported from Service().
  if (net::IsNumericAddress(settings.address.host)) StartEnet();
  return true;
}

// Starts the connection once the lookup has an address; a failed lookup leaves it for
// Service() to report.
void ChatClient::StartEnet() {
  ENetAddress a{};
  const bool found = lookup->Poll(a) == net::HostLookup::Result::Found;
  // The lookup is reset whether or not it succeeded. On failure the state stays Resolving with no
  // open link, which Service() turns into ConnectFailed.
  lookup->Reset();
  if (!found || !link->Open(a, EnetLimitsOf(settings))) return;
  link->Flush();  // the connection request leaves now, not at the next service call
  SetState(ChatState::Connecting);
  // Restarts the clock, so time spent on the name lookup does not count against the connect
  // time-out.
  connectStarted = Clock::now();
}

void ChatClient::Disconnect() {
  if (state == ChatState::Uninitialized || state == ChatState::Disconnected) return;
  // Only a flag is set, so this can be called from a callback without closing the link under the
  // code that is still using it. Service() does the actual work.
  disconnectRequested = true;
}

bool ChatClient::Queue(std::string request) {
  // When the queue is full the new request is dropped and the older ones keep their place. With a
  // limit of 2, the third request before a flush returns false.
  if (outgoing.size() >= settings.maxQueuedRequests) {
    Debug(ChatDebugLevel::Warning, "chat request dropped: too many waiting for the next service call");
    return false;
  }
  outgoing.push_back(std::move(request));
  return true;
}

bool ChatClient::Subscribe(const std::vector<std::string>& channels) {
  if (!CanChat() || channels.empty() || channels.size() > settings.limits.maxChannelsPerRequest) return false;
  // One bad name refuses the whole list, and nothing is queued for the good ones.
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
  // As in Subscribe(), one bad name refuses the whole list, but here without a debug message.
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
  // Success means queued, not delivered.
  return Queue(EncodePublish(channel, message));
}

void ChatClient::Flush() {
  // Without a peer the queue is kept, so requests wait for a later call.
  if (!link->HasPeer() || outgoing.empty()) return;
  link->SendReliable(outgoing, kPacketBytes);
  outgoing.clear();
  link->Flush();
}

// Ends the session. Everything is reset and the cause stored before the first callback, so a
// listener sees a finished session and may call Connect() again from there. The client may be
// destroyed by the time this returns, so callers must return at once.
void ChatClient::Finish(ChatDisconnectCause cause) {
  link->Close();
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

// Returns false only when a callback destroyed the client; the caller must then leave without
// touching members. An undecodable packet is reported and dropped whole, and the connection goes
// on.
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
        // A welcome in any other state is ignored, so a repeated one cannot announce the
        // connection twice.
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
        // Only the cause is noted here. The link stays open until ENet's disconnect event arrives,
        // where this cause is weighed with the event's own reason.
        pendingCause = CauseOf(e.reason);
        Debug(ChatDebugLevel::Info, "chat service closes the connection: " + e.text);
        break;
      case ChatEvent::Kind::Unknown:
        break;
    }
    if (!*guard) return false;
    // The rest of the packet is discarded: if the first of two message events makes the listener
    // call Disconnect(), the second is not delivered.
    if (disconnectRequested || !link->IsOpen()) break;  // a callback asked to leave; handled next
  }
  return true;
}

void ChatClient::Service() {
  if (state == ChatState::Uninitialized || state == ChatState::Disconnected) return;
  std::shared_ptr<bool> guard = alive;
  const auto now = Clock::now();

  if (state == ChatState::Resolving && !link->IsOpen()) {
    // No connection exists yet, so there is nobody to say goodbye to and the session ends at once.
    if (disconnectRequested) {
      lookup->Reset();
      return Finish(ChatDisconnectCause::ClientRequest);
    }
    if (lookup->Active()) {
      ENetAddress a{};
      switch (lookup->Poll(a)) {
        case net::HostLookup::Result::Pending: return;
        case net::HostLookup::Result::NotFound:
          lookup->Reset();
          return Finish(ChatDisconnectCause::AddressNotFound);
        default: StartEnet(); break;
      }
    }
    // Reached with a closed link when StartEnet() failed, either just now or earlier inside
    // Connect() for a numeric address.
    if (!link->IsOpen()) return Finish(ChatDisconnectCause::ConnectFailed);
    listener.OnChatStateChange(state);
    if (!*guard) return;
  }

  if (disconnectRequested) {
    // Cleared first because the event loop below runs only while the flag is unset, and it must
    // run to receive the end of the disconnection.
    disconnectRequested = false;
    if (state == ChatState::Connecting || !link->HasPeer()) return Finish(ChatDisconnectCause::ClientRequest);
    // Hands over requests queued before Disconnect() ahead of the goodbye.
    Flush();
    link->DisconnectLater(kReasonClientRequest);
    SetState(ChatState::Disconnecting);
    disconnectStarted = now;
    listener.OnChatStateChange(state);
    if (!*guard) return;
  }

  ENetEvent ev;
  // The flag is tested on each pass, so a Disconnect() made in a callback stops further events;
  // the next Service() call acts on it.
  while (!disconnectRequested && link->Poll(ev)) {
    switch (ev.type) {
      case ENET_EVENT_TYPE_CONNECT: {
        link->OnConnected(EnetLimitsOf(settings));
        lastHeard = lastBeat = now;
        SetState(ChatState::Authenticating);
        // The hello goes in front of anything already queued, so it is the first request sent. The
        // Flush() near the end of this same call normally sends it.
        outgoing.insert(outgoing.begin(), EncodeHello(appId, appVersion, userId, ticket));
        listener.OnChatStateChange(state);
        if (!*guard) return;
        break;
      }
      case ENET_EVENT_TYPE_RECEIVE: {
        // Any packet counts as a sign of life, heartbeats included, even if its content is then
        // ignored.
        lastHeard = now;
        bool go = true;
        // The stream channel carries only the service's heartbeats.
        if (state != ChatState::Disconnecting && ev.channelID == kChannelReliable) go = HandlePacket(ev.packet->data, ev.packet->dataLength);
        // A received ENet packet belongs to the receiver. It is freed before the check on go, so
        // it does not leak when a callback has destroyed the client.
        enet_packet_destroy(ev.packet);
        if (!go) return;
        break;
      }
      case ENET_EVENT_TYPE_DISCONNECT:
        link->OnPeerGone();  // ENet has reset it already
        return Finish(net::EndCause(pendingCause, CauseOf(ev.data), state == ChatState::Disconnecting,
                                    state == ChatState::Connecting));
      default:
        break;
    }
  }
  if (!link->IsOpen()) return;

  // One limit covers both connecting and authenticating. With 10000 ms, a link made after 4 s
  // leaves 6 s for the welcome.
  if ((state == ChatState::Connecting || state == ChatState::Authenticating) &&
      now - connectStarted > std::chrono::milliseconds(settings.connectTimeoutMs))
    return Finish(ChatDisconnectCause::ConnectFailed);
  // If the service never confirms the goodbye, the session still ends as the client's own request.
  if (state == ChatState::Disconnecting &&
      now - disconnectStarted > std::chrono::milliseconds(settings.disconnectTimeoutMs))
    return Finish(ChatDisconnectCause::ClientRequest);
  // Silence counts once the service has welcomed us; until then the connect time-out rules.
  if (state == ChatState::ConnectedToFrontEnd && settings.peerTimeoutMs > 0 &&
      now - lastHeard > std::chrono::milliseconds(settings.peerTimeoutMs)) {
    // This check follows the event loop, so packets that piled up while the caller was busy
    // refresh lastHeard before silence is judged.
    Debug(ChatDebugLevel::Warning, "no word from the chat service for " + std::to_string(settings.peerTimeoutMs) + " ms");
    if (!*guard) return;
    link->DisconnectNow(kReasonTimedOut);
    return Finish(ChatDisconnectCause::Timeout);
  }
  // Leaves the queue for the next call, which flushes it before saying goodbye.
  if (disconnectRequested) return;
  Flush();
  // Chat traffic is all reliable, so the beat goes out on its schedule whatever else was sent.
  if (link->HasPeer() && (state == ChatState::Authenticating || state == ChatState::ConnectedToFrontEnd) &&
      now - lastBeat >= std::chrono::milliseconds(std::max(settings.heartbeatIntervalMs, 50))) {
    // The interval has a floor of 50 ms, so a setting of 0 cannot send a beat on every call.
    link->SendHeartbeat();
    // Counted from now, not from when the beat was due, so a long pause between calls yields one
    // beat instead of a burst.
    lastBeat = now;
  }
}

}  // namespace mq::chat
