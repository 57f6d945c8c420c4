#pragma once
// Puts generated parts into a scene: one object with a MeshRenderer per part, its materials
// cloned so that painting one car (or wheel) leaves the others as they are.
#include <memory>
#include <vector>

#include "platform/assets/CarBody.h"
#include "platform/core/GameObject.h"
#include "platform/render/Components.h"

namespace mq::assets {

// A child of `parent` (or a root object) at the part's placement, drawing the part's mesh.
GameObject* SpawnPart(const MeshPart& part, Transform* parent, bool cloneMaterials = true);
// The part's materials, cloned or shared, in sub-mesh order.
std::vector<std::shared_ptr<Material>> MaterialsOf(const MeshPart& part, bool clone);

}  // namespace mq::assets
