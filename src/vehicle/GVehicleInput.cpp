/*
 * Copies the driver's inputs to the vehicle's data bus each time it is called, letting the brake
 * pedal reverse an automatic car once it no longer moves forward.
 */
#include "vehicle/GVehicleInput.h"

#include "common/Const.h"

namespace mirquenta {

void GVehicleInput::UpdateVehicle() {
  mq::VehicleController* controller = vPVehicleController.Get();
  if (!controller) controller = Controller();
  if (!controller) return;
  mq::DataBus& bus = controller->Bus();
  bus.SetInput(mq::InputChannel::Steering, Steer);
  bus.SetInput(mq::InputChannel::Handbrake, Handbrake);
  bus.SetInput(mq::InputChannel::Clutch, Clutch);
  const bool automatic = controller->Settings().gearbox.automatic;
  // With Brake at 0.6 and speed 0, gear -1 is requested and the throttle gets 0.6; while rolling
  // forward, the same 0.6 goes to the brake.
  if (automatic && bus.Vehicle(mq::VehicleChannel::Speed) <= 0) {
    if (Brake <= 0) {
      bus.SetInput(mq::InputChannel::ManualGear, 1);
      bus.SetInput(mq::InputChannel::Throttle, Throttle);
    } else {
      if (bus.Vehicle(mq::VehicleChannel::GearboxGear) != -1) bus.SetInput(mq::InputChannel::ManualGear, -1);
      bus.SetInput(mq::InputChannel::Throttle, Brake);
      bus.SetInput(mq::InputChannel::Brake, Const::DataBus::Input::MinBrake);
    }
    // Falling through would overwrite the swapped pedals.
    return;
  }
  bus.SetInput(mq::InputChannel::Throttle, Throttle);
  bus.SetInput(mq::InputChannel::Brake, Brake);
  bus.SetInput(mq::InputChannel::ManualGear, ManualGear);
}

}  // namespace mirquenta
