#pragma once
// The map of a track's course for the track selection: the road drawn from the track's data
// on a plain ground, the four gates across it and the spawn point marked, written as PNG.
#include <string>

#include "common/Track.h"

namespace mq::telemetry {

// False (with a reason) when the track has no data or the file cannot be written.
bool WriteTrackMap(mirquenta::Track track, const std::string& path, int size, std::string* error);

}  // namespace mq::telemetry
