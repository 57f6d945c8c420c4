// Every track as the builder makes it: the scene's parts, the road and terrain meeting without
// gaps or steps, solid ground under every metre of the road and under the spawn point.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "TrackParams.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "tracks/FallCollider.h"
#include "tracks/TimeChacker.h"
#include "tracks/TrackBuilder.h"
#include "tracks/TrackScene.h"
#include "tracks/TrackScenes.h"
#include "vehicle/GamePhysics.h"

namespace mirquenta {
namespace {

class EveryTrack : public ::testing::TestWithParam<Track> {
 protected:
  mq::Engine engine;
  std::unique_ptr<mq::PhysicsWorld> world;
  TrackDefinition definition;
  TrackBuildResult built;

  void SetUp() override {
    world = std::make_unique<mq::PhysicsWorld>(&engine);
    GamePhysics::SetUpLayers(*world);
    auto loaded = LoadTrackDefinition(GetParam());
    ASSERT_TRUE(loaded);
    definition = *loaded;
    built = BuildTrack(definition, GetParam(), {});
    engine.Frame(0.02f);
  }
  bool Down(const mq::Vec3& from, mq::RaycastHit& hit) { return world->Raycast(from, mq::Vec3(0, -1, 0), 60.0f, hit); }
};

TEST_P(EveryTrack, HasItsSceneGarageSpawnFourGatesInCourseOrderAndAFallVolumeUnderEverything) {
  ASSERT_NE(built.scene, nullptr);
  EXPECT_EQ(built.scene->GetTrack(), GetParam());
  auto roots = engine.ActiveScene()->GetRootGameObjects();
  ASSERT_FALSE(roots.empty());
  EXPECT_EQ(roots.front()->GetComponent<TrackScene>(), built.scene) << "the TrackScene is the first root";
  ASSERT_NE(built.scene->GetGarageArea(), nullptr);
  ASSERT_TRUE(built.scene->GetGarageArea()->vehicleInstantiateTransform);

  TimeChacker* stopwatch = built.scene->GetTimeChecker();
  ASSERT_NE(stopwatch, nullptr);
  ASSERT_EQ(stopwatch->timerFlagColliders.size(), 4u);
  const TimeChacker::PassFlag roles[4] = {TimeChacker::PassFlag::Start, TimeChacker::PassFlag::Mid1,
                                          TimeChacker::PassFlag::Mid2, TimeChacker::PassFlag::End};
  float previous = -1;
  const float length = built.course.Length();
  for (int g = 0; g < 4; ++g) {
    TimerFlagCollider* gate = stopwatch->timerFlagColliders[static_cast<std::size_t>(g)].Get();
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->passFlag, roles[g]);
    auto* box = gate->GetGameObject().GetComponent<mq::BoxCollider>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->IsTrigger());
    // Where along the course the gate stands; a loop's finish may come round past the start.
    const int i = built.course.Nearest(gate->GetTransform().Position());
    float along = built.course.Samples()[static_cast<std::size_t>(i)].distance;
    if (g == 3 && along < previous && built.course.Closed()) along += length;
    EXPECT_GT(along, previous) << "gate " << g;
    EXPECT_GE(box->Size().x, built.course.Samples()[static_cast<std::size_t>(i)].width) << "spans the road";
    previous = along;
  }
  ASSERT_TRUE(built.scene->fallCollider);
  const mq::Vec3 fall = built.scene->fallCollider->GetTransform().Position();
  EXPECT_LT(fall.y, built.lowest - 5.0f);
}

TEST_P(EveryTrack, RoadHasSolidGroundUnderEveryStepAndTheTerrainMeetsItsEdges) {
  const auto& samples = built.course.Samples();
  int holes = 0, steps = 0, poking = 0;
  for (std::size_t i = 0; i < samples.size(); i += 3) {
    const CourseSample& s = samples[i];
    const CrossSection x = CrossSectionOf(definition, s.width);
    for (float lateral : {-x.road + 0.6f, 0.0f, x.road - 0.6f}) {
      const mq::Vec3 top = s.Surface(lateral);
      mq::RaycastHit hit;
      if (!Down(top + mq::Vec3(0, 2.0f, 0), hit) || std::fabs(hit.point.y - top.y) > 0.08f) {
        if (++holes <= 5)
          ADD_FAILURE() << "no road under " << top.x << ", " << top.z << " (sample " << i << ", lateral " << lateral
                        << "): " << (hit.collider ? hit.collider->GetGameObject().Name() : std::string("nothing")) << " at "
                        << hit.point.y << " for " << top.y;
      }
    }
    if (s.bridge) continue;
    // Under the road the terrain stays below it; at the shoulder's outer edge it meets the edge.
    if (built.terrain.Height(s.position.x, s.position.z) > s.position.y - 0.1f) {
      if (++poking <= 5) ADD_FAILURE() << "terrain through the road at sample " << i;
    }
    for (float side : {-1.0f, 1.0f}) {
      const mq::Vec3 edge = s.Surface(side * x.shoulder) - mq::Vec3(0, 0.15f, 0);
      const float ground = built.terrain.Height(edge.x, edge.z);
      // Another piece of road or a pad close by shapes the ground there instead.
      if (built.terrain.Beyond(edge.x, edge.z) < -0.5f) continue;
      // The road's edge skirt reaches 1.5 m down: a smaller step there shows no gap.
      if (std::fabs(ground - edge.y) > 1.4f) {
        if (++steps <= 5)
          ADD_FAILURE() << "step of " << ground - edge.y << " m between shoulder and terrain at sample " << i << " side " << side;
      }
    }
  }
  EXPECT_EQ(holes, 0);
  EXPECT_EQ(steps, 0);
  EXPECT_EQ(poking, 0);
}

