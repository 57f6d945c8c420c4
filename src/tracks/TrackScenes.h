#pragma once
// Track scenes built from code, one per catalogue row, registered under their scene names.
// Each is a common ground (grass, a straight with its garage, scenery placed from the track
// number, sky) with the garage area and spawn point; the courses of the tracks are built over
// it from their data.
#include "common/Track.h"
#include "tracks/TrackGarageArea.h"

namespace mirquenta {

// `addGarageArea` puts the garage's component on each track's garage zone (see TrackGarageArea).
void RegisterTrackScenes(AddTrackGarageArea addGarageArea);
void BuildTrackScene(Track track, const AddTrackGarageArea& addGarageArea);

}  // namespace mirquenta
