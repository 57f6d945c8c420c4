#pragma once
// Track scenes built from the track files, one per catalogue row, registered under their scene
// names. Each file (assets/tracks/<scene name>.track, compiled into the game) describes the
// road, the terrain, the scenery, the garage and the course; TrackBuilder makes the scene.
#include <string>
#include <string_view>
#include <vector>

#include "common/Track.h"
#include "tracks/TrackFormat.h"
#include "tracks/TrackGarageArea.h"

namespace mirquenta {

// `addGarageArea` puts the garage's component on each track's garage zone (see TrackGarageArea).
void RegisterTrackScenes(AddTrackGarageArea addGarageArea);
void BuildTrackScene(Track track, const AddTrackGarageArea& addGarageArea);

// The text of the track file of a scene name (empty when there is none).
std::string_view TrackFileText(std::string_view sceneName);
// Every track file's scene name, in name order.
std::vector<std::string> TrackFileNames();
// The parsed definition of a track (nullopt, with the reason logged, when its file is missing or
// broken).
std::optional<TrackDefinition> LoadTrackDefinition(Track track);

}  // namespace mirquenta
