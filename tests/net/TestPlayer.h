/*
 * Turns what a room client reports into strings in events, calls and warnings, so a test can wait
 * on Has, HasPrefix or the car map. A car starts as an Instantiate call on the scene view; the
 * player that receives it builds a Car in OnRpc and registers it under its own view id, after
 * which state calls and streams go to that Car. Cars leave the map through Remove, reached from a
 * Destroy call, from the owner leaving, or from a test directly.
 */
#pragma once
// A player of the network tests: a room client plus a tiny world of cars that follows the
// game's own use of the room (creation and removal calls on a scene identity, state calls and
// a state stream on each car's identity).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "NetTestSupport.h"

namespace mqtest {

using mq::net::PlayerRef;
using mq::net::RoomClient;
using mq::net::RpcBuffer;
using mq::net::RpcOptions;
using mq::net::RpcTarget;
using mq::net::Value;
using mq::net::ValueList;
using mq::net::ViewLifecycle;

inline constexpr int kSceneView = 1;

class TestPlayer;

// One player's own copy of a car. The world pointer does not own the player and must be set before
// the car is registered, because OnOwnerLeft follows it.
struct Car : mq::net::NetworkViewHandler {
  TestPlayer* world = nullptr;
  int viewId = 0, owner = 0, model = 0, state = 0;
  glm::vec3 position{0.0f};
  int streamsReceived = 0;
  // Highest sequence accepted so far; as it starts at 0, a stream numbered 0 would be ignored.
  std::uint32_t lastSequence = 0;
  int streamCounter = 0;
  void OnRpc(const std::string& method, const ValueList& args, const mq::net::RpcInfo& info) override;
  bool OnStreamWrite(mq::net::StreamWriter& s) override;
  void OnStreamRead(mq::net::StreamReader& s, const mq::net::StreamInfo& info) override;
  void OnOwnerLeft(int actor) override;
};

class TestPlayer : public mq::net::NetworkViewHandler {
 public:
  explicit TestPlayer(std::uint16_t port, std::string nick = "player", std::string appId = "mirquenta",
                      int connectTimeoutMs = 8000)
      : TestPlayer(Settings(port, appId, connectTimeoutMs), std::move(nick)) {}
  TestPlayer(mq::net::RoomClientSettings settings, std::string nick) : client(std::move(settings)), nick(std::move(nick)) {
    client.RegisterView(kSceneView, this);
    // The callbacks capture this, so a player must stay at one address for its whole life.
    auto& cb = client.callbacks;
    cb.onConnected = [this] {
      Event("connected");
      if (autoLobby) client.JoinLobby();
    };
    cb.onJoinedLobby = [this] { Event("lobby"); };
    cb.onCreatedRoom = [this] { Event("created"); };
    cb.onJoinedRoom = [this] { Event("joined"); };
    cb.onLeftRoom = [this] { Event("left"); };
    cb.onPlayerEntered = [this](const mq::net::Player& p) { Event("entered:" + p.nickName); };
    cb.onPlayerLeft = [this](const mq::net::Player& p) { Event("playerleft:" + p.nickName); };
    cb.onMasterClientSwitched = [this](const mq::net::Player& p) { Event("master:" + p.nickName); };
    cb.onRoomPropertiesChanged = [this](const mq::net::Properties&) { Event("roomprops"); };
    cb.onPlayerPropertiesChanged = [this](const mq::net::Player& p, const mq::net::Properties&) {
      Event("playerprops:" + p.nickName);
    };
    // The colon after the code lets a prefix match the whole number: "createfailed:12:" does not
    // match code 123.
    cb.onCreateRoomFailed = [this](int code, const std::string& m) { Event("createfailed:" + std::to_string(code) + ":" + m); };
    cb.onJoinRoomFailed = [this](int code, const std::string& m) { Event("joinfailed:" + std::to_string(code) + ":" + m); };
    cb.onJoinRandomFailed = [this](int code, const std::string& m) { Event("randomfailed:" + std::to_string(code) + ":" + m); };
    cb.onRequestRefused = [this](int op, int code, const std::string&) {
      Event("refused:" + std::to_string(op) + ":" + std::to_string(code));
    };
    cb.onDisconnected = [this](mq::net::DisconnectCause c) { Event(std::string("disconnected:") + mq::net::ToString(c)); };
    cb.onWarning = [this](const std::string& w) { warnings.push_back(w); };
  }
  // The cars are destroyed before client, which is declared first, so they are unregistered here
  // while both still exist.
  ~TestPlayer() override {
    for (auto& [id, car] : cars) client.UnregisterView(id, car.get());
  }

  // Static, so a test can adjust a field such as localAddress before building the player from the
  // result.
  static mq::net::RoomClientSettings Settings(std::uint16_t port, const std::string& appId, int connectTimeoutMs = 8000) {
    mq::net::RoomClientSettings s;
    s.directory = mq::net::RegionDirectory(mq::net::ServerAddress{"127.0.0.1", port});
    s.appId = appId;
    // The service's own time-outs, except for connecting: the tests try a slow handshake again.
    s.connectTimeoutMs = connectTimeoutMs;
    return s;
  }

