#include "online/GameNetwork.h"

#include "common/Const.h"
#include "menus/MenuUI.h"
#include "platform/core/Log.h"
#include "tracks/TrackSceneManager.h"
#include "vehicle/GVehicleInstanceContainer.h"
#include "vehicle/GVehicleTemplates.h"

namespace mirquenta {

GameNetwork::GameNetwork() : client(std::make_unique<mq::net::RoomClient>()) {
  // The client belongs to this component and delivers its callbacks from Update.
  client->callbacks.onJoinedRoom = [this] {
    if (MenuUI* menu = menuUI.Get()) menu->OnJoinedRoom();
  };
  client->callbacks.onDisconnected = [this](mq::net::DisconnectCause) {
    if (MenuUI* menu = menuUI.Get()) menu->OnDisconnected();
  };
}
GameNetwork::~GameNetwork() = default;

void GameNetwork::SetSendRates(int sendRate, int sendRateOnSerialize) {
  client->SetSendRate(sendRate);
  client->SetSerializationRate(sendRateOnSerialize);
}

GVehicle* GameNetwork::InstantiateRPC(GVehicleName vehicleName, const mq::Vec3& pos, const mq::Quat& rot,
                                      GVehicleSetting setting) {
  if (TrackSceneManager* tracks = trackSceneManager.Get()) setting.CurrentTrack = tracks->CurrentTrack;
  if (InRoom()) {
    mq::Log::Error("Creating a car inside a room is not available in this build.");
    return nullptr;
  }
  GVehicleTemplates* templates = GVehicleTemplates::Instance();
  if (!templates) return nullptr;  // the singleton lookup has said what is missing
  GVehicle* car = templates->Instantiate(vehicleName, pos, rot);
  if (!car) {
    mq::Log::Error("No car model has the number " + std::to_string(static_cast<int>(vehicleName)) + ".");
    return nullptr;
  }
  if (GVehicleInstanceContainer* container = gVehicleInstanceContainer.Get())
    container->SetPlayerGVehicle(car, setting);
  return car;
}

void GameNetwork::DestroyRPC(mq::GameObject* vehicleObject) {
  if (!vehicleObject) return;
  if (InRoom()) {
    mq::Log::Error("Removing a car inside a room is not available in this build.");
    return;
  }
  mq::Destroy(vehicleObject);
}

void GameNetwork::SetLocalTrackSceneName(const std::string& showName) {
  // Outside a room the client keeps the property and sends it with the next join.
  client->SetLocalPlayerProperties({{Const::Net::PropertyKey::TrackSceneName, mq::net::Value(showName)}});
}

void GameNetwork::Update() {
  if (client->State() != mq::net::ClientState::Disconnected) client->Service();
}

}  // namespace mirquenta
