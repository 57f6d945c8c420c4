#pragma once
// Client of the room service.
//
// Nothing here blocks: requests are queued and go out in batches at the send rate, state streams
// are written at the serialisation rate, and everything the service says is delivered as
// callbacks from inside Service(), which the frame loop calls on the main thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/Protocol.h"
#include "platform/net/RegionDirectory.h"
#include "platform/net/Value.h"
#include "platform/net/Wire.h"

namespace mq::net {

using proto::RpcBuffer;
using proto::RpcTarget;
using proto::ViewLifecycle;

enum class ClientState { Disconnected, Resolving, Connecting, Connected, JoiningLobby, InLobby, Joining, InRoom, Leaving, Disconnecting };

enum class DisconnectCause {
  None,
  ClientRequest,     // Disconnect() was called
  ServerShutdown,    // the service is going down
  Kicked,            // the service dropped this client for misbehaving
  Timeout,           // the connection went silent
  ConnectFailed,     // the service could not be reached
  AddressNotFound,   // no directory entry or the host name does not resolve
  RegionNotServed,   // the service at that address does not serve the region
  ProtocolMismatch,
  ServerFull,
  InvalidAppId,
};
const char* ToString(DisconnectCause cause);

struct Player {
  int actorNumber = 0;
  std::string nickName;
  Properties properties;
  bool isLocal = false;
};

struct RoomOptions {
  int maxPlayers = 0;  // 0: the service's largest room
  bool isVisible = true;
  bool isOpen = true;
  Properties customProperties;
  std::vector<std::string> propertiesListedInLobby;
};

struct RoomInfo {
  std::string name;
  int maxPlayers = 0;
  bool isVisible = true;
  bool isOpen = true;
  Properties properties;
  std::vector<std::string> propertiesListedInLobby;
  int masterActor = 0;
};

struct RpcOptions {
  RpcBuffer buffer = RpcBuffer::None;
  // The identity a call creates or destroys (for the service's clean-up and access checks).
  int subject = 0;
  ViewLifecycle lifecycle = ViewLifecycle::None;
};

struct RpcInfo {
  int senderActor = 0;
  const Player* sender = nullptr;  // null when the sender has left meanwhile
  int viewId = 0;
  int subject = 0;
  ViewLifecycle lifecycle = ViewLifecycle::None;
};

// Items of one state-stream message, written and read in the same order.
class StreamWriter {
 public:
  void Write(Value v) { items.push_back(std::move(v)); }
  const ValueList& Items() const { return items; }

 private:
  ValueList items;
};

class StreamReader {
 public:
  explicit StreamReader(const ValueList& items) : items(items) {}
  bool Read(Value& out);
  bool Read(float& out);
  bool Read(std::int32_t& out);
  bool Read(bool& out);
  bool Read(glm::vec3& out);
  bool Read(glm::quat& out);
  std::size_t Remaining() const { return items.size() - next; }

 private:
  template <class T>
  bool ReadTyped(T& out, bool (Value::*is)() const, T (Value::*as)(T) const);
  const ValueList& items;
  std::size_t next = 0;
};

struct StreamInfo {
  int senderActor = 0;
  int viewId = 0;
  std::uint32_t sequence = 0;
};

// One object's face to the room: its remote calls and its state stream.
class NetworkViewHandler {
 public:
  virtual ~NetworkViewHandler() = default;
  virtual void OnRpc(const std::string& /*method*/, const ValueList& /*args*/, const RpcInfo& /*info*/) {}
  // Owner side: fill the stream; return false to send nothing this time.
  virtual bool OnStreamWrite(StreamWriter& /*stream*/) { return false; }
  virtual void OnStreamRead(StreamReader& /*stream*/, const StreamInfo& /*info*/) {}
  // The owner of this identity left the room: the object should go.
  virtual void OnOwnerLeft(int /*actorNumber*/) {}
};

struct RoomCallbacks {
  std::function<void()> onConnected;
  std::function<void()> onJoinedLobby;
  std::function<void()> onCreatedRoom;
  std::function<void()> onJoinedRoom;
  std::function<void()> onLeftRoom;
  std::function<void(const Player&)> onPlayerEntered;
  std::function<void(const Player&)> onPlayerLeft;
  std::function<void(const Player&)> onMasterClientSwitched;
  std::function<void(const Properties& changed)> onRoomPropertiesChanged;
  std::function<void(const Player&, const Properties& changed)> onPlayerPropertiesChanged;
  std::function<void(int code, const std::string& message)> onCreateRoomFailed;
  std::function<void(int code, const std::string& message)> onJoinRoomFailed;
  std::function<void(int code, const std::string& message)> onJoinRandomFailed;
  // Any other refusal (a buffered log that is full, a master-only change...).
  std::function<void(int requestOp, int code, const std::string& message)> onRequestRefused;
  std::function<void(DisconnectCause)> onDisconnected;
  // Something received could not be used (for example a record that does not decode).
  std::function<void(const std::string&)> onWarning;
};

struct RoomClientSettings {
  RegionDirectory directory{ServerAddress{"127.0.0.1", 5055}};
  std::string appId = "mirquenta";
  TypeRegistry* types = nullptr;  // the default registry when null
  int connectTimeoutMs = 10000;
  int disconnectTimeoutMs = 1000;
  // A numeric address of this machine that the client's socket is bound to (empty: any). A
  // load test spreads its bots over several loopback addresses this way.
  std::string localAddress;
  // Silence from the service for this long ends the connection (cause Timeout). The client
  // sends a heartbeat whenever it has sent nothing unreliable for heartbeatIntervalMs.
  int peerTimeoutMs = kSilenceTimeoutMs;
  int heartbeatIntervalMs = kHeartbeatIntervalMs;
  // While the application is paused, a background thread keeps the connection alive for at
  // most this long; after that the player is let go, so a vanished player does not hold a seat.
  int pausedKeepAliveMs = 60000;
  // The time every schedule and time-out of the client follows; steady_clock when empty. Tests
  // give one they drive, so that what they check does not depend on how busy the machine is.
  std::function<std::chrono::steady_clock::time_point()> clock;
};

namespace detail {
class RoomClientCore;
}

class RoomClient {
 public:
  explicit RoomClient(RoomClientSettings settings = {});
  ~RoomClient();
  RoomClient(const RoomClient&) = delete;
  RoomClient& operator=(const RoomClient&) = delete;

