#include "server/RoomService.h"

#include <algorithm>
#include <optional>

#include "platform/net/Protocol.h"
#include "platform/net/Wire.h"
#include "server/ServerLog.h"

namespace mq::server {

using namespace net::proto;
using net::Fields;
using net::MessageWriter;

namespace {

std::string Pack(const msgpack::object& o) {
  msgpack::sbuffer b;
  msgpack::packer<msgpack::sbuffer> pk(b);
  pk.pack(o);
  return std::string(b.data(), b.size());
}

void PackPropsMap(MessageWriter& w, const std::map<std::string, std::string>& props) {
  w.P().pack_map(static_cast<std::uint32_t>(props.size()));
  for (const auto& [k, v] : props) {
    w.Str(k);
    if (v.empty()) w.P().pack_nil();
    else w.Raw(v);
  }
}

bool GoodName(std::string_view s, std::size_t maxBytes, bool allowEmpty) {
  if (s.size() > maxBytes || (!allowEmpty && s.empty())) return false;
  return net::IsValidUtf8(s);
}

// A player reference inside a call's parameters must name the sender itself.
bool RefersOnlyTo(const msgpack::object& o, int actor, int depth) {
  if (depth > 16) return false;
  switch (o.type) {
    case msgpack::type::EXT:
      if (o.via.ext.type() == net::kExtPlayer) {
        if (o.via.ext.size != 4) return false;
        const auto* p = reinterpret_cast<const std::uint8_t*>(o.via.ext.data());
        return static_cast<int>(net::GetU32BE(p)) == actor;
      }
      return true;
    case msgpack::type::ARRAY:
      for (std::uint32_t i = 0; i < o.via.array.size; ++i)
        if (!RefersOnlyTo(o.via.array.ptr[i], actor, depth + 1)) return false;
      return true;
    case msgpack::type::MAP:
      for (std::uint32_t i = 0; i < o.via.map.size; ++i)
        if (!RefersOnlyTo(o.via.map.ptr[i].val, actor, depth + 1)) return false;
      return true;
    default:
      return true;
  }
}

const char* kTextRoomFull = "The room is full.";
const char* kTextRoomClosed = "The room is closed.";
const char* kTextRoomNotFound = "There is no room with that name.";
const char* kTextRoomExists = "A room with that name already exists.";
const char* kTextNoMatch = "No open room was found.";
const char* kTextServerFull = "The server cannot hold more rooms.";

}  // namespace

RoomService::RoomService(RoomServiceConfig c, ServiceMetrics& m)
    : EnetService("room service", c.bindHost, c.port, c.service, m), config(std::move(c)) {
  regions.insert(config.regions.begin(), config.regions.end());
  appIds.insert(config.appIds.begin(), config.appIds.end());
  config.rooms.maxPlayersPerRoom = std::clamp(config.rooms.maxPlayersPerRoom, 1, kViewBlockSize);
}

RoomService::~RoomService() = default;

std::size_t RoomService::RoomCount() const { return roomCount; }

int RoomService::StreamOp() const { return kStreamEvent; }

RoomService::Session* RoomService::SessionOf(Peer& peer) {
  auto it = sessions.find(peer.id);
  return it == sessions.end() ? nullptr : &it->second;
}

void RoomService::OnPeerConnected(Peer& peer) {
  Session& s = sessions[peer.id];
  s.peer = &peer;
}

void RoomService::OnPeerGone(Peer& peer) {
  Session* s = SessionOf(peer);
  if (s && s->room) Leave(*s, false);
}

void RoomService::OnPeerReleased(Peer& peer) { sessions.erase(peer.id); }

void RoomService::SendBye(Peer& peer, std::uint32_t reason, std::string_view text) {
  MessageWriter w;
  w.P().pack_array(3);
  w.P().pack_int(kBye);
  w.P().pack_uint32(reason);
  w.Str(text);
  Send(peer, w.Take());
}

void RoomService::Refuse(Session& s, int requestOp, int code, const std::string& text) {
  metrics.refusals++;
  MessageWriter w;
  w.P().pack_array(4);
  w.P().pack_int(kError);
  w.P().pack_int(requestOp);
  w.P().pack_int(code);
  w.Str(text);
  Send(*s.peer, w.Take());
}

void RoomService::Broadcast(Room& room, const std::string& message, const Session* except) {
  for (Session* p : room.players)
    if (p != except) Send(*p->peer, message);
}

void RoomService::OnMessage(Peer& peer, const msgpack::object& message, std::uint8_t) {
  Session* s = SessionOf(peer);
  if (!s) return;
  Fields f(message);
  int op = 0;
  if (!f.IsArray() || !f.Int(0, op, 0, 1000)) {
    Strike(peer, "message without an operation");
    return;
  }
  if (!s->greeted) {
    if (op != kHello) {
      Strike(peer, "message before the greeting");
      return;
    }
    Hello(*s, f);
    return;
  }
  switch (op) {
    case kJoinLobby: {
      s->inLobby = true;
      MessageWriter w;
      w.P().pack_array(1);
      w.P().pack_int(kLobbyJoined);
      Send(peer, w.Take());
      return;
    }
    case kSetNick: SetNick(*s, f); return;
    case kCreateRoom: CreateRoom(*s, f); return;
    case kJoinRoom: JoinRoom(*s, f); return;
    case kJoinRandom: JoinRandom(*s, f); return;
    case kLeaveRoom:
      if (s->room) Leave(*s, true);
      return;
    case kSetRoomProps: SetRoomProps(*s, f); return;
    case kSetRoomFlags: SetRoomFlags(*s, f); return;
    case kSetPlayerProps: SetPlayerProps(*s, f); return;
    case kRpc: HandleRpc(*s, f); return;
    case kStream: HandleStream(*s, f); return;
    default:
      Strike(peer, "unknown operation " + std::to_string(op));
      return;
  }
}

void RoomService::Hello(Session& s, const Fields& f) {
  int version = 0;
  std::string_view appId, gameVersion, region;
  const auto& L = config.rooms;
  if (!f.Int(1, version, 0, 1 << 20)) {
    Close(*s.peer, kReasonBadHello, "malformed greeting", false);
    return;
  }
  if (version != kProtocolVersion) {
    Close(*s.peer, kReasonProtocolMismatch, "protocol version not supported", false);
    return;
  }
  if (!f.Str(2, appId, L.maxNameBytes) || !f.Str(3, gameVersion, L.maxNameBytes) || !f.Str(4, region, L.maxNameBytes) ||
      !GoodName(appId, L.maxNameBytes, false) || !GoodName(gameVersion, L.maxNameBytes, true) ||
      !GoodName(region, L.maxNameBytes, false)) {
    Close(*s.peer, kReasonBadHello, "malformed greeting", false);
    return;
  }
  if (!regions.empty() && !regions.count(std::string(region))) {
    Close(*s.peer, kReasonRegionNotServed, "region not served here", false);
    return;
  }
  if (!appIds.empty() && !appIds.count(std::string(appId))) {
    Close(*s.peer, kReasonInvalidAppId, "unknown application id", false);
    return;
  }
  s.greeted = true;
  s.peer->greeted = true;
  s.ns = std::string(appId) + '\x1f' + std::string(gameVersion) + '\x1f' + std::string(region);
  MessageWriter w;
  w.P().pack_array(2);
  w.P().pack_int(kWelcome);
  w.Str(region);
  Send(*s.peer, w.Take());
}

void RoomService::SetNick(Session& s, const Fields& f) {
  std::string_view nick;
  if (!f.Str(1, nick, config.rooms.maxNickBytes) || !GoodName(nick, config.rooms.maxNickBytes, true)) {
    Strike(*s.peer, "bad nick name");
    return;
  }
  s.nick = std::string(nick);
  if (!s.room) return;
  MessageWriter w;
  w.P().pack_array(4);
  w.P().pack_int(kPlayerPropsChanged);
  w.P().pack_int(s.actor);
  w.Str(s.nick);
  w.P().pack_map(0);
  Broadcast(*s.room, w.Take());
}

bool RoomService::ReadProps(Session& s, const msgpack::object* map, std::map<std::string, std::string>& changes) {
  const auto& L = config.rooms;
  if (!map || map->type != msgpack::type::MAP || map->via.map.size > static_cast<std::uint32_t>(L.maxProperties)) {
    Strike(*s.peer, "bad properties");
    return false;
  }
  for (std::uint32_t i = 0; i < map->via.map.size; ++i) {
    const auto& kv = map->via.map.ptr[i];
    if (kv.key.type != msgpack::type::STR || kv.key.via.str.size == 0 || kv.key.via.str.size > L.maxPropertyKeyBytes ||
        !net::IsValidUtf8(std::string_view(kv.key.via.str.ptr, kv.key.via.str.size))) {
      Strike(*s.peer, "bad property key");
      return false;
    }
    std::string value = kv.val.type == msgpack::type::NIL ? std::string() : Pack(kv.val);
    if (value.size() > L.maxPropertyValueBytes) {
      Strike(*s.peer, "property value too large");
      return false;
    }
    changes[std::string(kv.key.via.str.ptr, kv.key.via.str.size)] = std::move(value);
  }
  return true;
}

bool RoomService::ApplyProps(std::map<std::string, std::string>& into, const std::map<std::string, std::string>& changes) {
  std::map<std::string, std::string> result = into;
  for (const auto& [k, v] : changes) {
    if (v.empty()) result.erase(k);
    else result[k] = v;
  }
  if (result.size() > static_cast<std::size_t>(config.rooms.maxProperties)) return false;
  into = std::move(result);
  return true;
}

bool RoomService::ReadRoomOptions(Session& s, const Fields& f, std::uint32_t first, NewRoom& out) {
  int maxPlayers = 0;
  const msgpack::object* props = nullptr;
  Fields keys = Fields::Empty();
  if (!f.Int(first, maxPlayers, 0, 1 << 20) || !f.Bool(first + 1, out.visible) || !f.Bool(first + 2, out.open) ||
      !f.Map(first + 3, props) || !f.Array(first + 4, keys) ||
      keys.Size() > static_cast<std::uint32_t>(config.rooms.maxProperties)) {
    Strike(*s.peer, "bad room options");
    return false;
  }
  std::map<std::string, std::string> changes;
  if (!ReadProps(s, props, changes)) return false;
  for (auto& [k, v] : changes)
    if (!v.empty()) out.props[k] = std::move(v);
  for (std::uint32_t i = 0; i < keys.Size(); ++i) {
    std::string_view k;
    if (!keys.Str(i, k, config.rooms.maxPropertyKeyBytes)) {
      Strike(*s.peer, "bad lobby property key");
      return false;
    }
    out.lobbyKeys.emplace_back(k);
  }
  out.maxPlayers = maxPlayers <= 0 ? config.rooms.maxPlayersPerRoom : std::min(maxPlayers, config.rooms.maxPlayersPerRoom);
  return true;
}

RoomService::Room* RoomService::MakeRoom(Session& s, NewRoom spec, int requestOp) {
  if (roomCount >= static_cast<std::size_t>(config.rooms.maxRooms)) {
    Refuse(s, requestOp, kErrServerFull, kTextServerFull);
    return nullptr;
  }
  Namespace& ns = namespaces[s.ns];
  if (spec.name.empty()) {
    // Generated names count on from the service's room counter; a client may have taken some of
    // them by hand, so look further (at most one step per room in the namespace).
    std::uint64_t n = nextRoomOrder;
    do spec.name = "room-" + std::to_string(n++);
    while (ns.byName.count(spec.name));
  }
  if (ns.byName.count(spec.name)) {
    Refuse(s, requestOp, kErrRoomExists, kTextRoomExists);
    return nullptr;
  }
  auto room = std::make_unique<Room>();
  room->order = nextRoomOrder++;
  room->ns = s.ns;
  room->name = spec.name;
  room->maxPlayers = spec.maxPlayers;
  room->visible = spec.visible;
  room->open = spec.open;
  room->props = std::move(spec.props);
  room->lobbyKeys = std::move(spec.lobbyKeys);
  Room* raw = room.get();
  ns.byAge[raw->order] = raw;
  ns.byName.emplace(raw->name, std::move(room));
  roomCount++;
  metrics.rooms = static_cast<std::int64_t>(roomCount);
  return raw;
}

void RoomService::CreateRoom(Session& s, const Fields& f) {
  std::string_view name;
  if (!f.Str(1, name, config.rooms.maxRoomNameBytes) || !GoodName(name, config.rooms.maxRoomNameBytes, true)) {
    Strike(*s.peer, "bad room name");
    return;
  }
  NewRoom spec;
  spec.name = std::string(name);
  if (!ReadRoomOptions(s, f, 2, spec)) return;
  if (s.room) {
    Refuse(s, kCreateRoom, kErrInvalidRequest, "Already in a room.");
    return;
  }
  if (Room* room = MakeRoom(s, std::move(spec), kCreateRoom)) Enter(s, *room, true);
}

void RoomService::JoinRoom(Session& s, const Fields& f) {
  std::string_view name;
  if (!f.Str(1, name, config.rooms.maxRoomNameBytes)) {
    Strike(*s.peer, "bad room name");
    return;
  }
  if (s.room) {
    Refuse(s, kJoinRoom, kErrInvalidRequest, "Already in a room.");
    return;
  }
  auto nsIt = namespaces.find(s.ns);
  Room* room = nullptr;
  if (nsIt != namespaces.end()) {
    auto it = nsIt->second.byName.find(std::string(name));
    if (it != nsIt->second.byName.end()) room = it->second.get();
  }
  if (!room) return Refuse(s, kJoinRoom, kErrRoomNotFound, kTextRoomNotFound);
  if (!room->open) return Refuse(s, kJoinRoom, kErrRoomClosed, kTextRoomClosed);
  if (static_cast<int>(room->players.size()) >= room->maxPlayers) return Refuse(s, kJoinRoom, kErrRoomFull, kTextRoomFull);
  Enter(s, *room, false);
}

void RoomService::JoinRandom(Session& s, const Fields& f) {
  const msgpack::object* expectedObj = nullptr;
  int maxPlayers = 0;
  std::map<std::string, std::string> expected;
  if (!f.Map(1, expectedObj) || !f.Int(2, maxPlayers, 0, 1 << 20)) {
    Strike(*s.peer, "bad random join");
    return;
  }
  if (!ReadProps(s, expectedObj, expected)) return;
  std::optional<NewRoom> create;
  Fields options = Fields::Empty();
  if (f.Array(3, options)) {
    NewRoom spec;
    if (!ReadRoomOptions(s, options, 0, spec)) return;
    for (const auto& [k, v] : expected)
      if (!v.empty()) spec.props[k] = v;
    create = std::move(spec);
  } else if (!f.IsNil(3)) {
    Strike(*s.peer, "bad random join");
    return;
  }
  if (s.room) {
    Refuse(s, kJoinRandom, kErrInvalidRequest, "Already in a room.");
    return;
  }
  Room* match = nullptr;
  auto nsIt = namespaces.find(s.ns);
  if (nsIt != namespaces.end()) {
    for (auto& [order, room] : nsIt->second.byAge) {
      if (!room->visible || !room->open || static_cast<int>(room->players.size()) >= room->maxPlayers) continue;
      if (maxPlayers > 0 && room->maxPlayers != maxPlayers) continue;
      bool ok = true;
      for (const auto& [k, v] : expected) {
        const bool listed = std::find(room->lobbyKeys.begin(), room->lobbyKeys.end(), k) != room->lobbyKeys.end();
        auto p = room->props.find(k);
        if (!listed || (v.empty() ? p != room->props.end() : (p == room->props.end() || p->second != v))) {
          ok = false;
          break;
        }
      }
      if (ok) {
        match = room;
        break;
      }
    }
  }
  if (match) {
    Enter(s, *match, false);
    return;
  }
  if (create) {
    if (Room* room = MakeRoom(s, std::move(*create), kJoinRandom)) Enter(s, *room, true);
    return;
  }
  Refuse(s, kJoinRandom, kErrNoMatch, kTextNoMatch);
}

std::string RoomService::PlayerMessage(const Session& p) const {
  MessageWriter w;
  w.P().pack_array(3);
  w.P().pack_int(p.actor);
  w.Str(p.nick);
  PackPropsMap(w, p.props);
  return w.Take();
}

std::string RoomService::RoomInfoMessage(const Room& room) const {
  MessageWriter w;
  w.P().pack_array(7);
  w.Str(room.name);
  w.P().pack_int(room.maxPlayers);
  room.visible ? w.P().pack_true() : w.P().pack_false();
  room.open ? w.P().pack_true() : w.P().pack_false();
  PackPropsMap(w, room.props);
  w.P().pack_array(static_cast<std::uint32_t>(room.lobbyKeys.size()));
  for (const auto& k : room.lobbyKeys) w.Str(k);
  w.P().pack_int(room.master);
  return w.Take();
}

void RoomService::Enter(Session& s, Room& room, bool created) {
  if (room.nextActor > kMaxActorNumber) {
    Refuse(s, created ? kCreateRoom : kJoinRoom, kErrRoomClosed, kTextRoomClosed);
    return;
  }
  s.actor = room.nextActor++;
  s.room = &room;
  s.props.clear();
  room.players.push_back(&s);
  if (created || room.master == 0) room.master = s.actor;
  metrics.players++;

  MessageWriter w;
  w.P().pack_array(5);
  w.P().pack_int(kRoomJoined);
  created ? w.P().pack_true() : w.P().pack_false();
  w.Raw(RoomInfoMessage(room));
  w.P().pack_int(s.actor);
  w.P().pack_array(static_cast<std::uint32_t>(room.players.size()));
  for (const Session* p : room.players) w.Raw(PlayerMessage(*p));
  Send(*s.peer, w.Take());
  // The log goes out before anything live, on the same ordered channel.
  for (const LogEntry& e : room.log) Send(*s.peer, e.message);

  MessageWriter entered;
  entered.P().pack_array(2);
  entered.P().pack_int(kPlayerEntered);
  entered.Raw(PlayerMessage(s));
  Broadcast(room, entered.Take(), &s);
}

void RoomService::CleanLogOf(Room& room, int actor) {
  auto owned = [actor](int view) { return view > 0 && OwnerOfView(view) == actor; };
  std::erase_if(room.log, [&](const LogEntry& e) {
    const bool drop = e.sender == actor || owned(e.view) || owned(e.subject);
    if (drop) room.logBytes -= e.message.size();
    return drop;
  });
  std::erase_if(room.streamSeq, [&](const auto& kv) { return owned(kv.first); });
}

void RoomService::Leave(Session& s, bool tellLeaver) {
  Room* room = s.room;
  if (!room) return;
  const int actor = s.actor;
  std::erase(room->players, &s);
  s.room = nullptr;
  s.actor = 0;
  s.props.clear();
  metrics.players--;
  CleanLogOf(*room, actor);

  if (tellLeaver) {
    MessageWriter w;
    w.P().pack_array(1);
    w.P().pack_int(kRoomLeft);
    Send(*s.peer, w.Take());
  }
  if (room->players.empty()) {
    Namespace& ns = namespaces[room->ns];
    ns.byAge.erase(room->order);
    const std::string nsKey = room->ns;
    ns.byName.erase(room->name);  // destroys the room
    if (ns.byName.empty()) namespaces.erase(nsKey);
    roomCount--;
    metrics.rooms = static_cast<std::int64_t>(roomCount);
    return;
  }
  MessageWriter left;
  left.P().pack_array(2);
  left.P().pack_int(kPlayerLeft);
  left.P().pack_int(actor);
  Broadcast(*room, left.Take());
  if (room->master == actor) {
    room->master = room->players.front()->actor;  // the oldest remaining player
    MessageWriter m;
    m.P().pack_array(2);
    m.P().pack_int(kMasterSwitched);
    m.P().pack_int(room->master);
    Broadcast(*room, m.Take());
  }
}

void RoomService::SetRoomProps(Session& s, const Fields& f) {
  std::map<std::string, std::string> changes;
  if (!ReadProps(s, f.At(1), changes)) return;
  if (!s.room) return Refuse(s, kSetRoomProps, kErrNotInRoom, "Not in a room.");
  if (!ApplyProps(s.room->props, changes))
    return Refuse(s, kSetRoomProps, kErrInvalidRequest, "Too many room properties.");
  MessageWriter w;
  w.P().pack_array(4);
  w.P().pack_int(kRoomPropsChanged);
  PackPropsMap(w, changes);
  s.room->visible ? w.P().pack_true() : w.P().pack_false();
  s.room->open ? w.P().pack_true() : w.P().pack_false();
  Broadcast(*s.room, w.Take());
}

void RoomService::SetRoomFlags(Session& s, const Fields& f) {
  bool visible = false, open = false;
  const bool hasVisible = f.Bool(1, visible), hasOpen = f.Bool(2, open);
  if ((!hasVisible && !f.IsNil(1)) || (!hasOpen && !f.IsNil(2))) {
    Strike(*s.peer, "bad room flags");
    return;
  }
  if (!s.room) return Refuse(s, kSetRoomFlags, kErrNotInRoom, "Not in a room.");
  if (s.room->master != s.actor)
    return Refuse(s, kSetRoomFlags, kErrNotAllowed, "Only the master client may change the room's visibility.");
  if (hasVisible) s.room->visible = visible;
  if (hasOpen) s.room->open = open;
  MessageWriter w;
  w.P().pack_array(4);
  w.P().pack_int(kRoomPropsChanged);
  w.P().pack_map(0);
  s.room->visible ? w.P().pack_true() : w.P().pack_false();
  s.room->open ? w.P().pack_true() : w.P().pack_false();
  Broadcast(*s.room, w.Take());
}

void RoomService::SetPlayerProps(Session& s, const Fields& f) {
  std::map<std::string, std::string> changes;
  if (!ReadProps(s, f.At(1), changes)) return;
  if (!s.room) return Refuse(s, kSetPlayerProps, kErrNotInRoom, "Not in a room.");
  if (!ApplyProps(s.props, changes))
    return Refuse(s, kSetPlayerProps, kErrInvalidRequest, "Too many player properties.");
  MessageWriter w;
  w.P().pack_array(4);
  w.P().pack_int(kPlayerPropsChanged);
  w.P().pack_int(s.actor);
  w.Str(s.nick);
  PackPropsMap(w, changes);
  Broadcast(*s.room, w.Take());
}

void RoomService::HandleRpc(Session& s, const Fields& f) {
  const auto& L = config.rooms;
  int view = 0, target = 0, buffer = 0, subject = 0, lifecycle = 0;
  std::string_view method;
  std::span<const std::uint8_t> params;
  if (f.Size() != 8 || !f.Int(1, view, 1, INT32_MAX) || !f.Str(2, method, L.maxMethodBytes) ||
      !GoodName(method, L.maxMethodBytes, false) || !f.Int(3, target, 0, 1) || !f.Int(4, buffer, 0, 2) ||
      !f.Int(5, subject, 0, INT32_MAX) || !f.Int(6, lifecycle, 0, 2) || !f.Bin(7, params, L.maxParamsBytes)) {
    Strike(*s.peer, "malformed call");
    return;
  }
  if (!s.room) return;  // a call racing a leave
  Room& room = *s.room;
  // The parameters must be a well-formed list whose player references name the sender only.
  {
    msgpack::object_handle handle;
    std::size_t offset = 0;
    std::string error;
    net::DecodeLimits limits;
    limits.maxBytes = L.maxParamsBytes;
    if (!net::UnpackBounded(reinterpret_cast<const char*>(params.data()), params.size(), offset, handle, error, limits) ||
        offset != params.size() || handle.get().type != msgpack::type::ARRAY) {
      Strike(*s.peer, "malformed call parameters");
      return;
    }
    if (!RefersOnlyTo(handle.get(), s.actor, 0)) {
      Strike(*s.peer, "call names another player as its sender");
      return;
    }
  }
  const auto ownedBySender = [&](int id) { return id % kViewBlockSize != 0 && OwnerOfView(id) == s.actor; };
  if (lifecycle == static_cast<int>(ViewLifecycle::None) && subject != 0) {
    Strike(*s.peer, "subject without a lifecycle");
    return;
  }
  if (lifecycle == static_cast<int>(ViewLifecycle::Create) && !ownedBySender(subject)) {
    Strike(*s.peer, "identity outside the sender's block");
    return;
  }
  if (lifecycle == static_cast<int>(ViewLifecycle::Destroy) && !ownedBySender(subject)) {
    Strike(*s.peer, "destroying another player's object");
    return;
  }
  // A player's objects take calls from that player only (a state call from anyone else would
  // change the object for everyone, and for every later joiner if buffered); the scene's own
  // identities (block 0) take calls from anyone.
  if (OwnerOfView(view) != 0 && OwnerOfView(view) != s.actor) {
    Strike(*s.peer, "call on another player's object");
    return;
  }

  MessageWriter w;
  w.P().pack_array(7);
  w.P().pack_int(kRpcEvent);
  w.P().pack_int(s.actor);
  w.P().pack_int(view);
  w.Str(method);
  w.Bin(params);
  w.P().pack_int(subject);
  w.P().pack_int(lifecycle);
  std::string message = w.Take();

  bool buffered = buffer != static_cast<int>(RpcBuffer::None);
  if (lifecycle == static_cast<int>(ViewLifecycle::Destroy)) {
    bool createdInLog = false;
    std::erase_if(room.log, [&](const LogEntry& e) {
      const bool drop = e.view == subject || e.subject == subject;
      if (drop) {
        createdInLog |= e.lifecycle == static_cast<int>(ViewLifecycle::Create);
        room.logBytes -= e.message.size();
      }
      return drop;
    });
    room.streamSeq.erase(subject);
    // A late joiner never sees an object whose creation is gone from the log.
    if (createdInLog) buffered = false;
  }
  if (buffered) {
    if (buffer == static_cast<int>(RpcBuffer::BufferedLatest)) {
      std::erase_if(room.log, [&](const LogEntry& e) {
        const bool drop = e.sender == s.actor && e.view == view && e.method == method && e.lifecycle == lifecycle;
        if (drop) room.logBytes -= e.message.size();
        return drop;
      });
    }
    const auto mine = std::count_if(room.log.begin(), room.log.end(), [&](const LogEntry& e) { return e.sender == s.actor; });
    const bool full = room.log.size() >= static_cast<std::size_t>(L.maxLogEntries) ||
                      room.logBytes + message.size() > L.maxLogBytes || mine >= L.maxLogEntriesPerPlayer;
    if (full) {
      if (lifecycle != static_cast<int>(ViewLifecycle::Destroy)) {
        // Refused for everyone, so the players present and later joiners stay alike.
        Refuse(s, kRpc, kErrLogFull, "The room's call log is full.");
        return;
      }
    } else {
      LogEntry e;
      e.sender = s.actor;
      e.view = view;
      e.method = std::string(method);
      e.subject = subject;
      e.lifecycle = lifecycle;
      e.buffer = buffer;
      e.message = message;
      room.logBytes += e.message.size();
      room.log.push_back(std::move(e));
    }
  }
  for (Session* p : room.players)
    if (target == static_cast<int>(RpcTarget::All) || p != &s) Send(*p->peer, message);
}

void RoomService::HandleStream(Session& s, const Fields& f) {
  Fields list = Fields::Empty();
  if (!f.Array(1, list) || list.Size() > 64) {
    Strike(*s.peer, "malformed stream");
    return;
  }
  if (!s.room) return;
  Room& room = *s.room;
  for (std::uint32_t i = 0; i < list.Size(); ++i) {
    Fields item = Fields::Empty();
    int view = 0;
    std::int64_t seq = 0;
    std::span<const std::uint8_t> data;
    if (!list.Array(i, item) || !item.Int(0, view, 1, INT32_MAX) || !item.Int(1, seq) || seq < 0 || seq > UINT32_MAX ||
        !item.Bin(2, data, config.rooms.maxStreamBytes)) {
      Strike(*s.peer, "malformed stream item");
      return;
    }
    const int owner = OwnerOfView(view);
    if (!(owner == s.actor || (owner == 0 && room.master == s.actor))) {
      Strike(*s.peer, "streaming an identity the sender does not own");
      if (s.peer->closing) return;
      continue;
    }
    const auto sequence = static_cast<std::uint32_t>(seq);
    auto [it, fresh] = room.streamSeq.try_emplace(view, sequence);
    if (!fresh) {
      if (static_cast<std::int32_t>(sequence - it->second) <= 0) continue;  // stale
      it->second = sequence;
    }
    MessageWriter w;
    w.P().pack_array(4);
    w.P().pack_int(s.actor);
    w.P().pack_int(view);
    w.P().pack_uint32(sequence);
    w.Bin(data);
    const std::string out = w.Take();
    for (Session* p : room.players)
      if (p != &s) SendStreamItem(*p->peer, out);
  }
}

}  // namespace mq::server
