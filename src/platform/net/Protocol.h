#pragma once
// The message set of the room and chat services, shared by the clients and the server.
//
// A packet holds one or more MessagePack arrays back to back; the first element of each is its
// operation code. Calls and control travel on the reliable ordered channel, state streams on the
// unreliable sequenced one.
#include <cstddef>
#include <cstdint>

namespace mq::net::proto {

inline constexpr int kProtocolVersion = 1;

inline constexpr std::uint8_t kChannelReliable = 0;
inline constexpr std::uint8_t kChannelStream = 1;
inline constexpr std::size_t kChannelCount = 2;

// Identity numbers: actor a owns a * kViewBlockSize + 1 ... a * kViewBlockSize + kViewBlockSize - 1;
// block 0 holds the scene's own identities, which are the same on every peer.
inline constexpr int kViewBlockSize = 1000;
inline constexpr int kMaxActorNumber = 2'000'000;
// The longest nick name a client sends (UTF-8 bytes); the service accepts at least this much.
inline constexpr std::size_t kMaxNickBytes = 64;
// The largest packet (and so message) the room and chat services take by default; ENet drops a
// larger one unseen and the sender's reliable channel stalls, so clients refuse to send one.
inline constexpr std::size_t kMaxPacketBytes = 32 * 1024;
inline int OwnerOfView(int viewId) { return viewId / kViewBlockSize; }

enum Op : int {
  // either way, unreliable on the stream channel: proof of life while nothing else is sent
  kHeartbeat = 0,  // [op]

  // client to room service
  kHello = 1,           // [op, protocolVersion, appId, gameVersion, region]
  kJoinLobby = 2,       // [op]
  kSetNick = 3,         // [op, nick]
  kCreateRoom = 4,      // [op, name, maxPlayers, visible, open, props, lobbyKeys]
  kJoinRoom = 5,        // [op, name]
  kJoinRandom = 6,      // [op, expectedProps, maxPlayers (0 any), createOptions or nil]
  kLeaveRoom = 7,       // [op]
  kSetRoomProps = 8,    // [op, props]
  kSetRoomFlags = 9,    // [op, visible or nil, open or nil]
  kSetPlayerProps = 10, // [op, props]
  kRpc = 11,            // [op, view, method, target, buffer, subject, lifecycle, params (bin)]
  kStream = 12,         // [op, [[view, seq, data (bin)], ...]]
  kChatTicketRequest = 13,  // [op]: a fresh chat ticket for the current nick name

  // room service to client
  kWelcome = 101,            // [op, region]
  kError = 102,              // [op, requestOp, code, message]
  kLobbyJoined = 103,        // [op]
  kRoomJoined = 104,         // [op, created, room, localActor, players]
  kRoomLeft = 105,           // [op]
  kPlayerEntered = 106,      // [op, player]
  kPlayerLeft = 107,         // [op, actor]
  kMasterSwitched = 108,     // [op, actor]
  kRoomPropsChanged = 109,   // [op, changedProps, visible, open]
  kPlayerPropsChanged = 110, // [op, actor, nick, changedProps]
  kRpcEvent = 111,           // [op, sender, view, method, params (bin), subject, lifecycle]
  kStreamEvent = 112,        // [op, [[sender, view, seq, data (bin)], ...]]
  kBye = 113,                // [op, reason, text]
  kChatTicket = 114,         // [op, nick, ticket (bin), validForSeconds]

  // chat
  kChatHello = 201,         // [op, protocolVersion, appId, appVersion, userId, ticket (bin)]
  kChatSubscribe = 202,     // [op, [channel, ...]]
  kChatUnsubscribe = 203,   // [op, [channel, ...]]
  kChatPublish = 204,       // [op, channel, message]
  kChatWelcome = 251,       // [op]
  kChatSubscribed = 252,    // [op, [channel, ...], [ok, ...]]
  kChatUnsubscribed = 253,  // [op, [channel, ...]]
  kChatMessages = 254,      // [op, channel, [sender, ...], [message, ...]]
  kChatError = 255,         // [op, requestOp, code, message]
  kChatBye = 256,           // [op, reason, text]
};

// room: [name, maxPlayers, visible, open, props, lobbyKeys, masterActor]
// player: [actor, nick, props]

enum class RpcTarget : int { All = 0, Others = 1 };
enum class RpcBuffer : int { None = 0, Buffered = 1, BufferedLatest = 2 };
enum class ViewLifecycle : int { None = 0, Create = 1, Destroy = 2 };

// Codes of refused requests (kError).
enum ErrorCode : int {
  kErrRoomFull = 1,
  kErrRoomClosed = 2,
  kErrRoomNotFound = 3,
  kErrRoomExists = 4,
  kErrNoMatch = 5,
  kErrInvalidRequest = 6,
  kErrServerFull = 7,
  kErrNotAllowed = 8,
  kErrLogFull = 9,
  kErrNotInRoom = 10,
  kErrNotSubscribed = 11,
  kErrBusy = 12,  // joining and leaving too often: try again shortly
};

// Reasons carried by kBye and by ENet's disconnect data.
enum Reason : std::uint32_t {
  kReasonNone = 0,
  kReasonClientRequest = 1,
  kReasonServerShutdown = 2,
  kReasonKicked = 3,
  kReasonProtocolMismatch = 4,
  kReasonRegionNotServed = 5,
  kReasonServerFull = 6,
  kReasonBadHello = 7,
  kReasonInvalidAppId = 8,
  kReasonTimedOut = 9,  // the other side heard nothing for too long
};

}  // namespace mq::net::proto

namespace mq::net {
// The liveness policy every service and client follows: each side sends a heartbeat whenever it
// has sent nothing unreliable for the interval, and silence for the time-out means the other
// side is gone.
inline constexpr int kSilenceTimeoutMs = 5000;
inline constexpr int kHeartbeatIntervalMs = 500;
}  // namespace mq::net
