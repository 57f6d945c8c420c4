/*
 * Builds the frame's list of drawable renderers and picks from it, per camera or per light, the
 * ones to draw. GatherScene has to run first; both cull functions then only read its list, so one
 * gather serves many views. Their results are indices into that list, so they stop being
 * meaningful once it is gathered again.
 */
#include "platform/render/RenderQueue.h"

#include <bit>

#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"

namespace mq {

void GatherScene(std::vector<SceneItem>& out) {
  out.clear();
  for (MeshRenderer* r : MeshRenderer::Registry()) {
    if (!r->mesh || r->mesh->positions.empty() || r->materials.empty()) continue;
    if (!r->IsActiveAndEnabled()) continue;
    SceneItem item;
    item.renderer = r;
    item.model = r->GetTransform().LocalToWorldMatrix();
    item.bounds = r->mesh->GetBounds().Transformed(item.model);
    item.layerBit = Layers::Mask(r->GetGameObject().layer);
    out.push_back(item);
  }
}

void CullForCamera(const std::vector<SceneItem>& items, const Camera& camera, std::vector<int>& visible,
                   RenderStats* stats) {
  visible.clear();
  Frustum f = camera.GetFrustum();
  const std::uint32_t mask = camera.cullingMask;
  const Vec3 eye = camera.GetTransform().Position();
  bool anyDistance = false;
  for (float d : camera.layerCullDistances) anyDistance = anyDistance || d > 0.0f;
  int culled = 0;
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    const SceneItem& it = items[i];
    // Items on layers the camera ignores are counted neither as visible nor as culled, so those
    // two can add up to less than objectsConsidered.
    if ((it.layerBit & mask) == 0) continue;
    bool seen = f.Intersects(it.bounds);
    if (seen && anyDistance) {
      // Distance from the eye to the nearest point of the box.
      const int layer = std::countr_zero(it.layerBit);
      const float limit = layer < Layers::kCount ? camera.layerCullDistances[static_cast<std::size_t>(layer)] : 0.0f;
      if (limit > 0.0f) {
        // Clamping the eye to the box gives its nearest point: eye x 0 and a box from 3 to 5 give
        // 3. An eye inside the box gets distance 0 and passes.
        const Vec3 nearest = glm::clamp(eye, it.bounds.min, it.bounds.max);
        seen = glm::length(nearest - eye) <= limit;
      }
    }
    if (!seen) {
      ++culled;
      continue;
    }
    visible.push_back(i);
  }
  if (stats) {
    stats->objectsConsidered += static_cast<int>(items.size());
    stats->objectsVisible += static_cast<int>(visible.size());
    stats->objectsCulled += culled;
  }
}

void CullForShadows(const std::vector<SceneItem>& items, const Frustum& lightFrustum, std::uint32_t mask,
                    std::vector<int>& casters) {
  casters.clear();
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    const SceneItem& it = items[i];
    if (!it.renderer->castShadows || (it.layerBit & mask) == 0) continue;
    bool opaque = false;
    // One unblended material is enough to cast; null slots are passed over.
    for (const auto& m : it.renderer->materials)
      if (m && !m->IsBlended()) opaque = true;
    if (!opaque) continue;
    if (lightFrustum.Intersects(it.bounds)) casters.push_back(i);
  }
}

}  // namespace mq
