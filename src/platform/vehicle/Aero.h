#pragma once
// Aerodynamics: drag along the air flow and downforce along the car's down axis at each
// surface, over the whole step.
#include <array>

#include "platform/vehicle/BodyMotion.h"
#include "platform/vehicle/VehicleTypes.h"

namespace mq::vehicle {

// Applies the surfaces' drag and downforce for dt. No surface's impulse exceeds the momentum
// along the air flow it acts against (it slows the car, never reverses it).
void ApplyAero(BodyMotion& body, const std::array<AeroSurfaceSettings, 2>& surfaces, double airDensity,
               double dt);

}  // namespace mq::vehicle
