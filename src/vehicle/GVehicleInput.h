#pragma once
// GVehicleInput: a car's own integer driver inputs, written into the data bus's input channels
// once per simulation step. With an automatic gearbox at a standstill the brake selects reverse
// and drives backwards with the brake pedal's travel; the throttle takes first gear again.
// Bots, scenario scripts and benchmarks drive cars through it; whoever owns the inputs writes the
// fields between steps. (The player's car is driven through the standard input.)
#include <cstdint>

#include "platform/core/Component.h"
#include "platform/physics/Rigidbody.h"
#include "platform/vehicle/VehicleBehaviours.h"
#include "platform/vehicle/VehicleController.h"

namespace mirquenta {

class GVehicleInput : public mq::VehicleBehaviour {
 public:
  std::int32_t Steer = 0;
  std::int32_t Throttle = 0;
  std::int32_t Brake = 0;
  std::int32_t Handbrake = 0;
  std::int32_t Clutch = 0;
  std::int32_t ManualGear = 0;
  std::int32_t AutomaticGear = 0;  // not read by the step
  mq::Ref<mq::VehicleController> vPVehicleController;  // found on the car when empty
  mq::Ref<mq::Rigidbody> rigidBody;                    // not read by the step

  void UpdateVehicle() override;
};

}  // namespace mirquenta
