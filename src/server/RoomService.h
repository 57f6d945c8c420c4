#pragma once
// The room service: regions, the lobby, rooms with properties, players, identity blocks,
// remote calls with a buffered log for late joiners, and relayed state streams.
//
// The service is the authority: it stamps every sender, checks every right, caps every size and
// rate, and cleans up after players who leave. Rooms live in namespaces of application id, game
// version and region, which never see each other.
#include <array>
#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/net/Message.h"
#include "platform/net/Protocol.h"
#include "platform/net/RoomMessages.h"
#include "server/EnetService.h"
#include "server/RoomDirectory.h"

namespace mq::server {

struct RoomLimits {
  int maxRooms = 20000;
  int maxPlayersPerRoom = 16;
  std::size_t maxParamsBytes = 4 * 1024;
  std::size_t maxStreamBytes = 1024;
  int maxLogEntries = 512;
  std::size_t maxLogBytes = 256 * 1024;
  int maxLogEntriesPerPlayer = 256;
  int maxProperties = 32;
  std::size_t maxPropertyKeyBytes = 64;
  std::size_t maxPropertyValueBytes = 512;
  std::size_t maxNickBytes = net::proto::kMaxNickBytes;
  std::size_t maxRoomNameBytes = 64;
  std::size_t maxMethodBytes = 64;
  std::size_t maxNameBytes = 64;  // application id, game version, region
  // Actor numbers count up to this, then the numbers of players who left are used again.
  int maxActorNumber = net::proto::kMaxActorNumber;
  // Joins (and creations) per player, and entries per room: churn would flood the players of a
  // room with entered and left events.
  double joinsPerSecond = 2, joinBurst = 10;
  double roomEntriesPerSecond = 5, roomEntryBurst = 20;
  // What a join sends the joiner (the room, its players, the buffered log) is charged to the
  // joiner: a join is refused while the joiner is in debt.
  double joinBytesPerSecond = 256 * 1024, joinByteBurst = 1024 * 1024;
};

struct RoomServiceConfig {
  std::string bindHost = "127.0.0.1";
  std::uint16_t port = 5055;
  std::vector<std::string> regions;  // empty: every region
  std::vector<std::string> appIds;   // empty: any application id
  ServiceLimits service = WithLiveness();
  RoomLimits rooms;
  // Key of the chat tickets handed to players for their nick names; the chat service must hold
  // the same one. Empty: a random one, good for a chat service in this process only.
  std::string chatSecret;
  int chatTicketSeconds = 300;
};

class RoomService : public EnetService {
 public:
  // With several service threads, each has its own RoomService, all sharing one directory
  // (and one ServiceGroup, see EnetService::JoinGroup); alone, a service keeps its own.
  RoomService(RoomServiceConfig config, ServiceMetrics& metrics, RoomDirectory* sharedDirectory = nullptr);
  ~RoomService() override;

  // Rooms held by this service thread.
  std::size_t RoomCount() const;
  // A session moves at most this often for one request before it settles for what its thread has.
  static constexpr int kMaxMoves = 3;

 protected:
  void OnPeerConnected(Peer& peer) override;
  void OnMessage(Peer& peer, const msgpack::object& message, std::uint8_t channel) override;
  void OnPeerGone(Peer& peer) override;
  void OnPeerReleased(Peer& peer) override;
  void SendBye(Peer& peer, std::uint32_t reason, std::string_view text) override;
  int StreamOp() const override;
  void OnPeerAdopted(Peer& peer, PeerHandoff& handoff) override;
  bool HandleFast(Peer& peer, const std::uint8_t* data, std::size_t size, std::uint8_t channel, Clock::time_point now,
                  std::size_t& length) override;

