/*
 * Answers where a car is placed, looking the spawn object up afresh on each call.
 */
#include "tracks/TrackGarageArea.h"

namespace mirquenta {

mq::Transform& TrackGarageArea::GetVehicleInstantiateTransform() const {
  if (mq::GameObject* spawn = vehicleInstantiateTransform.Get()) return spawn->GetTransform();
  return GetTransform();
}

}  // namespace mirquenta
