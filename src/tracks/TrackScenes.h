#pragma once
// Track scenes built from code, one per catalogue row, registered under their scene names.
// Each is a flat ground with its garage area and spawn point until the track data builds the
// real courses.
#include "tracks/Track.h"

namespace mirquenta {

void RegisterTrackScenes();
void BuildTrackScene(Track track);

}  // namespace mirquenta
