#include <algorithm>
#include <cmath>

#include "PhysicsTestUtil.h"

namespace mq::test {
namespace {

using ShapeTest = PhysicsTest;

// A 10 % slope along x as a height field: 21 x 21 samples 1 m apart, its corner at (-10, 0, -10).
HeightFieldCollider* Slope(float grade) {
  GameObject* terrain = GameObject::Create("Terrain");
  terrain->GetTransform().SetPosition({-10, 0, -10});
  auto* field = terrain->AddComponent<HeightFieldCollider>();
  std::vector<float> heights;
  for (int j = 0; j <= 20; ++j)
    for (int i = 0; i <= 20; ++i) heights.push_back(grade * i);
  EXPECT_TRUE(field->SetHeights(21, 21, heights, {1.0f, 1.0f}));
  return field;
}

TEST_F(ShapeTest, OffCentreHullBodyRestsOnAHeightFieldSlopeAboutItsMiddle) {
  const float grade = 0.1f;
  Slope(grade);
  // A car-like hull: a 2 x 1 x 4 base with a narrower cabin, all of it off the object's origin.
  GameObject* car = GameObject::Create("Hull");
  car->GetTransform().SetPosition({-1, 4, -2});
  auto* hull = car->AddComponent<ConvexHullCollider>();
  hull->SetPoints({{0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {2, 1, 0}, {0, 0, 4}, {2, 0, 4}, {0, 1, 4}, {2, 1, 4},
                   {0.3f, 1.5f, 1}, {1.7f, 1.5f, 1}, {0.3f, 1.5f, 3}, {1.7f, 1.5f, 3}});
  PhysicsMaterial grip{1.0f, 0.0f, 0, ""};
  hull->SetMaterial(grip);
  Rigidbody* rb = Body(car, 1200.0f);
  EXPECT_NEAR(glm::length(rb->CenterOfMass() - Vec3(1, 0.75f, 2)), 0.0f, 1e-4f) << "the hull's middle";
  // Inertia of the 2 x 1.5 x 4 bounds about that middle, give or take the hull's shape.
  const Vec3 inertia = rb->InertiaTensor();
  EXPECT_NEAR(inertia.y, 1200.0f / 12.0f * (4 + 16), 1200.0f * 0.3f);
  EXPECT_LT(inertia.z, inertia.x) << "rolling is easier than pitching for a long body";

  Steps(200);
  const Vec3 settled = car->GetTransform().Position();
  Steps(100);
  EXPECT_LT(glm::length(car->GetTransform().Position() - settled), 0.01f) << "no creeping down";
  EXPECT_LT(glm::length(rb->Velocity()), 0.02f) << "friction holds it on a 10 % slope";
  const Transform& t = car->GetTransform();
  // Every corner of the base stands on the slope (tilted with it), none below it.
  for (const Vec3& corner : {Vec3(0, 0, 0), Vec3(2, 0, 0), Vec3(0, 0, 4), Vec3(2, 0, 4)}) {
    const Vec3 w = t.TransformPoint(corner);
    SCOPED_TRACE(testing::Message() << "corner " << corner.x << ", " << corner.z);
    EXPECT_NEAR(w.y, grade * (w.x + 10), 0.06f);
  }
  RaycastHit hit;
  ASSERT_TRUE(world.Raycast(t.TransformPoint({1, 3, 2}), {0, -1, 0}, 10, hit));
  EXPECT_EQ(hit.collider, hull);
  EXPECT_NEAR(hit.point.y, t.TransformPoint({1, 1.5f, 2}).y, 0.06f) << "the cabin roof";
}

TEST_F(ShapeTest, HullsGivenPointsInsideOrOnThemOrFlatOrInALineStillCollideAsTheirShape) {
  // Hull bodies dropped on a mesh: points inside a hull or on its faces and edges change nothing
  // of where it rests, of its sides or of its mass, and a flat or straight set of points still
  // makes a shape that lies on the ground.
  GameObject* ground = GameObject::Create("Ground");
  ground->AddComponent<MeshCollider>()->SetMesh(Grid(40, 1.0f));
  const Vec3 half(0.5f, 0.3f, 1.0f);
  std::vector<Vec3> corners;
  for (float x : {-half.x, half.x})
    for (float y : {-half.y, half.y})
      for (float z : {-half.z, half.z}) corners.push_back({x, y, z});
  std::vector<Vec3> crowded = corners;
  for (int i = 0; i <= 6; ++i)
    for (int j = 0; j <= 6; ++j) {
      const float u = -1 + i / 3.0f, v = -1 + j / 3.0f;
      crowded.push_back({u * half.x, v * half.y, 0.3f * half.z});       // inside
      crowded.push_back({u * half.x, half.y, v * half.z});              // on the top face
      crowded.push_back({half.x, u * half.y, v * half.z});              // on a side face
      crowded.push_back({u * half.x, -half.y, -half.z});                // on an edge
    }
  std::vector<Vec3> flat, line;
  for (int i = 0; i <= 4; ++i) {
    line.push_back({-1 + 0.5f * i, 0, 0});
    for (int j = 0; j <= 4; ++j) flat.push_back({-1 + 0.5f * i, 0, -1 + 0.5f * j});
  }
  struct Case {
    const char* name;
    std::vector<Vec3> points;
    float restY;  // height of the object's origin at rest (a hull stands on its margin)
  } cases[] = {
      {"corners", corners, half.y + 0.04f},
      {"corners with points inside and on faces and edges", crowded, half.y + 0.04f},
      {"a flat plate", flat, 0.04f},
      {"a line", line, 0.04f},
  };
  std::vector<Rigidbody*> bodies;
  float x = -15;
  for (const Case& c : cases) {
    GameObject* go = GameObject::Create(c.name);
    go->GetTransform().SetPosition({x, 2, 0});
    go->AddComponent<ConvexHullCollider>()->SetPoints(c.points);
    bodies.push_back(Body(go, 100.0f));
    x += 8;
  }
  Steps(150);
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_NEAR(bodies[i]->Position().y, cases[i].restY, 0.02f);
    EXPECT_LT(glm::length(bodies[i]->Velocity()), 0.05f);
  }
  EXPECT_NEAR(glm::length(bodies[1]->InertiaTensor() - bodies[0]->InertiaTensor()), 0.0f, 1e-3f);
  // The crowded hull's top is whole up to its corners, and its side where it was.
  const Vec3 at = bodies[1]->Position();
  RaycastHit hit;
  for (const Vec3& corner : corners) {
    if (corner.y < 0) continue;
    SCOPED_TRACE(testing::Message() << "near the corner " << corner.x << ", " << corner.z);
    ASSERT_TRUE(world.Raycast(at + Vec3(corner.x * 0.9f, 2, corner.z * 0.95f), {0, -1, 0}, 5, hit));
    EXPECT_NEAR(hit.point.y, at.y + half.y + 0.04f, 0.02f);
  }
  ASSERT_TRUE(world.Raycast(at + Vec3(3, 0, 0), {-1, 0, 0}, 5, hit));
  EXPECT_NEAR(hit.point.x, at.x + half.x + 0.04f, 0.02f) << "the side face, margin included";
}

TEST_F(ShapeTest, BoxesSlideAcrossMeshTriangleEdgesWithoutCatching) {
  // Frictionless boxes sliding over a flat grid of 1 m triangles, straight and diagonally: the
  // internal edges must neither kick them up nor slow them down (without the edge smoothing
  // they are thrown metres into the air).
  GameObject* ground = GameObject::Create("Ground");
  auto* mesh = ground->AddComponent<MeshCollider>();
  mesh->SetMesh(Grid(120, 1.0f));
  mesh->SetMaterial({0.0f, 0.0f, 0, "ice"});
  struct Slide {
    Vec3 start, velocity;
    Rigidbody* rb = nullptr;
    float lowest = 1e9f, highest = -1e9f;
  } slides[] = {{{-50, 0.25f, -20}, {12, 0, 0}}, {{-50, 0.25f, 0}, {9, 0, 9}}, {{-50, 0.25f, 20}, {25, 0, 1}}};
  for (Slide& s : slides) {
    GameObject* box = Box("Slider", s.start, {2.0f, 0.5f, 2.0f});
    box->GetComponent<BoxCollider>()->SetMaterial({0.0f, 0.0f, 0, "ice"});
    s.rb = Body(box, 100.0f);
    s.rb->SetDamping(0, 0);
    s.rb->SetVelocity(s.velocity);
  }
  Steps(10);  // settle onto the surface
  for (int i = 0; i < 150; ++i) {
    Steps(1);
    for (Slide& s : slides) {
      const float y = s.rb->Position().y;
      s.lowest = std::min(s.lowest, y);
      s.highest = std::max(s.highest, y);
    }
  }
  for (const Slide& s : slides) {
    SCOPED_TRACE(testing::Message() << "sliding at " << s.velocity.x << ", " << s.velocity.z);
    // Crossing edges costs a little depth (the contacts are re-made at each triangle), no more.
    EXPECT_GT(s.lowest, 0.21f);
    EXPECT_LT(s.highest - s.lowest, 0.04f) << "kicked up by an edge";
    EXPECT_NEAR(glm::length(s.rb->Velocity()), glm::length(s.velocity), 0.05f) << "caught on an edge";
  }
}

TEST_F(ShapeTest, ShapesGivenLaterJoinAtTheNextStep) {
  // A height field and a hull without data collide with nothing; once given, they do.
  GameObject* terrain = GameObject::Create("Terrain");
  auto* field = terrain->AddComponent<HeightFieldCollider>();
  GameObject* rock = GameObject::Create("Rock");
  rock->GetTransform().SetPosition({1, 2, 1});
  auto* hull = rock->AddComponent<ConvexHullCollider>();
  Rigidbody* rb = Body(rock, 50.0f);
  Steps(1);
  RaycastHit hit;
  EXPECT_FALSE(world.Raycast({1, 10, 1}, {0, -1, 0}, 20, hit));
  EXPECT_LT(rb->Velocity().y, 0.0f) << "falling";

  ASSERT_TRUE(field->SetHeights(3, 3, std::vector<float>(9, -1.0f), {1.0f, 1.0f}));
  hull->SetPoints({{-0.25f, -0.25f, -0.25f}, {0.25f, -0.25f, -0.25f}, {0, -0.25f, 0.25f}, {0, 0.25f, 0}});
  rock->GetTransform().SetPosition({1, 2, 1});
  rb->SetVelocity({0, 0, 0});
  Steps(100);
  EXPECT_NEAR(rock->GetTransform().Position().y, -0.75f, 0.06f) << "the tetrahedron sits on the field";
  ASSERT_TRUE(world.Raycast({0.5f, 10, 0.5f}, {0, -1, 0}, 20, hit));
  EXPECT_EQ(hit.collider, field);
}

TEST_F(ShapeTest, MovingOrRemovingAStaticColliderWakesWhatRestsOnIt) {
  GameObject* shelf = GameObject::Create("Shelf");
  GameObject* board = Box("Board", {0, 1, 0}, {4, 0.2f, 4}, &shelf->GetTransform());
  GameObject* table = Box("Table", {20, 1, 0}, {4, 0.2f, 4});
  Rigidbody* onBoard = Body(Box("Crate", {0, 1.6f, 0}, {1, 1, 1}), 5.0f);
  Rigidbody* onTable = Body(Box("Crate", {20, 1.6f, 0}, {1, 1, 1}), 5.0f);
  Steps(150);
  ASSERT_TRUE(onBoard->IsSleeping());
  ASSERT_TRUE(onTable->IsSleeping());
  shelf->GetTransform().localPosition = {10, 0, 0};  // the parent moves: the board goes with it
  table->GetComponent<BoxCollider>()->SetEnabled(false);
  Steps(20);
  for (Rigidbody* rb : {onBoard, onTable}) EXPECT_LT(rb->Position().y, 1.0f) << "falling once nothing holds it";
  RaycastHit hit;
  ASSERT_TRUE(world.Raycast({10, 5, 0}, {0, -1, 0}, 10, hit));
  EXPECT_EQ(hit.GetGameObject(), board);
  EXPECT_NEAR(hit.point.y, 1.1f, 1e-4f);
}

// Writes what it sees at each point of the frame, with the world's step count.
class Order : public Component {
 public:
  Order(std::vector<std::string>* out, PhysicsWorld* world) : out(out), world(world) {}
  void FixedUpdate() override { Add("fixed"); }
  void Update() override { Add("update"); }
  void OnTriggerEnter(Collider&) override { Add("enter"); }
  void OnTriggerStay(Collider&) override { Add("stay"); }

