/*
 * Turns generated rim models into functions that build wheels, and keeps them in a table indexed
 * by rim number. The constructor fills the table without pictures, and GetWheelData adds the
 * picture to the copy it returns. Normal and stand-by wheels go through the same BuildWheel, so
 * they share one object hierarchy.
 */
#include "vehicle/GWheelTemplates.h"

#include <cmath>
#include <string>

#include "platform/assets/Spawn.h"
#include "platform/render/Material.h"
#include "vehicle/GVehicleAssets.h"

namespace mirquenta {
namespace {

// A wheel built from a generated rim: the root carries GWheel; "Tire" spins and steers and holds
// the scaled wheel mesh (rim, tire, disc), "Caliper" steers only and holds the caliper.
GWheel* BuildWheel(mq::Transform* parent, const mq::assets::WheelSide& side, const std::string& name) {
  mq::GameObject* root = mq::GameObject::Create(name, parent);
  auto* wheel = root->AddComponent<GWheel>();
  mq::GameObject* tire = mq::GameObject::Create("Tire", &root->GetTransform());
  mq::GameObject* tireScale = mq::GameObject::Create("TireScale", &tire->GetTransform());
  // The mesh hangs below the scale object, so sizing the tire leaves the transform of "Tire" free
  // for spin and steering.
  mq::GameObject* mesh = mq::assets::SpawnPart(side.wheel, &tireScale->GetTransform());
  mq::GameObject* caliper = mq::GameObject::Create("Caliper", &root->GetTransform());
  mq::GameObject* caliperScale = mq::GameObject::Create("CaliperScale", &caliper->GetTransform());
  mq::assets::SpawnPart(side.caliper, &caliperScale->GetTransform());
  wheel->tire = tire;
  wheel->caliper = caliper;
  wheel->diskRenderer = mesh->GetComponent<mq::MeshRenderer>();
  wheel->tireScaleObject = tireScale;
  wheel->caliperScaleObject = caliperScale;
  return wheel;
}

GWheelData Templates(int index, bool withPicture) {
  const auto name = static_cast<GWheelName>(index);
  const mq::assets::RimModel* rim = GVehicleAssets::Rim(name);
  // The default record has no templates, so its IsEmpty() is true.
  if (!rim) return {};
  const std::string objectName = "GWheel_" + std::to_string(index);
  // The template keeps the bare `rim` pointer and reads it at each build, so the model has to
  // outlive every copy of the template.
  GWheelTemplate left = [rim, objectName](mq::Transform* parent) { return BuildWheel(parent, rim->left, objectName); };
  GWheelTemplate right = [rim, objectName](mq::Transform* parent) { return BuildWheel(parent, rim->right, objectName); };
  return GWheelData(std::move(left), std::move(right), rim->figures.name, withPicture ? GVehicleAssets::RimPicture(name) : nullptr);
}

}  // namespace

GWheelData GWheelTemplates::BuildRim(int index) { return Templates(index, true); }

GWheel* GWheelTemplates::BuildStealthWheel(mq::Transform* parent, const std::shared_ptr<mq::Material>& glass, bool left) {
  // Both sides are built on the first call and then shared: index 0 comes from `false`, index 1
  // from `true`, which `left` selects.
  static const mq::assets::WheelSide sides[2] = {mq::assets::BuildStandByWheel(false), mq::assets::BuildStandByWheel(true)};
  // A copy, so that putting in `glass` does not change the shared side for later wheels.
  mq::assets::WheelSide side = sides[left ? 1 : 0];
  if (glass) {
    // Replaces the whole material list with a single entry.
    side.wheel.materials.assign(1, {mq::assets::MaterialRole::StandBy, glass});
    side.caliper.materials.assign(1, {mq::assets::MaterialRole::StandBy, glass});
  }
  GWheel* wheel = BuildWheel(parent, side, "StealthWheel");
  return wheel;
}

GWheelTemplates::GWheelTemplates() {
  // The pictures are drawn when a list first asks for them (GetWheelData).
  for (int i = 0; i < kCount; ++i)
    if (IsDefined(static_cast<GWheelName>(i))) gWheelDatas[static_cast<std::size_t>(i)] = Templates(i, false);
}

GWheelData GWheelTemplates::GetWheelData(GWheelName gWheelName) const {
  const auto index = static_cast<std::int32_t>(gWheelName);
  if (index < 0 || index >= kCount) return {};
  const GWheelData& entry = gWheelDatas[static_cast<std::size_t>(index)];
  std::shared_ptr<mq::Texture2D> sprite = entry.Sprite;
  // The method is const: the picture goes into the returned copy, not into the table.
  if (!sprite && !entry.IsEmpty()) sprite = GVehicleAssets::RimPicture(gWheelName);
  return GWheelData(entry.Left, entry.Right, entry.Name, sprite);
}

}  // namespace mirquenta
