#pragma once
// GVehicleRemoteInput: the owner's driver inputs, as the last state-stream message carried them,
// written into another player's copy of the car every simulation step. The copy is moved
// kinematically; the replayed inputs make its wheels, steering, gearbox and engine sound follow
// the owner's. Enabled only on remote copies.
#include <cstdint>

#include "platform/core/Component.h"
#include "platform/vehicle/VehicleBehaviours.h"
#include "platform/vehicle/VehicleController.h"

namespace mirquenta {

class GVehicleRemoteInput : public mq::VehicleBehaviour {
 public:
  std::int32_t Steer = 0;
  std::int32_t Throttle = 0;
  std::int32_t Brake = 0;
  std::int32_t Handbrake = 0;
  std::int32_t Clutch = 0;
  std::int32_t ManualGear = 0;
  std::int32_t AutomaticGear = 0;
  std::int32_t GearShift = 0;
  std::int32_t Retarder = 0;
  std::int32_t Key = 0;
  mq::Ref<mq::VehicleController> vPVehicleController;  // found on the car when empty

  void UpdateVehicle() override;
};

}  // namespace mirquenta
