#pragma once
// The pieces of the room client, one job each:
//
//   RoomClientCore  the connection to the service and the lobby: states, time-outs, requests,
//                   what comes in handed to the piece it is for (RoomClient.cpp)
//   RoomRoster      the room joined, its players, the local player's nick and properties
//   ViewRegistry    identities: the handlers per identity number and the numbers handed out
//   RemoteCalls     calls out and the calls the service relays in
//   StateStreams    state streams out and in, with their sequence numbers
//   PauseKeepAlive  the thread that keeps the connection alive while the application is paused
//
// Internal to the network layer: this header brings in MessagePack and ENet.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/EnetLink.h"
#include "platform/net/RoomClient.h"
#include "platform/net/RoomMessages.h"

namespace mq::net::detail {

using Clock = std::chrono::steady_clock;
using Warner = std::function<void(const std::string&)>;

class ViewRegistry {
 public:
  void Register(int viewId, NetworkViewHandler* handler);
  void Unregister(int viewId, NetworkViewHandler* handler);
  NetworkViewHandler* Find(int viewId) const;
  const std::map<int, NetworkViewHandler*>& All() const { return views; }
  // The registered identities of one actor's block, as they are now.
  std::vector<std::pair<int, NetworkViewHandler*>> OwnedBy(int actor) const;

  // A free number of the local actor's block (0 when none is left).
  int Allocate(int localActor);
  void Release(int viewId) { allocated.erase(viewId); }
  void ForgetAllocations();

 private:
  std::map<int, NetworkViewHandler*> views;
  std::set<int> allocated;
  int nextOffset = 1;
};

class RoomRoster {
 public:
  // Takes the room and the players the service sent; false when the room itself does not read.
  // Properties that cannot be read are left out and named in skipped.
  bool Enter(const msg::RoomJoined& joined, std::string& error, std::vector<std::string>& skipped);
  void Reset();  // out of the room (the nick and the local properties stay)

  const Player* Find(int actor) const;
  Player* FindMutable(int actor);
  std::vector<const Player*> List() const;
  bool IsMaster() const { return room.masterActor == localActor; }
  // This player's block, or the scene's (block 0) for the master client.
  bool Owns(int viewId) const;
  // Turns a player record into a player; false for one that does not read. A property that
  // cannot be read is left out (and named in skipped), not the whole player.
  static bool ToPlayer(const msg::PlayerRecord& record, Player& out, std::string& error,
                       std::vector<std::string>& skipped);
  static void Merge(Properties& into, const Properties& changed);

  RoomInfo room;
  int localActor = 0;
  std::map<int, Player> players;
  std::string nickName;
  Properties localProperties;  // the local player's, in and out of rooms
};

class RemoteCalls {
 public:
  RemoteCalls(const TypeRegistry& types, ViewRegistry& views, const RoomRoster& roster, RoomClient::Stats& stats,
              Warner warn);
  // The encoded call; empty (with a warning) when the arguments do not encode.
  std::string Encode(int viewId, const std::string& method, RpcTarget target, const ValueList& args,
                     const RpcOptions& options) const;
  void Handle(const msg::RpcEvent& call);

 private:
  const TypeRegistry& types;
  ViewRegistry& views;  // a destroyed identity of this player's is free again
  const RoomRoster& roster;
  RoomClient::Stats& stats;
  Warner warn;
};

class StateStreams {
 public:
  StateStreams(const TypeRegistry& types, const ViewRegistry& views, RoomClient::Stats& stats, Warner warn);
  // One encoded item for every identity this player owns whose handler has something to say.
  std::vector<std::string> Write(const std::function<bool(int viewId)>& owned);
  // Delivers the fresh items of a batch, stopping when inRoom turns false.
  void Handle(const msg::StreamBatch& batch, const std::function<bool()>& inRoom);
  void ForgetOwner(int actor);
  void Reset();

 private:
  const TypeRegistry& types;
  const ViewRegistry& views;
  RoomClient::Stats& stats;
  Warner warn;
  std::map<int, std::uint32_t> lastIn;   // received, per identity
  std::map<int, std::uint32_t> lastOut;  // sent, per identity
};

class PauseKeepAlive {
 public:
  struct Timing {
    int keepAliveMs = 0;
    int heartbeatIntervalMs = 0;
    std::function<Clock::time_point()> clock;  // steady_clock when empty
  };
  ~PauseKeepAlive();
  // The thread owns the link and the two times until Stop() returns: ENet keeps its pings and
  // acknowledgements going, the service hears a heartbeat, and what arrives is held in order.
  void Start(EnetLink& link, Clock::time_point& lastHeard, Clock::time_point& lastUnreliableSent, Timing timing);
  void Stop();
  // The held events in the order they arrived; false when none is left.
  bool Next(ENetEvent& ev, ENetPeer* peer);
  void DropHeld();

 private:
  struct Held {
    bool disconnect = false;
    ENetPacket* packet = nullptr;
    std::uint8_t channel = 0;
    std::uint32_t data = 0;
  };
  void Run(EnetLink& link, Clock::time_point& lastHeard, Clock::time_point& lastUnreliableSent, Timing timing);

  std::thread thread;
  std::atomic<bool> stop{false};
  std::vector<Held> held;
  std::size_t next = 0;
};

}  // namespace mq::net::detail
