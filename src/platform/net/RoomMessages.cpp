/*
 * Turns each room service message into a MessagePack array and back, with the operation code as
 * element 0 of a whole message. Encoders write the array header first and then exactly that many
 * elements; decoders pick elements by index, so the two halves of a message must change together,
 * on both ends of the connection. Property maps go through PropsField, which only points at its
 * source. Records such as RoomSpec and PlayerRecord have no code of their own and are nested by
 * the messages that carry them. Decoding stores views and pointers into the unpacked packet, so
 * nothing decoded may outlive it.
 */
#include "platform/net/RoomMessages.h"

#include <cstdint>
#include <limits>

#include "platform/net/WireMsgpack.h"

namespace mq::net::msg {

using namespace proto;

namespace {

// Passed as the length limit where the message shape sets none. Chat tickets and error texts use a
// tighter limit of their own instead.
constexpr std::size_t kAnyLength = std::numeric_limits<std::size_t>::max();
// 1,048,576, the highest player maximum that reads in room options, random joins and room records
// alike; 0 reads too.
constexpr int kMaxRoomSize = 1 << 20;

// Returns false so that a decoder can fill in the error and fail in one expression, as in
// "Text(...) || Bad(...)". SetNick's failure reads "malformed nick name: not a string".
bool Bad(std::string& error, const char* message, const char* part) {
  error = std::string("malformed ") + message + ": " + part;
  return false;
}

void PutBool(MessageWriter& w, bool b) { b ? w.P().pack_true() : w.P().pack_false(); }

// Nil is the third state, "not given", which SetRoomFlags::Decode turns back into an empty
// optional.
void PutOptionalBool(MessageWriter& w, const std::optional<bool>& b) {
  if (b) PutBool(w, *b);
  else w.P().pack_nil();
}

// The count includes the operation itself: Hello passes 5 for the code and four fields. A count
// that differs from what is packed afterwards makes the reader take the following bytes for the
// wrong element.
void PutOp(MessageWriter& w, std::uint32_t elements, int op) {
  w.P().pack_array(elements);
  w.P().pack_int(op);
}

bool Text(const Fields& f, std::uint32_t i, std::string_view& out) { return f.Str(i, out, kAnyLength); }
bool Binary(const Fields& f, std::uint32_t i, std::span<const std::uint8_t>& out) { return f.Bin(i, out, kAnyLength); }
bool Actor(const Fields& f, std::uint32_t i, int& out) { return f.Int(i, out, 1, kMaxActorNumber); }
// Identity numbers start at 1, so 0 is refused here; the subject of a call, which may be 0, is
// read with its own range.
bool View(const Fields& f, std::uint32_t i, int& out) { return f.Int(i, out, 1, INT32_MAX); }

// Read as 64 bits because sequence numbers use the whole unsigned range: 4294967295 is valid but
// would not fit an int. A negative number fails rather than wrapping round.
bool Sequence(const Fields& f, std::uint32_t i, std::uint32_t& out) {
  std::int64_t v = 0;
  if (!f.Int(i, v) || v < 0 || v > UINT32_MAX) return false;
  out = static_cast<std::uint32_t>(v);
  return true;
}

// hi is the highest enumerator that reads. Each caller passes it as a literal, so a new enumerator
// at the end needs the bound raised there or messages using it are refused.
template <class E>
bool Enum(const Fields& f, std::uint32_t i, E& out, int hi) {
  int v = 0;
  if (!f.Int(i, v, 0, hi)) return false;
  out = static_cast<E>(v);
  return true;
}

void PutKeys(MessageWriter& w, const std::vector<std::string_view>& keys) {
  w.P().pack_array(static_cast<std::uint32_t>(keys.size()));
  for (std::string_view k : keys) w.Str(k);
}

}  // namespace

bool ReadOp(const Fields& f, int& op, std::string& error, int maxOp) {
  if (!f.IsArray() || !f.Int(0, op, 0, maxOp)) {
    error = "message without an operation";
    return false;
  }
  return true;
}

// ---- properties ----------------------------------------------------------------------------

PropsField PropsField::Of(const Properties& values, const TypeRegistry& types) {
  // Keeps the addresses only: both arguments must stay alive and in place until Encode has run, so
  // a temporary must not be passed in unless it is encoded in the same expression.
  PropsField p;
  p.values = &values;
  p.types = &types;
  return p;
}

PropsField PropsField::Of(const PackedProps& packed) {
  PropsField p;
  p.packed = &packed;
  return p;
}

// At most one source is set, by Of or by Decode. The map branch lets a field that was read from
// one packet be written into another message without converting its values.
void PropsField::Encode(MessageWriter& w) const {
  if (values) {
    EncodeValue(w.P(), Value(*values), *types);
  } else if (packed) {
    w.P().pack_map(static_cast<std::uint32_t>(packed->size()));
    for (const auto& [k, v] : *packed) {
      w.Str(k);
      // A packed value already is MessagePack and is copied in as it stands, so it must hold
      // exactly one complete object. Empty bytes would leave the key without a value and shift
      // everything after it, hence the nil.
      if (v.empty()) w.P().pack_nil();
      else w.Raw(v);
    }
  } else if (map) {
    w.P().pack(*map);
  } else {
    w.P().pack_map(0);
  }
}

// Resetting the whole field before taking the new map matters when a struct is reused: Encode
// looks at values and packed first and would write an old source instead. A failed read leaves the
// field as it was.
bool PropsField::Decode(const msgpack::object* o, std::string& error) {
  if (!o || o->type != msgpack::type::MAP) {
    error = "properties are not a map";
    return false;
  }
  *this = PropsField();
  map = o;
  return true;
}

// A field without a map counts as empty and succeeds. When a value does not read, out keeps its
// former contents, since it is assigned only at the end.
bool PropsField::ToValues(Properties& out, std::string& error) const {
  if (!map) {
    out.clear();
    return true;
  }
  Value v;
  if (!DecodeValue(*map, v, nullptr, error)) return false;
  out = v.AsMap();
  return true;
}

// Decodes entry by entry, where ToValues gives up at the first bad one. A field that was never
// decoded yields no entries and true; false means the object is not a map, which Decode does not
// let through.
bool PropsField::ToValuesSkipping(Properties& out, std::vector<std::string>& skipped) const {
  out.clear();
  if (!map) return true;
  if (map->type != msgpack::type::MAP) return false;
  for (std::uint32_t i = 0; i < map->via.map.size; ++i) {
    const auto& kv = map->via.map.ptr[i];
    Value v;
    std::string error;
    if (kv.key.type != msgpack::type::STR) {
      skipped.emplace_back("(a key that is not text)");
      continue;
    }
    // This copy is for the UTF-8 check and for naming the entry in skipped, so it is cut at 256
    // bytes. The property itself is stored under the key DecodeValue returns.
    std::string key(kv.key.via.str.ptr, std::min<std::size_t>(kv.key.via.str.size, 256));
    // Read as the only entry of a map, so depth and size limits are those of a whole map.
    msgpack::object_kv one{kv.key, kv.val};
    // The one-entry map borrows the local pair instead of copying it, so it is good only within
    // this pass of the loop.
    msgpack::object single;
    single.type = msgpack::type::MAP;
    single.via.map.size = 1;
    single.via.map.ptr = &one;
    if (!IsValidUtf8(key) || !DecodeValue(single, v, nullptr, error)) {
      skipped.push_back(IsValidUtf8(key) ? key : "(a key that is not UTF-8)");
      continue;
    }
    // Holds the single entry just decoded. If the packet repeats a key, the later value replaces
    // the earlier one.
    for (auto& [k, value] : v.AsMap()) out[k] = std::move(value);
  }
  return true;
}

// Makes the receiver's own round trip: encode, unpack within the limits, convert every value
// strictly. The handle owns the unpacked objects that read points to, so it has to live until
// ToValues is done.
bool PropsField::Readable(const PackedProps& packed, std::string& error) {
  MessageWriter w;
  PropsField::Of(packed).Encode(w);
  msgpack::object_handle handle;
  std::size_t offset = 0;
  if (!UnpackBounded(reinterpret_cast<const char*>(w.Data()), w.Size(), offset, handle, error)) return false;
  PropsField read;
  Properties values;
  return read.Decode(&handle.get(), error) && read.ToValues(values, error);
}

// ---- either way ----------------------------------------------------------------------------

void Heartbeat::Encode(MessageWriter& w) const { PutOp(w, 1, kOp); }

// The static string is built on the first call, even if several threads arrive together, and lives
// until the program ends, so the span stays valid. The msg:: is needed because a plain Encode
// would find the member function here.
std::span<const std::uint8_t> Heartbeat::Bytes() {
  static const std::string beat = msg::Encode(Heartbeat{});
  return {reinterpret_cast<const std::uint8_t*>(beat.data()), beat.size()};
}

// The type is checked before via.u64 is read, because via is a union and holds a number only for
// integer types. An array with further elements is not a heartbeat.
bool Heartbeat::Is(const msgpack::object& o) {
  return o.type == msgpack::type::ARRAY && o.via.array.size == 1 &&
         o.via.array.ptr[0].type == msgpack::type::POSITIVE_INTEGER && o.via.array.ptr[0].via.u64 == kOp;
}

// ---- client to room service --------------------------------------------------------------------

void Hello::Encode(MessageWriter& w) const {
  PutOp(w, 5, kOp);
  w.P().pack_int(protocolVersion);
  w.Str(appId);
  w.Str(gameVersion);
  w.Str(region);
}

bool Hello::Decode(const Fields& f, std::string& error) {
  if (!f.Int(1, protocolVersion, 0, 1 << 20)) {
    // The field starts out as this side's own version, so without this VersionOk() would report a
    // match for a greeting whose version could not be read.
    protocolVersion = -1;
    return Bad(error, "greeting", "protocol version");
  }
  if (!VersionOk()) {
    error = "protocol version " + std::to_string(protocolVersion) + " not supported";
    return false;
  }
  if (!Text(f, 2, appId) || !Text(f, 3, gameVersion) || !Text(f, 4, region)) return Bad(error, "greeting", "names");
  return true;
}

void JoinLobby::Encode(MessageWriter& w) const { PutOp(w, 1, kOp); }

void SetNick::Encode(MessageWriter& w) const {
  PutOp(w, 2, kOp);
  w.Str(nick);
}

bool SetNick::Decode(const Fields& f, std::string& error) {
  return Text(f, 1, nick) || Bad(error, "nick name", "not a string");
}

void ChatTicketRequest::Encode(MessageWriter& w) const { PutOp(w, 1, kOp); }

// Callers count these five in their own header: CreateRoom writes 7 for code, name and options,
// while JoinRandom opens a separate array of 5.
void RoomSpec::EncodeFields(MessageWriter& w) const {
  w.P().pack_int(maxPlayers);
  PutBool(w, visible);
  PutBool(w, open);
  props.Encode(w);
  PutKeys(w, lobbyKeys);
}

// first is the index of maxPlayers: 2 in a room creation, after code and name, and 0 in the nested
// array of a random join.
bool RoomSpec::DecodeFields(const Fields& f, std::uint32_t first, std::string& error) {
  Fields keys = Fields::Empty();
  if (!f.Int(first, maxPlayers, 0, kMaxRoomSize) || !f.Bool(first + 1, visible) || !f.Bool(first + 2, open) ||
      !props.Decode(f.At(first + 3), error) || !f.Array(first + 4, keys))
    return Bad(error, "room options", "maximum, flags, properties or lobby keys");
  // Drops the keys of an earlier read and makes room for the new ones. One key that is not text
  // refuses the whole request, while RoomRecord::Decode merely skips it.
  lobbyKeys.assign(keys.Size(), {});
  for (std::uint32_t i = 0; i < keys.Size(); ++i)
    if (!Text(keys, i, lobbyKeys[i])) return Bad(error, "room options", "a lobby key is not a string");
  return true;
}

void CreateRoom::Encode(MessageWriter& w) const {
  PutOp(w, 7, kOp);
  w.Str(name);
  options.EncodeFields(w);
}

bool CreateRoom::Decode(const Fields& f, std::string& error) {
  if (!Text(f, 1, name)) return Bad(error, "room creation", "name");
  return options.DecodeFields(f, 2, error);
}

void JoinRoom::Encode(MessageWriter& w) const {
  PutOp(w, 2, kOp);
  w.Str(name);
}

bool JoinRoom::Decode(const Fields& f, std::string& error) {
  return Text(f, 1, name) || Bad(error, "room join", "name");
}

void JoinRandom::Encode(MessageWriter& w) const {
  PutOp(w, 4, kOp);
  expected.Encode(w);
  w.P().pack_int(maxPlayers);
  if (create) {
    w.P().pack_array(5);
    create->EncodeFields(w);
  } else {
    w.P().pack_nil();
  }
}

bool JoinRandom::Decode(const Fields& f, std::string& error) {
  if (!expected.Decode(f.At(1), error) || !f.Int(2, maxPlayers, 0, kMaxRoomSize))
    return Bad(error, "random join", "expected properties or maximum");
  // Clears options left from an earlier read, so that nil really means "do not create". An array
  // must then hold valid options, and anything other than an array or nil is an error.
  create.reset();
  Fields options = Fields::Empty();
  if (f.Array(3, options)) {
    create.emplace();
    return create->DecodeFields(options, 0, error);
  }
  return f.IsNil(3) || Bad(error, "random join", "creation options");
}

void LeaveRoom::Encode(MessageWriter& w) const { PutOp(w, 1, kOp); }

void SetRoomProps::Encode(MessageWriter& w) const {
  PutOp(w, 2, kOp);
  props.Encode(w);
}

bool SetRoomProps::Decode(const Fields& f, std::string& error) { return props.Decode(f.At(1), error); }

void SetRoomFlags::Encode(MessageWriter& w) const {
  PutOp(w, 3, kOp);
  PutOptionalBool(w, visible);
  PutOptionalBool(w, open);
}

bool SetRoomFlags::Decode(const Fields& f, std::string& error) {
  // Gives three outcomes: a boolean sets the flag, nil clears it and still succeeds, and any other
  // type clears it and fails.
  const auto flag = [&f](std::uint32_t i, std::optional<bool>& out) {
    bool b = false;
    if (f.Bool(i, b)) out = b;
    else out.reset();
    return out.has_value() || f.IsNil(i);
  };
  if (!flag(1, visible) || !flag(2, open)) return Bad(error, "room flags", "neither a boolean nor nil");
  return true;
}

void SetPlayerProps::Encode(MessageWriter& w) const {
  PutOp(w, 2, kOp);
  props.Encode(w);
}

bool SetPlayerProps::Decode(const Fields& f, std::string& error) { return props.Decode(f.At(1), error); }

// The parameters go last here, but before subject and lifecycle in RpcEvent, so the two layouts
// cannot share code or indices.
void Rpc::Encode(MessageWriter& w) const {
  PutOp(w, 8, kOp);
  w.P().pack_int(view);
  w.Str(method);
  w.P().pack_int(static_cast<int>(target));
  w.P().pack_int(static_cast<int>(buffer));
  w.P().pack_int(subject);
  w.P().pack_int(static_cast<int>(lifecycle));
  w.Bin(params);
}

bool Rpc::Decode(const Fields& f, std::string& error) {
  // The exact size is checked as well, so a call with extra elements is refused. The last
  // arguments of the Enum reads are the highest target, buffer mode and lifecycle accepted.
  if (f.Size() != 8 || !View(f, 1, view) || !Text(f, 2, method) || !Enum(f, 3, target, 1) || !Enum(f, 4, buffer, 2) ||
      !f.Int(5, subject, 0, INT32_MAX) || !Enum(f, 6, lifecycle, 2) || !Binary(f, 7, params))
    return Bad(error, "call", "eight elements of the call's types and ranges expected");
  return true;
}

// Items carry no operation code: they are elements of the list inside a stream message, whose
// header EncodeStreamBatches writes.
void StreamItem::Encode(MessageWriter& w) const {
  w.P().pack_array(3);
  w.P().pack_int(view);
  w.P().pack_uint32(sequence);
  w.Bin(data);
}

bool StreamItem::Decode(const Fields& f, std::string& error) {
  if (!View(f, 0, view) || !Sequence(f, 1, sequence) || !Binary(f, 2, data))
    return Bad(error, "stream item", "identity, sequence or data");
  return true;
}

// The sender comes first, which moves every other element one index up from StreamItem.
void StreamEventItem::Encode(MessageWriter& w) const {
  w.P().pack_array(4);
  w.P().pack_int(sender);
  w.P().pack_int(view);
  w.P().pack_uint32(sequence);
  w.Bin(data);
}

bool StreamEventItem::Decode(const Fields& f, std::string& error) {
  if (!Actor(f, 0, sender) || !View(f, 1, view) || !Sequence(f, 2, sequence) || !Binary(f, 3, data))
    return Bad(error, "stream item", "sender, identity, sequence or data");
  return true;
}

// Checks only that there is a list; a bad item shows up later, when Item() reads it.
bool StreamBatch::Decode(const Fields& f, std::string& error) {
  return f.Array(1, items) || Bad(error, "stream", "no item list");
}

// ---- room service to client -------------------------------------------------------------------

void Welcome::Encode(MessageWriter& w) const {
  PutOp(w, 2, kOp);
  w.Str(region);
}

void ChatTicket::Encode(MessageWriter& w) const {
  PutOp(w, 4, kOp);
  w.Str(nick);
  w.Bin(ticket);
  w.P().pack_int(validForSeconds);
}

bool ChatTicket::Decode(const Fields& f, std::string& error) {
  constexpr std::size_t kMaxTicketBytes = 256;
  if (!Text(f, 1, nick)) return Bad(error, "chat ticket", "no nick name");
  // An empty ticket is refused like a missing one, as is one above 256 bytes. The lifetime below
  // may run from one second to seven days, 604800 seconds.
  if (!f.Bin(2, ticket, kMaxTicketBytes) || ticket.empty()) return Bad(error, "chat ticket", "no ticket");
  if (!f.Int(3, validForSeconds, 1, 7 * 24 * 3600)) return Bad(error, "chat ticket", "lifetime out of range");
  return true;
}

void Error::Encode(MessageWriter& w) const {
  PutOp(w, 4, kOp);
  w.P().pack_int(requestOp);
  w.P().pack_int(code);
  w.Str(text);
}

bool Error::Decode(const Fields& f, std::string&) {
  constexpr std::size_t kMaxTextBytes = 4096;  // a longer text reads as none
  // Cleared first because the results of the reads are ignored: a reused struct must not show the
  // code or text of an earlier error. Decode therefore succeeds whatever the elements are.
  requestOp = code = 0;
  text = {};
  f.Int(1, requestOp, 0, 100000);
  f.Int(2, code, INT32_MIN, INT32_MAX);
  f.Str(3, text, kMaxTextBytes);
  return true;
}

void LobbyJoined::Encode(MessageWriter& w) const { PutOp(w, 1, kOp); }

void PlayerRecord::Encode(MessageWriter& w) const {
  w.P().pack_array(3);
  w.P().pack_int(actor);
  w.Str(nick);
  props.Encode(w);
}

bool PlayerRecord::Decode(const Fields& f, std::string& error) {
  if (!Actor(f, 0, actor) || !Text(f, 1, nick)) return Bad(error, "player", "actor or nick name");
  return props.Decode(f.At(2), error);
}

void RoomRecord::Encode(MessageWriter& w) const {
  w.P().pack_array(7);
  w.Str(name);
  w.P().pack_int(maxPlayers);
  PutBool(w, visible);
  PutBool(w, open);
  props.Encode(w);
  PutKeys(w, lobbyKeys);
  w.P().pack_int(masterActor);
}

// The master is read with a lower bound of 0, where Actor() would demand 1. Lobby keys sit at
// index 5, before the master, but are read afterwards on their own because a bad list does not
// fail the room.
bool RoomRecord::Decode(const Fields& f, std::string& error) {
  if (!Text(f, 0, name) || !f.Int(1, maxPlayers, 0, kMaxRoomSize) || !f.Bool(2, visible) || !f.Bool(3, open) ||
      !props.Decode(f.At(4), error) || !f.Int(6, masterActor, 0, kMaxActorNumber))
    return Bad(error, "room", "name, maximum, flags, properties or master");
  lobbyKeys.clear();
  Fields keys = Fields::Empty();
  if (f.Array(5, keys))
    for (std::uint32_t i = 0; i < keys.Size(); ++i) {
      std::string_view k;
      if (Text(keys, i, k)) lobbyKeys.push_back(k);
    }
  return true;
}

void RoomJoined::Encode(MessageWriter& w) const {
  PutOp(w, 5, kOp);
  PutBool(w, created);
  room.Encode(w);
  w.P().pack_int(localActor);
  w.P().pack_array(static_cast<std::uint32_t>(players.size()));
  for (const PlayerRecord& p : players) p.Encode(w);
}

bool RoomJoined::Decode(const Fields& f, std::string& error) {
  Fields r = Fields::Empty(), list = Fields::Empty();
  if (!f.Bool(1, created) || !f.Array(2, r) || !Actor(f, 3, localActor) || !f.Array(4, list))
    return Bad(error, "room join", "created flag, room, local actor or players");
  // A room that does not read fails the whole message, unlike a player.
  if (!room.Decode(r, error)) return false;
  players.clear();
  players.reserve(list.Size());
  for (std::uint32_t i = 0; i < list.Size(); ++i) {
    Fields p = Fields::Empty();
    PlayerRecord player;
    std::string skipped;
    // The reason for dropping a player is discarded. Since nothing checks the result against
    // localActor, the list may come out without the local player.
    if (list.Array(i, p) && player.Decode(p, skipped)) players.push_back(player);
  }
  return true;
}

void RoomLeft::Encode(MessageWriter& w) const { PutOp(w, 1, kOp); }

void PlayerEntered::Encode(MessageWriter& w) const {
  PutOp(w, 2, kOp);
  player.Encode(w);
}

bool PlayerEntered::Decode(const Fields& f, std::string& error) {
  Fields p = Fields::Empty();
  if (!f.Array(1, p)) return Bad(error, "player arrival", "no player");
  return player.Decode(p, error);
}

void PlayerLeft::Encode(MessageWriter& w) const {
  PutOp(w, 2, kOp);
  w.P().pack_int(actor);
}

bool PlayerLeft::Decode(const Fields& f, std::string& error) {
  return Actor(f, 1, actor) || Bad(error, "player departure", "actor");
}

void MasterSwitched::Encode(MessageWriter& w) const {
  PutOp(w, 2, kOp);
  w.P().pack_int(actor);
}

bool MasterSwitched::Decode(const Fields& f, std::string& error) {
  return Actor(f, 1, actor) || Bad(error, "master switch", "actor");
}

// An unset flag goes out as true, which the receiver cannot tell from a real change.
void RoomPropsChanged::Encode(MessageWriter& w) const {
  PutOp(w, 4, kOp);
  changed.Encode(w);
  PutBool(w, visible.value_or(true));
  PutBool(w, open.value_or(true));
}

bool RoomPropsChanged::Decode(const Fields& f, std::string& error) {
  if (!changed.Decode(f.At(1), error)) return false;
  // Reads into a local so that a flag is set only after a successful read; the resets keep values
  // of an earlier message from showing through.
  bool b = false;
  visible.reset();
  open.reset();
  if (f.Bool(2, b)) visible = b;
  if (f.Bool(3, b)) open = b;
  return true;
}

void PlayerPropsChanged::Encode(MessageWriter& w) const {
  PutOp(w, 4, kOp);
  w.P().pack_int(actor);
  w.Str(nick);
  changed.Encode(w);
}

bool PlayerPropsChanged::Decode(const Fields& f, std::string& error) {
  if (!Actor(f, 1, actor) || !Text(f, 2, nick)) return Bad(error, "player properties", "actor or nick name");
  return changed.Decode(f.At(3), error);
}

void RpcEvent::Encode(MessageWriter& w) const {
  PutOp(w, 7, kOp);
  w.P().pack_int(sender);
  w.P().pack_int(view);
  w.Str(method);
  w.Bin(params);
  w.P().pack_int(subject);
  w.P().pack_int(static_cast<int>(lifecycle));
}

// Sender 0 is accepted, unlike in StreamEventItem, which requires at least 1. The array size is
// not compared, so elements after the lifecycle are ignored, whereas Rpc::Decode refuses them.
bool RpcEvent::Decode(const Fields& f, std::string& error) {
  if (!f.Int(1, sender, 0, kMaxActorNumber) || !View(f, 2, view) || !Text(f, 3, method) || !Binary(f, 4, params) ||
      !f.Int(5, subject, 0, INT32_MAX) || !Enum(f, 6, lifecycle, 2))
    return Bad(error, "call", "sender, identity, method, parameters, subject or lifecycle");
  return true;
}

void Bye::Encode(MessageWriter& w) const {
  PutOp(w, 3, kOp);
  w.P().pack_uint32(reason);
  w.Str(text);
}

// Like Error, this succeeds whatever arrives. The reason is read as 64 bits and the cast keeps the
// low 32, so values up to 4294967295 come through unchanged.
bool Bye::Decode(const Fields& f, std::string&) {
  std::int64_t r = 0;
  f.Int(1, r);
  reason = static_cast<std::uint32_t>(r);
  text = {};
  f.Str(2, text, kAnyLength);
  return true;
}

}  // namespace mq::net::msg
