#pragma once
// TrackScene: on the first root object of every track scene; tells the track manager what the
// scene holds (its garage area with the spawn point, which track it is, its stopwatch if any).
#include <vector>

#include "common/Track.h"
#include "platform/core/Component.h"
#include "tracks/TrackGarageArea.h"

namespace mirquenta {

class TimeChacker;
class FallCollider;

class TrackScene : public mq::Component {
 public:
  mq::Ref<TrackGarageArea> garageArea;
  ::mirquenta::Track track = Track::Darlingtom;
  mq::Ref<TimeChacker> timeChacker;
  // The fall volume under the track, if any.
  mq::Ref<FallCollider> fallCollider;
  // Under each open water's surface: a car in the water goes back to the garage as from a fall.
  std::vector<mq::Ref<FallCollider>> waterColliders;

  TrackGarageArea* GetGarageArea() const { return garageArea.Get(); }
  TimeChacker* GetTimeChecker() const { return timeChacker.Get(); }
  ::mirquenta::Track GetTrack() const { return track; }
};

}  // namespace mirquenta
