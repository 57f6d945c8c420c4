/*
 * Keeps what a client knows while in a room and turns calls and state streams into encoded
 * messages and back. Outgoing data is only encoded here and returned to the caller. Incoming data
 * is checked for size, decoded, matched to a handler by identity number and delivered by a direct
 * call on the caller's thread. Calls and streams look handlers up in an identity registry and
 * count their failures in the client's statistics. During a pause a separate thread polls the link
 * and holds what arrives; it must be stopped before the held events are replayed or dropped, since
 * no lock guards them.
 */
#include "platform/net/RoomClientParts.h"

#include <algorithm>

namespace mq::net {

// Takes the next item whatever its type, so it can also step over one that a typed Read has
// refused. At the end of the list it returns false and leaves out alone.
bool StreamReader::Read(Value& out) {
  if (next >= items.size()) return false;
  out = items[next++];
  return true;
}
// The next item when it has the wanted type; a mismatch reads nothing and keeps the place.
template <class T>
bool StreamReader::ReadTyped(T& out, bool (Value::*is)() const, T (Value::*as)(T) const) {
  // The end test comes first, so a short stream makes every further Read return false instead of
  // indexing past the list. Since a mismatch does not advance, a caller can try another type on
  // the same item: Read(float&) on an integer fails, and Read(std::int32_t&) can then take it.
  if (next >= items.size() || !(items[next].*is)()) return false;
  out = (items[next++].*as)(T{});
  return true;
}
bool StreamReader::Read(float& out) { return ReadTyped(out, &Value::IsFloat, &Value::AsFloat); }
bool StreamReader::Read(std::int32_t& out) { return ReadTyped(out, &Value::IsInt, &Value::AsInt32); }
bool StreamReader::Read(bool& out) { return ReadTyped(out, &Value::IsBool, &Value::AsBool); }
bool StreamReader::Read(glm::vec3& out) { return ReadTyped(out, &Value::IsVector3, &Value::AsVector3); }
bool StreamReader::Read(glm::quat& out) { return ReadTyped(out, &Value::IsQuaternion, &Value::AsQuaternion); }

}  // namespace mq::net

