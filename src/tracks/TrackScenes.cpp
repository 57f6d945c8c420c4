/*
 * Turns the track texts compiled into the game into scenes. Registration hands the scene manager
 * one builder per catalogue row; when a builder runs, it finds the text by scene name, parses it
 * and passes the definition to TrackBuilder, or falls back to a bare scene. No parsed definition
 * is kept, so a track loaded twice is parsed twice.
 */
#include "tracks/TrackScenes.h"

#include <utility>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/physics/Collider.h"
#include "tracks/TrackBuilder.h"
#include "tracks/TrackContext.h"
#include "tracks/TrackScene.h"

namespace mirquenta {
namespace {

const std::pair<const char*, const char*> kTrackFiles[] = {
#include "tracks/TrackFiles.inc"
};

// A scene whose file is missing or broken still gets its TrackScene and a spawn point over a
// plain slab, so the player is never left falling; the log says what went wrong.
void BuildFallbackScene(Track track, const AddTrackGarageArea& addGarageArea) {
  mq::GameObject* root = mq::GameObject::Create("TrackScene");
  auto* trackScene = root->AddComponent<TrackScene>();
  trackScene->track = track;
  mq::GameObject* ground = mq::GameObject::Create("GroundCollider", &root->GetTransform());
  // The box is 2 units thick and centred at -1, so its top lies at height 0, half a unit below the
  // spawn point.
  ground->GetTransform().localPosition = mq::Vec3(0.0f, -1.0f, 0.0f);
  ground->AddComponent<mq::BoxCollider>()->SetSize(mq::Vec3(400.0f, 2.0f, 400.0f));
  mq::GameObject* areaObject = mq::GameObject::Create("GarageArea", &root->GetTransform());
  // The callback may be empty or return null; a plain area then takes its place, so
  // trackScene->garageArea is set either way.
  TrackGarageArea* area = addGarageArea ? addGarageArea(*areaObject) : nullptr;
  if (!area) area = areaObject->AddComponent<TrackGarageArea>();
  mq::GameObject* spawn = mq::GameObject::Create("VehicleInstantiateTransform", &areaObject->GetTransform());
  spawn->GetTransform().localPosition = mq::Vec3(0.0f, 0.5f, 0.0f);
  area->vehicleInstantiateTransform = spawn;
  trackScene->garageArea = area;
}

}  // namespace

std::string_view TrackFileText(std::string_view sceneName) {
  for (const auto& [name, text] : kTrackFiles)
    if (sceneName == name) return text;
  return {};
}

std::vector<std::string> TrackFileNames() {
  std::vector<std::string> names;
  for (const auto& entry : kTrackFiles) names.emplace_back(entry.first);
  return names;
}

std::optional<TrackDefinition> LoadTrackDefinition(Track track) {
  const std::string& sceneName = TrackContext::GetTrackSceneName(track);
  const std::string_view text = TrackFileText(sceneName);
  if (text.empty()) {
    mq::Log::Error("Track '" + sceneName + "' has no track file.");
    return std::nullopt;
  }
  TrackParseResult parsed = ParseTrack(text);
  if (!parsed.track) {
    mq::Log::Error("Track file '" + sceneName + ".track', " + parsed.error);
    return std::nullopt;
  }
  // parsed.track is a member, so a plain return would copy the whole definition; the move avoids
  // that.
  return std::move(parsed.track);
}

void BuildTrackScene(Track track, const AddTrackGarageArea& addGarageArea) {
  const std::optional<TrackDefinition> definition = LoadTrackDefinition(track);
  if (!definition) return BuildFallbackScene(track, addGarageArea);
  BuildTrack(*definition, track, addGarageArea);
}

void RegisterTrackScenes(AddTrackGarageArea addGarageArea) {
  for (const TrackData& row : TrackContext::Rows()) {
    const Track track = row.Track;
    // The builder runs after this function has returned, so it holds its own copies of the track
    // and the callback.
    mq::SceneManager::RegisterScene(row.TrackSceneName,
                                    [track, addGarageArea](mq::Scene&) { BuildTrackScene(track, addGarageArea); });
  }
}

}  // namespace mirquenta
