/*
 * Runs a game client's connection to the room service: it finds the region's address, opens the
 * ENet link, greets the service, and then keeps lobby, room, players, calls and state streams in
 * step with it. RoomClient is a thin front for RoomClientCore, which holds one state machine and a
 * queue of encoded messages. Requests check the state, queue a message and often move the state;
 * the rest happens in Service(), which must be called regularly. It takes in events, passes
 * messages to HandleMessage(), checks the time-outs and then sends. A connection ends through
 * Finish(), which clears the shared state before it calls back.
 */
#include "platform/net/RoomClient.h"

#include <algorithm>
#include <cstdio>

#include "platform/net/Enet.h"
#include "platform/net/EnetLink.h"
#include "platform/net/RoomClientParts.h"
#include "platform/net/RoomMessages.h"

namespace mq::net {

using namespace proto;

// The switch has no default label, so a compiler can point out a cause that lacks a text; a value
// outside the enum still gets "unknown".
const char* ToString(DisconnectCause cause) {
  switch (cause) {
    case DisconnectCause::None: return "none";
    case DisconnectCause::ClientRequest: return "client request";
    case DisconnectCause::ServerShutdown: return "server shutdown";
    case DisconnectCause::Kicked: return "kicked by the server";
    case DisconnectCause::Timeout: return "connection timed out";
    case DisconnectCause::ConnectFailed: return "server unreachable";
    case DisconnectCause::AddressNotFound: return "server address not found";
    case DisconnectCause::RegionNotServed: return "region not served";
    case DisconnectCause::ProtocolMismatch: return "protocol mismatch";
    case DisconnectCause::ServerFull: return "server full";
    case DisconnectCause::InvalidAppId: return "invalid application id";
  }
  return "unknown";
}

namespace detail {

namespace {

// Serves both the reason in a kBye message and the data of ENet's disconnect event. Reasons
// without a case here, such as kReasonBadHello, come out as None.
DisconnectCause CauseOf(std::uint32_t reason) {
  switch (reason) {
    case kReasonClientRequest: return DisconnectCause::ClientRequest;
    case kReasonServerShutdown: return DisconnectCause::ServerShutdown;
    case kReasonKicked: return DisconnectCause::Kicked;
    case kReasonProtocolMismatch: return DisconnectCause::ProtocolMismatch;
    case kReasonRegionNotServed: return DisconnectCause::RegionNotServed;
    case kReasonServerFull: return DisconnectCause::ServerFull;
    case kReasonInvalidAppId: return DisconnectCause::InvalidAppId;
    case kReasonTimedOut: return DisconnectCause::Timeout;
    default: return DisconnectCause::None;
  }
}

// The packet size Flush() gives the link for reliable messages: half of kMaxPacketBytes, the most
// the service takes by default.
constexpr std::size_t kReliablePacketBytes = 16 * 1024;
// ENet assumes a 500 ms round trip until it has measured one, so a lost handshake datagram
// costs 0.5, then 1, then 2 s. Start from a typical mobile round trip instead; the estimate
// adapts after the first acknowledgement either way.
constexpr std::uint32_t kInitialRoundTripMs = 150;
// Well under the usual 1500-byte Ethernet MTU, so a batch of this size need not be split into
// fragments; losing one fragment would lose the whole unreliable packet.
constexpr std::size_t kStreamPacketBytes = 1100;

// ENet's own time-outs stay the lenient defaults of EnetLimits; silence is watched here.
EnetLimits ClientEnetLimits() {
  EnetLimits limits;
  // The service is trusted to send rooms with many players and properties in one packet.
  limits.maxPacketBytes = 1024 * 1024;
  return limits;
}

// Puts all the names in one line, so a message with several bad properties warns once: hp and pos
// give a text ending in 'hp' 'pos'.
std::string SkippedWarning(const std::vector<std::string>& skipped) {
  std::string text = "unreadable properties from the room service left out:";
  for (const auto& k : skipped) text += " '" + k + "'";
  return text;
}

// The options as they travel; the strings stay with the options.
msg::RoomSpec SpecOf(const RoomOptions& o, const TypeRegistry& types) {
  msg::RoomSpec spec;
  spec.maxPlayers = o.maxPlayers;
  spec.visible = o.isVisible;
  spec.open = o.isOpen;
  spec.props = msg::PropsField::Of(o.customProperties, types);
  spec.lobbyKeys.assign(o.propertiesListedInLobby.begin(), o.propertiesListedInLobby.end());
  return spec;
}

}  // namespace

// The connection and the lobby: the client's states and time-outs, the requests it queues, and
// the messages that come in, each handed to the piece it is for.
class RoomClientCore {
 public:
  // Members are built in declaration order, not in the order of this list: settings comes first
  // because types reads it, and stats, roster and views exist before calls and streams receive
  // them. Reordering the fields would break that.
  RoomClientCore(RoomClientSettings s, RoomCallbacks& cb)
      : settings(std::move(s)),
        types(settings.types ? *settings.types : TypeRegistry::Default()),
        callbacks(cb),
        calls(types, views, roster, stats, [this](const std::string& t) { Warn(t); }),
        streams(types, views, stats, [this](const std::string& t) { Warn(t); }) {
    EnsureEnetInitialized();
  }
  ~RoomClientCore() {
    // The keep-alive was handed the link in SetPaused(), so it is stopped while the link still
    // exists, and only then is what it held dropped.
    keepAlive.Stop();
    keepAlive.DropHeld();
  }

