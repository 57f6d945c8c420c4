#include "platform/net/RoomClient.h"

#include <algorithm>
#include <thread>
#include <cstdio>
#include <cstdlib>

#include "platform/net/Enet.h"
#include "platform/net/RoomMessages.h"

namespace mq::net {

using namespace proto;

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

namespace {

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

constexpr std::size_t kReliablePacketBytes = 16 * 1024;
constexpr enet_uint32 kInitialRoundTripMs = 150;
constexpr std::size_t kStreamPacketBytes = 1100;
// What the client takes from the service at most: call parameters and one stream item's data.
constexpr std::size_t kMaxParamsBytes = 1024 * 1024;
constexpr std::size_t kMaxStreamBytes = 64 * 1024;

// The longest name the client keeps from the service (room names, nick names, methods).
constexpr std::size_t kMaxNameBytes = 1024;

void MergeProps(Properties& into, const Properties& changed) {
  for (const auto& [k, v] : changed) {
    if (v.IsNil()) into.erase(k);
    else into[k] = v;
  }
}

// A property that cannot be read is left out (and named in skipped), not the whole player.
bool ToPlayer(const msg::PlayerRecord& p, Player& out, std::string& error, std::vector<std::string>& skipped) {
  if (p.nick.size() > kMaxNameBytes) {
    error = "nick name too long";
    return false;
  }
  out.actorNumber = p.actor;
  out.nickName = std::string(p.nick);
  return p.props.ToValuesSkipping(out.properties, skipped);
}

std::string SkippedWarning(const std::vector<std::string>& skipped) {
  std::string text = "unreadable properties from the room service left out:";
  for (const auto& k : skipped) text += " '" + k + "'";
  return text;
}

}  // namespace

namespace {
// ENet's own time-outs stay the lenient defaults of EnetLimits; silence is watched here.
EnetLimits PeerLimitsOf(const RoomClientSettings&) {
  EnetLimits limits;
  // The service is trusted to send rooms with many players and properties in one packet.
  limits.maxPacketBytes = 1024 * 1024;
  return limits;
}
}  // namespace

bool StreamReader::Read(Value& out) {
  if (next >= items.size()) return false;
  out = items[next++];
  return true;
}
// The next item when it has the wanted type; a mismatch reads nothing and keeps the place.
template <class T>
bool StreamReader::ReadTyped(T& out, bool (Value::*is)() const, T (Value::*as)(T) const) {
  if (next >= items.size() || !(items[next].*is)()) return false;
  out = (items[next++].*as)(T{});
  return true;
}
bool StreamReader::Read(float& out) { return ReadTyped(out, &Value::IsFloat, &Value::AsFloat); }
bool StreamReader::Read(std::int32_t& out) { return ReadTyped(out, &Value::IsInt, &Value::AsInt32); }
bool StreamReader::Read(bool& out) { return ReadTyped(out, &Value::IsBool, &Value::AsBool); }
bool StreamReader::Read(glm::vec3& out) { return ReadTyped(out, &Value::IsVector3, &Value::AsVector3); }
bool StreamReader::Read(glm::quat& out) { return ReadTyped(out, &Value::IsQuaternion, &Value::AsQuaternion); }

RoomClient::RoomClient(RoomClientSettings s)
    : settings(std::move(s)), types(settings.types ? *settings.types : TypeRegistry::Default()) {
  EnsureEnetInitialized();
}

RoomClient::~RoomClient() {
  StopKeepAlive();
  DropHeldEvents();
  if (peer) enet_peer_disconnect_now(peer, kReasonClientRequest);
  if (host) enet_host_destroy(host);
}

bool RoomClient::ConnectToRegion(const std::string& regionName, const std::string& version) {
  if (state != ClientState::Disconnected) return false;
  region = regionName;
  gameVersion = version;
  pendingCause = DisconnectCause::None;
  disconnectRequested = false;
  connectStarted = Clock::now();
  std::optional<ServerAddress> address = settings.directory.Find(region);
  if (!address) {
    // Reported from Service(), like every other outcome.
    state = ClientState::Resolving;
    resolveError = "no server for region '" + region + "'";
    std::promise<std::optional<std::pair<std::uint32_t, std::uint16_t>>> none;
    none.set_value(std::nullopt);
    resolving = none.get_future();
    return true;
  }
  state = ClientState::Resolving;
  if (IsNumericAddress(address->host)) {
    StartEnet(*address);
    return true;
  }
  // A detached thread with a promise: unlike std::async's future, nothing waits for a slow name
  // lookup when the client goes away (the thread then only fills a promise nobody reads).
  std::promise<std::optional<std::pair<std::uint32_t, std::uint16_t>>> promise;
  resolving = promise.get_future();
  std::thread([a = *address, promise = std::move(promise)]() mutable {
    ENetAddress out{};
    std::string error;
    if (ResolveAddress(a.host, a.port, out, error)) promise.set_value(std::make_pair(out.host, out.port));
    else promise.set_value(std::nullopt);
  }).detach();
  return true;
}

void RoomClient::StartEnet(const ServerAddress& address) {
  ENetAddress a{};
  std::string error;
  if (!ResolveAddress(address.host, address.port, a, error)) {
    Finish(DisconnectCause::AddressNotFound);
    return;
  }
  host = enet_host_create(nullptr, 1, kChannelCount, 0, 0);
  if (!host) {
    Finish(DisconnectCause::ConnectFailed);
    return;
  }
  ApplyHostLimits(host, PeerLimitsOf(settings));
  peer = enet_host_connect(host, &a, kChannelCount, 0);
  if (!peer) {
    Finish(DisconnectCause::ConnectFailed);
    return;
  }
  // ENet assumes a 500 ms round trip until it has measured one, so a lost handshake datagram
  // costs 0.5, then 1, then 2 s. Start from a typical mobile round trip instead; the estimate
  // adapts after the first acknowledgement either way.
  peer->roundTripTime = kInitialRoundTripMs;
  state = ClientState::Connecting;
  connectStarted = Clock::now();
}


void RoomClient::Disconnect() {
  if (state == ClientState::Disconnected) return;
  SetPaused(false);  // the leave goes out with the next service call
  disconnectRequested = true;
}

void RoomClient::ResetRoom() {
  room = RoomInfo{};
  localActor = 0;
  players.clear();
  allocatedViews.clear();
  nextViewOffset = 1;
  lastStreamSeq.clear();
  streamSeqOut.clear();
}

void RoomClient::Finish(DisconnectCause cause) {
  const bool wasInRoom = state == ClientState::InRoom || state == ClientState::Leaving ||
                         (state == ClientState::Disconnecting && roomAtDisconnect);
  roomAtDisconnect = false;
  DropHeldEvents();
  if (peer) {
    enet_peer_reset(peer);
    peer = nullptr;
  }
  if (host) {
    enet_host_destroy(host);
    host = nullptr;
  }
  state = ClientState::Disconnected;
  enetConnected = false;
  lobbyJoined = false;
  outgoing.clear();
  disconnectRequested = false;
  ResetRoom();
  if (wasInRoom && callbacks.onLeftRoom) callbacks.onLeftRoom();
  if (callbacks.onDisconnected) callbacks.onDisconnected(cause);
}

void RoomClient::Warn(const std::string& text) {
  if (callbacks.onWarning) callbacks.onWarning(text);
  else std::fprintf(stderr, "room client: %s\n", text.c_str());
}

void RoomClient::Queue(std::string message) { outgoing.push_back(std::move(message)); }

bool RoomClient::IsConnectedAndReady() const {
  return state == ClientState::Connected || state == ClientState::InLobby || state == ClientState::InRoom ||
         state == ClientState::JoiningLobby || state == ClientState::Joining || state == ClientState::Leaving;
}

void RoomClient::SetPaused(bool pause) {
  if (pause == paused) return;
  if (!pause) {
    StopKeepAlive();
    paused = false;
    return;
  }
  paused = true;
  if (!host || !peer || !enetConnected || state == ClientState::Disconnecting) return;
  Flush();  // what the game said on its way out (its pause call) must not wait for the return
  keepAliveStop = false;
  keepAlive = std::thread([this] { KeepAlive(); });
}

void RoomClient::StopKeepAlive() {
  keepAliveStop = true;
  if (keepAlive.joinable()) keepAlive.join();
}

void RoomClient::DropHeldEvents() {
  for (std::size_t i = heldNext; i < held.size(); ++i)
    if (held[i].packet) enet_packet_destroy(held[i].packet);
  held.clear();
  heldNext = 0;
}

// The only code touching the host while paused: ENet keeps its pings and acknowledgements going,
// the service hears a heartbeat, and whatever arrives waits in order for the return.
void RoomClient::KeepAlive() {
  constexpr std::size_t kMaxHeld = 1 << 16;
  const auto until = Clock::now() + std::chrono::milliseconds(std::max(settings.pausedKeepAliveMs, 0));
  while (!keepAliveStop && Clock::now() < until && held.size() < kMaxHeld) {
    ENetEvent ev;
    while (enet_host_service(host, &ev, 0) > 0) {
      if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
        lastHeard = Clock::now();
        held.push_back(HeldEvent{false, ev.packet, ev.channelID, 0});
      } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
        held.push_back(HeldEvent{true, nullptr, 0, ev.data});
        return;
      }
    }
    const auto now = Clock::now();
    if (now - lastUnreliableSent >= std::chrono::milliseconds(std::max(settings.heartbeatIntervalMs, 50))) SendHeartbeat(now);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void RoomClient::SendHeartbeat(Clock::time_point now) {
  net::SendHeartbeat(peer);
  enet_host_flush(host);
  lastUnreliableSent = now;
}

void RoomClient::Service() {
  if (paused || state == ClientState::Disconnected) return;
  const auto now = Clock::now();

  if (state == ClientState::Resolving && !host) {
    if (disconnectRequested) {
      Finish(DisconnectCause::ClientRequest);
      return;
    }
    if (resolving.valid() && resolving.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
      auto result = resolving.get();
      if (!result) {
        Finish(DisconnectCause::AddressNotFound);
        return;
      }
      char text[64];
      ENetAddress a{result->first, result->second};
      enet_address_get_host_ip(&a, text, sizeof text);
      StartEnet(ServerAddress{text, result->second});
      if (!host) return;
    } else {
      // A lookup that never answers ends like one that fails; the thread is left to finish.
      if (now - connectStarted > std::chrono::milliseconds(settings.connectTimeoutMs)) Finish(DisconnectCause::AddressNotFound);
      return;
    }
  }

  if (disconnectRequested) {
    disconnectRequested = false;
    if (state == ClientState::Connecting || !peer) {
      Finish(DisconnectCause::ClientRequest);
      return;
    }
    Flush();
    enet_peer_disconnect_later(peer, kReasonClientRequest);
    roomAtDisconnect = state == ClientState::InRoom || state == ClientState::Leaving;
    state = ClientState::Disconnecting;
    disconnectStarted = now;
  }

  // What arrived while paused comes first, in the order it arrived.
  const auto nextEvent = [this](ENetEvent& ev) {
    if (heldNext < held.size()) {
      const HeldEvent& h = held[heldNext++];
      ev = ENetEvent{};
      ev.type = h.disconnect ? ENET_EVENT_TYPE_DISCONNECT : ENET_EVENT_TYPE_RECEIVE;
      ev.peer = peer;
      ev.packet = h.packet;
      ev.channelID = h.channel;
      ev.data = h.data;
      return true;
    }
    held.clear();
    heldNext = 0;
    return host && enet_host_service(host, &ev, 0) > 0;
  };
  ENetEvent ev;
  while (nextEvent(ev)) {
    switch (ev.type) {
      case ENET_EVENT_TYPE_CONNECT: {
        ApplyPeerLimits(peer, PeerLimitsOf(settings));
        enetConnected = true;
        lastHeard = lastUnreliableSent = Clock::now();
        Queue(msg::Encode(msg::Hello{kProtocolVersion, settings.appId, gameVersion, region}));
        if (!nickName.empty()) Queue(msg::Encode(msg::SetNick{nickName}));
        Flush();
        break;
      }
      case ENET_EVENT_TYPE_RECEIVE:
        lastHeard = now;
        stats.packetsReceived++;
        stats.bytesReceived += ev.packet->dataLength;
        if (state != ClientState::Disconnecting) HandlePacket(ev.packet->data, ev.packet->dataLength, ev.channelID);
        enet_packet_destroy(ev.packet);
        break;
      case ENET_EVENT_TYPE_DISCONNECT: {
        peer = nullptr;  // ENet has reset it already
        DisconnectCause cause = pendingCause;
        if (cause == DisconnectCause::None) cause = CauseOf(ev.data);
        if (cause == DisconnectCause::None) {
          if (state == ClientState::Disconnecting) cause = DisconnectCause::ClientRequest;
          else if (state == ClientState::Connecting) cause = DisconnectCause::ConnectFailed;
          else cause = DisconnectCause::Timeout;
        }
        if (state == ClientState::Disconnecting && cause != DisconnectCause::ServerShutdown &&
            cause != DisconnectCause::Kicked)
          cause = DisconnectCause::ClientRequest;
        Finish(cause);
        return;
      }
      default:
        break;
    }
    if (disconnectRequested) break;  // a callback asked to leave; handled on the next call
  }
  if (!host) return;

  if (state == ClientState::Connecting &&
      now - connectStarted > std::chrono::milliseconds(settings.connectTimeoutMs)) {
    Finish(DisconnectCause::ConnectFailed);
    return;
  }
  if (state == ClientState::Disconnecting &&
      now - disconnectStarted > std::chrono::milliseconds(settings.disconnectTimeoutMs)) {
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
  if (state == ClientState::InRoom && serializationRate > 0 && due(lastStreamWrite, serializationRate)) WriteStreams();
  if (!outgoing.empty() && sendRate > 0 && due(lastSend, sendRate)) Flush();
  if (peer && enetConnected && state != ClientState::Disconnecting &&
      now - lastUnreliableSent >= std::chrono::milliseconds(std::max(settings.heartbeatIntervalMs, 50)))
    SendHeartbeat(now);
}

void RoomClient::Flush() {
  if (!peer || outgoing.empty()) return;
  msg::JoinIntoPackets(outgoing, kReliablePacketBytes, [&](const std::string& packet) {
    stats.packetsSent++;
    stats.bytesSent += packet.size();
    SendPacket(peer, kChannelReliable, packet.data(), packet.size(), true);
  });
  outgoing.clear();
  enet_host_flush(host);
}

void RoomClient::WriteStreams() {
  std::vector<std::string> items;
  for (auto& [viewId, handler] : views) {
    if (!handler || !IsMine(viewId)) continue;
    StreamWriter w;
    if (!handler->OnStreamWrite(w)) continue;
    Bytes data;
    try {
      data = EncodeList(w.Items(), types);
    } catch (const EncodeError& e) {
      Warn(std::string("state stream not sent: ") + e.what());
      continue;
    }
    items.push_back(msg::Encode(msg::StreamItem{viewId, ++streamSeqOut[viewId], data}));
  }
  if (items.empty() || !peer) return;
  msg::EncodeStreamBatches(kStream, items, kStreamPacketBytes, [&](const MessageWriter& m, std::size_t) {
    stats.packetsSent++;
    stats.bytesSent += m.Size();
    SendPacket(peer, kChannelStream, m.Data(), m.Size(), false);
  });
  lastUnreliableSent = Clock::now();
  enet_host_flush(host);
}

void RoomClient::HandlePacket(const std::uint8_t* data, std::size_t size, std::uint8_t) {
  std::size_t offset = 0;
  DecodeLimits limits;
  limits.maxBytes = 1024 * 1024;
  limits.maxItems = 1 << 20;
  limits.maxDepth = 16;
  while (offset < size && (host || offline) && !disconnectRequested) {
    msgpack::object_handle handle;
    std::string error;
    if (!UnpackBounded(reinterpret_cast<const char*>(data), size, offset, handle, error, limits)) {
      Warn("malformed packet from the room service: " + error);
      return;
    }
    HandleMessage(handle.get());
  }
}

void RoomClient::FeedPacketForTesting(const std::uint8_t* data, std::size_t size) {
  if (state == ClientState::Disconnected && !host) {
    offline = true;
    lobbyJoined = true;
    stateBeforeJoin = ClientState::InLobby;
    state = ClientState::Joining;
  }
  if (!offline) return;
  stats.packetsReceived++;
  stats.bytesReceived += size;
  HandlePacket(data, size, kChannelReliable);
  outgoing.clear();
}

void RoomClient::HandleMessage(const msgpack::object& message) {
  Fields f(message);
  int op = 0;
  std::string error;
  if (!msg::ReadOp(f, op, error)) {
    Warn("room service sent a message without an operation");
    return;
  }
  switch (op) {
    case kWelcome:
      if (state != ClientState::Connecting) return;
      state = ClientState::Connected;
      if (callbacks.onConnected) callbacks.onConnected();
      return;
    case kLobbyJoined:
      lobbyJoined = true;
      if (state == ClientState::JoiningLobby) state = ClientState::InLobby;
      if (callbacks.onJoinedLobby) callbacks.onJoinedLobby();
      return;
    case kError: {
      msg::Error m;
      m.Decode(f, error);
      const int requestOp = m.requestOp, code = m.code;
      const std::string message(m.text);
      const bool joinOp = requestOp == kCreateRoom || requestOp == kJoinRoom || requestOp == kJoinRandom;
      if (joinOp && state == ClientState::Joining) state = stateBeforeJoin;
      if (requestOp == kCreateRoom && callbacks.onCreateRoomFailed) callbacks.onCreateRoomFailed(code, message);
      else if (requestOp == kJoinRoom && callbacks.onJoinRoomFailed) callbacks.onJoinRoomFailed(code, message);
      else if (requestOp == kJoinRandom && callbacks.onJoinRandomFailed) callbacks.onJoinRandomFailed(code, message);
      else if (!joinOp && callbacks.onRequestRefused) callbacks.onRequestRefused(requestOp, code, message);
      return;
    }
    case kRoomJoined:
      HandleRoomJoined(f);
      return;
    case kRoomLeft: {
      if (state != ClientState::Leaving && state != ClientState::InRoom) return;
      ResetRoom();
      state = lobbyJoined ? ClientState::InLobby : ClientState::Connected;
      if (callbacks.onLeftRoom) callbacks.onLeftRoom();
      return;
    }
    case kPlayerEntered: {
      msg::PlayerEntered m;
      Player player;
      std::vector<std::string> skipped;
      if (!InRoom() || !m.Decode(f, error) || !ToPlayer(m.player, player, error, skipped)) return;
      if (!skipped.empty()) Warn(SkippedWarning(skipped));
      if (player.actorNumber == localActor) return;  // this client is in the room already
      auto& stored = players[player.actorNumber] = std::move(player);
      if (callbacks.onPlayerEntered) callbacks.onPlayerEntered(stored);
      return;
    }
    case kPlayerLeft: {
      msg::PlayerLeft m;
      if (!InRoom() || !m.Decode(f, error) || m.actor == localActor) return;
      const int actor = m.actor;
      auto it = players.find(actor);
      if (it == players.end()) return;
      Player gone = std::move(it->second);
      players.erase(it);
      std::vector<std::pair<int, NetworkViewHandler*>> owned;
      for (auto& [viewId, handler] : views)
        if (OwnerOfView(viewId) == actor) owned.emplace_back(viewId, handler);
      for (auto s = lastStreamSeq.begin(); s != lastStreamSeq.end();)
        s = OwnerOfView(s->first) == actor ? lastStreamSeq.erase(s) : std::next(s);
      for (auto& [viewId, handler] : owned) {
        auto v = views.find(viewId);
        if (v != views.end() && v->second == handler && handler) handler->OnOwnerLeft(actor);
      }
      if (callbacks.onPlayerLeft) callbacks.onPlayerLeft(gone);
      return;
    }
    case kMasterSwitched: {
      msg::MasterSwitched m;
      if (!InRoom() || !m.Decode(f, error) || !FindPlayer(m.actor)) return;
      room.masterActor = m.actor;
      if (const Player* p = FindPlayer(m.actor); p && callbacks.onMasterClientSwitched) callbacks.onMasterClientSwitched(*p);
      return;
    }
    case kRoomPropsChanged: {
      msg::RoomPropsChanged m;
      Properties changed;
      std::vector<std::string> skipped;
      if (!InRoom() || !m.Decode(f, error) || !m.changed.ToValuesSkipping(changed, skipped)) return;
      if (!skipped.empty()) Warn(SkippedWarning(skipped));
      MergeProps(room.properties, changed);
      if (m.visible) room.isVisible = *m.visible;
      if (m.open) room.isOpen = *m.open;
      if (callbacks.onRoomPropertiesChanged) callbacks.onRoomPropertiesChanged(changed);
      return;
    }
    case kPlayerPropsChanged: {
      msg::PlayerPropsChanged m;
      Properties changed;
      std::vector<std::string> skipped;
      if (!InRoom() || !m.Decode(f, error) || m.nick.size() > kMaxNameBytes || !m.changed.ToValuesSkipping(changed, skipped))
        return;
      if (!skipped.empty()) Warn(SkippedWarning(skipped));
      auto it = players.find(m.actor);
      if (it == players.end()) return;
      it->second.nickName = std::string(m.nick);
      MergeProps(it->second.properties, changed);
      if (callbacks.onPlayerPropertiesChanged) callbacks.onPlayerPropertiesChanged(it->second, changed);
      return;
    }
    case kRpcEvent:
      HandleRpc(f);
      return;
    case kStreamEvent:
      HandleStream(f);
      return;
    case kBye: {
      msg::Bye m;
      m.Decode(f, error);
      pendingCause = CauseOf(m.reason);
      return;
    }
    default:
      return;  // newer services may say more than this client knows
  }
}

void RoomClient::HandleRoomJoined(const Fields& f) {
  if (state != ClientState::Joining) return;
  msg::RoomJoined m;
  std::string error;
  RoomInfo info;
  std::vector<std::string> skipped;
  if (!m.Decode(f, error) || m.room.name.size() > kMaxNameBytes || !m.room.props.ToValuesSkipping(info.properties, skipped)) {
    Warn("malformed room from the room service");
    return;
  }
  info.name = std::string(m.room.name);
  info.maxPlayers = m.room.maxPlayers;
  info.isVisible = m.room.visible;
  info.isOpen = m.room.open;
  info.masterActor = m.room.masterActor;
  for (std::string_view k : m.room.lobbyKeys)
    if (k.size() <= kMaxNameBytes) info.propertiesListedInLobby.emplace_back(k);
  const int actor = m.localActor;
  ResetRoom();
  room = std::move(info);
  localActor = actor;
  for (const msg::PlayerRecord& record : m.players) {
    Player player;
    if (!ToPlayer(record, player, error, skipped)) continue;
    player.isLocal = player.actorNumber == actor;
    players[player.actorNumber] = std::move(player);
  }
  if (!players.count(actor)) {
    Player me;
    me.actorNumber = actor;
    me.nickName = nickName;
    me.isLocal = true;
    players[actor] = std::move(me);
  }
  // Properties set before this room go along; the service's echo then tells everyone.
  if (!localProperties.empty()) {
    Queue(msg::Encode(msg::SetPlayerProps{msg::PropsField::Of(localProperties, types)}));  // encoded once already
    MergeProps(players[actor].properties, localProperties);
  }
  if (!skipped.empty()) Warn(SkippedWarning(skipped));
  state = ClientState::InRoom;
  lastStreamWrite = Clock::now();
  if (m.created && callbacks.onCreatedRoom) callbacks.onCreatedRoom();
  if (state == ClientState::InRoom && callbacks.onJoinedRoom) callbacks.onJoinedRoom();
}

void RoomClient::HandleRpc(const Fields& f) {
  if (!InRoom()) return;
  msg::RpcEvent m;
  std::string error;
  if (!m.Decode(f, error) || m.method.size() > kMaxNameBytes || m.params.size() > kMaxParamsBytes) {
    Warn("malformed call from the room service");
    return;
  }
  const int sender = m.sender, viewId = m.view, subject = m.subject;
  if (m.lifecycle == ViewLifecycle::Destroy && sender == localActor) allocatedViews.erase(subject);
  ValueList args;
  if (!DecodeList(m.params, args, &types, error)) {
    stats.undecodable++;
    Warn("call \"" + std::string(m.method) + "\" from player " + std::to_string(sender) + " refused: " + error);
    return;
  }
  NetworkViewHandler* handler = FindView(viewId);
  if (!handler) {
    stats.unknownTargets++;
    return;
  }
  RpcInfo info;
  info.senderActor = sender;
  info.sender = FindPlayer(sender);
  info.viewId = viewId;
  info.subject = subject;
  info.lifecycle = m.lifecycle;
  handler->OnRpc(std::string(m.method), args, info);
}

void RoomClient::HandleStream(const Fields& f) {
  if (!InRoom()) return;
  msg::StreamBatch batch;
  std::string error;
  if (!batch.Decode(f, error)) return;
  for (std::uint32_t i = 0; i < batch.Size() && InRoom(); ++i) {
    msg::StreamEventItem item;
    if (!batch.Item(i, item, error) || item.data.size() > kMaxStreamBytes) continue;
    const int sender = item.sender, viewId = item.view;
    const std::uint32_t sequence = item.sequence;
    auto [it, fresh] = lastStreamSeq.try_emplace(viewId, sequence);
    if (!fresh) {
      if (static_cast<std::int32_t>(sequence - it->second) <= 0) {
        stats.staleStreamsDropped++;
        continue;
      }
      it->second = sequence;
    }
    NetworkViewHandler* handler = FindView(viewId);
    if (!handler) {
      stats.unknownTargets++;
      continue;
    }
    ValueList items;
    if (!DecodeList(item.data, items, &types, error)) {
      stats.undecodable++;
      Warn("state stream of identity " + std::to_string(viewId) + " refused: " + error);
      continue;
    }
    StreamReader reader(items);
    handler->OnStreamRead(reader, StreamInfo{sender, viewId, sequence});
  }
}

bool RoomClient::JoinLobby() {
  if (state != ClientState::Connected) return false;
  Queue(msg::Encode(msg::JoinLobby{}));
  state = ClientState::JoiningLobby;
  return true;
}

namespace {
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

bool RoomClient::QueueEncoded(const std::function<std::string()>& encode, const std::string& what) {
  std::string message;
  try {
    message = encode();
  } catch (const EncodeError& e) {
    Warn(what + e.what());
    return false;
  }
  Queue(std::move(message));
  return true;
}

bool RoomClient::CreateRoom(const std::string& name, const RoomOptions& options) {
  if (state != ClientState::Connected && state != ClientState::InLobby) return false;
  if (!QueueEncoded([&] { return msg::Encode(msg::CreateRoom{name, SpecOf(options, types)}); })) return false;
  stateBeforeJoin = state;
  state = ClientState::Joining;
  return true;
}

bool RoomClient::JoinRoom(const std::string& name) {
  if (state != ClientState::Connected && state != ClientState::InLobby) return false;
  Queue(msg::Encode(msg::JoinRoom{name}));
  stateBeforeJoin = state;
  state = ClientState::Joining;
  return true;
}

bool RoomClient::JoinRandomRoom(const Properties& expected, int maxPlayers, std::optional<RoomOptions> createOptions) {
  if (state != ClientState::Connected && state != ClientState::InLobby) return false;
  msg::JoinRandom m;
  m.expected = msg::PropsField::Of(expected, types);
  m.maxPlayers = maxPlayers;
  if (createOptions) m.create = SpecOf(*createOptions, types);
  if (!QueueEncoded([&] { return msg::Encode(m); })) return false;
  stateBeforeJoin = state;
  state = ClientState::Joining;
  return true;
}

bool RoomClient::LeaveRoom() {
  if (state != ClientState::InRoom) return false;
  Queue(msg::Encode(msg::LeaveRoom{}));
  state = ClientState::Leaving;
  return true;
}

bool RoomClient::SetNickName(const std::string& nick) {
  if (nick.size() > kMaxNickBytes || !IsValidUtf8(nick)) {
    Warn("nick name refused: longer than " + std::to_string(kMaxNickBytes) + " bytes or not UTF-8");
    return false;
  }
  nickName = nick;
  if (auto it = players.find(localActor); it != players.end()) it->second.nickName = nick;
  if (!IsConnectedAndReady()) return true;  // sent with the hello
  Queue(msg::Encode(msg::SetNick{nick}));
  return true;
}

bool RoomClient::SetLocalPlayerProperties(const Properties& changed) {
  std::string message;
  try {
    message = msg::Encode(msg::SetPlayerProps{msg::PropsField::Of(changed, types)});
  } catch (const EncodeError& e) {
    Warn(e.what());
    return false;
  }
  MergeProps(localProperties, changed);
  if (InRoom()) Queue(std::move(message));
  return true;
}

bool RoomClient::SetRoomProperties(const Properties& changed) {
  if (!InRoom()) return false;
  return QueueEncoded([&] { return msg::Encode(msg::SetRoomProps{msg::PropsField::Of(changed, types)}); });
}

bool RoomClient::SetRoomVisible(bool visible) {
  if (!InRoom()) return false;
  Queue(msg::Encode(msg::SetRoomFlags{visible, std::nullopt}));
  return true;
}

bool RoomClient::SetRoomOpen(bool open) {
  if (!InRoom()) return false;
  Queue(msg::Encode(msg::SetRoomFlags{std::nullopt, open}));
  return true;
}

int RoomClient::AllocateViewId() {
  if (!InRoom() || localActor <= 0) return 0;
  for (int tries = 0; tries < kViewBlockSize - 1; ++tries) {
    const int offset = nextViewOffset;
    nextViewOffset = nextViewOffset % (kViewBlockSize - 1) + 1;
    const int id = localActor * kViewBlockSize + offset;
    if (!allocatedViews.count(id) && !views.count(id)) {
      allocatedViews.insert(id);
      return id;
    }
  }
  return 0;
}

void RoomClient::ReleaseViewId(int viewId) { allocatedViews.erase(viewId); }

bool RoomClient::Rpc(int viewId, const std::string& method, RpcTarget target, const ValueList& args, RpcOptions options) {
  if (!InRoom() || viewId <= 0) return false;
  Bytes params;
  try {
    params = EncodeList(args, types);
  } catch (const EncodeError& e) {
    Warn("call \"" + method + "\" not sent: " + e.what());
    return false;
  }
  Queue(msg::Encode(msg::Rpc{viewId, method, target, options.buffer, options.subject, options.lifecycle, params}));
  return true;
}

void RoomClient::RegisterView(int viewId, NetworkViewHandler* handler) {
  if (viewId > 0 && handler) views[viewId] = handler;
}

void RoomClient::UnregisterView(int viewId, NetworkViewHandler* handler) {
  auto it = views.find(viewId);
  if (it != views.end() && (!handler || it->second == handler)) views.erase(it);
}

NetworkViewHandler* RoomClient::FindView(int viewId) const {
  auto it = views.find(viewId);
  return it == views.end() ? nullptr : it->second;
}

void RoomClient::SetSendRate(int perSecond) { sendRate = std::clamp(perSecond, 1, 1000); }
void RoomClient::SetSerializationRate(int perSecond) { serializationRate = std::clamp(perSecond, 1, 1000); }

const Player* RoomClient::LocalPlayer() const { return FindPlayer(localActor); }

const Player* RoomClient::FindPlayer(int actorNumber) const {
  auto it = players.find(actorNumber);
  return it == players.end() ? nullptr : &it->second;
}

std::vector<const Player*> RoomClient::PlayerList() const {
  std::vector<const Player*> list;
  for (const auto& [actor, player] : players) list.push_back(&player);
  return list;
}

const Player* RoomClient::MasterClient() const { return InRoom() ? FindPlayer(room.masterActor) : nullptr; }
bool RoomClient::IsMasterClient() const { return InRoom() && room.masterActor == localActor; }

bool RoomClient::IsMine(int viewId) const {
  if (!InRoom()) return false;
  const int owner = OwnerOfView(viewId);
  return owner == localActor || (owner == 0 && IsMasterClient());
}

}  // namespace mq::net
