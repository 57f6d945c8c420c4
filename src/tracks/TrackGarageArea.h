#pragma once
// TrackGarageArea: the garage zone of a track as the track side sees it, with the spawn point
// where cars are placed. What the zone does for the player (the garage, GarageArea in
// src/menus) derives from it; the track builder is handed that component's maker, so the
// tracks never name the screens above them.
#include <functional>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"

namespace mirquenta {

class TrackGarageArea : public mq::Component {
 public:
  // The spawn point (position and rotation).
  mq::Ref<mq::GameObject> vehicleInstantiateTransform;

  // The spawn point's transform, or this area's own when no spawn point is set.
  mq::Transform& GetVehicleInstantiateTransform() const;
};

// Adds the garage zone's component to the zone object of a track scene being built.
using AddTrackGarageArea = std::function<TrackGarageArea*(mq::GameObject& zone)>;

}  // namespace mirquenta