  RoomCallbacks callbacks;

  // Starts connecting; the outcome arrives as onConnected or onDisconnected.
  bool ConnectToRegion(const std::string& region, const std::string& gameVersion);
  void Disconnect();
  // Runs the network: receives, delivers callbacks, writes streams and sends what is due.
  // Does nothing while paused.
  void Service();
  // The application goes to the background (true) or comes back (false). What is queued goes out
  // at once; until the return the connection is kept alive off the frame loop and what arrives is
  // held, then delivered in order by the next Service().
  void SetPaused(bool paused);
  bool IsPaused() const;

  bool JoinLobby();
  bool CreateRoom(const std::string& name, const RoomOptions& options);
  bool JoinRoom(const std::string& name);
  // Joins the oldest visible, open, non-full room whose lobby-listed properties match.
  // With createOptions, a room with those options (and the expected properties) is made when
  // none matches, in the same step, so concurrent joiners fill rooms instead of racing.
  bool JoinRandomRoom(const Properties& expected, int maxPlayers = 0,
                      std::optional<RoomOptions> createOptions = std::nullopt);
  bool LeaveRoom();

  // False, keeping the old name, for a name the service would refuse (not UTF-8 or longer than
  // proto::kMaxNickBytes).
  bool SetNickName(const std::string& nick);
  // Nil values delete keys. Outside a room the properties are kept and go along into the next
  // room joined, so a player's properties never depend on when they were set.
  bool SetLocalPlayerProperties(const Properties& changed);
  bool SetRoomProperties(const Properties& changed);
  bool SetRoomVisible(bool visible);  // master client only
  bool SetRoomOpen(bool open);        // master client only

  // Identity numbers from this player's block (0 when none is free or not in a room).
  int AllocateViewId();
  void ReleaseViewId(int viewId);

  // A call to the object with this identity on the chosen players. Only while in a room.
  bool Rpc(int viewId, const std::string& method, RpcTarget target, const ValueList& args, RpcOptions options = {});

  // The handler of an identity number (several numbers may share one handler). The client keeps
  // a plain pointer: unregister before the handler goes away.
  void RegisterView(int viewId, NetworkViewHandler* handler);
  void UnregisterView(int viewId, NetworkViewHandler* handler = nullptr);
  NetworkViewHandler* FindView(int viewId) const;

  void SetSendRate(int perSecond);
  void SetSerializationRate(int perSecond);
  int SendRate() const;
  int SerializationRate() const;

  ClientState State() const;
  bool IsConnectedAndReady() const;
  bool InLobby() const { return State() == ClientState::InLobby; }
  bool InRoom() const { return State() == ClientState::InRoom; }
  const RoomInfo* CurrentRoom() const;
  const Player* LocalPlayer() const;
  const Player* FindPlayer(int actorNumber) const;
  std::vector<const Player*> PlayerList() const;  // by actor number
  const Player* MasterClient() const;
  bool IsMasterClient() const;
  const std::string& Region() const;
  const std::string& NickName() const;
  // The room service's proof that this client holds NickName(), which the chat service asks
  // for (chat::AuthenticationFrom). Empty until the service has sent one for the current nick
  // name (soon after connecting with a nick name, or setting one); renewed while connected.
  const std::string& ChatTicket() const;
  bool IsMine(int viewId) const;

  // Drives the message handling without a network, for fuzzing and benchmarks: a disconnected
  // client takes the packet as if it were connected and had asked to join a room.
  void FeedPacketForTesting(const std::uint8_t* data, std::size_t size);

  struct Stats {
    std::uint64_t packetsSent = 0, packetsReceived = 0, bytesSent = 0, bytesReceived = 0;
    std::uint64_t staleStreamsDropped = 0, unknownTargets = 0, undecodable = 0;
  };
  const Stats& GetStats() const;

 private:
  // The connection, the lobby and the room, the calls, the streams, the identities and the
  // pause keep-alive, each a piece of its own (RoomClientParts.h).
  std::unique_ptr<detail::RoomClientCore> core;
};

}  // namespace mq::net
