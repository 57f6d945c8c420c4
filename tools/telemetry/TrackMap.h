#pragma once
// A track's two selection pictures (the picture from the air and the map of its course), made
// from its data as the game makes them, written as PNG.
#include <string>
#include <vector>

#include "common/Track.h"
#include "platform/render/Texture.h"

namespace mq::telemetry {

// Writes DIR/picture_NAME.png and DIR/map_NAME.png and prints how long each took. False (with
// a reason) when the track has no data or a file cannot be written.
// `kept` (when given) receives both pictures.
bool WriteTrackPictures(mirquenta::Track track, const std::string& folder, std::string* error,
                        std::vector<Bitmap>* kept = nullptr);

// Every track's picture and map at half size, two tracks a row, for looking at them all at once.
Bitmap TrackPictureSheet(const std::vector<Bitmap>& picturesAndMaps);

}  // namespace mq::telemetry