namespace mq::net::detail {

using namespace proto;

namespace {
// The longest name the client keeps from the service (room names, nick names, methods).
constexpr std::size_t kMaxNameBytes = 1024;
// What the client takes from the service at most: call parameters and one stream item's data.
constexpr std::size_t kMaxParamsBytes = 1024 * 1024;
constexpr std::size_t kMaxStreamBytes = 64 * 1024;
}  // namespace

// ---- identities ----------------------------------------------------------------------------

void ViewRegistry::Register(int viewId, NetworkViewHandler* handler) {
  // A second registration for the same number replaces the first. Numbers of zero or below and
  // null handlers are ignored.
  if (viewId > 0 && handler) views[viewId] = handler;
}

// With a handler given, the entry goes only if it still points to that handler, so an object going
// away late cannot remove the one that has since taken over its number. A null handler removes
// whichever is there.
void ViewRegistry::Unregister(int viewId, NetworkViewHandler* handler) {
  auto it = views.find(viewId);
  if (it != views.end() && (!handler || it->second == handler)) views.erase(it);
}

NetworkViewHandler* ViewRegistry::Find(int viewId) const {
  auto it = views.find(viewId);
  return it == views.end() ? nullptr : it->second;
}

// Returns a separate list, so the caller may unregister views while walking it.
std::vector<std::pair<int, NetworkViewHandler*>> ViewRegistry::OwnedBy(int actor) const {
  std::vector<std::pair<int, NetworkViewHandler*>> owned;
  for (const auto& [viewId, handler] : views)
    if (OwnerOfView(viewId) == actor) owned.emplace_back(viewId, handler);
  return owned;
}

// Searches this player's block round robin from where the last search stopped and returns 0 once
// every offset has been tried.
int ViewRegistry::Allocate(int localActor) {
  if (localActor <= 0) return 0;
  for (int tries = 0; tries < kViewBlockSize - 1; ++tries) {
    const int offset = nextOffset;
    // Cycles through 1 to kViewBlockSize - 1 and never yields offset 0. With a block of 1000,
    // offset 998 is followed by 999, and 999 % 999 + 1 goes back to 1; player 3 at offset 7 would
    // get 3007.
    nextOffset = nextOffset % (kViewBlockSize - 1) + 1;
    const int id = localActor * kViewBlockSize + offset;
    // A number can be in use without having been allocated here, because Register takes any
    // positive one, so both tables are checked.
    if (!allocated.count(id) && !views.count(id)) {
      allocated.insert(id);
      return id;
    }
  }
  return 0;
}

void ViewRegistry::ForgetAllocations() {
  allocated.clear();
  nextOffset = 1;
}

// ---- the room and its players ------------------------------------------------------------------

bool RoomRoster::ToPlayer(const msg::PlayerRecord& p, Player& out, std::string& error,
                          std::vector<std::string>& skipped) {
  if (p.nick.size() > kMaxNameBytes) {
    error = "nick name too long";
    return false;
  }
  out.actorNumber = p.actor;
  out.nickName = std::string(p.nick);
  return p.props.ToValuesSkipping(out.properties, skipped);
}

// Applies a change set: keys missing from it keep their value and nil deletes. {a:1, b:2} changed
// by {b:nil, c:3} becomes {a:1, c:3}.
void RoomRoster::Merge(Properties& into, const Properties& changed) {
  for (const auto& [k, v] : changed) {
    if (v.IsNil()) into.erase(k);
    else into[k] = v;
  }
}

// Replaces the whole roster with the joined room. Everything that can fail for the room itself
// runs before Reset(), so a false return leaves the previous state as it was.
bool RoomRoster::Enter(const msg::RoomJoined& m, std::string& error, std::vector<std::string>& skipped) {
  RoomInfo info;
  if (m.room.name.size() > kMaxNameBytes) {
    error = "room name too long";
    return false;
  }
  if (!m.room.props.ToValuesSkipping(info.properties, skipped)) return false;
  info.name = std::string(m.room.name);
  info.maxPlayers = m.room.maxPlayers;
  info.isVisible = m.room.visible;
  info.isOpen = m.room.open;
  info.masterActor = m.room.masterActor;
  // An overlong key is left out without failing the join.
  for (std::string_view k : m.room.lobbyKeys)
    if (k.size() <= kMaxNameBytes) info.propertiesListedInLobby.emplace_back(k);
  const int actor = m.localActor;
  Reset();
  room = std::move(info);
  localActor = actor;
  for (const msg::PlayerRecord& record : m.players) {
    Player player;
    // A player record that cannot be used is left out and the join goes on, so error may hold text
    // even when the result is true.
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
  return true;
}

// The nick name is not touched, so it carries over to the next room. Pointers handed out by Find
// or List are invalid after this.
void RoomRoster::Reset() {
  room = RoomInfo{};
  localActor = 0;
  players.clear();
}

const Player* RoomRoster::Find(int actor) const {
  auto it = players.find(actor);
  return it == players.end() ? nullptr : &it->second;
}

Player* RoomRoster::FindMutable(int actor) {
  auto it = players.find(actor);
  return it == players.end() ? nullptr : &it->second;
}

std::vector<const Player*> RoomRoster::List() const {
  std::vector<const Player*> list;
  for (const auto& [actor, player] : players) list.push_back(&player);
  return list;
}

// Identities whose owner number is 0 belong to no player, so the current master client answers for
// them; ownership of those moves when the master changes.
bool RoomRoster::Owns(int viewId) const {
  const int owner = OwnerOfView(viewId);
  return owner == localActor || (owner == 0 && IsMaster());
}

// ---- remote calls ----------------------------------------------------------------------------

RemoteCalls::RemoteCalls(const TypeRegistry& t, ViewRegistry& v, const RoomRoster& r, RoomClient::Stats& s, Warner w)
    : types(t), views(v), roster(r), stats(s), warn(std::move(w)) {}

// Returns the finished message, or an empty string after a warning when there is nothing to send.
// The size limit is tested on the whole encoded call, as method name and header count too, not
// just the arguments.
std::string RemoteCalls::Encode(int viewId, const std::string& method, RpcTarget target, const ValueList& args,
                                const RpcOptions& options) const {
  Bytes params;
  try {
    params = EncodeList(args, types);
  } catch (const EncodeError& e) {
    warn("call \"" + method + "\" not sent: " + e.what());
    return {};
  }
  std::string call = msg::Encode(msg::Rpc{viewId, method, target, options.buffer, options.subject, options.lifecycle, params});
  if (call.size() > proto::kMaxPacketBytes) {
    // ENet would drop it at the service without a word and stall every call after it.
    warn("call \"" + method + "\" not sent: its " + std::to_string(call.size()) +
         " bytes are more than the room service takes (" + std::to_string(proto::kMaxPacketBytes) + ")");
    return {};
  }
  return call;
}

void RemoteCalls::Handle(const msg::RpcEvent& m) {
  if (m.method.size() > kMaxNameBytes || m.params.size() > kMaxParamsBytes) {
    warn("malformed call from the room service");
    return;
  }
  const int sender = m.sender, viewId = m.view, subject = m.subject;
  // Our own destroy call has come back from the service, so its number may be handed out again.
  // This comes before decoding and the handler lookup, so the number is freed even if the
  // arguments are unreadable or the object is already gone.
  if (m.lifecycle == ViewLifecycle::Destroy && sender == roster.localActor) views.Release(subject);
  ValueList args;
  std::string error;
  if (!DecodeList(m.params, args, &types, error)) {
    stats.undecodable++;
    warn("call \"" + std::string(m.method) + "\" from player " + std::to_string(sender) + " refused: " + error);
    return;
  }
  NetworkViewHandler* handler = views.Find(viewId);
  // A call for an identity with no handler is counted but gives no warning.
  if (!handler) {
    stats.unknownTargets++;
    return;
  }
  RpcInfo info;
  info.senderActor = sender;
  info.sender = roster.Find(sender);
  info.viewId = viewId;
  info.subject = subject;
  info.lifecycle = m.lifecycle;
  handler->OnRpc(std::string(m.method), args, info);
}

// ---- state streams ---------------------------------------------------------------------------

StateStreams::StateStreams(const TypeRegistry& t, const ViewRegistry& v, RoomClient::Stats& s, Warner w)
    : types(t), views(v), stats(s), warn(std::move(w)) {}

// Asks the handler of each owned identity for its state and returns one encoded item for each that
// had something to send. A handler registered under several numbers is asked once per number.
std::vector<std::string> StateStreams::Write(const std::function<bool(int)>& owned) {
  std::vector<std::string> items;
  for (const auto& [viewId, handler] : views.All()) {
    if (!handler || !owned(viewId)) continue;
    StreamWriter w;
    if (!handler->OnStreamWrite(w)) continue;
    Bytes data;
    try {
      data = EncodeList(w.Items(), types);
    } catch (const EncodeError& e) {
      warn(std::string("state stream not sent: ") + e.what());
      continue;
    }
    // The sequence number advances only for items that were really encoded, and the first one
    // after a Reset() is 1.
    items.push_back(msg::Encode(msg::StreamItem{viewId, ++lastOut[viewId], data}));
  }
  return items;
}

// inRoom is asked again before each item because a handler may leave the room from its callback;
// the rest of the batch is then dropped. An item that is malformed or too large is passed over and
// the others still count.
void StateStreams::Handle(const msg::StreamBatch& batch, const std::function<bool()>& inRoom) {
  std::string error;
  for (std::uint32_t i = 0; i < batch.Size() && inRoom(); ++i) {
    msg::StreamEventItem item;
    if (!batch.Item(i, item, error) || item.data.size() > kMaxStreamBytes) continue;
    const int sender = item.sender, viewId = item.view;
    const std::uint32_t sequence = item.sequence;
    // The first item seen for an identity is accepted whatever its number and sets the mark for
    // later ones.
    auto [it, fresh] = lastIn.try_emplace(viewId, sequence);
    if (!fresh) {
      // The signed difference keeps the order right when the counter wraps: after 4294967295,
      // number 1 gives 2 and is accepted. After 7, number 5 gives -2 and is dropped, as is a
      // repeated 7, which gives 0.
      if (static_cast<std::int32_t>(sequence - it->second) <= 0) {
        stats.staleStreamsDropped++;
        continue;
      }
      // The mark moves before the handler lookup and decoding, so an item that fails there still
      // makes older ones stale.
      it->second = sequence;
    }
    NetworkViewHandler* handler = views.Find(viewId);
    if (!handler) {
      stats.unknownTargets++;
      continue;
    }
    ValueList items;
    if (!DecodeList(item.data, items, &types, error)) {
      stats.undecodable++;
      warn("state stream of identity " + std::to_string(viewId) + " refused: " + error);
      continue;
    }
    StreamReader reader(items);
    handler->OnStreamRead(reader, StreamInfo{sender, viewId, sequence});
  }
}

// Without this, a sender that starts again from 1 under the same identities would have its items
// dropped as stale until it passed the old mark.
void StateStreams::ForgetOwner(int actor) {
  for (auto s = lastIn.begin(); s != lastIn.end();) s = OwnerOfView(s->first) == actor ? lastIn.erase(s) : std::next(s);
}

void StateStreams::Reset() {
  lastIn.clear();
  lastOut.clear();
}

// ---- the pause keep-alive ----------------------------------------------------------------------

PauseKeepAlive::~PauseKeepAlive() {
  // The thread appends to the held list, so it must have ended before the list is emptied.
  Stop();
  DropHeld();
}

// The link and both time points are used by reference on the new thread: they must outlive it and
// be left alone by other threads until Stop() returns. Events still held from an earlier pause
// stay in front of the new ones.
void PauseKeepAlive::Start(EnetLink& link, Clock::time_point& lastHeard, Clock::time_point& lastUnreliableSent,
                           Timing timing) {
  // Assigning to a std::thread that is still joinable would terminate the program.
  Stop();
  stop = false;
  thread = std::thread([this, &link, &lastHeard, &lastUnreliableSent, timing] {
    Run(link, lastHeard, lastUnreliableSent, timing);
  });
}

// Blocks until the thread has noticed the flag, which can take one sleep of about 10 ms. Calling
// it with no thread running does nothing more than set the flag.
void PauseKeepAlive::Stop() {
  stop = true;
  if (thread.joinable()) thread.join();
}

void PauseKeepAlive::Run(EnetLink& link, Clock::time_point& lastHeard, Clock::time_point& lastUnreliableSent,
                         Timing timing) {
  constexpr std::size_t kMaxHeld = 1 << 16;
  const auto clock = [&timing] { return timing.clock ? timing.clock() : Clock::now(); };
  // A negative keep-alive time counts as zero, so the loop ends at once. Heartbeats are at least
  // 50 ms apart, even for a setting of 0.
  const auto until = clock() + std::chrono::milliseconds(std::max(timing.keepAliveMs, 0));
  const auto beat = std::chrono::milliseconds(std::max(timing.heartbeatIntervalMs, 50));
  while (!stop && clock() < until && held.size() < kMaxHeld) {
    ENetEvent ev;
    while (link.Poll(ev)) {
      if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
        lastHeard = clock();
        // The packet is kept undestroyed and belongs to the held list until Next() passes it on or
        // DropHeld() destroys it.
        held.push_back(Held{false, ev.packet, ev.channelID, 0});
      } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
        // A disconnect is held like a packet, behind all that arrived before it, and ends the
        // thread because nothing can follow.
        held.push_back(Held{true, nullptr, 0, ev.data});
        return;
      }
    }
    const auto now = clock();
    if (now - lastUnreliableSent >= beat) {
      link.SendHeartbeat();
      lastUnreliableSent = now;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Replays held events in arrival order, one per call, as if they came from the link; false means
// none are left and the list has been emptied. The caller takes over the packet and has to destroy
// it. Call it only after Stop().
bool PauseKeepAlive::Next(ENetEvent& ev, ENetPeer* peer) {
  if (next >= held.size()) {
    held.clear();
    next = 0;
    return false;
  }
  const Held& h = held[next++];
  ev = ENetEvent{};
  ev.type = h.disconnect ? ENET_EVENT_TYPE_DISCONNECT : ENET_EVENT_TYPE_RECEIVE;
  ev.peer = peer;
  ev.packet = h.packet;
  ev.channelID = h.channel;
  ev.data = h.data;
  return true;
}

void PauseKeepAlive::DropHeld() {
  // Starts at next because earlier packets already belong to whoever received them from Next();
  // destroying them here would free them twice.
  for (std::size_t i = next; i < held.size(); ++i)
    if (held[i].packet) enet_packet_destroy(held[i].packet);
  held.clear();
  next = 0;
}

}  // namespace mq::net::detail
