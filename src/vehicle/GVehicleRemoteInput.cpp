/*
 * Copies the stored driver inputs into the data bus, using Controller() when no controller is
 * assigned.
 */
#include "vehicle/GVehicleRemoteInput.h"

namespace mirquenta {

void GVehicleRemoteInput::UpdateVehicle() {
  mq::VehicleController* controller = vPVehicleController ? vPVehicleController.Get() : Controller();
  if (!controller) return;
  mq::DataBus& bus = controller->Bus();
  // The position is the channel index, so this order must match inputs[0] to inputs[9] in
  // OnStreamRead.
  const std::int32_t values[mq::InputChannel::Count] = {Steer,         Throttle,  Brake,    Handbrake, Clutch,
                                                        ManualGear,    AutomaticGear, GearShift, Retarder, Key};
  for (int channel = 0; channel < mq::InputChannel::Count; ++channel) bus.SetInput(channel, values[channel]);
}

}  // namespace mirquenta
