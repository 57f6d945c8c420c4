#pragma once
// How far the game camera draws each kind of track scenery. The road, the terrain, the barriers
// and the large pieces (buildings, stands, cranes, container stacks) reach to the camera's far
// plane; trees stop short of it and small props (lamps, rocks, bushes) and the smallest pieces
// (cones, bollards, tyre stacks) sooner still, where they would be a few pixels at most. Each
// reach is a render layer of its own with the distance the camera gives it, and its meshes are
// batched in grid cells small enough for that distance to take effect.
#include <array>
#include <string_view>

namespace mq {
class Camera;
}

namespace mirquenta {

enum class SceneryReach : int { Far = 0, Trees, Props, Small, Count };

struct SceneryReachInfo {
  const char* layer;   // render layer name ("Default" for what is always drawn)
  float cullDistance;  // metres from the camera; 0 draws it up to the far plane
  float cellSize;      // side of the batching grid's cells, metres
};

// The table: one row per reach.
const SceneryReachInfo& ReachInfo(SceneryReach reach);
// The reach of a scenery kind of the track format ("cone", "tree", "building", ...).
SceneryReach ReachOfKind(std::string_view kind);
// Gives `camera` the table's distance for every reach's layer (registering the layers).
void SetTrackCullDistances(mq::Camera& camera);

}  // namespace mirquenta
