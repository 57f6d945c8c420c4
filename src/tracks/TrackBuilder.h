#pragma once
// Turns a track's definition into the objects of its scene: the road (render meshes and a
// collider per surface, so each surface has its grip), the terrain height field that meets the
// road's edges, barriers, bridges, paved pads, scenery, the garage area with its spawn point,
// the stopwatch with its four gates and the fall volume. Render meshes are gathered per
// material and grid cell, then handed to the static batching.
#include <memory>
#include <vector>

#include "common/Track.h"
#include "platform/render/Environment.h"
#include "tracks/TrackCourse.h"
#include "tracks/TrackFormat.h"
#include "tracks/TrackGarageArea.h"

namespace mq {
class GameObject;
class Mesh;
}

namespace mirquenta {

class TrackScene;

// The ground around the road: a regular grid of heights.
class TrackTerrain {
 public:
  float originX = 0, originZ = 0, cell = 4;
  int columns = 0, rows = 0;
  std::vector<float> heights;
  // Distance beyond the nearest paved edge (negative on the road or a pad).
  std::vector<float> beyond;
  // Horizontal distance to the nearest piece of the centre line (not bridges).
  std::vector<float> roadDistance;

  float Height(float x, float z) const;
  float Beyond(float x, float z) const;
  float RoadDistance(float x, float z) const;
  bool Inside(float x, float z) const;

 private:
  float Sample(const std::vector<float>& grid, float x, float z) const;
};

struct TrackBuildResult {
  TrackScene* scene = nullptr;
  TrackCourse course;
  TrackTerrain terrain;
  float lowest = 0;   // lowest ground height
  int roadTriangles = 0;
  int renderers = 0;
  int colliders = 0;
};

// Builds the track under a new root object named "TrackScene" (the first root of the scene
// being built). `addGarageArea` puts the garage's component on the garage zone.
TrackBuildResult BuildTrack(const TrackDefinition& definition, Track track, const AddTrackGarageArea& addGarageArea);

// What a track looks like without its scene: the render meshes (world space, vertex colours,
// the same geometry the scene draws) with the finish each is drawn with, and the sky. Making it
// creates no objects and touches no engine state, so it may run on any thread.
struct TrackLook {
  struct Finish {
    float glossiness = 0;
    float metallic = 0;
  };
  struct Part {
    std::shared_ptr<mq::Mesh> mesh;
    Finish finish;
  };
  std::vector<Part> parts;
  mq::Environment sky;
  TrackCourse course;
  TrackTerrain terrain;
};
TrackLook BuildTrackLook(const TrackDefinition& definition);

// Lateral offsets of the road's cross-section from the centre: the road edge, the kerb's outer
// edge, the shoulder's outer edge.
struct CrossSection {
  float road, kerb, shoulder;
};
CrossSection CrossSectionOf(const TrackDefinition& definition, float width);

}  // namespace mirquenta
