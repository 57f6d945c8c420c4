#pragma once
// GameNetwork: the online controller of the game scene. It owns the room service client and is
// the one place where driven cars are created and destroyed.
//
// Offline (not in a room) the car operations act locally and at once. In a room they are calls
// on this component's own identity (the same on every peer), kept by the room for players who
// join later, and every peer carries them out in the order they were sent, the sender included.
//
// Connecting: a reachability probe, the latest-version check over HTTP, the region's service,
// the lobby, the nick name (typed name + "_" + a fresh UUID), then create, join or random join.
// Every room event shows its notice; a lost connection leaves the player driving offline.
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "online/NetworkUISetting.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/net/RoomClient.h"
#include "vehicle/GVehicleEnums.h"
#include "vehicle/GVehicleSetting.h"

namespace mq::web {
class WebClient;
class WebRequest;
class Reachability;
}  // namespace mq::web

namespace mirquenta {

class GVehicle;
class GVehicleInstanceContainer;
class InGameChat;
class MenuUI;
class NetworkUI;
class TrackSceneManager;

class GameNetwork : public mq::Component, private mq::net::NetworkViewHandler {
 public:
  enum class ConnectMode : std::int32_t { Join = 0, JoinRandom = 1, Create = 2 };
  // The identity of this component, the same on every peer.
  static constexpr int SceneViewId = 1;

  mq::Ref<GVehicleInstanceContainer> gVehicleInstanceContainer;
  mq::Ref<NetworkUI> networkUI;
  mq::Ref<TrackSceneManager> trackSceneManager;
  // The room chat: connected on joining a room and on resuming in one, disconnected on pausing
  // in a room and when the connection ends.
  mq::Ref<InGameChat> inGameChat;
  // Told when a room is joined and when the connection ends (its network button's colour).
  mq::Ref<MenuUI> menuUI;

  GameNetwork();
  ~GameNetwork() override;

  mq::net::RoomClient& Client() { return *client; }
  bool InRoom() const { return client->InRoom(); }
  // Messages per second, and state-stream writes per second.
  void SetSendRates(int sendRate, int sendRateOnSerialize);

  // ---- Connecting --------------------------------------------------------------------------
  // The online screen calls it once its inputs are checked. `nickName` is the typed name.
  void ConnectMasterServer(const std::string& roomName, std::int32_t regionCode, RoomTag roomTag, ConnectMode mode,
                           const std::string& nickName);
  void DisconnectMasterServer();
  void OnOkAppVersionPopup() {}
  // Offline, connecting (the checks or the service), or in a room.
  bool IsConnecting() const;
  const std::string& RoomName() const { return roomName; }
  bool IsAds() const { return isAds; }
  // The UUID of this player's current nick name (new on each lobby join).
  const std::string& MyGuid() const { return myGuid; }
  // Every notice and popup text this controller showed, in order (for tools and tests).
  const std::vector<std::string>& Messages() const { return messages; }
  // Car calls ("Instantiate", "InstantiateOnJoinRoom", "Destroy") received since the start.
  int CarCallsReceived() const { return carCallsReceived; }

  // ---- Cars --------------------------------------------------------------------------------
  // Creates the player's car: stamped with the current track, made at once and registered as the
  // player's car when not in a room; in a room it is announced and made when the call comes back.
  // Returns the car made at once (nullptr in a room or when nothing was made).
  GVehicle* InstantiateRPC(GVehicleName vehicleName, const mq::Vec3& pos, const mq::Quat& rot,
                           GVehicleSetting setting);
  // Destroys the player's car (at once when not in a room).
  void DestroyRPC(mq::GameObject* vehicleObject);
  // Announces the player's existing car to the room (on joining).
  void InstantiateOnJoinRoomRPC();
  // The local player's "TrackSceneName" property (only meaningful in a room).
  void SetLocalTrackSceneName(const std::string& showName);
  // The frame loop is about to stall (a track being built) or runs again: meanwhile the
  // connection is kept alive off the frame loop, as during a pause, and what arrives is held and
  // delivered in order afterwards.
  void HoldConnection(bool hold);

  void Update() override;
  void OnApplicationPause(bool paused) override;
  void OnDestroy() override;

 private:
  enum class Step { Idle, WaitFrame, Reachability, Version, Service, RetryService };
  // Attempts to reach the room service before a connection counts as failed.
  static constexpr int kServiceAttempts = 3;

  void MakeClient();
  void StepConnect();
  void ConnectToService();
  void Show(const std::string& notice);
  void Popup(const std::string& title, const std::string& message);
  void SetScreen(NetworkUIState state);
  void RefreshRoomInfo();

  // Service events.
  void OnJoinedLobby();
  void OnCreatedRoom();
  void OnJoinedRoom();
  void OnRoomFailed(const std::string& message);
  void OnDisconnected(mq::net::DisconnectCause cause);

  // Calls on this component's identity.
  void OnRpc(const std::string& method, const mq::net::ValueList& args, const mq::net::RpcInfo& info) override;
  void Instantiate(const mq::net::ValueList& args, const mq::net::RpcInfo& info, bool onJoinRoom);
  void Destroy(const mq::net::ValueList& args, const mq::net::RpcInfo& info);
  std::vector<GVehicle*> AllCars() const;

  std::unique_ptr<mq::net::RoomClient> client;
  std::unique_ptr<mq::web::WebClient> web;
  std::unique_ptr<mq::web::Reachability> reachability;
  std::shared_ptr<mq::web::WebRequest> versionRequest;
  Step step = Step::Idle;
  int sendRate = 0, sendRateOnSerialize = 0;

  std::string roomName;
  std::string nickName;
  std::string myGuid;
  std::string trackSceneName;
  ConnectMode connectMode = ConnectMode::Join;
  std::int32_t regionCode = 0;
  RoomTag roomTag = RoomTag::Drive;
  GVehicleState currentState = GVehicleState::Show;
  // An advert is showing after a room was joined.
  bool isAds = false;
  bool wasInRoom = false;
  bool holdingConnection = false;
  std::vector<std::string> messages;
  int carCallsReceived = 0;
  int serviceAttempts = 0;
  // Identities of the player's cars whose "Destroy" has gone out and not yet come back, so that
  // a car is removed for the room once, however often it is asked for before the call returns.
  std::set<int> destroying;
  // The player's newest car asked of the room and not yet come back. Should the connection end
  // first, the change it belongs to (a track change, a respawn) is finished here, offline.
  struct AskedCar {
    GVehicleName model{};
    mq::Vec3 position{};
    mq::Quat rotation{1, 0, 0, 0};
    GVehicleSetting setting;
    int id = 0;
  };
  std::optional<AskedCar> askedCar;
  // What the room has not answered when the connection ends: the cars asked to go go, the car
  // asked for is made.
  void FinishCarCallsOffline();
  GVehicle* MakePlayerCarHere(GVehicleName vehicleName, const mq::Vec3& pos, const mq::Quat& rot,
                              const GVehicleSetting& setting);
};

}  // namespace mirquenta
