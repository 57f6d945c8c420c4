#include "vehicle/GVehicleMinimap.h"

#include "platform/core/Layers.h"
#include "platform/render/Components.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"

namespace mirquenta {

namespace {
// A flat arrow head in the car's XZ plane, tip forward, seen from above: 7 m wide, 9 m long,
// large enough to read on a map of a hundred metres or more.
std::shared_ptr<mq::Mesh> TriangleMesh() {
  static const std::shared_ptr<mq::Mesh> mesh = [] {
    auto m = std::make_shared<mq::Mesh>("MinimapTriangle");
    m->positions = {{0.0f, 0.0f, 5.0f}, {3.5f, 0.0f, -4.0f}, {0.0f, 0.0f, -2.0f}, {-3.5f, 0.0f, -4.0f}};
    m->normals = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
    // Both windings, so either side faces the camera.
    m->submeshes = {{0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2}};
    m->RecalculateBounds();
    m->MarkChanged();
    return m;
  }();
  return mesh;
}
}  // namespace

int GVehicleMinimap::MarkerLayer() { return mq::Layers::NameToLayer("Minimap"); }

mq::GameObject* GVehicleMinimap::Triangle() {
  if (mq::GameObject* t = triangle.Get()) return t;
  mq::GameObject* holder = minimapTransform.Get();
  if (!holder) return nullptr;
  mq::GameObject* t = mq::GameObject::Create("Triangle", &holder->GetTransform());
  t->layer = MarkerLayer();
  material = mq::Material::Create(mq::ShadingModel::Unlit, triangleColor);
  auto* renderer = t->AddComponent<mq::MeshRenderer>(TriangleMesh(), material);
  renderer->castShadows = false;
  renderer->receiveShadows = false;
  triangle = t;
  return t;
}

void GVehicleMinimap::Initialize(mq::Color color, float posY) {
  triangleColor = color;
  if (mq::GameObject* holder = minimapTransform.Get()) holder->GetTransform().localPosition = mq::Vec3(0.0f, posY, 0.0f);
  if (Triangle() && material) material->SetColor(color);
}

}  // namespace mirquenta
