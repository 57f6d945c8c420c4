#include "tracks/TrackScenery.h"

#include "platform/core/Layers.h"
#include "platform/render/Components.h"

namespace mirquenta {
namespace {

// A cone (0.8 m) is under 4 pixels high beyond 150 m in the game's 55 degree view at 720 lines, a
// bollard or a tyre stack under 6; a lamp post beyond 320 m is a hairline under 20 pixels and a
// bush or rock of 2-4 m under 9; a 10 m tree beyond 650 m about 10 pixels, most of it haze.
constexpr std::array<SceneryReachInfo, static_cast<std::size_t>(SceneryReach::Count)> kReaches = {{
    {"Default", 0.0f, 200.0f},
    {"TrackTrees", 650.0f, 100.0f},
    {"TrackProps", 320.0f, 80.0f},
    {"TrackSmall", 150.0f, 50.0f},
}};

}  // namespace

const SceneryReachInfo& ReachInfo(SceneryReach reach) {
  const auto i = static_cast<std::size_t>(reach);
  return kReaches[i < kReaches.size() ? i : 0];
}

SceneryReach ReachOfKind(std::string_view kind) {
  if (kind == "tree" || kind == "pine" || kind == "cactus") return SceneryReach::Trees;
  if (kind == "lamp" || kind == "rock" || kind == "bush") return SceneryReach::Props;
  if (kind == "cone" || kind == "bollard" || kind == "tyres") return SceneryReach::Small;
  // Buildings, towers, houses, stands, cranes and containers.
  return SceneryReach::Far;
}

void SetTrackCullDistances(mq::Camera& camera) {
  for (const SceneryReachInfo& info : kReaches) {
    const int layer = mq::Layers::NameToLayer(info.layer);
    if (layer >= 0) camera.layerCullDistances[static_cast<std::size_t>(layer)] = info.cullDistance;
  }
}

}  // namespace mirquenta