TEST_P(EveryTrack, SpawnPointStandsJustAboveTheRoadClearOfEverySolid) {
  const mq::Transform& spawn = built.scene->GetGarageArea()->GetVehicleInstantiateTransform();
  mq::RaycastHit hit;
  ASSERT_TRUE(Down(spawn.Position() + mq::Vec3(0, 3.0f, 0), hit));
  EXPECT_NEAR(hit.point.y, spawn.Position().y - 0.5f, 0.1f);
  EXPECT_TRUE(hit.surfaceId == static_cast<int>(definition.roadSurface) || hit.surfaceId == static_cast<int>(TrackSurface::Paint))
      << "the car starts on the road itself, not on surface " << hit.surfaceId;
  // Nothing solid within a car's length around the spawn point, a metre up.
  for (const mq::Vec3 dir : {mq::Vec3(1, 0, 0), mq::Vec3(-1, 0, 0), mq::Vec3(0, 0, 1), mq::Vec3(0, 0, -1)}) {
    mq::RaycastHit side;
    EXPECT_FALSE(world->Raycast(spawn.Position() + mq::Vec3(0, 0.7f, 0), dir, 3.0f, side)) << "something solid beside the spawn";
  }
}

TEST_P(EveryTrack, TerrainCollidersAreTheGridSceneryStandsOnWithoutCracksBetweenTiles) {
  // Rays on a lattice that does not line up with the terrain's cells, plus rays along the
  // lines where tiles of different resolutions meet (every 16 cells is a multiple of a tile's
  // side or half of it).
  const TrackTerrain& t = built.terrain;
  mq::QueryFilter terrainOnly;
  int misses = 0, off = 0, rays = 0;
  const auto probe = [&](float x, float z) {
    if (!t.Inside(x, z)) return;
    ++rays;
    bool hitTerrain = false;
    for (const mq::RaycastHit& hit : world->RaycastAll(mq::Vec3(x, t.Height(x, z) + 30.0f, z), mq::Vec3(0, -1, 0), 60.0f, terrainOnly)) {
      if (!dynamic_cast<mq::HeightFieldCollider*>(hit.collider)) continue;
      hitTerrain = true;
      if (std::fabs(hit.point.y - t.Height(x, z)) > 0.02f && ++off <= 5)
        ADD_FAILURE() << "terrain collider at " << hit.point.y << " where the grid says " << t.Height(x, z) << " (" << x << ", " << z << ")";
      break;
    }
    if (!hitTerrain && ++misses <= 5) ADD_FAILURE() << "no terrain collider under " << x << ", " << z;
  };
  const float w = (t.columns - 1) * t.cell, d = (t.rows - 1) * t.cell;
  for (float fz = 0.013f; fz < 1.0f; fz += 0.0237f)
    for (float fx = 0.007f; fx < 1.0f; fx += 0.0237f) probe(t.originX + fx * w, t.originZ + fz * d);
  for (int line = 16; line < t.columns - 1; line += 16)
    for (float fz = 0.005f; fz < 1.0f; fz += 0.0113f) probe(t.originX + line * t.cell, t.originZ + fz * d);
  EXPECT_GT(rays, 1000);
  EXPECT_EQ(misses, 0);
  EXPECT_EQ(off, 0);
}

TEST_P(EveryTrack, RoadCollidersHaveNoLongThinTriangles) {
  // A long edge across a wide lane tilts the contacts of a car body sliding near it.
  int longEdges = 0, triangles = 0;
  for (mq::MeshCollider* collider : mq::FindObjectsOfType<mq::MeshCollider>()) {
    if (collider->GetGameObject().Name() != "Road") continue;
    const mq::TriangleMesh& mesh = *collider->Mesh();
    for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
      const mq::Vec3 &a = mesh.vertices[mesh.indices[i]], &b = mesh.vertices[mesh.indices[i + 1]], &c = mesh.vertices[mesh.indices[i + 2]];
      const float longest = std::max({glm::length(b - a), glm::length(c - b), glm::length(a - c)});
      ++triangles;
      if (longest > 6.5f && ++longEdges <= 5) ADD_FAILURE() << "road triangle with a " << longest << " m edge near " << a.x << ", " << a.z;
    }
  }
  EXPECT_GT(triangles, 0);
  EXPECT_EQ(longEdges, 0);
}

INSTANTIATE_TEST_SUITE_P(Tracks, EveryTrack, ::testing::ValuesIn(tracktest::AllTracks()), tracktest::TrackName);

}  // namespace
}  // namespace mirquenta