  void Connect(const std::string& region = "eu", const std::string& version = "1.0.0") {
    client.SetNickName(nick);
    client.ConnectToRegion(region, version);
  }
  // Events pile up over the player's life, so a match may come from an earlier room.
  bool Has(const std::string& event) const { return std::find(events.begin(), events.end(), event) != events.end(); }
  bool HasPrefix(const std::string& prefix) const {
    return std::any_of(events.begin(), events.end(), [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
  }
  int Actor() const { return client.LocalPlayer() ? client.LocalPlayer()->actorNumber : 0; }

  // Returns the id at once, but the entry in cars is made by OnRpc, so wait for it before using
  // cars.at(id).
  int SpawnCar(int model) {
    const int id = client.AllocateViewId();
    // OnRpc reads these arguments by position: 0 model, 1 position, 3 view id, 4 owner; the
    // rotation at 2 is not read.
    client.Rpc(kSceneView, "Instantiate", RpcTarget::All,
               {model, glm::vec3(1.0f, 2.0f, 3.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f), id, PlayerRef{Actor()}},
               RpcOptions{RpcBuffer::Buffered, id, ViewLifecycle::Create});
    return id;
  }
  void DestroyCar(int id) {
    client.Rpc(kSceneView, "Destroy", RpcTarget::All, {id}, RpcOptions{RpcBuffer::Buffered, id, ViewLifecycle::Destroy});
  }
  void SetState(int id, int state) {
    client.Rpc(id, "SetState", RpcTarget::All, {state}, RpcOptions{RpcBuffer::BufferedLatest});
  }

  // Every car this player sees, as "view:owner:model:state" in view order.
  std::string World() const {
    // Positions are left out, so two players' strings can match while streams are still moving
    // cars. View 1001 of actor 2 with model 10 and state 11 gives "1001:2:10:11;".
    std::ostringstream s;
    for (const auto& [id, car] : cars) s << id << ":" << car->owner << ":" << car->model << ":" << car->state << ";";
    return s.str();
  }
  int CountOwnedBy(int actor) const {
    return static_cast<int>(std::count_if(cars.begin(), cars.end(), [&](const auto& kv) { return kv.second->owner == actor; }));
  }

  void OnRpc(const std::string& method, const ValueList& args, const mq::net::RpcInfo& info) override {
    // Logged before the arguments are checked, so calls that match no branch below are recorded
    // too.
    calls.push_back(method + "@" + std::to_string(info.senderActor));
    if (method == "Instantiate" && args.size() == 5) {
      auto car = std::make_unique<Car>();
      car->world = this;
      car->model = args[0].AsInt32();
      car->position = args[1].AsVector3();
      car->viewId = args[3].AsInt32();
      car->owner = args[4].AsPlayer().actorNumber;
      // Counts cars whose stated owner is not the sender; the car is still created.
      if (car->owner != info.senderActor) spoofSeen++;
      client.RegisterView(car->viewId, car.get());
      // A second Instantiate for the same id replaces the car. The assignment below frees the old
      // one, so it is unregistered first, by pointer as well as id because the new car already
      // uses that id.
      if (auto old = cars.find(car->viewId); old != cars.end()) client.UnregisterView(old->first, old->second.get());
      cars[car->viewId] = std::move(car);
    } else if (method == "Destroy" && args.size() == 1) {
      Remove(args[0].AsInt32());
    } else if (method == "Ping") {
      pings++;
    }
  }

  void Remove(int viewId) {
    auto it = cars.find(viewId);
    // An unknown id does nothing, so a Destroy that follows the owner's departure is harmless.
    if (it == cars.end()) return;
    client.UnregisterView(viewId, it->second.get());
    graveyard.push_back(std::move(it->second));  // a handler may be removing itself
    cars.erase(it);
  }

  void Event(const std::string& e) {
    if (std::getenv("MQ_NET_TRACE")) std::fprintf(stderr, "[%s] %s\n", nick.c_str(), e.c_str());
    events.push_back(e);
  }

  RoomClient client;
  std::string nick;
  // Read when the connection is reported, so clear it before then to keep the player out of the
  // lobby.
  bool autoLobby = true;
  std::vector<std::string> events, calls, warnings;
  std::map<int, std::unique_ptr<Car>> cars;
  std::vector<std::unique_ptr<Car>> graveyard;
  int pings = 0;
  int spoofSeen = 0;
};

inline void Car::OnRpc(const std::string& method, const ValueList& args, const mq::net::RpcInfo&) {
  if (method == "SetState" && args.size() == 1) state = args[0].AsInt32();
}
// The order and types must match OnStreamRead. The counter makes each write differ: view 7 first
// sends position (7, 0.5, 1), then (7, 0.5, 2).
inline bool Car::OnStreamWrite(mq::net::StreamWriter& s) {
  s.Write(glm::vec3(float(viewId), 0.5f, float(++streamCounter)));
  s.Write(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  for (int i = 0; i < 10; ++i) s.Write(i);
  return true;
}
// Everything is read into locals first, so a short stream leaves the car unchanged. After sequence
// 5, another 5 or a late 4 is ignored and 6 is taken; streamsReceived counts accepted streams
// only.
inline void Car::OnStreamRead(mq::net::StreamReader& s, const mq::net::StreamInfo& info) {
  glm::vec3 p;
  glm::quat q;
  std::int32_t channels[10];
  if (!s.Read(p) || !s.Read(q)) return;
  for (auto& c : channels)
    if (!s.Read(c)) return;
  if (info.sequence <= lastSequence) return;
  lastSequence = info.sequence;
  position = p;
  streamsReceived++;
}
// Remove moves this car to the graveyard instead of freeing it, so the object outlives its own
// call.
inline void Car::OnOwnerLeft(int) { world->Remove(viewId); }

inline std::vector<RoomClient*> Clients(const std::vector<TestPlayer*>& players) {
  std::vector<RoomClient*> c;
  for (auto* p : players) c.push_back(&p->client);
  return c;
}

}  // namespace mqtest
