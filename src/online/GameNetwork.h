#pragma once
// GameNetwork: the online controller of the game scene. It owns the room service client and is
// the one place where driven cars are created and destroyed.
//
// Offline (not in a room) the car operations act locally and at once. Connecting, the room
// events and the remote calls that create and destroy cars for everyone in a room come with the
// online layer; until then a request that needs a room is refused with an error on the console.
#include <memory>
#include <string>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/net/RoomClient.h"
#include "vehicle/GVehicleEnums.h"
#include "vehicle/GVehicleSetting.h"

namespace mirquenta {

class GVehicle;
class GVehicleInstanceContainer;
class MenuUI;
class NetworkUI;
class TrackSceneManager;

class GameNetwork : public mq::Component {
 public:
  enum class ConnectMode : std::int32_t { Join = 0, JoinRandom = 1, Create = 2 };

  mq::Ref<GVehicleInstanceContainer> gVehicleInstanceContainer;
  mq::Ref<NetworkUI> networkUI;
  mq::Ref<TrackSceneManager> trackSceneManager;
  // Told when a room is joined and when the connection ends (its network button's colour).
  mq::Ref<MenuUI> menuUI;

  GameNetwork();
  ~GameNetwork() override;

  mq::net::RoomClient& Client() { return *client; }
  bool InRoom() const { return client->InRoom(); }
  // Messages per second, and state-stream writes per second.
  void SetSendRates(int sendRate, int sendRateOnSerialize);

  // Creates the player's car: stamped with the current track, made at once and registered as the
  // player's car when not in a room. Returns the new car (nullptr when nothing was made).
  GVehicle* InstantiateRPC(GVehicleName vehicleName, const mq::Vec3& pos, const mq::Quat& rot,
                           GVehicleSetting setting);
  // Destroys the player's car (at once when not in a room).
  void DestroyRPC(mq::GameObject* vehicleObject);
  // The local player's "TrackSceneName" property (only meaningful in a room).
  void SetLocalTrackSceneName(const std::string& showName);

  void Update() override;

 private:
  std::unique_ptr<mq::net::RoomClient> client;
};

}  // namespace mirquenta
