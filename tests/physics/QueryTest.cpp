/*
 * Checks the world's ray casts, shape casts and overlaps against results worked out by hand from
 * simple geometry. Each test places its colliders, queries the world without running a step, and
 * compares the hit's point, distance, normal, collider and surface with the expected ones. Filters
 * are then varied to show what a query skips: triggers, layers or one body.
 */
#include <algorithm>
#include <cmath>

#include "PhysicsTestUtil.h"
#include "platform/core/Layers.h"
#include "platform/core/Log.h"

namespace mq::test {
namespace {

using QueryTest = PhysicsTest;

// A sloped plane y = 0.2 x + 0.1 z as a triangle mesh; triangles left of x = 0 are surface 1,
// the others surface 2.
std::shared_ptr<TriangleMesh> SlopedMesh() {
  auto mesh = std::make_shared<TriangleMesh>();
  const int n = 20;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      // Samples are 1 m apart and run from -10 to 10 on both axes, which puts x = 0 exactly on a
      // cell border.
      const float x = i - 10.0f, z = j - 10.0f;
      mesh->vertices.push_back({x, 0.2f * x + 0.1f * z, z});
    }
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const std::uint32_t a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
      mesh->indices.insert(mesh->indices.end(), {a, c, b, b, c, d});
      // Cell i = 9 covers x from -1 to 0 and is the last one on surface 1. The list holds one
      // entry per triangle, so each cell adds two, in step with the indices.
      const int surface = i < n / 2 ? 1 : 2;
      mesh->triangleSurface.insert(mesh->triangleSurface.end(), {surface, surface});
    }
  return mesh;
}

TEST_F(QueryTest, RaycastAgainstATriangleMesh) {
  GameObject* ground = GameObject::Create("Ground");
  ground->GetTransform().SetPosition({100, 5, 0});
  auto* mesh = ground->AddComponent<MeshCollider>();
  mesh->SetMesh(SlopedMesh());
  // For a plane y = ax + bz the upward normal is (-a, 1, -b). The mesh is flat, so one value
  // serves all its triangles, and a dot product near 1 also proves the normal's sign.
  const Vec3 expectedNormal = glm::normalize(Vec3(-0.2f, 1.0f, -0.1f));
  struct Case {
    float x, z;
    // The middle two points lie close to x = 0 on either side, where a wrong triangle index would
    // give the wrong surface.
    int surface;
  } cases[] = {{-7.3f, 2.1f, 1}, {-0.4f, -9.5f, 1}, {0.6f, 0.6f, 2}, {8.9f, 8.9f, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.z);
    RaycastHit hit;
    ASSERT_TRUE(world.Raycast({100 + c.x, 50, c.z}, {0, -1, 0}, 100, hit));
    // The first case gives 5 - 1.46 + 0.21 = 3.75, so the ray from y = 50 travels 46.25.
    const float y = 5 + 0.2f * c.x + 0.1f * c.z;
    EXPECT_NEAR(hit.point.y, y, 1e-4f);
    EXPECT_NEAR(hit.distance, 50 - y, 1e-4f);
    EXPECT_NEAR(glm::dot(hit.normal, expectedNormal), 1.0f, 1e-5f);
    EXPECT_EQ(hit.collider, mesh);
    EXPECT_EQ(hit.rigidbody, nullptr);
    EXPECT_GE(hit.triangleIndex, 0);
    EXPECT_EQ(hit.surfaceId, c.surface);
  }
  RaycastHit miss;
  // The mesh ends at local x = 10, so 11 is past its edge. The second ray is over the mesh, but
  // the surface there is at y = 5, 45 below the start.
  EXPECT_FALSE(world.Raycast({100 + 11, 50, 0}, {0, -1, 0}, 100, miss));
  EXPECT_FALSE(world.Raycast({100, 50, 0}, {0, -1, 0}, 40, miss)) << "too short";
}

