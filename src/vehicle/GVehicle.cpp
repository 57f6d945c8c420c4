#include "vehicle/GVehicle.h"

#include "platform/core/Engine.h"
#include "vehicle/GVehicleMinimap.h"

namespace mirquenta {

void GVehicle::InitializeLocalClientMode(const GVehicleSetting& s, mq::GameObject* gameCamera) {
  setting = s;
  hasSetting = true;
  gameUICamera = gameCamera;
  gVehicleClientMode = GVehicleClientMode::Local;
  if (GVehicleMinimap* marker = gVehicleMinimap.Get())
    marker->Initialize(mq::Color(1.0f, 64.0f / 255.0f, 64.0f / 255.0f, 1.0f), 12.0f);
  SetGVehicleSettings(s, true);
  SetStateRPC(state == GVehicleState::Stealth ? GVehicleState::Stealth : GVehicleState::Release_Stealth);
}

void GVehicle::InitializeRemoteClientMode(const GVehicleSetting& s, mq::GameObject* gameCamera,
                                          const std::string& name) {
  setting = s;
  hasSetting = true;
  gameUICamera = gameCamera;
  nickName = name;
  gVehicleClientMode = GVehicleClientMode::Remote;
  if (GVehicleMinimap* marker = gVehicleMinimap.Get()) marker->Initialize(mq::Color(1, 1, 1, 1), 10.0f);
  SetGVehicleSettings(s, true);
}

void GVehicle::InitializeGarageMode() { gVehicleClientMode = GVehicleClientMode::Local; }

void GVehicle::SetGVehicleSettings(const GVehicleSetting& s, bool /*isInitializeClientMode*/) {
  setting = s;
  hasSetting = true;
}

void GVehicle::SetStateRPC(GVehicleState newState) { SetState(newState); }

void GVehicle::SetState(GVehicleState newState) {
  state = newState;
  if (newState == GVehicleState::Stealth || newState == GVehicleState::Release_Stealth) stealthTimer = 0.0f;
}

void GVehicle::Update() {
  if (state == GVehicleState::Release_Stealth) {
    stealthTimer += mq::Time::DeltaTime();
    if (stealthTimer > 1.0f) {
      SetStateRPC(GVehicleState::Show);
      stealthTimer = 0.0f;
    }
  }
}

}  // namespace mirquenta
