#pragma once
// Track scenes built from code, one per catalogue row, registered under their scene names.
// Each is a common ground (grass, a straight with its garage, scenery placed from the track
// number, sky) with the garage area and spawn point; the courses of the tracks are built over
// it from their data.
#include "common/Track.h"

namespace mirquenta {

void RegisterTrackScenes();
void BuildTrackScene(Track track);

}  // namespace mirquenta
