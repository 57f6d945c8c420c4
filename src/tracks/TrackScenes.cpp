#include "tracks/TrackScenes.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/physics/Collider.h"
#include "platform/render/Components.h"
#include "platform/render/Environment.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "tracks/TrackContext.h"
#include "tracks/TrackScene.h"

namespace mirquenta {
namespace {

constexpr float kRoadHeight = 0.01f;

std::shared_ptr<mq::Material> Surface(mq::Color color, float glossiness) {
  auto material = mq::Material::Create(mq::ShadingModel::Standard, color);
  material->SetFloat("_Glossiness", glossiness);
  return material;
}

mq::GameObject* Solid(const std::string& name, mq::Transform* parent, const std::shared_ptr<mq::Mesh>& mesh,
                      const std::shared_ptr<mq::Material>& material, mq::Vec3 position, mq::Vec3 scale,
                      float yawDegrees = 0.0f) {
  mq::GameObject* object = mq::GameObject::Create(name, parent);
  mq::Transform& t = object->GetTransform();
  t.localPosition = position;
  t.localScale = scale;
  t.SetLocalEulerAngles(mq::Vec3(0.0f, yawDegrees, 0.0f));
  object->AddComponent<mq::MeshRenderer>(mesh, material);
  return object;
}

// A box of the scenery that cars hit: the unit cube mesh scaled by its transform.
mq::GameObject* SolidBox(const std::string& name, mq::Transform* parent, const std::shared_ptr<mq::Mesh>& cube,
                         const std::shared_ptr<mq::Material>& material, mq::Vec3 position, mq::Vec3 scale) {
  mq::GameObject* object = Solid(name, parent, cube, material, position, scale);
  object->AddComponent<mq::BoxCollider>();
  return object;
}

// Small deterministic noise so that every build of a track's scenery is the same.
float Hash01(std::uint32_t n) {
  n = (n ^ 61u) ^ (n >> 16);
  n *= 9u;
  n ^= n >> 4;
  n *= 0x27d4eb2du;
  n ^= n >> 15;
  return static_cast<float>(n & 0xffffu) / 65535.0f;
}

// The common ground every track stands on: grass, a straight of asphalt with its lines through
// the garage area, the garage pad, and scenery along the way, under a clear sky.
void BuildGround(mq::Transform* root, Track track) {
  mq::Environment& sky = mq::Environment::Current();
  sky = mq::Environment{};
  sky.skyZenith = mq::Color(0.17f, 0.38f, 0.78f, 1.0f);
  sky.skyHorizon = mq::Color(0.74f, 0.84f, 0.95f, 1.0f);
  sky.fogColor = sky.skyHorizon;
  sky.fogStart = 120.0f;
  sky.fogEnd = 1400.0f;

  const auto plane = mq::Mesh::Plane(1.0f, 1);
  const auto cube = mq::Mesh::Cube();
  const auto sphere = mq::Mesh::Sphere(16, 12);

  Solid("Grass", root, plane, Surface(mq::Color(0.27f, 0.45f, 0.20f, 1.0f), 0.15f), mq::Vec3(0.0f),
        mq::Vec3(3000.0f, 1.0f, 3000.0f));
  // The ground cars stand on: one flat slab whose top is the road surface.
  mq::GameObject* groundCollider = mq::GameObject::Create("GroundCollider", root);
  groundCollider->GetTransform().localPosition = mq::Vec3(0.0f, kRoadHeight - 1.0f, 0.0f);
  groundCollider->AddComponent<mq::BoxCollider>()->SetSize(mq::Vec3(3000.0f, 2.0f, 3000.0f));
  const float roadLength = 1600.0f;
  Solid("Road", root, plane, Surface(mq::Color(0.16f, 0.16f, 0.17f, 1.0f), 0.35f), mq::Vec3(0.0f, kRoadHeight, 0.0f),
        mq::Vec3(14.0f, 1.0f, roadLength));
  const auto lineWhite = Surface(mq::Color(0.92f, 0.92f, 0.9f, 1.0f), 0.3f);
  for (float x : {-6.6f, 6.6f})
    Solid("EdgeLine", root, plane, lineWhite, mq::Vec3(x, 0.02f, 0.0f), mq::Vec3(0.25f, 1.0f, roadLength));
  for (float z = -roadLength / 2.0f + 6.0f; z < roadLength / 2.0f; z += 12.0f)
    Solid("CentreLine", root, plane, lineWhite, mq::Vec3(0.0f, 0.02f, z), mq::Vec3(0.2f, 1.0f, 5.0f));
  // Red and white kerbs on both sides.
  const auto kerbRed = Surface(mq::Color(0.78f, 0.10f, 0.08f, 1.0f), 0.4f);
  for (float z = -60.0f; z < 120.0f; z += 4.0f)
    for (float x : {-7.6f, 7.6f})
      Solid("Kerb", root, plane, (static_cast<int>(z / 4.0f) % 2 == 0) ? kerbRed : lineWhite, mq::Vec3(x, 0.03f, z),
            mq::Vec3(2.0f, 1.0f, 4.0f));

  // The garage: a concrete pad beside the road and a building with an open front.
  const auto concrete = Surface(mq::Color(0.55f, 0.55f, 0.53f, 1.0f), 0.2f);
  Solid("GaragePad", root, plane, concrete, mq::Vec3(-22.0f, 0.015f, 0.0f), mq::Vec3(26.0f, 1.0f, 30.0f));
  const auto wall = Surface(mq::Color(0.82f, 0.83f, 0.86f, 1.0f), 0.3f);
  const auto roof = Surface(mq::Color(0.27f, 0.36f, 0.78f, 1.0f), 0.55f);
  SolidBox("GarageBack", root, cube, wall, mq::Vec3(-34.0f, 3.0f, 0.0f), mq::Vec3(0.6f, 6.0f, 24.0f));
  SolidBox("GarageSideA", root, cube, wall, mq::Vec3(-28.0f, 3.0f, -12.0f), mq::Vec3(12.0f, 6.0f, 0.6f));
  SolidBox("GarageSideB", root, cube, wall, mq::Vec3(-28.0f, 3.0f, 12.0f), mq::Vec3(12.0f, 6.0f, 0.6f));
  SolidBox("GarageRoof", root, cube, roof, mq::Vec3(-28.0f, 6.2f, 0.0f), mq::Vec3(13.0f, 0.4f, 25.0f));

  // A grandstand on the far side and a gantry over the straight.
  const auto stand = Surface(mq::Color(0.62f, 0.64f, 0.68f, 1.0f), 0.25f);
  for (int step = 0; step < 5; ++step)
    SolidBox("Stand", root, cube, stand, mq::Vec3(20.0f + step * 2.0f, 0.6f + step * 1.2f, 60.0f),
          mq::Vec3(2.0f, 1.2f + step * 2.4f, 70.0f));
  const auto steel = Surface(mq::Color(0.2f, 0.21f, 0.24f, 1.0f), 0.7f);
  steel->SetFloat("_Metallic", 0.8f);
  for (float x : {-9.0f, 9.0f})
    SolidBox("GantryPost", root, cube, steel, mq::Vec3(x, 3.5f, 40.0f), mq::Vec3(0.5f, 7.0f, 0.5f));
  SolidBox("GantryBeam", root, cube, roof, mq::Vec3(0.0f, 7.2f, 40.0f), mq::Vec3(19.0f, 1.2f, 0.8f));

  // Trees and hills, placed from the track number so every track has its own scenery.
  const auto trunk = Surface(mq::Color(0.36f, 0.25f, 0.16f, 1.0f), 0.1f);
  const auto leaves = Surface(mq::Color(0.16f, 0.36f, 0.14f, 1.0f), 0.1f);
  const auto hill = Surface(mq::Color(0.30f, 0.47f, 0.24f, 1.0f), 0.1f);
  const auto seed = static_cast<std::uint32_t>(track) * 7919u;
  for (std::uint32_t i = 0; i < 90; ++i) {
    const float side = (i % 2 == 0) ? -1.0f : 1.0f;
    const float x = side * (30.0f + Hash01(seed + i * 3) * 160.0f);
    const float z = -500.0f + Hash01(seed + i * 3 + 1) * 1000.0f;
    if (x < -14.0f && x > -40.0f && std::fabs(z) < 20.0f) continue;  // keep the garage clear
    const float height = 5.0f + Hash01(seed + i * 3 + 2) * 6.0f;
    mq::GameObject* tree = mq::GameObject::Create("Tree", root);
    tree->GetTransform().localPosition = mq::Vec3(x, 0.0f, z);
    SolidBox("Trunk", &tree->GetTransform(), cube, trunk, mq::Vec3(0.0f, height * 0.25f, 0.0f),
          mq::Vec3(0.5f, height * 0.5f, 0.5f));
    Solid("Crown", &tree->GetTransform(), sphere, leaves, mq::Vec3(0.0f, height * 0.65f, 0.0f),
          mq::Vec3(height * 0.55f));
  }
  for (std::uint32_t i = 0; i < 8; ++i) {
    const float angle = (static_cast<float>(i) + Hash01(seed + 500 + i)) * 0.785f;
    const float distance = 700.0f + Hash01(seed + 600 + i) * 300.0f;
    const float size = 200.0f + Hash01(seed + 700 + i) * 260.0f;
    Solid("Hill", root, sphere, hill, mq::Vec3(std::cos(angle) * distance, -size * 0.3f, std::sin(angle) * distance),
          mq::Vec3(size, size * 0.45f, size));
  }
}

}  // namespace

void BuildTrackScene(Track track, const AddTrackGarageArea& addGarageArea) {
  mq::GameObject* root = mq::GameObject::Create("TrackScene");
  auto* trackScene = root->AddComponent<TrackScene>();
  trackScene->track = track;

  BuildGround(&root->GetTransform(), track);

  mq::GameObject* areaObject = mq::GameObject::Create("GarageArea", &root->GetTransform());
  areaObject->GetTransform().localPosition = mq::Vec3(0.0f, 0.0f, 0.0f);
  TrackGarageArea* area = addGarageArea ? addGarageArea(*areaObject) : nullptr;
  if (!area) area = areaObject->AddComponent<TrackGarageArea>();
  mq::GameObject* spawn = mq::GameObject::Create("VehicleInstantiateTransform", &areaObject->GetTransform());
  spawn->GetTransform().localPosition = mq::Vec3(0.0f, 0.5f, 0.0f);
  area->vehicleInstantiateTransform = spawn;
  trackScene->garageArea = area;
}

void RegisterTrackScenes(AddTrackGarageArea addGarageArea) {
  for (const TrackData& row : TrackContext::Rows()) {
    const Track track = row.Track;
    mq::SceneManager::RegisterScene(row.TrackSceneName,
                                    [track, addGarageArea](mq::Scene&) { BuildTrackScene(track, addGarageArea); });
  }
}

}  // namespace mirquenta
