/*
 * Runs the rooms held by one service thread: it greets peers, lets them create, join and leave
 * rooms, and relays calls and state streams between the players. Messages come in through
 * OnMessage, or through HandleFast for plainly written streams. Each session is in at most one
 * room, linked both ways by Enter and Leave. The directory knows the rooms of all threads and
 * counts their seats, so a room is registered or a seat taken there before Enter runs. When the
 * wanted room lives on another thread, MoveTo sends the session there together with its request,
 * which is then handled again.
 */
#include "server/RoomService.h"

#include <algorithm>
#include <optional>

#include "platform/net/Protocol.h"
#include "platform/net/RoomMessages.h"
#include "platform/net/WireMsgpack.h"
#include "server/ChatTicket.h"
#include "server/ServerLog.h"

namespace mq::server {

using namespace net::proto;
using net::Fields;
namespace msg = net::msg;

namespace {

// Writes a decoded value back as msgpack bytes. Even nil takes a byte, so the result is not empty,
// which lets ReadProps use the empty string for "remove".
std::string Pack(const msgpack::object& o) {
  msgpack::sbuffer b;
  msgpack::packer<msgpack::sbuffer> pk(b);
  pk.pack(o);
  return std::string(b.data(), b.size());
}

// The limit is in bytes, not characters, so a name of 10 two-byte letters counts as 20.
bool GoodName(std::string_view s, std::size_t maxBytes, bool allowEmpty) {
  if (s.size() > maxBytes || (!allowEmpty && s.empty())) return false;
  return net::IsValidUtf8(s);
}

// A player reference inside a call's parameters must name the sender itself.
bool RefersOnlyTo(const msgpack::object& o, int actor, int depth) {
  // The parameter list itself is depth 0; anything nested deeper than 16 is refused, which bounds
  // the recursion.
  if (depth > 16) return false;
  switch (o.type) {
    case msgpack::type::EXT:
      if (o.via.ext.type() == net::kExtPlayer) {
        // A player reference is a four-byte big-endian actor number: 00 00 00 07 is accepted from
        // actor 7 only. Other extension types pass unchecked.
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
const char* kTextJoiningTooOften = "Joining too often; try again shortly.";
const char* kTextRoomBusy = "The room is busy; try again shortly.";

}  // namespace

// The base class is initialised before config, so it reads the fields of c before they are moved
// from.
RoomService::RoomService(RoomServiceConfig c, ServiceMetrics& m, RoomDirectory* sharedDirectory)
    : EnetService("room service", c.bindHost, c.port, c.service, m), config(std::move(c)) {
  // Without a shared directory the service owns one. A shared one is kept as a plain pointer and
  // must outlive the service.
  if (!sharedDirectory) {
    // A negative limit becomes 0, with which the directory answers each new room with Full.
    ownDirectory = std::make_unique<RoomDirectory>(static_cast<std::size_t>(std::max(0, config.rooms.maxRooms)));
    sharedDirectory = ownDirectory.get();
  }
  directory = sharedDirectory;
  regions.insert(config.regions.begin(), config.regions.end());
  appIds.insert(config.appIds.begin(), config.appIds.end());
  config.rooms.maxPlayersPerRoom = std::clamp(config.rooms.maxPlayersPerRoom, 1, kViewBlockSize);
  // There are at least as many actor numbers as seats, so that Enter, once it has to reuse
  // numbers, finds a free one within the range.
  config.rooms.maxActorNumber = std::clamp(config.rooms.maxActorNumber, config.rooms.maxPlayersPerRoom, kMaxActorNumber);
  if (config.chatSecret.empty()) config.chatSecret = RandomChatSecret();
  // Tickets last between 10 seconds and a day (86400 seconds), whatever the configuration says.
  config.chatTicketSeconds = std::clamp(config.chatTicketSeconds, 10, 24 * 3600);
}

RoomService::~RoomService() = default;

std::size_t RoomService::RoomCount() const { return rooms.size(); }

int RoomService::StreamOp() const { return kStreamEvent; }

// Gives sessions with the same namespace one shared string. The table holds weak references only,
// so a namespace lives as long as some session or room uses it.
RoomService::Namespace RoomService::Intern(std::string ns) {
  auto it = namespaces.find(ns);
  if (it != namespaces.end())
    if (Namespace live = it->second.lock()) return live;
  if (namespaces.size() >= namespaceSweepAt) {
    // Namespaces nobody is in any more (greetings may name any number of them).
    std::erase_if(namespaces, [](const auto& kv) { return kv.second.expired(); });
    // The next sweep waits until the table has doubled, which keeps the cost per greeting small:
    // 100 survivors put it at 200, 10 survivors at the minimum of 64.
    namespaceSweepAt = std::max<std::size_t>(64, 2 * namespaces.size());
    // The sweep may have erased the entry the iterator pointed to, so it is looked up again.
    it = namespaces.find(ns);
  }
  auto made = std::make_shared<const std::string>(ns);
  if (it != namespaces.end()) it->second = made;
  else namespaces.emplace(std::move(ns), made);
  return made;
}

// Takes the part before the first separator, so "app\x1f1.0\x1feu" gives "app". The view points
// into the shared string and is good only while that lives.
std::string_view RoomService::AppIdOf(const Namespace& ns) {
  if (!ns) return {};
  const std::string_view all = *ns;
  return all.substr(0, all.find('\x1f'));
}

RoomService::Session* RoomService::SessionOf(Peer& peer) { return static_cast<Session*>(peer.session); }

// Destroys the session, so references to it are dead afterwards. A session still in a room must go
// through Leave first, as the room keeps a pointer to it.
void RoomService::EndSession(Peer& peer) {
  peer.session = nullptr;
  sessions.erase(peer.id);
}

void RoomService::OnPeerConnected(Peer& peer) {
  // The session's address is kept in the peer and later in the room's player list, so sessions
  // must stay a container that does not move its elements.
  Session& s = sessions[peer.id];
  s.peer = &peer;
  peer.session = &s;
  s.joins.Configure(config.rooms.joinsPerSecond, config.rooms.joinBurst);
  s.joinBytes.Configure(config.rooms.joinBytesPerSecond, config.rooms.joinByteBurst);
}

// The other end of MoveTo. The session counts as greeted, and its join budgets come along as they
// stood, so that moving does not refill them. A held seat stays in the handoff until JoinRandom
// takes it out.
void RoomService::OnPeerAdopted(Peer& peer, PeerHandoff& handoff) {
  auto& h = static_cast<SessionHandoff&>(handoff);
  Session& s = sessions[peer.id];
  s.peer = &peer;
  peer.session = &s;
  s.greeted = true;
  s.ns = Intern(std::move(h.ns));
  s.nick = std::move(h.nick);
  s.inLobby = h.inLobby;
  s.joins = h.joins;
  s.joinBytes = h.joinBytes;
}

// On true the session has been destroyed, so the caller must return without touching it. On false
// the session is unchanged, but a seat passed in is given back when the parameter goes out of
// scope.
bool RoomService::MoveTo(Session& s, int to, SeatHold seat) {
  if (!currentMessage || (Arrival() && Arrival()->moves >= kMaxMoves)) return false;
  auto h = std::make_unique<SessionHandoff>();
  h->seat = std::move(seat);
  // The namespace travels as a copy of its text; the receiving service interns it in its own
  // table.
  h->ns = *s.ns;
  h->nick = std::move(s.nick);
  h->inLobby = s.inLobby;
  h->joins = s.joins;
  h->joinBytes = s.joinBytes;
  if (Arrival()) h->moves = Arrival()->moves;
  h->request = Pack(*currentMessage);
  // Fetched before EndSession, which destroys s.
  Peer& peer = *s.peer;
  EndSession(peer);
  MovePeer(peer, to, std::move(h));
  return true;
}

// Takes the player out of the room without an answer to them, as they are gone. The session itself
// stays until OnPeerReleased.
void RoomService::OnPeerGone(Peer& peer) {
  Session* s = SessionOf(peer);
  if (s && s->room) Leave(*s, false);
}

void RoomService::OnPeerReleased(Peer& peer) { EndSession(peer); }

void RoomService::SendBye(Peer& peer, std::uint32_t reason, std::string_view text) {
  Send(peer, msg::Encode(msg::Bye{reason, text}));
}

// For requests that are well formed but cannot be met now. Input that breaks the protocol goes to
// Strike instead.
void RoomService::Refuse(Session& s, int requestOp, int code, const std::string& text) {
  metrics.refusals++;
  Send(*s.peer, msg::Encode(msg::Error{requestOp, code, text}));
}

// With except null, everybody in the room gets the message, the one who caused it included.
void RoomService::Broadcast(Room& room, const std::string& message, const Session* except) {
  for (Session* p : room.players)
    if (p != except) Send(*p->peer, message);
}

void RoomService::OnMessage(Peer& peer, const msgpack::object& message, std::uint8_t) {
  Session* s = SessionOf(peer);
  if (!s) return;
  // Kept so that MoveTo can pack the whole request for another thread. It points at the caller's
  // object and is valid only while this call runs.
  currentMessage = &message;
  Fields f(message);
  int op = 0;
  std::string error;
  if (!msg::ReadOp(f, op, error, 1000)) {
    Strike(peer, error);
    return;
  }
  // Until the greeting, no other operation is accepted, so the handlers below can rely on s.ns
  // being set. A second greeting ends up in the default branch as an unknown operation.
  if (!s->greeted) {
    if (op != kHello) {
      Strike(peer, "message before the greeting");
      return;
    }
    Hello(*s, f);
    return;
  }
  switch (op) {
    case kJoinLobby:
      s->inLobby = true;
      Send(peer, msg::Encode(msg::LobbyJoined{}));
      return;
    case kSetNick: SetNick(*s, f); return;
    case kChatTicketRequest: SendChatTicket(*s); return;
    case kCreateRoom: CreateRoom(*s, f); return;
    case kJoinRoom: JoinRoom(*s, f); return;
    case kJoinRandom: JoinRandom(*s, f); return;
    case kLeaveRoom:
      // Leaving while in no room is ignored, without an answer or a strike.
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
  const auto& L = config.rooms;
  msg::Hello hello;
  std::string error;
  // A greeting that fails to decode but carried a readable version we do not speak is answered as
  // a version mismatch, which tells the client more than "malformed" would.
  if (!hello.Decode(f, error) && hello.protocolVersion >= 0 && !hello.VersionOk()) {
    Close(*s.peer, kReasonProtocolMismatch, "protocol version not supported", false);
    return;
  }
  const std::string_view appId = hello.appId, gameVersion = hello.gameVersion, region = hello.region;
  // The three name a namespace: control characters (the separator among them) would let
  // different greetings meet in one.
  if (!error.empty() || !GoodName(appId, L.maxNameBytes, false) || !GoodName(gameVersion, L.maxNameBytes, true) ||
      !GoodName(region, L.maxNameBytes, false) || !net::IsPlainText(appId) || !net::IsPlainText(gameVersion) ||
      !net::IsPlainText(region)) {
    Close(*s.peer, kReasonBadHello, "malformed greeting", false);
    return;
  }
  // An empty set of regions means that any region is served; the application ids below work the
  // same way.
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
  s.ns = Intern(std::string(appId) + '\x1f' + std::string(gameVersion) + '\x1f' + std::string(region));
  Send(*s.peer, msg::Encode(msg::Welcome{region}));
}

// An empty nick is allowed. A ticket is made out to one nick, so a change sends a new one; the
// room is told with an empty property list, meaning that only the nick changed.
void RoomService::SetNick(Session& s, const Fields& f) {
  msg::SetNick m;
  std::string error;
  if (!m.Decode(f, error) || !GoodName(m.nick, config.rooms.maxNickBytes, true)) {
    Strike(*s.peer, "bad nick name");
    return;
  }
  s.nick = std::string(m.nick);
  SendChatTicket(s);
  if (!s.room) return;
  Broadcast(*s.room, msg::Encode(msg::PlayerPropsChanged{s.actor, s.nick, {}}));
}

void RoomService::SendChatTicket(Session& s) {
  // Only for nick names the chat service takes as user ids; the client keeps the last one.
  if (s.nick.empty() || !net::IsPlainText(s.nick)) return;
  const int seconds = config.chatTicketSeconds;
  // The ticket carries the moment it ends, while the client is told the remaining seconds, so its
  // own clock need not agree with ours.
  const std::string ticket = MintChatTicket(config.chatSecret, std::string(AppIdOf(s.ns)), s.nick, ChatTicketNow() + seconds);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(ticket.data());
  Send(*s.peer, msg::Encode(msg::ChatTicket{s.nick, {bytes, ticket.size()}, seconds}));
}

// Checks a property map and turns it into key and packed value, striking the sender on bad input,
// so callers simply return on false. A null map counts as bad, which lets callers pass one when
// decoding failed. On false, changes may be partly filled and must not be used.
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
    // Nil becomes the empty string: "remove" for a property change, "not set" for a random-join
    // wish.
    std::string value = kv.val.type == msgpack::type::NIL ? std::string() : Pack(kv.val);
    if (value.size() > L.maxPropertyValueBytes) {
      Strike(*s.peer, "property value too large");
      return false;
    }
    // Stored and sent on only what the clients' own reader takes.
    std::string error;
    if (!value.empty() && !msg::PropsField::Readable({{std::string(kv.key.via.str.ptr, kv.key.via.str.size), value}}, error)) {
      Strike(*s.peer, "property value clients cannot read: " + error);
      return false;
    }
    changes[std::string(kv.key.via.str.ptr, kv.key.via.str.size)] = std::move(value);
  }
  return true;
}

// Works on a copy, so a refused change leaves the original map untouched. The size is checked
// after all changes: with a limit of 10 and 10 properties set, removing one and adding another is
// accepted.
bool RoomService::ApplyProps(std::map<std::string, std::string>& into, const std::map<std::string, std::string>& changes) {
  std::map<std::string, std::string> result = into;
  for (const auto& [k, v] : changes) {
    if (v.empty()) result.erase(k);
    else result[k] = v;
  }
  if (result.size() > static_cast<std::size_t>(config.rooms.maxProperties)) return false;
  // Kept only if every client can read the whole map, as it goes out in a join.
  std::string error;
  if (!msg::PropsField::Readable(result, error)) return false;
  into = std::move(result);
  return true;
}

bool RoomService::ReadRoomOptions(Session& s, const msg::RoomSpec& asked, NewRoom& out) {
  if (asked.lobbyKeys.size() > static_cast<std::size_t>(config.rooms.maxProperties)) {
    Strike(*s.peer, "bad room options");
    return false;
  }
  out.visible = asked.visible;
  out.open = asked.open;
  std::map<std::string, std::string> changes;
  if (!ReadProps(s, asked.props.Map(), changes)) return false;
  // A new room has nothing to remove, so properties given as nil are dropped.
  for (auto& [k, v] : changes)
    if (!v.empty()) out.props[k] = std::move(v);
  for (std::string_view k : asked.lobbyKeys) {
    if (k.size() > config.rooms.maxPropertyKeyBytes) {
      Strike(*s.peer, "bad lobby property key");
      return false;
    }
    out.lobbyKeys.emplace_back(k);
  }
  const int maxPlayers = asked.maxPlayers;
  // With a cap of 20, asking for 0 or 50 gives 20, and asking for 4 gives 4.
  out.maxPlayers = maxPlayers <= 0 ? config.rooms.maxPlayersPerRoom : std::min(maxPlayers, config.rooms.maxPlayersPerRoom);
  return true;
}

// Registers the room in the directory before it exists here, which settles the name for all
// threads; an empty name comes back generated. On null the refusal has already been sent.
RoomService::Room* RoomService::MakeRoom(Session& s, NewRoom asked, int requestOp) {
  std::uint64_t order = 0;
  switch (directory->Add(*s.ns, asked.name, Shard(), asked.maxPlayers,
                         ListingOf(asked.visible, asked.open, asked.lobbyKeys, asked.props), order)) {
    case RoomDirectory::Added::Full: Refuse(s, requestOp, kErrServerFull, kTextServerFull); return nullptr;
    case RoomDirectory::Added::Exists: Refuse(s, requestOp, kErrRoomExists, kTextRoomExists); return nullptr;
    case RoomDirectory::Added::Ok: break;
  }
  return HoldRoom(s.ns, order, std::move(asked));
}

// Builds the room for an order the directory has already given out. It has no players yet, so
// Enter must follow: only Leave destroys a room, when its last player goes.
RoomService::Room* RoomService::HoldRoom(const Namespace& ns, std::uint64_t order, NewRoom asked) {
  auto room = std::make_unique<Room>();
  room->order = order;
  room->ns = ns;
  room->name = std::move(asked.name);
  room->maxPlayers = asked.maxPlayers;
  room->visible = asked.visible;
  room->open = asked.open;
  room->props = std::move(asked.props);
  room->lobbyKeys = std::move(asked.lobbyKeys);
  // Remembered so that Reindex can tell whether anything the directory knows has changed. It is
  // built from the room's own fields, since those of asked have been moved from.
  room->listing = ListingOf(room->visible, room->open, room->lobbyKeys, room->props);
  room->entries.Configure(config.rooms.roomEntriesPerSecond, config.rooms.roomEntryBurst);
  Room* raw = room.get();
  rooms.emplace(order, std::move(room));
  metrics.rooms = static_cast<std::int64_t>(rooms.size());
  return raw;
}

void RoomService::CreateRoom(Session& s, const Fields& f) {
  msg::CreateRoom m;
  std::string error;
  if (!m.Decode(f, error)) {
    Strike(*s.peer, error);
    return;
  }
  if (!GoodName(m.name, config.rooms.maxRoomNameBytes, true)) {
    Strike(*s.peer, "bad room name");
    return;
  }
  NewRoom asked;
  asked.name = std::string(m.name);
  if (!ReadRoomOptions(s, m.options, asked)) return;
  if (s.room) {
    Refuse(s, kCreateRoom, kErrInvalidRequest, "Already in a room.");
    return;
  }
  // Asked before MakeRoom, so that a refused player leaves no empty room behind in the directory.
  if (!MayEnter(s, nullptr, kCreateRoom)) return;
  if (Room* room = MakeRoom(s, std::move(asked), kCreateRoom)) Enter(s, *room, true);
}

void RoomService::JoinRoom(Session& s, const Fields& f) {
  msg::JoinRoom m;
  std::string error;
  if (!m.Decode(f, error) || m.name.size() > config.rooms.maxRoomNameBytes) {
    Strike(*s.peer, "bad room name");
    return;
  }
  const std::string_view name = m.name;
  if (s.room) {
    Refuse(s, kJoinRoom, kErrInvalidRequest, "Already in a room.");
    return;
  }
  const RoomDirectory::Place place = directory->Find(*s.ns, std::string(name));
  if (place.shard >= 0 && place.shard != Shard()) {
    // A move is a join's worth of the player's churn budget (once, where it starts).
    if (!MayJoin(s, kJoinRoom)) return;
    // If the move is refused, the room is still not held here, and the join ends below as "not
    // found".
    if (MoveTo(s, place.shard)) return;
  }
  Room* room = nullptr;
  if (place.shard == Shard()) {
    auto it = rooms.find(place.order);
    if (it != rooms.end()) room = it->second.get();
  }
  if (!room) return Refuse(s, kJoinRoom, kErrRoomNotFound, kTextRoomNotFound);
  if (!room->open) return Refuse(s, kJoinRoom, kErrRoomClosed, kTextRoomClosed);
  // Counts only the players present: with 4 seats, 3 players and 1 seat held, this passes and the
  // directory refuses below.
  if (static_cast<int>(room->players.size()) >= room->maxPlayers) return Refuse(s, kJoinRoom, kErrRoomFull, kTextRoomFull);
  // Budgets are charged after the checks above, so a closed or full room costs the player nothing.
  // The seat comes last, because nothing after it can fail and it need not be given back.
  if (!MayEnter(s, room, kJoinRoom)) return;
  // Seats held for random joins on their way here count as taken.
  if (!directory->Seat(*room->ns, room->order)) return Refuse(s, kJoinRoom, kErrRoomFull, kTextRoomFull);
  Enter(s, *room, false);
}

// Ends in one of four ways: entering a room here, moving to the thread of the room found, making a
// room, or a refusal. Seats held on the way give themselves back on any early return, but a room
// registered by the search has to be removed by hand.
void RoomService::JoinRandom(Session& s, const Fields& f) {
  msg::JoinRandom m;
  std::string error;
  if (!m.Decode(f, error)) {
    Strike(*s.peer, "bad random join");
    return;
  }
  const int maxPlayers = m.maxPlayers;
  std::map<std::string, std::string> expected;
  // A wish given as nil matches rooms that list the key for the lobby without having set it, as
  // ListingOf writes those as empty strings too.
  if (!ReadProps(s, m.expected.Map(), expected)) return;
  std::optional<NewRoom> create;
  if (m.create) {
    NewRoom asked;
    if (!ReadRoomOptions(s, *m.create, asked)) return;
    // The wishes override the properties asked for, so the room made carries the values that were
    // searched for.
    for (const auto& [k, v] : expected)
      if (!v.empty()) asked.props[k] = v;
    create = std::move(asked);
  }
  if (s.room) {
    Refuse(s, kJoinRandom, kErrInvalidRequest, "Already in a room.");
    return;
  }
  // A request that moved here holds a seat in a room of this thread, unless the room went or
  // no longer fits the wishes on the way; then it searches again, like any other.
  if (Arrival()) {
    // Moved out of the handoff into a local, so the seat is given back at the end of this block
    // unless Seat uses it up.
    SeatHold seat = std::move(static_cast<SessionHandoff*>(Arrival())->seat);
    if (seat && seat.Shard() == Shard()) {
      auto it = rooms.find(seat.Order());
      // The room was free to change while the session travelled, so the wishes are tested again.
      if (it != rooms.end() && Fits(*it->second, maxPlayers, expected)) {
        if (!MayEnter(s, it->second.get(), kJoinRandom)) return;
        if (seat.Seat()) return Enter(s, *it->second, false);
      }
      metrics.randomJoinSeatsLost++;
    }
  }
  // The search makes the room when it finds none, so the player must be allowed to join first.
  if (create && !MayJoin(s, kJoinRandom, false)) return;
  // The oldest matching room of the region with a free seat, whichever thread holds it, where
  // a seat is held for this player at once; a session that has moved too often for this
  // request takes the oldest its own thread holds. Without one, the room to make is registered
  // in the same step, so that joins on other threads that come after find it.
  const bool settle = Arrival() && Arrival()->moves >= kMaxMoves;
  // No name is passed on: the directory generates one and returns it in madeName.
  std::optional<RoomDirectory::NewRoom> toMake;
  if (create) toMake = RoomDirectory::NewRoom{Shard(), create->maxPlayers,
                                              ListingOf(create->visible, create->open, create->lobbyKeys, create->props)};
  RoomDirectory::RandomSeat found =
      directory->TakeRandomSeat(*s.ns, maxPlayers, expected, settle ? Shard() : -1, toMake ? &*toMake : nullptr);
  // A search that found a seat leaves added at its default, Exists, so a result has either a hold
  // or a new room, not both.
  const bool made = found.added == RoomDirectory::Added::Ok;
  const std::uint64_t examined = found.examined;
  metrics.randomJoinExamined += examined;
  // A search that had to look at many rooms costs its sender as many messages' worth.
  constexpr std::uint64_t kFreeExamined = 16;
  // The first 16 rooms are free: 48 examined cost (48 - 16) / 16 = 2 messages of the sender's
  // rate.
  if (examined > kFreeExamined &&
      !s.peer->Served().messages.Take(static_cast<double>(examined - kFreeExamined) / kFreeExamined, Clock::now())) {
    // The new room is already visible to other threads; left there, it would be found by joins
    // although no thread holds it.
    if (made) directory->Remove(*s.ns, found.madeName, found.made.order);
    Strike(*s.peer, "random joins over the rate");
    return;
  }
  if (found.hold && found.hold.Shard() != Shard()) {
    // A move is a join's worth of the player's churn budget (once, where it starts).
    if (!MayJoin(s, kJoinRandom)) return;
    // The order in which the arguments are evaluated does not matter, as a moved-from hold keeps
    // its shard number.
    if (MoveTo(s, found.hold.Shard(), std::move(found.hold))) {
      metrics.randomJoinMoves++;
      return;
    }
    return Refuse(s, kJoinRandom, kErrNoMatch, kTextNoMatch);
  }
  if (found.hold) {
    auto it = rooms.find(found.hold.Order());
    if (it == rooms.end()) return Refuse(s, kJoinRandom, kErrNoMatch, kTextNoMatch);
    if (!MayEnter(s, it->second.get(), kJoinRandom)) return;
    if (!found.hold.Seat()) return Refuse(s, kJoinRandom, kErrBusy, kTextRoomBusy);
    return Enter(s, *it->second, false);
  }
  if (made) {
    // The check before the search only looked at the budget; this one takes from it, now that a
    // room will really be entered.
    if (!MayJoin(s, kJoinRandom)) {
      directory->Remove(*s.ns, found.madeName, found.made.order);
      return;
    }
    // Must be set before create is moved into HoldRoom, as the room takes its name from there and
    // Leave uses that name to remove it.
    create->name = std::move(found.madeName);
    Enter(s, *HoldRoom(s.ns, found.made.order, std::move(*create)), true);
    return;
  }
  if (create && found.added == RoomDirectory::Added::Full) return Refuse(s, kJoinRandom, kErrServerFull, kTextServerFull);
  Refuse(s, kJoinRandom, kErrNoMatch, kTextNoMatch);
}

// Pairs each lobby key with its value, or with an empty one when unset: keys map and mode with
// only map set give (map, value) and (mode, empty). The result is sorted without duplicates, which
// the binary search in Fits and the comparison in Reindex rely on.
RoomDirectory::Listing RoomService::ListingOf(bool visible, bool open, const std::vector<std::string>& lobbyKeys,
                                              const std::map<std::string, std::string>& props) {
  RoomDirectory::Listing listing;
  listing.listed = visible && open;
  for (const std::string& k : lobbyKeys) {
    auto p = props.find(k);
    std::pair<std::string, std::string> kv{k, p == props.end() ? std::string() : p->second};
    if (std::find(listing.values.begin(), listing.values.end(), kv) == listing.values.end())
      listing.values.push_back(std::move(kv));
  }
  std::sort(listing.values.begin(), listing.values.end());
  return listing;
}

// The same test as the directory's search, made on the room itself. Seats are not looked at, as
// the arriving player already holds one.
bool RoomService::Fits(const Room& room, int maxPlayers, const std::map<std::string, std::string>& expected) {
  if (!room.visible || !room.open || (maxPlayers > 0 && room.maxPlayers != maxPlayers)) return false;
  const auto& values = room.listing.values;
  return std::all_of(expected.begin(), expected.end(), [&](const auto& kv) {
    return std::binary_search(values.begin(), values.end(), std::pair<std::string, std::string>(kv.first, kv.second));
  });
}

// Has to follow each change of the room's flags or properties, or random joins would go on
// matching the old ones.
void RoomService::Reindex(Room& room) {
  RoomDirectory::Listing listing = ListingOf(room.visible, room.open, room.lobbyKeys, room.props);
  // The directory is shared by every thread: only what changed is written to it.
  if (listing.listed == room.listing.listed && listing.values == room.listing.values) return;
  room.listing = listing;
  directory->SetListing(*room.ns, room.order, std::move(listing));
}

msg::PlayerRecord RoomService::PlayerRecordOf(const Session& p) {
  return msg::PlayerRecord{p.actor, p.nick, msg::PropsField::Of(p.props)};
}

// Checks two budgets: the number of joins, and the bytes earlier joins had replayed. A debt in
// bytes stops even a request that moved here, while the join count is skipped for those. With take
// false the count is only looked at, so JoinRandom can ask early and pay later.
bool RoomService::MayJoin(Session& s, int requestOp, bool take) {
  const auto now = Clock::now();
  // A request that moved here was charged where it started.
  if (s.joinBytes.InDebt(now) || (!Arrival() && !(take ? s.joins.Take(1.0, now) : s.joins.Has(1.0, now)))) {
    metrics.Drop(DropKind::JoinChurn);
    Refuse(s, requestOp, kErrBusy, kTextJoiningTooOften);
    return false;
  }
  return true;
}

// The player's budget is charged first and stays charged if the room then refuses. A null room
// stands for one still to be made, which has no entry rate yet.
bool RoomService::MayEnter(Session& s, Room* room, int requestOp) {
  return MayJoin(s, requestOp) && (!room || RoomMayTake(s, *room, requestOp));
}

// Limits entries into one room whoever makes them, since each entry sends a message to everyone
// already there.
bool RoomService::RoomMayTake(Session& s, Room& room, int requestOp) {
  if (!room.entries.Take(1.0, Clock::now())) {
    metrics.Drop(DropKind::JoinChurn);
    Refuse(s, requestOp, kErrBusy, kTextRoomBusy);
    return false;
  }
  return true;
}

// The budgets must be checked and the seat counted in the directory before this is called; nothing
// in here refuses. The session must not be in another room.
void RoomService::Enter(Session& s, Room& room, bool created) {
  int actor = 0;
  // Numbers are not reused until all have been given out. With a maximum of 5 and players 1, 3 and
  // 5 present, the next one gets 2.
  if (room.nextActor <= config.rooms.maxActorNumber) {
    actor = room.nextActor++;
  } else {
    // Every number has been given once: the lowest one nobody holds now. Whatever its last
    // holder left behind went with that player.
    actor = 1;
    while (std::any_of(room.players.begin(), room.players.end(), [&](const Session* p) { return p->actor == actor; })) ++actor;
  }
  s.actor = actor;
  s.room = &room;
  s.props.clear();
  room.players.push_back(&s);  // the directory has seated the player already
  // The creator becomes master, and so does whoever enters while the room has none (0).
  if (created || room.master == 0) room.master = s.actor;
  metrics.players++;

  msg::RoomJoined joined;
  joined.created = created;
  joined.room.name = room.name;
  joined.room.maxPlayers = room.maxPlayers;
  joined.room.visible = room.visible;
  joined.room.open = room.open;
  joined.room.props = msg::PropsField::Of(room.props);
  joined.room.lobbyKeys.assign(room.lobbyKeys.begin(), room.lobbyKeys.end());
  joined.room.masterActor = room.master;
  joined.localActor = s.actor;
  joined.players.reserve(room.players.size());
  // The new player is in the list already, so they receive their own record with the others.
  for (const Session* p : room.players) joined.players.push_back(PlayerRecordOf(*p));
  std::string joinedMessage = msg::Encode(joined);
  // The size is read before the message is moved away.
  std::size_t replay = joinedMessage.size();
  Send(*s.peer, std::move(joinedMessage));
  // The log goes out before anything live, on the same ordered channel.
  for (const LogEntry& e : room.log) Send(*s.peer, e.message);
  replay += room.logBytes;
  // Charges what the join really sent: a 2000-byte answer and a 30000-byte log make 32000. This
  // can put the player in debt, which MayJoin looks at next time.
  s.joinBytes.Charge(static_cast<double>(replay), Clock::now());

  Broadcast(room, msg::Encode(msg::PlayerEntered{PlayerRecordOf(s)}), &s);
}

// Forgets what a leaving player sent, and what was said on or about their objects. Actor numbers
// can be reused, so an old entry would otherwise be taken for the next holder's, and an old
// sequence could make their first stream items look stale.
void RoomService::CleanLogOf(Room& room, int actor) {
  auto owned = [actor](int view) { return view > 0 && OwnerOfView(view) == actor; };
  std::erase_if(room.log, [&](const LogEntry& e) {
    const bool drop = e.sender == actor || owned(e.view) || owned(e.subject);
    // The running total has to match the entries left, as both the log limit and the join charge
    // depend on it.
    if (drop) room.logBytes -= e.message.size();
    return drop;
  });
  room.streamSeq.EraseIf(owned);
}

// Undoes Enter. The number is copied first, because the session's own is cleared before the others
// are told. Does nothing for a session in no room.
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

  if (tellLeaver) Send(*s.peer, msg::Encode(msg::RoomLeft{}));
  if (room->players.empty()) {
    // Must come before the erase, which destroys the name and namespace passed here. Removing the
    // room drops its seat count too, so Unseat is for rooms that live on.
    directory->Remove(*room->ns, room->name, room->order);
    rooms.erase(room->order);  // destroys the room
    metrics.rooms = static_cast<std::int64_t>(rooms.size());
    return;
  }
  directory->Unseat(*room->ns, room->order);
  Broadcast(*room, msg::Encode(msg::PlayerLeft{actor}));
  if (room->master == actor) {
    // Players stand in the order they entered, so this is the one present longest, not necessarily
    // the one with the lowest number.
    room->master = room->players.front()->actor;  // the oldest remaining player
    Broadcast(*room, msg::Encode(msg::MasterSwitched{room->master}));
  }
}

void RoomService::SetRoomProps(Session& s, const Fields& f) {
  msg::SetRoomProps m;
  std::string error;
  std::map<std::string, std::string> changes;
  // A message that fails to decode passes a null map, so ReadProps deals with the strike.
  if (!ReadProps(s, m.Decode(f, error) ? m.props.Map() : nullptr, changes)) return;
  if (!s.room) return Refuse(s, kSetRoomProps, kErrNotInRoom, "Not in a room.");
  if (!ApplyProps(s.room->props, changes))
    return Refuse(s, kSetRoomProps, kErrInvalidRequest, "Too many or too large room properties.");
  Reindex(*s.room);
  // Only the changes go out, with an empty value for each property removed; the sender receives
  // them as well.
  Broadcast(*s.room, msg::Encode(msg::RoomPropsChanged{msg::PropsField::Of(changes), s.room->visible, s.room->open}));
}

void RoomService::SetRoomFlags(Session& s, const Fields& f) {
  msg::SetRoomFlags m;
  std::string error;
  if (!m.Decode(f, error)) {
    Strike(*s.peer, "bad room flags");
    return;
  }
  if (!s.room) return Refuse(s, kSetRoomFlags, kErrNotInRoom, "Not in a room.");
  if (s.room->master != s.actor)
    return Refuse(s, kSetRoomFlags, kErrNotAllowed, "Only the master client may change the room's visibility.");
  // A flag missing from the message keeps its value. A hidden room is left out of random joins but
  // can still be joined by name, while a closed one refuses both.
  if (m.visible) s.room->visible = *m.visible;
  if (m.open) s.room->open = *m.open;
  Reindex(*s.room);
  Broadcast(*s.room, msg::Encode(msg::RoomPropsChanged{{}, s.room->visible, s.room->open}));
}

// Player properties belong to the stay in a room: Enter and Leave both clear them, so setting them
// outside one is refused.
void RoomService::SetPlayerProps(Session& s, const Fields& f) {
  msg::SetPlayerProps m;
  std::string error;
  std::map<std::string, std::string> changes;
  if (!ReadProps(s, m.Decode(f, error) ? m.props.Map() : nullptr, changes)) return;
  if (!s.room) return Refuse(s, kSetPlayerProps, kErrNotInRoom, "Not in a room.");
  if (!ApplyProps(s.props, changes))
    return Refuse(s, kSetPlayerProps, kErrInvalidRequest, "Too many or too large player properties.");
  Broadcast(*s.room, msg::Encode(msg::PlayerPropsChanged{s.actor, s.nick, msg::PropsField::Of(changes)}));
}

// Checks the call's form and its parameters, then who owns the objects it names, then updates the
// room's log, and relays it last. Each check returns before the log is touched, so a struck call
// leaves no trace in the room.
void RoomService::HandleRpc(Session& s, const Fields& f) {
  const auto& L = config.rooms;
  msg::Rpc call;
  std::string error;
  if (!call.Decode(f, error) || !GoodName(call.method, L.maxMethodBytes, false) || call.params.size() > L.maxParamsBytes) {
    Strike(*s.peer, "malformed call");
    return;
  }
  const int view = call.view, subject = call.subject, buffer = static_cast<int>(call.buffer),
            lifecycle = static_cast<int>(call.lifecycle);
  const std::string_view method = call.method;
  const std::span<const std::uint8_t> params = call.params;
  if (!s.room) return;  // a call racing a leave
  Room& room = *s.room;
  // The parameters must be a well-formed list whose player references name the sender only.
  {
    msgpack::object_handle handle;
    std::size_t offset = 0;
    std::string error;
    net::DecodeLimits limits;
    limits.maxBytes = L.maxParamsBytes;
    // The offset must reach the end, so bytes trailing after the list are refused too.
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
  // An id that is a multiple of kViewBlockSize is refused even if it falls to the sender, so it
  // cannot be created or destroyed.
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

  // The sender's number comes from the session, not from the client. The same bytes serve the
  // players present and the log, so late joiners see the identical call.
  std::string message = msg::Encode(msg::RpcEvent{s.actor, view, method, params, subject, call.lifecycle});

  bool buffered = buffer != static_cast<int>(RpcBuffer::None);
  if (lifecycle == static_cast<int>(ViewLifecycle::Destroy)) {
    bool createdInLog = false;
    // Drops all that was logged on or about the object, whoever sent it, as it means nothing once
    // the object is gone.
    std::erase_if(room.log, [&](const LogEntry& e) {
      const bool drop = e.view == subject || e.subject == subject;
      if (drop) {
        createdInLog |= e.lifecycle == static_cast<int>(ViewLifecycle::Create);
        room.logBytes -= e.message.size();
      }
      return drop;
    });
    // If the id is used again, its stream may start from any sequence.
    room.streamSeq.Erase(subject);
    // A late joiner never sees an object whose creation is gone from the log.
    if (createdInLog) buffered = false;
  }
  if (buffered) {
    // Takes out the sender's earlier call of the same method on the same view before the limits
    // are tested, so with a limit of 500 entries a full log drops to 499 and the new one fits. The
    // new entry goes to the end, not into the old place.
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
      // A destroy is relayed to the players present even when the log has no room to store it.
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
    if (call.target == RpcTarget::All || p != &s) Send(*p->peer, message);
}

// The general way for state streams, for messages HandleFast did not take. Items are relayed one
// by one, so those before a malformed one have already gone out.
void RoomService::HandleStream(Session& s, const Fields& f) {
  msg::StreamBatch batch;
  std::string error;
  if (!batch.Decode(f, error) || batch.Size() > 64) {
    Strike(*s.peer, "malformed stream");
    return;
  }
  if (!s.room) return;
  Room& room = *s.room;
  for (std::uint32_t i = 0; i < batch.Size(); ++i) {
    msg::StreamItem item;
    if (!batch.Item(i, item, error) || item.data.size() > config.rooms.maxStreamBytes) {
      Strike(*s.peer, "malformed stream item");
      return;
    }
    const int view = item.view;
    const int owner = OwnerOfView(view);
    // A player streams their own objects, and the scene's identities (owner 0) are streamed by the
    // master alone, so each object has one source.
    if (!(owner == s.actor || (owner == 0 && room.master == s.actor))) {
      Strike(*s.peer, "streaming an identity the sender does not own");
      // A strike may have closed the peer, and then the rest is dropped; otherwise one foreign
      // item does not stop the others.
      if (s.peer->closing) return;
      continue;
    }
    itemWriter.Clear();
    msg::StreamEventItem{s.actor, view, item.sequence, item.data}.Encode(itemWriter);
    // The whole encoded item is passed as the head and the body stays empty; HandleFast uses both
    // parts.
    RelayStreamItem(s, view, item.sequence, std::string_view(itemWriter.Data(), itemWriter.Size()), {});
  }
}

// Records the sequence and tells whether the item is newer than the last one of its view. The
// first item of an unknown view is accepted with any sequence.
bool RoomService::StreamSequences::Advance(int view, std::uint32_t sequence) {
  const auto newer = [&](std::uint32_t& last) {
    // The signed difference survives wrap-around: after 4294967295, sequence 2 is 3 ahead and
    // passes, while 5 after 7 gives -2 and is stale. An equal sequence counts as a repeat.
    if (static_cast<std::int32_t>(sequence - last) <= 0) return false;
    last = sequence;
    return true;
  };
  std::pair<int, std::uint32_t>* free = nullptr;
  if (view != kFree)
    for (auto& entry : few) {
      if (entry.first == view) return newer(entry.second);
      if (entry.first == kFree && !free) free = &entry;
    }
  // Looked up even when a free slot was seen: the view may have gone here while the slots were
  // full, and a second entry would lose track of its sequence.
  if (!more.empty())
    if (auto it = more.find(view); it != more.end()) return newer(it->second);
  if (free) *free = {view, sequence};
  else more.emplace(view, sequence);
  return true;
}

void RoomService::StreamSequences::Erase(int view) {
  for (auto& entry : few)
    if (entry.first == view && view != kFree) {
      // A view is stored in one place only, so the search can stop here.
      entry.first = kFree;
      return;
    }
  more.erase(view);
}

// Ownership must be checked by the caller. The sequence moves on even if nobody else is in the
// room, so a late repeat stays stale for players who enter afterwards.
void RoomService::RelayStreamItem(Session& s, int view, std::uint32_t sequence, std::string_view head,
                                  std::string_view body) {
  Room& room = *s.room;
  if (!room.streamSeq.Advance(view, sequence)) return;  // stale
  SharedItem shared;  // its bytes are kept once for all the room's players
  for (Session* p : room.players)
    if (p != &s) SendStreamItem(*p->peer, head, body, shared);
}

namespace {

// A number as the packer writes it (the shortest form), at data[at]; false for anything else.
bool ReadPackedUint(const std::uint8_t* data, std::size_t size, std::size_t& at, std::uint32_t& out) {
  if (at >= size) return false;
  const std::uint8_t tag = data[at];
  std::size_t n = 0;
  if (tag < 0x80) {
    out = tag;
    at += 1;
    return true;
  }
  if (tag == 0xcc) n = 1;
  else if (tag == 0xcd) n = 2;
  else if (tag == 0xce) n = 4;
  else return false;
  // at is below size here, so the subtraction cannot wrap.
  if (size - at < 1 + n) return false;
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v = (v << 8) | data[at + 1 + i];
  // Refuses numbers written longer than needed: cc 05 fails because 5 fits in a single byte, while
  // cd 01 2c is 300 and passes. The bytes are relayed as received, so they should look as our own
  // packer writes them.
  const std::uint32_t least = n == 1 ? 0x80 : n == 2 ? 0x100 : 0x10000;
  if (v < least) return false;
  out = v;
  at += 1 + n;
  return true;
}

}  // namespace

// False means not handled: nothing has been charged or sent, and the message can still go the
// general way. True means used up, with length set to the bytes it took. All items are therefore
// parsed before the first one is relayed.
bool RoomService::HandleFast(Peer& peer, const std::uint8_t* data, std::size_t size, std::uint8_t, Clock::time_point now,
                             std::size_t& length) {
  // Only the state stream of a player in a room, written as the clients write it: [op, [[view,
  // seq, data (bin)], ...]] with every number and size in its shortest form. Anything else (and
  // anything the general path would refuse) goes the general way.
  if (size < 3 || data[0] != 0x92 || data[1] != kStream) return false;
  Session* s = SessionOf(peer);
  if (!s || !s->greeted || !s->room) return false;
  std::size_t at = 2;
  std::uint32_t count = 0;
  // Up to 15 items fit in the low half of one byte (93 is 3 items); the longer form has a two-byte
  // count, so dc 00 14 is 20.
  if ((data[at] & 0xf0) == 0x90) {
    count = data[at] & 0x0f;
    at += 1;
  } else if (data[at] == 0xdc && size - at >= 3) {
    count = (std::uint32_t(data[at + 1]) << 8) | data[at + 2];
    at += 3;
  } else {
    return false;
  }
  if (count > 64) return false;
  // A scratch list kept between calls; emptied so that items of an earlier message, or of one
  // given up halfway, are not relayed.
  rawItems.clear();
  for (std::uint32_t i = 0; i < count; ++i) {
    if (at >= size || data[at] != 0x93) return false;
    ++at;
    RawItem item;
    // Starts after the item's array byte, which the stamp below replaces.
    item.offset = static_cast<std::uint32_t>(at);
    std::uint32_t view = 0;
    if (!ReadPackedUint(data, size, at, view) || view < 1 || view > static_cast<std::uint32_t>(INT32_MAX)) return false;
    item.view = static_cast<int>(view);
    if (!ReadPackedUint(data, size, at, item.sequence) || at >= size) return false;
    std::size_t binSize = 0, binHead = 0;
    if (data[at] == 0xc4 && size - at >= 2) {
      binSize = data[at + 1];
      binHead = 2;
    } else if (data[at] == 0xc5 && size - at >= 3) {
      binSize = (std::size_t(data[at + 1]) << 8) | data[at + 2];
      binHead = 3;
      // The two-byte size is only right from 256 on; a smaller one is not in the shortest form.
      if (binSize < 0x100) return false;
    } else {
      return false;  // longer than any item the service relays, or not data
    }
    // The check on the right keeps the data inside the buffer; the header bytes are known to be
    // there, so it cannot wrap.
    if (binSize > config.rooms.maxStreamBytes || size - at - binHead < binSize) return false;
    at += binHead + binSize;
    item.size = static_cast<std::uint32_t>(at - item.offset);
    rawItems.push_back(item);
  }
  if (at > limits.maxMessageBytes) return false;
  length = at;
  // A message turned away is still used up: false would send it through the general path as well.
  if (!AdmitMessage(peer, now)) return true;
  // The items as received, behind the service's stamp of their sender.
  std::uint8_t stamp[8];
  // Turns the three-element item into four by putting the sender in front: from actor 3, the item
  // 93 05 07 c4 01 aa goes out as 94 03 05 07 c4 01 aa. Only these few bytes are written; the rest
  // is passed on from the receive buffer.
  stamp[0] = 0x94;
  const std::size_t stampSize = 1 + net::PutPackedUint(stamp + 1, static_cast<std::uint32_t>(s->actor));
  const std::string_view head(reinterpret_cast<const char*>(stamp), stampSize);
  for (const RawItem& item : rawItems) {
    const int owner = OwnerOfView(item.view);
    // The same rule as in HandleStream, and both must stay alike, or what a player may stream
    // would depend on how the message was packed.
    if (!(owner == s->actor || (owner == 0 && s->room->master == s->actor))) {
      Strike(peer, "streaming an identity the sender does not own");
      if (peer.closing) return true;
      continue;
    }
    RelayStreamItem(*s, item.view, item.sequence, head,
                    std::string_view(reinterpret_cast<const char*>(data) + item.offset, item.size));
  }
  return true;
}

}  // namespace mq::server