 private:
  void Add(const char* what) { out->push_back(std::string(what) + std::to_string(world->StepCount())); }
  std::vector<std::string>* out;
  PhysicsWorld* world;
};

TEST_F(ShapeTest, TheEngineStepsTheWorldAtFixedStepsAfterFixedUpdate) {
  EXPECT_FLOAT_EQ(engine.FixedDeltaTime(), 0.02f);
  std::vector<std::string> log;
  GameObject* zone = Box("Zone", {0, 0, 0}, {2, 2, 2});
  zone->GetComponent<BoxCollider>()->SetTrigger(true);
  zone->AddComponent<Order>(&log, &world);
  Body(Box("Visitor", {0, 0, 0}, {1, 1, 1}), 1.0f, true);
  std::vector<float> seen;
  world.AddStepListener(StepPhase::BeforeStep, [&](float dt) { seen.push_back(dt); });

  engine.Frame(0.05f);  // two steps; 0.01 s carried over
  EXPECT_EQ(log, (std::vector<std::string>{"fixed0", "enter0", "fixed1", "stay1", "update2"}));
  log.clear();
  engine.Frame(0.01f);  // makes up the third step
  engine.Frame(0.005f);  // no step
  EXPECT_EQ(log, (std::vector<std::string>{"fixed2", "stay2", "update3", "update3"}));
  EXPECT_EQ(seen, (std::vector<float>{0.02f, 0.02f, 0.02f}));
}

}  // namespace
}  // namespace mq::test
