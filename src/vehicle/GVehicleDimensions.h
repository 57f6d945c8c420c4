#pragma once
// The fixed geometry of every car model: the body's outer size and where the axles sit, read from
// the model's body figures (GVehicleBodyFigures), so the dynamics' wheels stand where the body's
// arches are. The car's frame has its origin on the ground between the wheels (X right, Y up,
// Z forward); the rear axle is where the stock record's Ackermann reference lies, the front axle
// one wheelbase ahead of it. The tuning of a record reads the axle positions from the wheels
// placed here.
#include <optional>

#include "vehicle/GVehicleEnums.h"

namespace mirquenta {

struct GVehicleDimensions {
  float Length{};     // m, bumper to bumper
  float Width{};      // m, body without mirrors
  float Height{};     // m, ground to roof at stock ride height
  float Wheelbase{};  // m
  float RearAxleZ{};  // m, car frame
  float RearOverhang{};  // m, rear axle to tail
  float FrontAxleZ() const { return RearAxleZ + Wheelbase; }
  // The body's middle along the car: the bumpers sit half a length either side of it.
  float BodyCenterZ() const { return RearAxleZ - RearOverhang + Length * 0.5f; }
  // Reference area of the aerodynamic surfaces, m²: the area the records' drag and downforce
  // coefficients are given for, 2 m² on the tgt86, in proportion to the body's face.
  float FrontalArea() const { return 0.91f * Width * (Height - 0.15f); }
  // A cab and an open bed.
  bool Pickup{};
};

// Nothing for a value that names no model.
std::optional<GVehicleDimensions> GetGVehicleDimensions(GVehicleName name);

}  // namespace mirquenta
