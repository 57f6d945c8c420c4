#pragma once
// What a camera sees: the renderers gathered once per frame (world matrix and box computed
// once) and culled per camera against its frustum and culling mask. Shared by the GL renderer
// and the headless one, so culling behaves the same in tests.
#include <cstdint>
#include <vector>

#include "platform/render/Components.h"

namespace mq {

struct SceneItem {
  MeshRenderer* renderer = nullptr;
  Mat4 model{1.0f};
  Bounds bounds;
  std::uint32_t layerBit = 1;
};

struct RenderStats {
  int cameras = 0;
  int objectsConsidered = 0;  // summed over cameras
  int objectsVisible = 0;
  int objectsCulled = 0;
  int drawCalls = 0;
  int triangles = 0;  // of the meshes drawn by the cameras (not the shadow passes)
  int shadowCasters = 0;
  int particles = 0;
  int texts = 0;
  int uiVertices = 0;
};

// Every active renderer with a drawable mesh, with its world matrix and box.
void GatherScene(std::vector<SceneItem>& out);
// Indices into `items` of what the camera sees.
void CullForCamera(const std::vector<SceneItem>& items, const Camera& camera, std::vector<int>& visible,
                   RenderStats* stats = nullptr);
// Indices of the shadow casters inside a light's box (world matrix of the light volume).
void CullForShadows(const std::vector<SceneItem>& items, const Frustum& lightFrustum, std::uint32_t mask,
                    std::vector<int>& casters);

}  // namespace mq
