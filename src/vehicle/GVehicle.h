#pragma once
// GVehicle: the game's component on every car. It keeps the car's model, its tuning record, its
// role (the player's own car, another player's, or the garage's display car) and its state
// (shown, hidden, stand-by ghost, ghost counting down to shown).
//
// What it does not do yet: apply the record to a physics body and the visible car parts, switch
// bodies and collision layers with the state, and the per-frame gear text, engine sound, exhaust
// and floating name. Those come with the vehicle dynamics; until then the record is kept and
// handed on unchanged, and the state machine runs on its own (offline, outside a room).
#include <cstdint>
#include <string>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "vehicle/GVehicleEnums.h"
#include "vehicle/GVehicleSetting.h"

namespace mirquenta {

class GVehicleMinimap;

class GVehicle : public mq::Component {
 public:
  // Set by whoever builds the car (the template).
  GVehicleName gVehicleName = GVehicleName::tgt86;
  bool isPaddle = false;
  mq::Ref<GVehicleMinimap> gVehicleMinimap;

  // Set-up, each called once on a fresh car.
  void InitializeLocalClientMode(const GVehicleSetting& setting, mq::GameObject* gameCamera);
  void InitializeRemoteClientMode(const GVehicleSetting& setting, mq::GameObject* gameCamera,
                                  const std::string& nickName);
  void InitializeGarageMode();

  // Keeps the record as the car's current one. Applying it to the physics body comes with the
  // vehicle dynamics.
  void SetGVehicleSettings(const GVehicleSetting& setting, bool isInitializeClientMode);
  const GVehicleSetting& GetSettings() const { return setting; }
  bool HasSettings() const { return hasSetting; }

  // Outside a room the state changes at once (the room path comes with the online layer).
  void SetStateRPC(GVehicleState newState);
  void SetState(GVehicleState newState);
  GVehicleState GetState() const { return state; }

  void SetIsShownPlayerName(bool shown) { isShownPlayerName = shown; }
  bool IsShownPlayerName() const { return isShownPlayerName; }
  GVehicleClientMode ClientMode() const { return gVehicleClientMode; }
  const std::string& NickName() const { return nickName; }
  float StealthTimer() const { return stealthTimer; }

  // Another player's car that is on a different track.
  bool IsRemoteClientOffset = false;

  void Update() override;

 private:
  GVehicleSetting setting{};
  bool hasSetting = false;
  mq::Ref<mq::GameObject> gameUICamera;
  GVehicleState state = GVehicleState::Show;
  GVehicleClientMode gVehicleClientMode = GVehicleClientMode::Local;
  std::string nickName;
  float stealthTimer = 0.0f;
  bool isShownPlayerName = false;
};

}  // namespace mirquenta
