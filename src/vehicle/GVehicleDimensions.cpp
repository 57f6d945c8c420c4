/*
 * Derives a model's outer size and axle positions from its body figures, passing on the empty
 * result for an unknown model.
 */
#include "vehicle/GVehicleDimensions.h"

#include "vehicle/GVehicleBodyTable.h"

namespace mirquenta {

std::optional<GVehicleDimensions> GetGVehicleDimensions(GVehicleName name) {
  const std::optional<mq::assets::BodyFigures> body = GVehicleBodyFigures(name);
  if (!body) return std::nullopt;
  GVehicleDimensions d;
  d.RearAxleZ = body->rear.z;
  d.Wheelbase = body->front.z - body->rear.z;
  d.RearOverhang = body->rearOverhang;
  // For example, overhangs of 0.8 and 0.9 m around a 2.6 m wheelbase give 4.3 m.
  d.Length = body->frontOverhang + d.Wheelbase + body->rearOverhang;
  d.Width = body->width;
  d.Height = body->height;
  d.Pickup = body->style == mq::assets::BodyStyle::Pickup;
  return d;
}

}  // namespace mirquenta