  bool ConnectToRegion(const std::string& region, const std::string& gameVersion);
  void Disconnect();
  void Service();
  void SetPaused(bool paused);
  bool JoinLobby();
  bool CreateRoom(const std::string& name, const RoomOptions& options);
  bool JoinRoom(const std::string& name);
  bool JoinRandomRoom(const Properties& expected, int maxPlayers, std::optional<RoomOptions> createOptions);
  bool LeaveRoom();
  bool SetNickName(const std::string& nick);
  bool SetLocalPlayerProperties(const Properties& changed);
  bool SetRoomProperties(const Properties& changed);
  bool SetRoomFlags(std::optional<bool> visible, std::optional<bool> open);
  bool Rpc(int viewId, const std::string& method, RpcTarget target, const ValueList& args, const RpcOptions& options);
  void FeedPacketForTesting(const std::uint8_t* data, std::size_t size);
  bool IsConnectedAndReady() const;
  bool InRoom() const { return state == ClientState::InRoom; }
  // False outside InRoom, so from the moment LeaveRoom() is called WriteStreams() no longer treats
  // a view as this client's.
  bool IsMine(int viewId) const { return InRoom() && roster.Owns(viewId); }
  // The time-outs, send schedules and ticket ages here read this clock, so a clock given in the
  // settings drives them together.
  Clock::time_point Now() const { return settings.clock ? settings.clock() : Clock::now(); }

  RoomClientSettings settings;
  TypeRegistry& types;
  RoomCallbacks& callbacks;
  ClientState state = ClientState::Disconnected;
  std::string region, gameVersion;
  // Times per second. The setters of RoomClient clamp both to 1 to 1000, which keeps the division
  // in Service() away from zero.
  int sendRate = 45, serializationRate = 45;
  bool paused = false;
  RoomClient::Stats stats;
  RoomRoster roster;
  // The room service's last chat ticket, for the nick name it names.
  struct {
    std::string ticket, nick;
    Clock::time_point received;
    std::chrono::seconds validFor{0};
    // Limits the renewal to one request per ticket; the arrival of a new ticket clears it.
    bool renewalAsked = false;
  } chat;
  const std::string& ChatTicket() const;
  ViewRegistry views;
  RemoteCalls calls;
  StateStreams streams;

 private:
  void StartEnet(const ENetAddress& address);
  void Finish(DisconnectCause cause);
  void Queue(std::string message) { outgoing.push_back(std::move(message)); }
  // Queues what encode makes; false (with a warning) when a value does not encode.
  bool QueueEncoded(const std::function<std::string()>& encode);
  void StartJoin();
  void HandleConnected();
  void HandlePacket(const std::uint8_t* data, std::size_t size);
  void HandleMessage(const msgpack::object& message);
  void HandleError(const Fields& f);
  void HandleRoomJoined(const Fields& f);
  void HandlePlayerLeft(int actor);
  void WriteStreams();
  void Flush();
  void Warn(const std::string& text);
  void ResetRoom();