 private:
  struct Room;
  // A namespace (application id, game version and region, apart by \x1f), one string shared by
  // every session and room in it rather than a copy each.
  using Namespace = std::shared_ptr<const std::string>;
  Namespace Intern(std::string ns);
  static std::string_view AppIdOf(const Namespace& ns);
  std::unordered_map<std::string, std::weak_ptr<const std::string>> namespaces;
  std::size_t namespaceSweepAt = 64;
  struct Session {
    Peer* peer = nullptr;
    Namespace ns;  // set by the greeting
    std::string nick;
    Room* room = nullptr;
    int actor = 0;
    bool greeted = false;
    bool inLobby = false;
    std::map<std::string, std::string> props;  // packed values
    TokenBucket joins, joinBytes;
  };
  struct LogEntry {
    int sender = 0;
    int view = 0;
    std::string method;
    int subject = 0;
    int lifecycle = 0;
    int buffer = 0;
    std::string message;  // the call as it is sent to players
  };
  // The last sequence relayed for each identity streamed in a room. A room of a few players
  // streams a few identities: those are kept in place, where the room already is in the cache;
  // any further ones in a table.
  struct StreamSequences {
    static constexpr int kFree = INT32_MIN;
    std::array<std::pair<int, std::uint32_t>, 4> few{{{kFree, 0}, {kFree, 0}, {kFree, 0}, {kFree, 0}}};
    std::unordered_map<int, std::uint32_t> more;
    // Whether an item of the identity with this sequence is newer than the last one relayed;
    // if it is, it becomes the last one.
    bool Advance(int view, std::uint32_t sequence);
    void Erase(int view);
    template <typename Pred>
    void EraseIf(Pred pred) {
      for (auto& entry : few)
        if (entry.first != kFree && pred(entry.first)) entry.first = kFree;
      std::erase_if(more, [&](const auto& kv) { return pred(kv.first); });
    }
  };
  struct Room {
    std::uint64_t order = 0;
    Namespace ns;
    std::string name;
    int maxPlayers = 0;
    bool visible = true, open = true;
    std::map<std::string, std::string> props;
    std::vector<std::string> lobbyKeys;
    std::vector<Session*> players;  // in join order
    int master = 0;
    int nextActor = 1;
    StreamSequences streamSeq;
    std::vector<LogEntry> log;  // (a deque would take half a kilobyte even when empty)
    std::size_t logBytes = 0;
    TokenBucket entries;
    // What the directory lists the room under for random join, as last told.
    RoomDirectory::Listing listing;
  };
  // What random join finds a room by: visible and open, and each lobby-listed key with the
  // room's packed value for it ("" when unset).
  static RoomDirectory::Listing ListingOf(bool visible, bool open, const std::vector<std::string>& lobbyKeys,
                                          const std::map<std::string, std::string>& props);
  // Tells the directory the room's listing when it changed.
  void Reindex(Room& room);
  // What moves with a session to the service thread holding the room it asked for.
  struct SessionHandoff : PeerHandoff {
    std::string ns, nick;
    bool inLobby = false;
    TokenBucket joins, joinBytes;
    SeatHold seat;  // a random join's seat in a room of the thread it moves to
  };
  // Hands the session over to the thread `to` with the request being handled (and the seat
  // held for it there); false when it has moved too often for this request.
  bool MoveTo(Session& s, int to, SeatHold seat = {});
  // The player's own join limits (the room's come after); with take false, only whether they
  // would allow a join now.
  bool MayJoin(Session& s, int requestOp, bool take = true);
  const msgpack::object* currentMessage = nullptr;

  void Hello(Session& s, const net::Fields& f);
  void CreateRoom(Session& s, const net::Fields& f);
  void JoinRoom(Session& s, const net::Fields& f);
  void JoinRandom(Session& s, const net::Fields& f);
  void SetNick(Session& s, const net::Fields& f);
  void SendChatTicket(Session& s);
  void SetRoomProps(Session& s, const net::Fields& f);
  void SetRoomFlags(Session& s, const net::Fields& f);
  void SetPlayerProps(Session& s, const net::Fields& f);
  void HandleRpc(Session& s, const net::Fields& f);
  void HandleStream(Session& s, const net::Fields& f);
  // Relays one checked state item of s: head and body together are the item as it goes out.
  void RelayStreamItem(Session& s, int view, std::uint32_t sequence, std::string_view head, std::string_view body);
  // A state stream read straight from its bytes: where each item's identity, sequence and data
  // (as received) lie.
  struct RawItem {
    int view = 0;
    std::uint32_t sequence = 0;
    std::uint32_t offset = 0, size = 0;
  };
  std::vector<RawItem> rawItems;
  net::MessageWriter itemWriter;

  struct NewRoom {
    std::string name;
    int maxPlayers = 0;
    bool visible = true, open = true;
    std::map<std::string, std::string> props;
    std::vector<std::string> lobbyKeys;
  };
  bool ReadRoomOptions(Session& s, const net::msg::RoomSpec& asked, NewRoom& out);
  bool ReadProps(Session& s, const msgpack::object* map, std::map<std::string, std::string>& changes);
  bool ApplyProps(std::map<std::string, std::string>& into, const std::map<std::string, std::string>& changes);
  Room* MakeRoom(Session& s, NewRoom asked, int requestOp);
  // The room the directory has registered for this thread, with its creator's seat.
  Room* HoldRoom(const Namespace& ns, std::uint64_t order, NewRoom asked);
  // Whether a random join with these wishes would find the room.
  static bool Fits(const Room& room, int maxPlayers, const std::map<std::string, std::string>& expected);
  // Refuses (and says why) a join the churn limits do not allow: the player's own (MayJoin)
  // and the room's.
  bool MayEnter(Session& s, Room* room, int requestOp);
  bool RoomMayTake(Session& s, Room& room, int requestOp);
  void Enter(Session& s, Room& room, bool created);
  void Leave(Session& s, bool tellLeaver);
  void CleanLogOf(Room& room, int actor);
  void Refuse(Session& s, int requestOp, int code, const std::string& text);
  void Broadcast(Room& room, const std::string& message, const Session* except = nullptr);
  static net::msg::PlayerRecord PlayerRecordOf(const Session& s);
  // The peer's session (linked from its record), or null.
  Session* SessionOf(Peer& peer);
  void EndSession(Peer& peer);

  RoomServiceConfig config;
  std::set<std::string> regions, appIds;
  std::unordered_map<std::uint64_t, Session> sessions;  // by peer id (nodes stay put: peers link to them)
  std::unique_ptr<RoomDirectory> ownDirectory;
  RoomDirectory* directory = nullptr;
  std::unordered_map<std::uint64_t, std::unique_ptr<Room>> rooms;  // held here, by age order
};

}  // namespace mq::server
