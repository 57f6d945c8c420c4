#pragma once
// Every message of the room service, one struct each, shared by the client, the service, the
// fuzz targets and the load tool. Encode appends the message's MessagePack array to a writer;
// Decode reads one from an unpacked array and fails with an error text on anything that does
// not have the message's shape (missing elements, wrong types, numbers out of range).
//
// Decoding checks the shape the protocol defines, nothing more: each side then applies its own
// policy (the service its configured size limits and rights, the client what it is ready to
// hold). Decoded texts, byte arrays and property maps point into the packet being handled and
// are valid only while it is.
//
// Internal to the network layer and the server: this header brings in MessagePack.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/Message.h"
#include "platform/net/Protocol.h"
#include "platform/net/Value.h"

namespace mq::net::msg {

// The operation code of a message; false (with an error) when it has none in [0, maxOp].
bool ReadOp(const Fields& f, int& op, std::string& error, int maxOp = 100000);

// Property values as the service keeps them: packed MessagePack, the empty string for nil
// (which deletes the key).
using PackedProps = std::map<std::string, std::string>;

// A property map inside a message: written from the client's values or the service's packed
// form, read as a view of the map in the packet that each side turns into what it keeps.
class PropsField {
 public:
  PropsField() = default;  // writes an empty map
  static PropsField Of(const Properties& values, const TypeRegistry& types);
  static PropsField Of(const PackedProps& packed);

  // Throws EncodeError for a value that cannot be encoded.
  void Encode(MessageWriter& w) const;
  bool Decode(const msgpack::object* o, std::string& error);

  // The map as read (null before Decode).
  const msgpack::object* Map() const { return map; }
  // The read map as values; custom ext values stay raw.
  bool ToValues(Properties& out, std::string& error) const;
  // The same, but an entry that cannot be read is left out and its key (as far as it is text)
  // named in skipped, so one bad value does not lose the rest. False only without a map.
  bool ToValuesSkipping(Properties& out, std::vector<std::string>& skipped) const;
  // Whether a receiver reading packed as a property map accepts it whole.
  static bool Readable(const PackedProps& packed, std::string& error);