TEST_F(QueryTest, RaycastAgainstAHeightField) {
  GameObject* terrain = GameObject::Create("Terrain");
  terrain->GetTransform().SetPosition({10, -2, 20});
  auto* field = terrain->AddComponent<HeightFieldCollider>();
  const int columns = 5, rows = 4;
  // The height grows by a different amount between each pair of columns and by 1 per row, so
  // swapped axes or a shifted column would show up.
  auto h = [](int i, int j) { return 0.5f * i * i + static_cast<float>(j); };
  std::vector<float> heights;
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < columns; ++i) heights.push_back(h(i, j));
  // Heights go in row by row with the column changing fastest. Spacing of 2 and 3 makes the field
  // 8 wide in x and 9 deep in z.
  ASSERT_TRUE(field->SetHeights(columns, rows, heights, {2.0f, 3.0f}));
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < columns; ++i) {
      SCOPED_TRACE(testing::Message() << "sample " << i << ", " << j);
      // Samples on the outer edge are probed a hair inside.
      const float x = std::clamp(2.0f * i, 1e-4f, 8.0f - 1e-4f), z = std::clamp(3.0f * j, 1e-4f, 9.0f - 1e-4f);
      RaycastHit hit;
      ASSERT_TRUE(world.Raycast({10 + x, 30, 20 + z}, {0, -1, 0}, 100, hit));
      // The tolerance covers the inward nudge: the steepest cell rises 3.5 over 2 m, so 1e-4 m
      // sideways changes the height by less than 2e-4.
      EXPECT_NEAR(hit.point.y, -2 + h(i, j), 1e-3f);
      EXPECT_EQ(hit.collider, field);
    }
  // Half way along an edge between samples (1, 2) and (2, 2): the mean of the two.
  RaycastHit mid;
  // The samples are 2.5 and 4, so the mean is 3.25 and the expected world height 1.25.
  ASSERT_TRUE(world.Raycast({10 + 3.0f, 30, 20 + 6.0f}, {0, -1, 0}, 100, mid));
  EXPECT_NEAR(mid.point.y, -2 + 0.5f * (h(1, 2) + h(2, 2)), 1e-3f);
  EXPECT_GT(mid.normal.y, 0.5f);
  RaycastHit outside;
  // One ray falls 0.5 m beyond the far edge in x, the other 0.5 m before the near edge.
  EXPECT_FALSE(world.Raycast({10 + 8.5f, 30, 20}, {0, -1, 0}, 100, outside));
  EXPECT_FALSE(world.Raycast({9.5f, 30, 20}, {0, -1, 0}, 100, outside));
}

TEST_F(QueryTest, HitsNameTheCompoundChildAndItsMaterial) {
  Box("Ground", {0, -1, 0}, {20, 1, 20});
  GameObject* car = GameObject::Create("Car");
  car->GetTransform().SetPosition({0, 2, 0});
  Rigidbody* rb = Body(car, 100.0f, true);
  GameObject* left = Box("Left", {-1, 2, 0}, {1, 1, 1}, &car->GetTransform());
  GameObject* right = GameObject::Create("Right", &car->GetTransform());
  // Relative to the car, unlike the position given to Box above: the sphere's centre ends up at
  // (1, 2, 0) in the world.
  right->GetTransform().localPosition = {1, 0, 0};
  auto* sphere = right->AddComponent<SphereCollider>();
  // The first value comes back as hit.friction and the third as hit.surfaceId.
  PhysicsMaterial rubber{0.9f, 0.1f, 7, "rubber"};
  PhysicsMaterial ice{0.05f, 0.0f, 9, "ice"};
  left->GetComponent<BoxCollider>()->SetMaterial(rubber);
  sphere->SetMaterial(ice);

  RaycastHit hit;
  ASSERT_TRUE(world.Raycast({-1, 10, 0}, {0, -1, 0}, 20, hit));
  EXPECT_EQ(hit.GetGameObject(), left);
  // The body sits on the car's root while the collider is on a child, so the hit has to name both
  // separately.
  EXPECT_EQ(hit.rigidbody, rb);
  EXPECT_EQ(hit.surfaceId, 7);
  EXPECT_FLOAT_EQ(hit.friction, 0.9f);
  EXPECT_NEAR(hit.point.y, 2.5f, 1e-4f);
  ASSERT_TRUE(world.Raycast({1, 10, 0}, {0, -1, 0}, 20, hit));
  EXPECT_EQ(hit.collider, sphere);
  EXPECT_EQ(hit.surfaceId, 9);
  EXPECT_NEAR(hit.point.y, 2.5f, 1e-4f);

  // A wheel's ray ignores its own car and finds the ground.
  QueryFilter own;
  // Without this the ray would stop at the sphere's top, y = 2.5. Ignoring the body leaves out the
  // colliders on its children too.
  own.ignoreBody = rb;
  ASSERT_TRUE(world.Raycast({1, 10, 0}, {0, -1, 0}, 20, hit, own));
  EXPECT_EQ(hit.GetGameObject()->Name(), "Ground");
  EXPECT_NEAR(hit.point.y, -0.5f, 1e-4f);
}

TEST_F(QueryTest, LayerMasksTriggersAndAllHits) {
  const int track = Layers::NameToLayer("Track");
  GameObject* ground = Box("Ground", {0, 0, 0}, {10, 1, 10});
  ground->layer = track;
  GameObject* zone = Box("Zone", {0, 3, 0}, {2, 2, 2});
  zone->GetComponent<BoxCollider>()->SetTrigger(true);
  GameObject* crate = Box("Crate", {0, 6, 0}, {1, 1, 1});
  world.SyncTransforms();  // the ground's layer was set after it joined

  RaycastHit hit;
  ASSERT_TRUE(world.Raycast({0, 10, 0}, {0, -1, 0}, 20, hit));
  EXPECT_EQ(hit.GetGameObject(), crate);
  QueryFilter triggers;
  triggers.hitTriggers = true;
  // The direction has length 2 on purpose. The ground's top is 9.5 below the start, and the
  // distance checked below is still in metres, not in multiples of the direction.
  auto all = world.RaycastAll({0, 10, 0}, {0, -2, 0}, 20, triggers);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].GetGameObject(), crate);
  EXPECT_EQ(all[1].GetGameObject(), zone);
  EXPECT_EQ(all[2].GetGameObject(), ground);
  EXPECT_NEAR(all[2].distance, 9.5f, 1e-4f);
  // The default filter leaves out the trigger zone, so just the crate and the ground remain.
  EXPECT_EQ(world.RaycastAll({0, 10, 0}, {0, -1, 0}, 20).size(), 2u);

  QueryFilter onlyTrack;
  onlyTrack.layerMask = Layers::Mask(track);
  // The crate and the zone are above the ground on this line, but neither is on the track layer,
  // so the ray passes through them.
  ASSERT_TRUE(world.Raycast({0, 10, 0}, {0, -1, 0}, 20, hit, onlyTrack));
  EXPECT_EQ(hit.GetGameObject(), ground);
  QueryFilter noTrack;
  noTrack.layerMask = Layers::kAll & ~Layers::Mask(track);
  // At (3, 3) the ray misses the crate and the zone and has only the ground below it, which this
  // mask excludes.
  EXPECT_FALSE(world.Raycast({3, 10, 3}, {0, -1, 0}, 20, hit, noTrack));
}

