#include "tracks/TrackScenes.h"

#include "menus/GarageArea.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "tracks/TrackContext.h"
#include "tracks/TrackScene.h"

namespace mirquenta {

void BuildTrackScene(Track track) {
  mq::GameObject* root = mq::GameObject::Create("TrackScene");
  auto* trackScene = root->AddComponent<TrackScene>();
  trackScene->track = track;

  mq::GameObject* ground = mq::GameObject::Create("Ground", &root->GetTransform());
  ground->GetTransform().localScale = mq::Vec3(400.0f, 1.0f, 400.0f);

  mq::GameObject* areaObject = mq::GameObject::Create("GarageArea", &root->GetTransform());
  auto* area = areaObject->AddComponent<GarageArea>();
  mq::GameObject* spawn = mq::GameObject::Create("VehicleInstantiateTransform", &areaObject->GetTransform());
  spawn->GetTransform().localPosition = mq::Vec3(0.0f, 0.5f, 0.0f);
  area->vehicleInstantiateTransform = spawn;
  trackScene->garageArea = area;
}

void RegisterTrackScenes() {
  for (const TrackData& row : TrackContext::Rows()) {
    const Track track = row.Track;
    mq::SceneManager::RegisterScene(row.TrackSceneName, [track](mq::Scene&) { BuildTrackScene(track); });
  }
}

}  // namespace mirquenta