  EnetLink link;
  HostLookup lookup;
  PauseKeepAlive keepAlive;
  // Where HandleError() returns when a join is refused: Connected or InLobby, as StartJoin() found
  // it.
  ClientState stateBeforeJoin = ClientState::Connected;
  // Outlasts a stay in a room, so that kRoomLeft knows whether to go back to InLobby or to
  // Connected; Finish() clears it.
  bool lobbyJoined = false;
  bool enetConnected = false;  // the transport is up (the greeting may still be on its way)
  bool offline = false;        // fed by FeedPacketForTesting
  Clock::time_point connectStarted, disconnectStarted, lastSend, lastStreamWrite, lastHeard, lastUnreliableSent;
  // Set by Disconnect() and acted on by Service(), so a callback can ask to leave without the link
  // closing under the event loop that called it.
  bool disconnectRequested = false;
  // Once the state is Disconnecting it no longer tells whether there was a room; Finish() needs
  // this to decide on onLeftRoom.
  bool roomAtDisconnect = false;
  // The reason from a kBye message, kept until ENet reports the disconnect that follows it.
  DisconnectCause pendingCause = DisconnectCause::None;
  // Encoded messages in the order they were requested; Flush() hands them to the link together.
  std::vector<std::string> outgoing;
};

// Returns false only when a connection exists or is being made already. True means that the
// attempt was taken up, not that it succeeded: success arrives as onConnected and failure as
// onDisconnected.
bool RoomClientCore::ConnectToRegion(const std::string& regionName, const std::string& version) {
  if (state != ClientState::Disconnected) return false;
  region = regionName;
  gameVersion = version;
  pendingCause = DisconnectCause::None;
  disconnectRequested = false;
  connectStarted = Now();
  state = ClientState::Resolving;
  std::optional<ServerAddress> address = settings.directory.Find(region);
  if (!address) {
    lookup.StartFailed();  // reported from Service(), like every other outcome
    return true;
  }
  lookup.Start(*address);
  ENetAddress a{};
  // A numeric address needs no name resolution, so its result is polled here and the handshake
  // starts without waiting for Service(). A host name stays in Resolving until Service() finds an
  // answer.
  if (IsNumericAddress(address->host)) {
    if (lookup.Poll(a) == HostLookup::Result::Found) StartEnet(a);
    else Finish(DisconnectCause::AddressNotFound);
    lookup.Reset();
  }
  return true;
}

// Opens the link and moves to Connecting, or ends the attempt through Finish(). Callers that carry
// on must therefore test link.IsOpen() afterwards, as Service() does.
void RoomClientCore::StartEnet(const ENetAddress& address) {
  ENetAddress local{};
  if (!settings.localAddress.empty() && enet_address_set_host_ip(&local, settings.localAddress.c_str()) != 0) {
    Finish(DisconnectCause::ConnectFailed);
    return;
  }
  // Port 0 lets the system choose a free local port; only the local address is fixed by the
  // settings.
  local.port = 0;
  if (!link.Open(address, ClientEnetLimits(), kInitialRoundTripMs, settings.localAddress.empty() ? nullptr : &local)) {
    Finish(DisconnectCause::ConnectFailed);
    return;
  }
  state = ClientState::Connecting;
  // The clock starts again here, so the handshake gets the whole connect time-out even when the
  // name lookup used up part of one.
  connectStarted = Now();
}

void RoomClientCore::Disconnect() {
  if (state == ClientState::Disconnected) return;
  // Service() returns at once while paused, so without this the request would wait until the game
  // resumed.
  SetPaused(false);  // the leave goes out with the next service call
  disconnectRequested = true;
}

// Drops what belongs to one room. HandleRoomJoined() repeats only the last two steps, because by
// then the roster already holds the new room.
void RoomClientCore::ResetRoom() {
  roster.Reset();
  views.ForgetAllocations();
  streams.Reset();
}

void RoomClientCore::Finish(DisconnectCause cause) {
  // Read before the state is overwritten below. Leaving counts as in the room, because the service
  // has not confirmed the leave yet and onLeftRoom is still owed.
  const bool wasInRoom = state == ClientState::InRoom || state == ClientState::Leaving ||
                         (state == ClientState::Disconnecting && roomAtDisconnect);
  roomAtDisconnect = false;
  keepAlive.DropHeld();
  link.Close();
  lookup.Reset();
  state = ClientState::Disconnected;
  enetConnected = false;
  lobbyJoined = false;
  outgoing.clear();
  disconnectRequested = false;
  chat = {};
  ResetRoom();
  // The callbacks come last, when the state is Disconnected and everything is cleared, so the game
  // may connect again from inside onDisconnected. A lost room is reported before the lost
  // connection.
  if (wasInRoom && callbacks.onLeftRoom) callbacks.onLeftRoom();
  if (callbacks.onDisconnected) callbacks.onDisconnected(cause);
}

void RoomClientCore::Warn(const std::string& text) {
  // Without a callback the text goes to stderr, so a warning is not lost when the game sets no
  // handler.
  if (callbacks.onWarning) callbacks.onWarning(text);
  else std::fprintf(stderr, "room client: %s\n", text.c_str());
}

// The encoder runs before this returns, so lambdas may capture their caller's arguments by
// reference. Callers change the state only after a true result; a value that does not encode
// leaves the client where it was. Exceptions other than EncodeError pass through.
bool RoomClientCore::QueueEncoded(const std::function<std::string()>& encode) {
  std::string message;
  try {
    message = encode();
  } catch (const EncodeError& e) {
    Warn(e.what());
    return false;
  }
  Queue(std::move(message));
  return true;
}

// Connecting is left out even when the transport is up, because the service has not answered the
// greeting yet; Disconnecting is left out because incoming messages are no longer handled.
bool RoomClientCore::IsConnectedAndReady() const {
  return state == ClientState::Connected || state == ClientState::InLobby || state == ClientState::InRoom ||
         state == ClientState::JoiningLobby || state == ClientState::Joining || state == ClientState::Leaving;
}

// While paused, Service() does nothing and the keep-alive tends the link in its place. Resuming
// only stops it: the events it held stay there until the next Service() takes them. Calling this
// twice with the same value changes nothing.
void RoomClientCore::SetPaused(bool pause) {
  if (pause == paused) return;
  if (!pause) {
    // Stopped before paused is cleared, so that Service() does not resume while the keep-alive is
    // still using the link.
    keepAlive.Stop();
    paused = false;
    return;
  }
  paused = true;
  // Without an established connection there is nothing to keep alive, but the client still counts
  // as paused and Service() stays idle.
  if (!link.IsOpen() || !link.HasPeer() || !enetConnected || state == ClientState::Disconnecting) return;
  Flush();  // what the game said on its way out (its pause call) must not wait for the return
  keepAlive.Start(link, lastHeard, lastUnreliableSent,
                  PauseKeepAlive::Timing{settings.pausedKeepAliveMs, settings.heartbeatIntervalMs, settings.clock});
}

// The transport is up, yet the state stays Connecting until kWelcome arrives. The silence and
// heartbeat clocks start here.
void RoomClientCore::HandleConnected() {
  link.OnConnected(ClientEnetLimits());
  enetConnected = true;
  lastHeard = lastUnreliableSent = Now();
  // The hello has to be the first message. It has no field for the nick name, which follows as a
  // message of its own.
  Queue(msg::Encode(msg::Hello{kProtocolVersion, settings.appId, gameVersion, region}));
  if (!roster.nickName.empty()) Queue(msg::Encode(msg::SetNick{roster.nickName}));
  Flush();
}

// One step of the client, in a fixed order: lookup, requested disconnect, incoming events,
// time-outs, then sending. After a Finish() it returns at once, because the link is closed and the
// state reset.
void RoomClientCore::Service() {
  if (paused || state == ClientState::Disconnected) return;
  const auto now = Now();

  if (state == ClientState::Resolving && !link.IsOpen()) {
    // No link exists yet, so there is nobody to tell and the attempt ends on the spot.
    if (disconnectRequested) {
      Finish(DisconnectCause::ClientRequest);
      return;
    }
    ENetAddress a{};
    switch (lookup.Poll(a)) {
      case HostLookup::Result::Found:
        lookup.Reset();
        StartEnet(a);
        // StartEnet() may have failed and called Finish(); with an open link the same call goes on
        // to poll it.
        if (!link.IsOpen()) return;
        break;
      case HostLookup::Result::Pending:
        // A lookup that never answers ends like one that fails; the thread is left to finish.
        if (now - connectStarted > std::chrono::milliseconds(settings.connectTimeoutMs))
          Finish(DisconnectCause::AddressNotFound);
        return;
      default:
        Finish(DisconnectCause::AddressNotFound);
        return;
    }
  }

  if (disconnectRequested) {
    disconnectRequested = false;
    // No welcomed session exists to be closed in an orderly way, so this ends immediately instead
    // of waiting for the other side.
    if (state == ClientState::Connecting || !link.HasPeer()) {
      Finish(DisconnectCause::ClientRequest);
      return;
    }
    // Messages queued before the request are handed over first; after the state changes to
    // Disconnecting nothing more is flushed from the queue by request of the game.
    Flush();
    link.DisconnectLater(kReasonClientRequest);
    roomAtDisconnect = state == ClientState::InRoom || state == ClientState::Leaving;
    state = ClientState::Disconnecting;
    disconnectStarted = now;
  }

  // What arrived while paused comes first, in the order it arrived.
  ENetEvent ev;
  while (keepAlive.Next(ev, link.Peer()) || link.Poll(ev)) {
    switch (ev.type) {
      case ENET_EVENT_TYPE_CONNECT:
        HandleConnected();
        break;
      case ENET_EVENT_TYPE_RECEIVE:
        // Any packet counts as a sign of life, even a bare heartbeat, whose operation then ends in
        // the default case of HandleMessage().
        lastHeard = now;
        stats.packetsReceived++;
        stats.bytesReceived += ev.packet->dataLength;
        // While disconnecting, packets are still counted and freed, but they no longer change the
        // room or reach the game.
        if (state != ClientState::Disconnecting) HandlePacket(ev.packet->data, ev.packet->dataLength);
        // ENet passes ownership of a received packet to the receiver, so it is freed here after
        // HandlePacket() has finished with its bytes.
        enet_packet_destroy(ev.packet);
        break;
      case ENET_EVENT_TYPE_DISCONNECT:
        link.OnPeerGone();  // ENet has reset it already
        // Both sources of a cause go in, the earlier kBye and the data of this event, along with
        // the phase the connection was in. The arguments are evaluated before Finish() resets the
        // state.
        Finish(EndCause(pendingCause, CauseOf(ev.data), state == ClientState::Disconnecting,
                        state == ClientState::Connecting));
        return;
      default:
        break;
    }
    if (disconnectRequested) break;  // a callback asked to leave; handled on the next call
  }
  // A client driven by FeedPacketForTesting() has no link and stops here, so no time-out ends it.
  if (!link.IsOpen()) return;

  // Connecting spans the ENet handshake and the wait for kWelcome, so a service that accepts the
  // link but never answers the hello ends here too.
  if (state == ClientState::Connecting &&
      now - connectStarted > std::chrono::milliseconds(settings.connectTimeoutMs)) {
    Finish(DisconnectCause::ConnectFailed);
    return;
  }
  if (state == ClientState::Disconnecting &&
      now - disconnectStarted > std::chrono::milliseconds(settings.disconnectTimeoutMs)) {
    // The service did not confirm in time, but the game did ask to leave, so the cause remains its
    // own request.
    Finish(DisconnectCause::ClientRequest);
    return;
  }
  // Silence counts once the service has answered the greeting; until then the connect time-out
  // rules (ENet's handshake retries with back-off on a lossy link, which may take seconds).
  if (state != ClientState::Connecting && state != ClientState::Disconnecting && settings.peerTimeoutMs > 0 &&
      now - lastHeard > std::chrono::milliseconds(settings.peerTimeoutMs)) {
    Finish(DisconnectCause::Timeout);
    return;
  }

  // Both rates run on a fixed schedule, so a frame loop that services a little late still writes
  // 45 times a second on average; a backlog of more than one period is dropped, not caught up.
  const auto due = [now](Clock::time_point& last, int perSecond) {
    const auto period = std::chrono::microseconds(1'000'000 / perSecond);
    if (now - last < period) return false;
    last += period;
    if (now - last >= period) last = now;
    return true;
  };
  // A chat ticket is renewed at half its life, so one that is good for a while is always at hand.
  if (!chat.ticket.empty() && !chat.renewalAsked && state != ClientState::Connecting &&
      state != ClientState::Disconnecting && now - chat.received > chat.validFor / 2) {
    Queue(msg::Encode(msg::ChatTicketRequest{}));
    chat.renewalAsked = true;
  }
  if (state == ClientState::InRoom && serializationRate > 0 && due(lastStreamWrite, serializationRate)) WriteStreams();
  // due() stands last because a true result uses up the slot. An empty queue leaves lastSend
  // alone, so the first message after a quiet spell goes out in the same call.
  if (!outgoing.empty() && sendRate > 0 && due(lastSend, sendRate)) Flush();
  // WriteStreams() also sets lastUnreliableSent, so a client that streams steadily sends no
  // heartbeats. The floor of 50 ms turns a setting of 10, or of 0, into 50.
  if (link.HasPeer() && enetConnected && state != ClientState::Disconnecting &&
      now - lastUnreliableSent >= std::chrono::milliseconds(std::max(settings.heartbeatIntervalMs, 50))) {
    link.SendHeartbeat();
    lastUnreliableSent = now;
  }
}

// Without a peer the queue is left as it is. Otherwise the link groups the messages into reliable
// packets, and its own flush sends them without waiting for the next poll.
void RoomClientCore::Flush() {
  if (!link.HasPeer() || outgoing.empty()) return;
  link.SendReliable(outgoing, kReliablePacketBytes, &stats.packetsSent, &stats.bytesSent);
  outgoing.clear();
  link.Flush();
}

// Collects data from the views this client owns and sends it in batches at once, past the outgoing
// queue: state is replaced by the next write, so it needs neither order with the calls nor a
// resend.
void RoomClientCore::WriteStreams() {
  const std::vector<std::string> items = streams.Write([this](int viewId) { return IsMine(viewId); });
  if (items.empty() || !link.HasPeer()) return;
  msg::EncodeStreamBatches(kStream, items, kStreamPacketBytes, [&](const MessageWriter& m, std::size_t) {
    // Runs once per batch, so packetsSent counts packets and not views.
    stats.packetsSent++;
    stats.bytesSent += m.Size();
    link.SendUnreliable(m.Data(), m.Size());
  });
  lastUnreliableSent = Now();
  link.Flush();
}

// Unpacks the messages that lie back to back in one packet; UnpackBounded() moves offset past
// each. A malformed one ends the whole packet, since the start of the next can no longer be known,
// but the messages before it have taken effect.
void RoomClientCore::HandlePacket(const std::uint8_t* data, std::size_t size) {
  std::size_t offset = 0;
  DecodeLimits limits;
  // The same 1 MiB as maxPacketBytes in ClientEnetLimits(); a smaller value here would refuse
  // packets the link lets through.
  limits.maxBytes = 1024 * 1024;
  limits.maxItems = 1 << 20;
  limits.maxDepth = 16;
  // Checked again for each message, because a callback may have asked to disconnect; the rest of
  // the packet is then left unread.
  while (offset < size && (link.IsOpen() || offline) && !disconnectRequested) {
    // One handle per message: what a handler decodes may point into it, so anything kept longer
    // has to be copied.
    msgpack::object_handle handle;
    std::string error;
    if (!UnpackBounded(reinterpret_cast<const char*>(data), size, offset, handle, error, limits)) {
      Warn("malformed packet from the room service: " + error);
      return;
    }
    HandleMessage(handle.get());
  }
}

// Plays packets into a client without a network. The first call on a disconnected client pretends
// that a join is under way from the lobby, so a kRoomJoined message is accepted. With a real
// connection in progress it does nothing.
void RoomClientCore::FeedPacketForTesting(const std::uint8_t* data, std::size_t size) {
  if (state == ClientState::Disconnected && !link.IsOpen()) {
    offline = true;
    lobbyJoined = true;
    stateBeforeJoin = ClientState::InLobby;
    state = ClientState::Joining;
  }
  if (!offline) return;
  stats.packetsReceived++;
  stats.bytesReceived += size;
  HandlePacket(data, size);
  // There is no peer to send to, so the replies the handlers queued are thrown away.
  outgoing.clear();
}

// Moves the state by the service's answers. Room messages count only while InRoom() holds, so
// those still in flight after LeaveRoom() are dropped.
void RoomClientCore::HandleMessage(const msgpack::object& message) {
  Fields f(message);
  int op = 0;
  std::string error;
  if (!msg::ReadOp(f, op, error)) {
    Warn("room service sent a message without an operation");
    return;
  }
  switch (op) {
    case kWelcome:
      // Only the first welcome counts; a later one would otherwise throw a client in a room back
      // to Connected.
      if (state != ClientState::Connecting) return;
      state = ClientState::Connected;
      if (callbacks.onConnected) callbacks.onConnected();
      return;
    case kChatTicket: {
      msg::ChatTicket m;
      if (!m.Decode(f, error)) {
        Warn("room service sent a malformed chat ticket: " + error);
        return;
      }
      // Copied into strings of the client's own, because the ticket must outlive the message. The
      // nick name is kept with it so that ChatTicket() can tell a ticket for an earlier name.
      chat.ticket.assign(reinterpret_cast<const char*>(m.ticket.data()), m.ticket.size());
      chat.nick = std::string(m.nick);
      chat.received = Now();
      chat.validFor = std::chrono::seconds(m.validForSeconds);
      chat.renewalAsked = false;
      return;
    }
    case kLobbyJoined:
      lobbyJoined = true;
      if (state == ClientState::JoiningLobby) state = ClientState::InLobby;
      if (callbacks.onJoinedLobby) callbacks.onJoinedLobby();
      return;
    case kError:
      HandleError(f);
      return;
    case kRoomJoined:
      HandleRoomJoined(f);
      return;
    case kRoomLeft:
      // InRoom is accepted as well as Leaving, so the service can also take the client out of a
      // room unasked.
      if (state != ClientState::Leaving && state != ClientState::InRoom) return;
      ResetRoom();
      state = lobbyJoined ? ClientState::InLobby : ClientState::Connected;
      if (callbacks.onLeftRoom) callbacks.onLeftRoom();
      return;
    case kPlayerEntered: {
      msg::PlayerEntered m;
      Player player;
      std::vector<std::string> skipped;
      if (!InRoom() || !m.Decode(f, error) || !RoomRoster::ToPlayer(m.player, player, error, skipped)) return;
      if (!skipped.empty()) Warn(SkippedWarning(skipped));
      if (player.actorNumber == roster.localActor) return;  // this client is in the room already
      // std::move is only a cast, so the actor number is still intact when it serves as the key.
      // An entry under the same number is replaced, and the callback gets the stored player.
      auto& stored = roster.players[player.actorNumber] = std::move(player);
      if (callbacks.onPlayerEntered) callbacks.onPlayerEntered(stored);
      return;
    }
    case kPlayerLeft: {
      msg::PlayerLeft m;
      if (InRoom() && m.Decode(f, error) && m.actor != roster.localActor) HandlePlayerLeft(m.actor);
      return;
    }
    case kMasterSwitched: {
      msg::MasterSwitched m;
      // An actor missing from the roster is ignored, so a switch never makes an unknown player the
      // master.
      if (!InRoom() || !m.Decode(f, error) || !roster.Find(m.actor)) return;
      roster.room.masterActor = m.actor;
      if (const Player* p = roster.Find(m.actor); p && callbacks.onMasterClientSwitched) callbacks.onMasterClientSwitched(*p);
      return;
    }
    case kRoomPropsChanged: {
      msg::RoomPropsChanged m;
      Properties changed;
      std::vector<std::string> skipped;
      if (!InRoom() || !m.Decode(f, error) || !m.changed.ToValuesSkipping(changed, skipped)) return;
      if (!skipped.empty()) Warn(SkippedWarning(skipped));
      RoomRoster::Merge(roster.room.properties, changed);
      // The two flags are optional: one that is absent keeps its present value.
      if (m.visible) roster.room.isVisible = *m.visible;
      if (m.open) roster.room.isOpen = *m.open;
      if (callbacks.onRoomPropertiesChanged) callbacks.onRoomPropertiesChanged(changed);
      return;
    }
    case kPlayerPropsChanged: {
      msg::PlayerPropsChanged m;
      Properties changed;
      Player probe;
      std::vector<std::string> skipped;
      // Decoded into a separate player first, so a malformed message leaves the stored one
      // untouched and the callback can be given just the changed properties.
      if (!InRoom() || !m.Decode(f, error) ||
          !RoomRoster::ToPlayer(msg::PlayerRecord{m.actor, m.nick, m.changed}, probe, error, skipped))
        return;
      if (!skipped.empty()) Warn(SkippedWarning(skipped));
      Player* p = roster.FindMutable(m.actor);
      if (!p) return;
      p->nickName = std::move(probe.nickName);
      RoomRoster::Merge(p->properties, probe.properties);
      if (callbacks.onPlayerPropertiesChanged) callbacks.onPlayerPropertiesChanged(*p, probe.properties);
      return;
    }
    case kRpcEvent: {
      if (!InRoom()) return;
      msg::RpcEvent m;
      if (!m.Decode(f, error)) {
        Warn("malformed call from the room service");
        return;
      }
      calls.Handle(m);
      return;
    }
    case kStreamEvent: {
      msg::StreamBatch batch;
      // The room test goes along because a view's handler may leave the room while the batch is
      // being worked through.
      if (InRoom() && batch.Decode(f, error)) streams.Handle(batch, [this] { return InRoom(); });
      return;
    }
    case kBye: {
      msg::Bye m;
      m.Decode(f, error);
      // Only noted here; the connection ends when ENet's disconnect event arrives and Service()
      // combines the two causes.
      pendingCause = CauseOf(m.reason);
      return;
    }
    default:
      return;  // newer services may say more than this client knows
  }
}

void RoomClientCore::HandleError(const Fields& f) {
  msg::Error m;
  std::string error;
  m.Decode(f, error);
  const int requestOp = m.requestOp, code = m.code;
  const std::string message(m.text);
  const bool joinOp = requestOp == kCreateRoom || requestOp == kJoinRoom || requestOp == kJoinRandom;
  // Restored before the callback runs, so the game can react to a refusal at once, for example by
  // creating a room after kErrNoMatch; the join calls would return false while still Joining.
  if (joinOp && state == ClientState::Joining) state = stateBeforeJoin;
  if (requestOp == kCreateRoom && callbacks.onCreateRoomFailed) callbacks.onCreateRoomFailed(code, message);
  else if (requestOp == kJoinRoom && callbacks.onJoinRoomFailed) callbacks.onJoinRoomFailed(code, message);
  else if (requestOp == kJoinRandom && callbacks.onJoinRandomFailed) callbacks.onJoinRandomFailed(code, message);
  else if (!joinOp && callbacks.onRequestRefused) callbacks.onRequestRefused(requestOp, code, message);
}

// Enters the room in order: roster, then cleared allocations and streams, then the state, then
// callbacks. The game thus finds the room complete when it is told.
void RoomClientCore::HandleRoomJoined(const Fields& f) {
  if (state != ClientState::Joining) return;
  msg::RoomJoined m;
  std::string error;
  std::vector<std::string> skipped;
  if (!m.Decode(f, error) || !roster.Enter(m, error, skipped)) {
    Warn("malformed room from the room service");
    return;
  }
  views.ForgetAllocations();
  streams.Reset();
  // Properties set before this room go along; the service's echo then tells everyone.
  if (!roster.localProperties.empty()) {
    Queue(msg::Encode(msg::SetPlayerProps{msg::PropsField::Of(roster.localProperties, types)}));  // encoded once already
    // Shown locally right away instead of waiting for the service, so LocalPlayer() has the
    // properties already in onJoinedRoom.
    RoomRoster::Merge(roster.players[roster.localActor].properties, roster.localProperties);
  }
  if (!skipped.empty()) Warn(SkippedWarning(skipped));
  state = ClientState::InRoom;
  // The first stream write comes one period after entering, not immediately.
  lastStreamWrite = Now();
  if (m.created && callbacks.onCreatedRoom) callbacks.onCreatedRoom();
  // onCreatedRoom may have called LeaveRoom(); the state is then Leaving and the join is no longer
  // announced.
  if (state == ClientState::InRoom && callbacks.onJoinedRoom) callbacks.onJoinedRoom();
}

// Takes the player out of the roster before anyone is told, so handlers and callback see the room
// without them; the moved-out copy still gives onPlayerLeft the name and properties.
void RoomClientCore::HandlePlayerLeft(int actor) {
  auto it = roster.players.find(actor);
  if (it == roster.players.end()) return;
  Player gone = std::move(it->second);
  roster.players.erase(it);
  const auto owned = views.OwnedBy(actor);
  streams.ForgetOwner(actor);
  // The list was taken before the handlers ran. One of them may unregister or replace another
  // view, so each is looked up again and called only if it is still the registered one.
  for (auto& [viewId, handler] : owned)
    if (handler && views.Find(viewId) == handler) handler->OnOwnerLeft(actor);
  if (callbacks.onPlayerLeft) callbacks.onPlayerLeft(gone);
}

// Only possible from Connected, so not while in the lobby or a room; kLobbyJoined completes it.
bool RoomClientCore::JoinLobby() {
  if (state != ClientState::Connected) return false;
  Queue(msg::Encode(msg::JoinLobby{}));
  state = ClientState::JoiningLobby;
  return true;
}

// Called after the request is queued, since it overwrites the state the caller has just checked.
void RoomClientCore::StartJoin() {
  stateBeforeJoin = state;
  state = ClientState::Joining;
}

bool RoomClientCore::CreateRoom(const std::string& name, const RoomOptions& options) {
  if (state != ClientState::Connected && state != ClientState::InLobby) return false;
  if (!QueueEncoded([&] { return msg::Encode(msg::CreateRoom{name, SpecOf(options, types)}); })) return false;
  StartJoin();
  return true;
}

bool RoomClientCore::JoinRoom(const std::string& name) {
  if (state != ClientState::Connected && state != ClientState::InLobby) return false;
  Queue(msg::Encode(msg::JoinRoom{name}));
  StartJoin();
  return true;
}

// Without createOptions the request carries nil in their place, and a search that finds nothing is
// then answered with an error, which arrives as onJoinRandomFailed.
bool RoomClientCore::JoinRandomRoom(const Properties& expected, int maxPlayers, std::optional<RoomOptions> createOptions) {
  if (state != ClientState::Connected && state != ClientState::InLobby) return false;
  msg::JoinRandom m;
  m.expected = msg::PropsField::Of(expected, types);
  m.maxPlayers = maxPlayers;
  if (createOptions) m.create = SpecOf(*createOptions, types);
  if (!QueueEncoded([&] { return msg::Encode(m); })) return false;
  StartJoin();
  return true;
}

bool RoomClientCore::LeaveRoom() {
  if (state != ClientState::InRoom) return false;
  Queue(msg::Encode(msg::LeaveRoom{}));
  // From here InRoom() is false, so calls, streams and property changes are refused, while the
  // roster is kept until the service confirms with kRoomLeft.
  state = ClientState::Leaving;
  return true;
}

// The limit counts bytes, not characters: 21 three-byte characters make 63 and pass, 22 make 66
// and are refused. After a change, ChatTicket() is empty until a ticket for the new name arrives.
bool RoomClientCore::SetNickName(const std::string& nick) {
  if (nick.size() > kMaxNickBytes || !IsValidUtf8(nick)) {
    Warn("nick name refused: longer than " + std::to_string(kMaxNickBytes) + " bytes or not UTF-8");
    return false;
  }
  roster.nickName = nick;
  if (Player* me = roster.FindMutable(roster.localActor)) me->nickName = nick;
  if (!IsConnectedAndReady()) return true;  // sent with the hello
  Queue(msg::Encode(msg::SetNick{nick}));
  return true;
}

// Encoding comes first, so localProperties only ever takes in values that encode;
// HandleRoomJoined() relies on this when it sends them without a try block. Outside a room they
// are just stored and go along with the next join.
bool RoomClientCore::SetLocalPlayerProperties(const Properties& changed) {
  std::string message;
  try {
    message = msg::Encode(msg::SetPlayerProps{msg::PropsField::Of(changed, types)});
  } catch (const EncodeError& e) {
    Warn(e.what());
    return false;
  }
  RoomRoster::Merge(roster.localProperties, changed);
  if (InRoom()) Queue(std::move(message));
  return true;
}

// The local copy does not change here; it follows when the service sends kRoomPropsChanged, so a
// refused change needs no undoing.
bool RoomClientCore::SetRoomProperties(const Properties& changed) {
  if (!InRoom()) return false;
  return QueueEncoded([&] { return msg::Encode(msg::SetRoomProps{msg::PropsField::Of(changed, types)}); });
}

// An empty optional travels as nil and leaves that flag as it is.
bool RoomClientCore::SetRoomFlags(std::optional<bool> visible, std::optional<bool> open) {
  if (!InRoom()) return false;
  Queue(msg::Encode(msg::SetRoomFlags{visible, open}));
  return true;
}

bool RoomClientCore::Rpc(int viewId, const std::string& method, RpcTarget target, const ValueList& args,
                         const RpcOptions& options) {
  if (!InRoom() || viewId <= 0) return false;
  std::string call = calls.Encode(viewId, method, target, args, options);
  // An empty result from Encode() counts as a refusal, and nothing is queued.
  if (call.empty()) return false;
  Queue(std::move(call));
  return true;
}

}  // namespace detail

// ---- the game's face: each call goes to the piece that owns it ----------------------------------

RoomClient::RoomClient(RoomClientSettings settings)
    : core(std::make_unique<detail::RoomClientCore>(std::move(settings), callbacks)) {}
// Defined here, where RoomClientCore is a complete type, as the unique_ptr needs in order to
// delete it.
RoomClient::~RoomClient() = default;

bool RoomClient::ConnectToRegion(const std::string& region, const std::string& gameVersion) {
  return core->ConnectToRegion(region, gameVersion);
}
void RoomClient::Disconnect() { core->Disconnect(); }
void RoomClient::Service() { core->Service(); }
void RoomClient::SetPaused(bool paused) { core->SetPaused(paused); }
bool RoomClient::IsPaused() const { return core->paused; }

bool RoomClient::JoinLobby() { return core->JoinLobby(); }
bool RoomClient::CreateRoom(const std::string& name, const RoomOptions& options) { return core->CreateRoom(name, options); }
bool RoomClient::JoinRoom(const std::string& name) { return core->JoinRoom(name); }
bool RoomClient::JoinRandomRoom(const Properties& expected, int maxPlayers, std::optional<RoomOptions> createOptions) {
  return core->JoinRandomRoom(expected, maxPlayers, std::move(createOptions));
}
bool RoomClient::LeaveRoom() { return core->LeaveRoom(); }

bool RoomClient::SetNickName(const std::string& nick) { return core->SetNickName(nick); }
bool RoomClient::SetLocalPlayerProperties(const Properties& changed) { return core->SetLocalPlayerProperties(changed); }
bool RoomClient::SetRoomProperties(const Properties& changed) { return core->SetRoomProperties(changed); }
bool RoomClient::SetRoomVisible(bool visible) { return core->SetRoomFlags(visible, std::nullopt); }
bool RoomClient::SetRoomOpen(bool open) { return core->SetRoomFlags(std::nullopt, open); }

// Identities come from the local actor's block, which is known only in a room. Elsewhere the
// answer is 0, which Rpc() refuses as a view.
int RoomClient::AllocateViewId() { return core->InRoom() ? core->views.Allocate(core->roster.localActor) : 0; }
void RoomClient::ReleaseViewId(int viewId) { core->views.Release(viewId); }

bool RoomClient::Rpc(int viewId, const std::string& method, RpcTarget target, const ValueList& args, RpcOptions options) {
  return core->Rpc(viewId, method, target, args, options);
}

void RoomClient::RegisterView(int viewId, NetworkViewHandler* handler) { core->views.Register(viewId, handler); }
void RoomClient::UnregisterView(int viewId, NetworkViewHandler* handler) { core->views.Unregister(viewId, handler); }
NetworkViewHandler* RoomClient::FindView(int viewId) const { return core->views.Find(viewId); }

// Out-of-range rates are pulled to the nearest bound: 0 becomes 1 and 5000 becomes 1000.
void RoomClient::SetSendRate(int perSecond) { core->sendRate = std::clamp(perSecond, 1, 1000); }
void RoomClient::SetSerializationRate(int perSecond) { core->serializationRate = std::clamp(perSecond, 1, 1000); }
int RoomClient::SendRate() const { return core->sendRate; }
int RoomClient::SerializationRate() const { return core->serializationRate; }

ClientState RoomClient::State() const { return core->state; }
bool RoomClient::IsConnectedAndReady() const { return core->IsConnectedAndReady(); }
// Null already while Leaving, although the roster still holds the room; the pointer is into that
// roster and is not a copy.
const RoomInfo* RoomClient::CurrentRoom() const { return InRoom() ? &core->roster.room : nullptr; }
const Player* RoomClient::LocalPlayer() const { return core->roster.Find(core->roster.localActor); }
const Player* RoomClient::FindPlayer(int actorNumber) const { return core->roster.Find(actorNumber); }
std::vector<const Player*> RoomClient::PlayerList() const { return core->roster.List(); }
const Player* RoomClient::MasterClient() const { return InRoom() ? core->roster.Find(core->roster.room.masterActor) : nullptr; }
bool RoomClient::IsMasterClient() const { return InRoom() && core->roster.IsMaster(); }
const std::string& RoomClient::Region() const { return core->region; }
const std::string& RoomClient::NickName() const { return core->roster.nickName; }
const std::string& RoomClient::ChatTicket() const { return core->ChatTicket(); }

// Gives the ticket only while it names the current nick name and has not run out: valid for 60
// seconds, it is returned at 59 and no longer at 60. The empty string is static, so the returned
// reference stays valid in both cases.
const std::string& detail::RoomClientCore::ChatTicket() const {
  static const std::string none;
  if (chat.ticket.empty() || roster.nickName.empty() || chat.nick != roster.nickName ||
      Now() - chat.received >= chat.validFor)
    return none;
  return chat.ticket;
}
bool RoomClient::IsMine(int viewId) const { return core->IsMine(viewId); }

void RoomClient::FeedPacketForTesting(const std::uint8_t* data, std::size_t size) { core->FeedPacketForTesting(data, size); }
const RoomClient::Stats& RoomClient::GetStats() const { return core->stats; }

}  // namespace mq::net