TEST_F(QueryTest, ShapeCastsAndOverlaps) {
  GameObject* ground = Box("Ground", {0, -0.5f, 0}, {20, 1, 20});
  GameObject* wall = Box("Wall", {5, 1, 0}, {1, 2, 10});
  GameObject* zone = Box("Zone", {-5, 1, 0}, {2, 2, 2});
  zone->GetComponent<BoxCollider>()->SetTrigger(true);

  RaycastHit hit;
  ASSERT_TRUE(world.SphereCast({0, 5, 0}, 0.5f, {0, -1, 0}, 10, hit));
  EXPECT_EQ(hit.GetGameObject(), ground);
  // The distance is how far the sphere's centre travels: from y = 5 until it is one radius above
  // the ground, at 0.5. The hit point is on the surface itself.
  EXPECT_NEAR(hit.distance, 4.5f, 0.02f);
  EXPECT_NEAR(hit.point.y, 0.0f, 0.02f);
  EXPECT_NEAR(hit.normal.y, 1.0f, 1e-3f);

  ASSERT_TRUE(world.BoxCast({0, 1, 0}, {0.5f, 0.5f, 0.5f}, Quat(1, 0, 0, 0), {1, 0, 0}, 10, hit));
  EXPECT_EQ(hit.GetGameObject(), wall);
  // The size is given as half extents: the wall's near face is at x = 4.5 and the box's front
  // starts at 0.5, leaving 4.
  EXPECT_NEAR(hit.distance, 4.0f, 0.05f);
  EXPECT_NEAR(hit.normal.x, -1.0f, 1e-3f);

  // A capsule lying along z, swept sideways into the wall.
  ASSERT_TRUE(world.CapsuleCast({0, 1, -1}, {0, 1, 1}, 0.25f, {1, 0, 0}, 10, hit));
  EXPECT_EQ(hit.GetGameObject(), wall);
  // Only the radius counts when the capsule moves across its axis: 4.5 - 0.25 = 4.25.
  EXPECT_NEAR(hit.distance, 4.25f, 0.05f);
  EXPECT_FALSE(world.SphereCast({0, 5, 0}, 0.5f, {0, 1, 0}, 10, hit));

  // Reaches x = 4.7, just into the wall, while its lowest point stays 0.5 above the ground, so one
  // collider is found.
  auto near = world.OverlapSphere({4.2f, 1, 0}, 0.5f);
  ASSERT_EQ(near.size(), 1u);
  EXPECT_EQ(&near[0]->GetGameObject(), wall);
  EXPECT_TRUE(world.OverlapSphere({-5, 1, 0}, 0.5f).empty()) << "triggers are skipped by default";
  QueryFilter triggers;
  triggers.hitTriggers = true;
  EXPECT_EQ(world.OverlapBox({-5, 1, 0}, {0.2f, 0.2f, 0.2f}, Quat(1, 0, 0, 0), triggers).size(), 1u);
}

TEST_F(QueryTest, BadQueriesReportAndMiss) {
  Box("Ground", {0, 0, 0}, {10, 1, 10});
  // Has to exist before the bad queries, since their errors are counted through it.
  LogCapture capture;
  RaycastHit hit;
  EXPECT_FALSE(world.Raycast({NAN, 5, 0}, {0, -1, 0}, 10, hit));
  EXPECT_FALSE(world.Raycast({0, 5, 0}, {0, 0, 0}, 10, hit));
  EXPECT_FALSE(world.SphereCast({0, 5, 0}, -1.0f, {0, -1, 0}, 10, hit));
  EXPECT_TRUE(world.OverlapSphere({0, 0, 0}, 0.0f).empty());
  // Four bad calls but three errors: one of them returns its miss without reporting.
  EXPECT_EQ(capture.Count(LogLevel::Error), 3);
  // An infinite length is a valid query, unlike a NaN origin or a zero direction.
  EXPECT_TRUE(world.Raycast({0, 5, 0}, {0, -1, 0}, std::numeric_limits<float>::infinity(), hit));
}

}  // namespace
}  // namespace mq::test
