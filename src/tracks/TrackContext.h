#pragma once
// The track catalogue: for every track that has a scene, the name shown to the player and the
// name of the scene to load. SummerHills and Euroway have no row; a lookup of a track without a
// row (or of a number outside the enumeration, as a damaged preference may hold) answers with the
// row of Darlingtom, the track a fresh install starts on.
#include <string>
#include <vector>

#include "common/Track.h"

namespace mirquenta {

struct TrackData {
  ::mirquenta::Track Track;
  std::string TrackShowName;
  std::string TrackSceneName;
};

class TrackContext {
 public:
  TrackContext() = delete;
  static const std::vector<TrackData>& Rows();
  static const std::string& GetShowName(Track track);
  static const std::string& GetTrackSceneName(Track track);
  static bool HasRow(Track track);
};

}  // namespace mirquenta
