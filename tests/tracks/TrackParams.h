#pragma once
// The tracks as test parameters, named by their scene names.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tracks/TrackContext.h"

namespace mirquenta {
// Tracks print as their scene names in test output.
inline void PrintTo(Track track, std::ostream* out) { *out << TrackContext::GetTrackSceneName(track); }
}  // namespace mirquenta

namespace tracktest {

inline std::vector<mirquenta::Track> AllTracks() {
  std::vector<mirquenta::Track> tracks;
  for (const mirquenta::TrackData& row : mirquenta::TrackContext::Rows()) tracks.push_back(row.Track);
  return tracks;
}

inline std::string TrackName(const ::testing::TestParamInfo<mirquenta::Track>& info) {
  return mirquenta::TrackContext::GetTrackSceneName(info.param);
}

}  // namespace tracktest
