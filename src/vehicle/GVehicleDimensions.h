#pragma once
// The fixed geometry of every car model: the body's outer size and where the axles sit. The
// car's frame has its origin on the ground between the wheels (X right, Y up, Z forward); the
// rear axle is where the stock record's Ackermann reference lies, the front axle one wheelbase
// ahead of it. The templates build bodies, colliders and wheel mounts from these figures, and the
// tuning of a record reads the axle positions from the wheels placed here.
#include <optional>

#include "vehicle/GVehicleEnums.h"

namespace mirquenta {

struct GVehicleDimensions {
  float Length{};     // m, bumper to bumper
  float Width{};      // m, body without mirrors
  float Height{};     // m, ground to roof at stock ride height
  float Wheelbase{};  // m
  float RearAxleZ{};  // m, car frame
  float FrontAxleZ() const { return RearAxleZ + Wheelbase; }
  // The body's middle along the car: the bumpers sit half a length either side of it.
  float BodyCenterZ() const { return RearAxleZ + Wheelbase * 0.5f - 0.05f; }
  // Frontal area for the aerodynamic surfaces, m².
  float FrontalArea() const { return 0.82f * Width * (Height - 0.15f); }
  // Open-top or pickup bodies draw their cabin shorter.
  bool Pickup{};
};

// Nothing for a value that names no model.
std::optional<GVehicleDimensions> GetGVehicleDimensions(GVehicleName name);

}  // namespace mirquenta
