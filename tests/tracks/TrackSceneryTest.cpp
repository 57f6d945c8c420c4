// How far the game camera draws a track's scenery: each kind on its reach's layer, batched in
// cells small enough that a piece beyond its reach's distance is not drawn along with a nearer
// one, while the road and the large pieces are drawn out to the far plane.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Layers.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/Components.h"
#include "platform/render/RenderQueue.h"
#include "platform/render/RenderSystem.h"
#include "tracks/TrackBuilder.h"
#include "tracks/TrackScenery.h"
#include "vehicle/GamePhysics.h"

namespace mirquenta {
namespace {

// A straight road north from the origin, 1.6 km long, with scenery beside it.
constexpr const char* kStraight = R"(name Straight
hills 0 300 0
road 10 asphalt
closed no
p 0 -20 0
p 0 400 0
p 0 800 0
p 0 1200 0
p 0 1600 0
garage 0.0 left
)";

struct Piece {
  const char* kind;
  float z;           // along the road, metres from the camera
  bool drawn;        // with the game camera's distances
  SceneryReach reach;
};

// Nearer and farther than each reach's distance; the second cone shares a 200 m cell with the
// first, so it is left out only if the small pieces have cells of their own size.
const Piece kPieces[] = {
    {"cone", 40, true, SceneryReach::Small},       {"cone", 190, false, SceneryReach::Small},
    {"bollard", 120, true, SceneryReach::Small},   {"tyres", 600, false, SceneryReach::Small},
    {"lamp", 250, true, SceneryReach::Props},      {"lamp", 520, false, SceneryReach::Props},
    {"rock", 280, true, SceneryReach::Props},      {"bush", 700, false, SceneryReach::Props},
    {"tree", 560, true, SceneryReach::Trees},      {"tree", 940, false, SceneryReach::Trees},
    {"building", 1350, true, SceneryReach::Far},   {"container", 1450, true, SceneryReach::Far},
    {"stand", 1250, true, SceneryReach::Far},
};
constexpr float kSide = 45.0f;  // metres east of the centre line, clear of the road

class TrackScenery : public ::testing::Test {
 protected:
  void SetUp() override {
    mq::Screen::SetNative(1280, 720);
    mq::Screen::SetResolution(1280, 720, false);
    world = std::make_unique<mq::PhysicsWorld>(&engine);
    GamePhysics::SetUpLayers(*world);
    std::string text = kStraight;
    for (const Piece& p : kPieces) text += std::string("place ") + p.kind + " " + std::to_string(kSide) + " " + std::to_string(p.z) + " 0\n";
    TrackParseResult parsed = ParseTrack(text);
    ASSERT_TRUE(parsed.track) << parsed.error;
    definition = *parsed.track;
    BuildTrack(definition, Track::Darlingtom, {});
    mq::GameObject* eye = mq::GameObject::Create("Camera");
    eye->GetTransform().SetPosition({25, 3, 0});  // beside the road, 20 m from the pieces
    camera = eye->AddComponent<mq::Camera>();
    camera->fieldOfView = 55.0f;
    camera->farClipPlane = 2000.0f;
    mq::GatherScene(items);
  }
  // Whether a visible renderer on `layer` has the piece at z inside its box.
  bool Drawn(float z, int layer) {
    std::vector<int> visible;
    mq::CullForCamera(items, *camera, visible);
    for (int i : visible) {
      const mq::SceneItem& it = items[static_cast<std::size_t>(i)];
      if (it.layerBit != mq::Layers::Mask(layer)) continue;
      const mq::Bounds& b = it.bounds;
      if (kSide >= b.min.x - 1 && kSide <= b.max.x + 1 && z >= b.min.z - 1 && z <= b.max.z + 1) return true;
    }
    return false;
  }
  static int LayerOf(SceneryReach reach) { return mq::Layers::NameToLayer(ReachInfo(reach).layer); }

  mq::Engine engine;
  std::unique_ptr<mq::PhysicsWorld> world;
  TrackDefinition definition;
  mq::Camera* camera = nullptr;
  std::vector<mq::SceneItem> items;
};

TEST_F(TrackScenery, EachKindIsDrawnUpToItsReachsDistanceAndTheRoadToTheFarPlane) {
  // Without distances every piece is drawn, on its reach's layer.
  for (const Piece& p : kPieces) EXPECT_TRUE(Drawn(p.z, LayerOf(p.reach))) << p.kind << " at " << p.z << " m";
  SetTrackCullDistances(*camera);
  for (const Piece& p : kPieces) EXPECT_EQ(Drawn(p.z, LayerOf(p.reach)), p.drawn) << p.kind << " at " << p.z << " m";
  // The road's far end, on the layer everything else is on.
  std::vector<int> visible;
  mq::CullForCamera(items, *camera, visible);
  bool roadEnd = false;
  for (int i : visible) {
    const mq::SceneItem& it = items[static_cast<std::size_t>(i)];
    roadEnd = roadEnd || (it.layerBit == mq::Layers::Mask(0) && it.bounds.max.z > 1500.0f && it.bounds.min.x < 0.0f);
  }
  EXPECT_TRUE(roadEnd) << "the road is drawn out to the far plane";
}

TEST(TrackSceneryTable, LargerReachesReachFartherAndTheirCellsAreSmallerThanTheirDistance) {
  float previous = 1e9f;
  for (SceneryReach r : {SceneryReach::Trees, SceneryReach::Props, SceneryReach::Small}) {
    const SceneryReachInfo& info = ReachInfo(r);
    EXPECT_GT(info.cullDistance, 0.0f) << info.layer;
    EXPECT_LT(info.cullDistance, previous) << info.layer;
    // A cell's far corner lies at most its diagonal beyond the distance it is culled at.
    EXPECT_LE(info.cellSize * 1.42f, info.cullDistance) << info.layer;
    previous = info.cullDistance;
  }
}

}  // namespace
}  // namespace mirquenta
