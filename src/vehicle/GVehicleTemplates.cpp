#include "vehicle/GVehicleTemplates.h"

#include <string>

#include "common/Const.h"
#include "vehicle/GVehicleMinimap.h"

namespace mirquenta {

bool GVehicleTemplates::HasTemplate(GVehicleName name) { return IsDefined(name); }

GVehicle* GVehicleTemplates::Instantiate(GVehicleName name, const mq::Vec3& position, const mq::Quat& rotation) const {
  if (!HasTemplate(name)) return nullptr;
  mq::GameObject* root = mq::GameObject::Create("GVehicle_" + std::string(ToString(name)));
  root->GetTransform().SetPositionAndRotation(position, rotation);
  auto* car = root->AddComponent<GVehicle>();
  car->gVehicleName = name;

  mq::GameObject* marker = mq::GameObject::Create("Minimap", &root->GetTransform());
  auto* minimap = marker->AddComponent<GVehicleMinimap>();
  minimap->minimapTransform = marker;
  car->gVehicleMinimap = minimap;

  mq::GameObject* collider = mq::GameObject::Create("GVehicleCollider", &root->GetTransform());
  collider->tag = Const::TagName::GVehicleCollider;
  return car;
}

}  // namespace mirquenta
