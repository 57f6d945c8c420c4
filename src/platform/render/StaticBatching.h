#pragma once
// Static batching: scenery that never moves (a track's kerbs, posts, stands, trees) drawn as a
// few large meshes instead of thousands of small ones. Each draw costs the driver a fixed amount
// of work, so this is what keeps a track with thousands of objects fast; culling still works
// per grid cell.
#include <cstddef>

namespace mq {

class GameObject;

struct StaticBatchOptions {
  // Renderers are combined only with others in the same square of this size (metres, on the
  // root's x-z plane), so the combined meshes stay small enough to cull.
  float cellSize = 120.0f;
  // A combined mesh is closed once it holds this many vertices.
  std::size_t maxVertices = 1u << 20;
};

struct StaticBatchResult {
  int renderersCombined = 0;  // renderers (active and enabled before) now switched off
  int batches = 0;            // renderers made
};

// Merges the active, enabled mesh renderers under `root` (including its own) that share a
// material, shadow flags, layer and grid cell into one renderer each, on new objects under
// `root`, and switches the originals off. Translucent materials are left alone (they are sorted
// per object). The combined meshes are in root's space, so root may still be moved as a whole;
// the objects under it must not move on their own afterwards.
StaticBatchResult CombineStaticMeshes(GameObject& root, const StaticBatchOptions& options = {});

}  // namespace mq
