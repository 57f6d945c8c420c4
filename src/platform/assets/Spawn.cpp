/*
 * Turns a generated part into a scene object: SpawnPart creates and places it, and MaterialsOf
 * fills the renderer's material list.
 */
#include "platform/assets/Spawn.h"

namespace mq::assets {

std::vector<std::shared_ptr<Material>> MaterialsOf(const MeshPart& part, bool clone) {
  std::vector<std::shared_ptr<Material>> out;
  // An entry without a material gets a new one, so the list keeps one slot per entry.
  for (const PartMaterial& m : part.materials)
    out.push_back(m.material ? (clone ? m.material->Clone() : m.material) : Material::Create());
  return out;
}

GameObject* SpawnPart(const MeshPart& part, Transform* parent, bool cloneMaterials) {
  GameObject* go = parent ? GameObject::Create(part.name, parent) : GameObject::Create(part.name);
  go->GetTransform().localPosition = part.position;
  go->GetTransform().localRotation = part.rotation;
  auto* r = go->AddComponent<MeshRenderer>();
  r->mesh = part.mesh;
  r->materials = MaterialsOf(part, cloneMaterials);
  return go;
}

}  // namespace mq::assets
