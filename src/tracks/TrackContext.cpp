/*
 * Holds the track catalogue as one table and answers lookups by linear search. The name getters go
 * through a shared helper that always yields a row, so they return a name for whatever value they
 * are given, while the existence test searches by itself.
 */
#include "tracks/TrackContext.h"

namespace mirquenta {

const std::vector<TrackData>& TrackContext::Rows() {
  // Built on the first call and kept until the program ends, so the string references the getters
  // return stay valid.
  static const std::vector<TrackData> rows{
      {Track::TestTrack1, "Test track1", "TestTrack1"},
      {Track::AutumnHills, "Autumn hills", "AutumnHills"},
      {Track::DriftRink, "Drift rink", "DriftRink"},
      {Track::UrbanHighway, "Urban highway", "UrbanHighway"},
      {Track::Darlingtom, "Darlingtom", "Darlingtom"},
      {Track::Daytoma, "Daytoma", "Daytoma"},
      {Track::BrisSpeedway, "Bris speedway", "BrisSpeedway"},
      {Track::VictoriaPark, "Victoria park", "VictoriaPark"},
      {Track::Macau, "Macau", "Macau"},
      {Track::AutumnHills2, "Autumn hills 2", "AutumnHills2"},
      {Track::Curl, "Curl", "Curl"},
      {Track::Dockyard, "Dockyard", "Dockyard"},
      {Track::Cactus, "Cactus", "Cactus"},
      {Track::TrialStreet, "Trial street", "TrialStreet"},
      {Track::AutumnHills3, "Autumn hills 3", "AutumnHills3"},
      {Track::DriftRink2, "Drift rink 2", "DriftRink2"},
  };
  return rows;
}

namespace {
const TrackData& Row(Track track) {
  for (const TrackData& row : TrackContext::Rows())
    if (row.Track == track) return row;
  for (const TrackData& row : TrackContext::Rows())
    if (row.Track == Track::Darlingtom) return row;
  return TrackContext::Rows().front();
}
}  // namespace

const std::string& TrackContext::GetShowName(Track track) { return Row(track).TrackShowName; }
const std::string& TrackContext::GetTrackSceneName(Track track) { return Row(track).TrackSceneName; }
// Must not use Row(), whose fallback would make a missing track look present.
bool TrackContext::HasRow(Track track) {
  for (const TrackData& row : Rows())
    if (row.Track == track) return true;
  return false;
}

}  // namespace mirquenta