 private:
  const Properties* values = nullptr;
  const TypeRegistry* types = nullptr;
  const PackedProps* packed = nullptr;
  const msgpack::object* map = nullptr;
};

// ---- either way -----------------------------------------------------------------------------

// [op]: proof of life, unreliable on the stream channel.
struct Heartbeat {
  static constexpr int kOp = proto::kHeartbeat;
  void Encode(MessageWriter& w) const;
  // The whole message as bytes, encoded once, for senders that need no writer.
  static std::span<const std::uint8_t> Bytes();
  static bool Is(const msgpack::object& o);
};

// ---- client to room service -------------------------------------------------------------------

// [op, protocolVersion, appId, gameVersion, region]
struct Hello {
  static constexpr int kOp = proto::kHello;
  int protocolVersion = proto::kProtocolVersion;
  std::string_view appId, gameVersion, region;
  void Encode(MessageWriter& w) const;
  // Reads the version first, so a greeting of another version is told apart from a malformed
  // one: Decode fails for either; VersionOk says which.
  bool Decode(const Fields& f, std::string& error);
  bool VersionOk() const { return protocolVersion == proto::kProtocolVersion; }
};

// [op]
struct JoinLobby {
  static constexpr int kOp = proto::kJoinLobby;
  void Encode(MessageWriter& w) const;
};

// [op, nick]
struct SetNick {
  static constexpr int kOp = proto::kSetNick;
  std::string_view nick;
  void Encode(MessageWriter& w) const;
  bool Decode(const Fields& f, std::string& error);
};

// [op]: asks for a fresh chat ticket for the current nick name (one comes unasked with each
// non-empty nick name set).
struct ChatTicketRequest {
  static constexpr int kOp = proto::kChatTicketRequest;
  void Encode(MessageWriter& w) const;
};

// The options of a new room: [maxPlayers, visible, open, props, lobbyKeys] (inline after the
// name of a creation, an array of its own in a random join).
struct RoomSpec {
  int maxPlayers = 0;
  bool visible = true, open = true;
  PropsField props;
  std::vector<std::string_view> lobbyKeys;
  void EncodeFields(MessageWriter& w) const;  // the five elements, without an array header
  bool DecodeFields(const Fields& f, std::uint32_t first, std::string& error);
};

// [op, name, maxPlayers, visible, open, props, lobbyKeys]
struct CreateRoom {
  static constexpr int kOp = proto::kCreateRoom;
  std::string_view name;
  RoomSpec options;
  void Encode(MessageWriter& w) const;
  bool Decode(const Fields& f, std::string& error);
};

// [op, name]
struct JoinRoom {
  static constexpr int kOp = proto::kJoinRoom;
  std::string_view name;
  void Encode(MessageWriter& w) const;
  bool Decode(const Fields& f, std::string& error);
};

// [op, expectedProps, maxPlayers (0 any), createOptions or nil]
struct JoinRandom {
  static constexpr int kOp = proto::kJoinRandom;
  PropsField expected;
  int maxPlayers = 0;
  std::optional<RoomSpec> create;
  void Encode(MessageWriter& w) const;
  bool Decode(const Fields& f, std::string& error);
};

// [op]
struct LeaveRoom {
  static constexpr int kOp = proto::kLeaveRoom;
  void Encode(MessageWriter& w) const;
};

// [op, props]
struct SetRoomProps {
  static constexpr int kOp = proto::kSetRoomProps;
  PropsField props;
  void Encode(MessageWriter& w) const;
  bool Decode(const Fields& f, std::string& error);
};

// [op, visible or nil, open or nil]
struct SetRoomFlags {
  static constexpr int kOp = proto::kSetRoomFlags;
  std::optional<bool> visible, open;
  void Encode(MessageWriter& w) const;
  bool Decode(const Fields& f, std::string& error);
};

// [op, props]
struct SetPlayerProps {
  static constexpr int kOp = proto::kSetPlayerProps;
  PropsField props;
  void Encode(MessageWriter& w) const;
  bool Decode(const Fields& f, std::string& error);
};

// [op, view, method, target, buffer, subject, lifecycle, params (bin)]: exactly eight elements.
struct Rpc {
  static constexpr int kOp = proto::kRpc;
  int view = 0;
  std::string_view method;
  proto::RpcTarget target = proto::RpcTarget::All;
  proto::RpcBuffer buffer = proto::RpcBuffer::None;
  int subject = 0;
  proto::ViewLifecycle lifecycle = proto::ViewLifecycle::None;
  std::span<const std::uint8_t> params;
  void Encode(MessageWriter& w) const;
  bool Decode(const Fields& f, std::string& error);
};

// One item of a client's state stream: [view, seq, data (bin)].
struct StreamItem {
  int view = 0;
  std::uint32_t sequence = 0;
  std::span<const std::uint8_t> data;
  void Encode(MessageWriter& w) const;
  bool Decode(const Fields& f, std::string& error);
};

// One item the service relays: [sender, view, seq, data (bin)].
struct StreamEventItem {
  int sender = 0;
  int view = 0;
  std::uint32_t sequence = 0;
  std::span<const std::uint8_t> data;
  void Encode(MessageWriter& w) const;
  bool Decode(const Fields& f, std::string& error);
};

// [op, [item, ...]] for kStream and kStreamEvent. Items are read one by one, so a receiver can
// use the good ones of a batch and skip (or refuse) a bad one where it stands.
struct StreamBatch {
  Fields items = Fields::Empty();
  std::uint32_t Size() const { return items.Size(); }
  template <class T>
  bool Item(std::uint32_t i, T& out, std::string& error) const {
    Fields f = Fields::Empty();
    if (!items.Array(i, f)) {
      error = "stream item is not an array";
      return false;
    }
    return out.Decode(f, error);
  }
  bool Decode(const Fields& f, std::string& error);
};

// Writes already encoded items as stream messages [op, [item, ...]] of at most maxBytes of
// items each (a larger item goes alone); send gets each finished message.
template <class Send>
void EncodeStreamBatches(int op, const std::vector<std::string>& items, std::size_t maxBytes, Send&& send) {
  std::size_t i = 0;
  while (i < items.size()) {
    std::size_t j = i, bytes = 0;
    while (j < items.size() && (j == i || bytes + items[j].size() <= maxBytes)) bytes += items[j++].size();
    MessageWriter w;
    w.P().pack_array(2);
    w.P().pack_int(op);
    w.P().pack_array(static_cast<std::uint32_t>(j - i));
    for (std::size_t k = i; k < j; ++k) w.Raw(items[k]);
    send(w, j - i);
    i = j;
  }
}

// Joins encoded messages into packets of at most maxBytes (a larger message goes alone); send
// gets each packet's bytes.
template <class Send>
void JoinIntoPackets(const std::vector<std::string>& messages, std::size_t maxBytes, Send&& send) {
  std::string packet;
  for (const std::string& m : messages) {
    if (!packet.empty() && packet.size() + m.size() > maxBytes) {
      send(packet);
      packet.clear();
    }
    packet += m;
  }
  if (!packet.empty()) send(packet);
}

// ---- room service to client -------------------------------------------------------------------

// [op, region]
struct Welcome {
  static constexpr int kOp = proto::kWelcome;
  std::string_view region;
  void Encode(MessageWriter& w) const;
};

// [op, nick, ticket (bin), validForSeconds]: what the chat service takes as proof that this
// client holds the nick name. The ticket is opaque to the client.
struct ChatTicket {
  static constexpr int kOp = proto::kChatTicket;
  std::string_view nick;
  std::span<const std::uint8_t> ticket;
  int validForSeconds = 0;
  void Encode(MessageWriter& w) const;
  bool Decode(const Fields& f, std::string& error);
};

// [op, requestOp, code, message]. Read leniently: what is missing or malformed stays 0 or empty.
struct Error {
  static constexpr int kOp = proto::kError;
  int requestOp = 0;
  int code = 0;
  std::string_view text;
  void Encode(MessageWriter& w) const;
  bool Decode(const Fields& f, std::string& error);
};

// [op]
struct LobbyJoined {
  static constexpr int kOp = proto::kLobbyJoined;
  void Encode(MessageWriter& w) const;
};

// player: [actor, nick, props]
struct PlayerRecord {
  int actor = 0;
  std::string_view nick;
  PropsField props;
  void Encode(MessageWriter& w) const;
  bool Decode(const Fields& f, std::string& error);
};

// room: [name, maxPlayers, visible, open, props, lobbyKeys, masterActor]
struct RoomRecord {
  std::string_view name;
  int maxPlayers = 0;
  bool visible = true, open = true;
  PropsField props;
  // Keys that are not strings are skipped when read; a missing list reads as none.
  std::vector<std::string_view> lobbyKeys;
  int masterActor = 0;
  void Encode(MessageWriter& w) const;
  bool Decode(const Fields& f, std::string& error);
};

// [op, created, room, localActor, players]. Reading skips players that do not read.
struct RoomJoined {
  static constexpr int kOp = proto::kRoomJoined;
  bool created = false;
  RoomRecord room;
  int localActor = 0;
  std::vector<PlayerRecord> players;
  void Encode(MessageWriter& w) const;
  bool Decode(const Fields& f, std::string& error);
};

// [op]
struct RoomLeft {
  static constexpr int kOp = proto::kRoomLeft;
  void Encode(MessageWriter& w) const;
};

// [op, player]
struct PlayerEntered {
  static constexpr int kOp = proto::kPlayerEntered;
  PlayerRecord player;
  void Encode(MessageWriter& w) const;
  bool Decode(const Fields& f, std::string& error);
};

// [op, actor]
struct PlayerLeft {
  static constexpr int kOp = proto::kPlayerLeft;
  int actor = 0;
  void Encode(MessageWriter& w) const;
  bool Decode(const Fields& f, std::string& error);
};

// [op, actor]
struct MasterSwitched {
  static constexpr int kOp = proto::kMasterSwitched;
  int actor = 0;
  void Encode(MessageWriter& w) const;
  bool Decode(const Fields& f, std::string& error);
};

// [op, changedProps, visible, open]; flags that are not booleans read as absent.
struct RoomPropsChanged {
  static constexpr int kOp = proto::kRoomPropsChanged;
  PropsField changed;
  std::optional<bool> visible, open;
  void Encode(MessageWriter& w) const;  // both flags must be set
  bool Decode(const Fields& f, std::string& error);
};

// [op, actor, nick, changedProps]
struct PlayerPropsChanged {
  static constexpr int kOp = proto::kPlayerPropsChanged;
  int actor = 0;
  std::string_view nick;
  PropsField changed;
  void Encode(MessageWriter& w) const;
  bool Decode(const Fields& f, std::string& error);
};

// [op, sender, view, method, params (bin), subject, lifecycle]
struct RpcEvent {
  static constexpr int kOp = proto::kRpcEvent;
  int sender = 0;
  int view = 0;
  std::string_view method;
  std::span<const std::uint8_t> params;
  int subject = 0;
  proto::ViewLifecycle lifecycle = proto::ViewLifecycle::None;
  void Encode(MessageWriter& w) const;
  bool Decode(const Fields& f, std::string& error);
};

// [op, reason, text]. Read leniently: a reason that is not a number reads as none.
struct Bye {
  static constexpr int kOp = proto::kBye;
  std::uint32_t reason = proto::kReasonNone;
  std::string_view text;
  void Encode(MessageWriter& w) const;
  bool Decode(const Fields& f, std::string& error);
};

// One message as a string, for the callers that queue messages.
template <class M>
std::string Encode(const M& m) {
  MessageWriter w;
  m.Encode(w);
  return w.Take();
}

}  // namespace mq::net::msg
