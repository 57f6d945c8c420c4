#include <cmath>

#include "PhysicsTestUtil.h"
#include "platform/core/Log.h"

namespace mq::test {
namespace {

using BodyTest = PhysicsTest;

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

TEST_F(BodyTest, DroppedBoxesComeToRestOnAMeshWithoutTunnelling) {
  GameObject* ground = GameObject::Create("Ground");
  ground->AddComponent<MeshCollider>()->SetMesh(Grid(40, 1.0f));
  struct Case {
    float height;
    float speed;  // initial downward speed
    bool continuous;
    Vec3 euler;
    Vec3 size{1, 1, 1};
  } cases[] = {
      {5.0f, 0.0f, false, {0, 0, 0}},
      {5.0f, 0.0f, false, {30, 20, 45}},
      {3.0f, 40.0f, true, {0, 0, 0}},   // 0.8 m per step against a zero-thickness surface
      {6.0f, 80.0f, true, {10, 0, 10}},
      // Car-sized: bodies reaching over 1 m keep contacts only within 2 cm, as 1 m ones do.
      {5.0f, 0.0f, false, {0, 0, 0}, {4.2f, 0.9f, 1.7f}},
      {5.0f, 0.0f, false, {8, 25, 5}, {4.2f, 0.9f, 1.7f}},
      {3.0f, 40.0f, true, {0, 0, 0}, {4.2f, 0.9f, 1.7f}},
  };
  std::vector<Rigidbody*> bodies;
  float x = -15;
  for (const Case& c : cases) {
    GameObject* box = Box("Box", {x, c.height, 0}, c.size);
    box->GetTransform().SetEulerAngles(c.euler);
    Rigidbody* rb = Body(box, 10.0f);
    rb->SetContinuousCollision(c.continuous);
    rb->SetVelocity({0, -c.speed, 0});
    bodies.push_back(rb);
    x += 5;
  }
  Steps(200);
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    SCOPED_TRACE(i);
    const Vec3 p = bodies[i]->GetTransform().Position();
    ASSERT_TRUE(Finite(p));
    EXPECT_NEAR(p.y, 0.5f * cases[i].size.y, 0.05f) << "the box lies on a face, on top of the surface";
    EXPECT_LT(glm::length(bodies[i]->Velocity()), 0.05f);
  }
}

TEST_F(BodyTest, ContinuousCollisionCatchesOnlyWhatTheShapeWouldHit) {
  // A car-like body (centre of mass low in its box, as on a car) flying level at 40 m/s, 0.2 m
  // above the ground: it clears a 0.15 m kerb but not a 1 m wall.
  Box("Ground", {0, -0.5f, 0}, {400, 1, 40});
  Box("Kerb", {30, 0.075f, 0}, {1, 0.15f, 40});
  Box("Wall", {60, 0.5f, 10}, {0.2f, 1, 10});
  struct Case {
    float z;
    float endX;  // where it is after 2 s
  } cases[] = {{-10, 80}, {10, 57.8f}};
  std::vector<Rigidbody*> bodies;
  for (const Case& c : cases) {
    GameObject* go = Box("Car", {0, 0.65f, c.z}, {4.2f, 0.9f, 1.7f});
    Rigidbody* rb = Body(go, 1000.0f);
    rb->SetUseGravity(false);
    rb->SetCenterOfMass({0, -0.185f, 0});
    rb->SetContinuousCollision(true);
    rb->SetVelocity({40, 0, 0});
    bodies.push_back(rb);
  }
  Steps(100);
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    SCOPED_TRACE(cases[i].z);
    EXPECT_NEAR(bodies[i]->Position().x, cases[i].endX, 0.3f);
  }
  EXPECT_LT(bodies[1]->Velocity().x, 5.0f) << "stopped by the wall, not through it";
}

// A quad of two triangles with no thickness, across x at `x`, from z0 to z1 and y0 to y1.
std::shared_ptr<TriangleMesh> Sheet(float x, float z0, float z1, float y0, float y1) {
  auto mesh = std::make_shared<TriangleMesh>();
  mesh->vertices = {{x, y0, z0}, {x, y0, z1}, {x, y1, z0}, {x, y1, z1}};
  mesh->indices = {0, 1, 2, 1, 3, 2};
  return mesh;
}

TEST_F(BodyTest, ContinuousCollisionOfABodyOfSeveralShapesStopsWhereOneOfThemMeetsSomething) {
  // A car of three convex pieces (a low nose, a tall cabin, a low tail) flying level at 40 m/s
  // (0.8 m a step) with its floor 0.1 m over a road of triangles, each in a lane of its own
  // towards sheets of no thickness. The sweep of one shape around the whole car decides whether
  // the pieces are swept, but only a piece meeting a sheet stops the car.
  GameObject* road = GameObject::Create("Road");
  road->AddComponent<MeshCollider>()->SetMesh(Grid(100, 2.0f));
  constexpr float kWallX = 40;
  struct Case {
    const char* name;
    float y0, y1;     // the sheet across the lane at x = kWallX (none when y1 <= y0)
    bool sphereNose;  // the nose a sphere instead of a hull
    float endX;       // where the car's origin is after 2 s
  } cases[] = {
      {"nothing in the way", 0, 0, false, -40 + 80},
      {"a wall", 0, 2, false, kWallX - 2.1f},
      {"a bar over the nose meets the cabin", 0.8f, 1.0f, false, kWallX - 1.0f},
      {"a bar over the cabin", 1.5f, 1.7f, false, -40 + 80},
      {"a wall, the nose a sphere", 0, 2, true, kWallX - 2.1f},
  };
  std::vector<Rigidbody*> bodies;
  float z = -20;
  for (const Case& c : cases) {
    if (c.y1 > c.y0) GameObject::Create("Sheet")->AddComponent<MeshCollider>()->SetMesh(Sheet(kWallX, z - 2, z + 2, c.y0, c.y1));
    GameObject* car = GameObject::Create(c.name);
    car->GetTransform().SetPosition({-40, 0.1f, z});
    GameObject* shell = GameObject::Create("Shell", &car->GetTransform());
    auto piece = [&](float x0, float x1, float top) {
      shell->AddComponent<ConvexHullCollider>()->SetPoints({{x0, 0, -0.85f}, {x1, 0, -0.85f}, {x0, top, -0.85f}, {x1, top, -0.85f},
                                                           {x0, 0, 0.85f}, {x1, 0, 0.85f}, {x0, top, 0.85f}, {x1, top, 0.85f}});
    };
    if (c.sphereNose) {
      auto* nose = shell->AddComponent<SphereCollider>();
      nose->SetRadius(0.3f);
      nose->SetCenter({1.8f, 0.3f, 0});
    } else {
      piece(0.95f, 2.1f, 0.5f);
    }
    piece(-1.0f, 1.0f, 1.2f);
    piece(-2.1f, -0.95f, 0.6f);
    Rigidbody* rb = Body(car, 1000.0f);
    rb->SetUseGravity(false);
    rb->SetContinuousCollision(true);
    rb->SetVelocity({40, 0, 0});
    bodies.push_back(rb);
    z += 10;
  }
  Steps(100);
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_NEAR(bodies[i]->Position().x, cases[i].endX, 0.2f);
    EXPECT_NEAR(bodies[i]->Position().y, 0.1f, 0.05f) << "neither lifted by the road nor dropped through it";
  }
}

TEST_F(BodyTest, KinematicMovesReachTheirTargetAtTheEndOfTheStepAndCarryLoads) {
  GameObject* platform = Box("Platform", {0, 0, 0}, {6, 0.5f, 6});
  Rigidbody* kinematic = Body(platform, 1.0f, true);
  GameObject* load = Box("Load", {0, 0.75f, 0}, {1, 1, 1});
  Rigidbody* rb = Body(load, 5.0f);
  PhysicsMaterial grip{1.0f, 0.0f, 0, "grip"};
  platform->GetComponent<BoxCollider>()->SetMaterial(grip);
  load->GetComponent<BoxCollider>()->SetMaterial(grip);
  Steps(20);
  for (int i = 1; i <= 50; ++i) {
    kinematic->MovePosition({0.04f * i, 0, 0});  // 2 m/s
    EXPECT_NEAR(platform->GetTransform().Position().x, 0.04f * (i - 1), 1e-5f) << "not before the step";
    Steps(1);
    ASSERT_NEAR(platform->GetTransform().Position().x, 0.04f * i, 1e-5f);
  }
  EXPECT_NEAR(load->GetTransform().Position().x, 2.0f, 0.15f) << "friction carried the load along";
  EXPECT_NEAR(rb->Velocity().x, 2.0f, 0.2f);

  // Setting a kinematic body's transform moves it as well, with the velocity of the move.
  platform->GetTransform().SetPosition({2.0f, 0.5f, 0});
  Steps(1);
  EXPECT_NEAR(kinematic->Position().y, 0.5f, 1e-5f);
  RaycastHit hit;
  ASSERT_TRUE(world.Raycast({4.5f, 5, 2.5f}, {0, -1, 0}, 10, hit));
  EXPECT_EQ(hit.GetGameObject(), platform);
  EXPECT_NEAR(hit.point.y, 0.75f, 1e-4f);
}

TEST_F(BodyTest, FrozenAxesHoldAgainstForcesAndGravity) {
  GameObject* go = Box("Car", {0, 10, 0}, {2, 1, 4});
  Rigidbody* rb = Body(go, 1000.0f);
  rb->SetConstraints(RigidbodyConstraints::FreezePositionX | RigidbodyConstraints::FreezePositionZ |
                     RigidbodyConstraints::FreezeRotationY | RigidbodyConstraints::FreezeRotationZ);
  for (int i = 0; i < 25; ++i) {
    rb->AddForceAtPosition({5000, 0, 5000}, {1, 10.5f, 2});
    rb->AddTorque({2000, 2000, 2000});
    Steps(1);
  }
  const Vec3 p = go->GetTransform().Position();
  EXPECT_FLOAT_EQ(p.x, 0.0f);
  EXPECT_FLOAT_EQ(p.z, 0.0f);
  EXPECT_LT(p.y, 9.0f) << "still free to fall";
  const Vec3 w = rb->AngularVelocity();
  EXPECT_GT(std::abs(w.x), 0.1f) << "pitch is free";
  EXPECT_FLOAT_EQ(w.y, 0.0f);
  EXPECT_FLOAT_EQ(w.z, 0.0f);
  const Vec3 up = go->GetTransform().Up();
  EXPECT_NEAR(up.x, 0.0f, 1e-5f) << "no roll or yaw crept in";

  rb->SetConstraints(RigidbodyConstraints::FreezeAll);
  const Vec3 held = go->GetTransform().Position();
  Steps(25);
  EXPECT_EQ(go->GetTransform().Position(), held);
  rb->SetConstraints(RigidbodyConstraints::None);
  Steps(5);
  EXPECT_LT(go->GetTransform().Position().y, held.y);
}

// Pushes once per fixed step from FixedUpdate, as game components do.
class Pusher : public Component {
 public:
  Rigidbody* target = nullptr;
  int steps = 0;
  void FixedUpdate() override {
    if (steps-- > 0) target->AddForce({10, 0, 0});
  }
};

TEST_F(BodyTest, ForcesActOverTheWholeStepWhateverTheSubSteps) {
  world.SetGravity({0, 0, 0});
  for (int subSteps : {1, 10}) {
    SCOPED_TRACE(subSteps);
    world.SetSubSteps(subSteps);
    GameObject* go = Box("Body", {0, 0, 20.0f * subSteps}, {1, 1, 1});
    Rigidbody* rb = Body(go, 2.0f);
    auto* pusher = go->AddComponent<Pusher>();
    pusher->target = rb;
    pusher->steps = 1;
    int calls = 0;
    float seen = 0;
    const int id = world.AddStepListener(StepPhase::BeforeSubStep, [&](float dt) {
      ++calls;
      seen = dt;
      rb->AddForce({0, 0, 10});  // acts on this sub-step only
    });
    Steps(1);
    world.RemoveStepListener(id);
    EXPECT_EQ(calls, subSteps);
    EXPECT_FLOAT_EQ(seen, 0.02f / subSteps);
    EXPECT_NEAR(rb->Velocity().x, 10.0f / 2.0f * 0.02f, 1e-5f);
    EXPECT_NEAR(rb->Velocity().z, 10.0f / 2.0f * 0.02f, 1e-5f);
    Steps(1);
    EXPECT_NEAR(rb->Velocity().x, 0.1f, 1e-5f) << "the push was not repeated";
    Destroy(go);
    Steps(1);
  }
}

TEST_F(BodyTest, FrictionComesFromBothMaterials) {
  struct Case {
    float friction;
    float minSpeed, maxSpeed;
  } cases[] = {{0.0f, 4.9f, 5.01f}, {1.0f, 0.0f, 0.05f}};
  float z = 0;
  std::vector<std::pair<Case, Rigidbody*>> slides;
  for (const Case& c : cases) {
    PhysicsMaterial m{c.friction, 0.0f, 0, ""};
    GameObject* ground = Box("Ground", {0, -0.5f, z}, {200, 1, 4});
    ground->GetComponent<BoxCollider>()->SetMaterial(m);
    GameObject* box = Box("Slider", {0, 0.25f, z}, {2, 0.5f, 2});  // flat: it slides, it does not tip
    box->GetComponent<BoxCollider>()->SetMaterial(m);
    Rigidbody* rb = Body(box, 10.0f);
    rb->SetDamping(0, 0);
    rb->SetVelocity({5, 0, 0});
    slides.push_back({c, rb});
    z += 10;
  }
  Steps(50);
  for (auto& [c, rb] : slides) {
    SCOPED_TRACE(c.friction);
    EXPECT_GE(rb->Velocity().x, c.minSpeed);
    EXPECT_LE(rb->Velocity().x, c.maxSpeed);
  }
}

TEST_F(BodyTest, CentreOfMassFollowsTheCollidersUnlessSet) {
  world.SetGravity({0, 0, 0});
  GameObject* go = GameObject::Create("Body");
  Rigidbody* rb = Body(go, 4.0f);
  Box("A", {0, 0, 0}, {1, 1, 1}, &go->GetTransform());
  Box("B", {2, 0, 0}, {1, 1, 1}, &go->GetTransform());
  EXPECT_NEAR(rb->CenterOfMass().x, 1.0f, 1e-5f);
  EXPECT_NEAR(rb->WorldCenterOfMass().x, 1.0f, 1e-5f);
  // Inertia of two 2 kg unit cubes 1 m either side of the centre, about the y axis.
  const float cube = 2.0f * (1.0f + 1.0f) / 12.0f;
  EXPECT_NEAR(rb->InertiaTensor().y, 2 * (cube + 2.0f * 1.0f), 0.02f);
  rb->AddForceAtPosition({0, 0, 10}, {1, 0, 0});
  Steps(1);
  EXPECT_NEAR(glm::length(rb->AngularVelocity()), 0.0f, 1e-6f) << "a push at the centre does not turn it";
  EXPECT_NEAR(std::abs(glm::dot(rb->InertiaTensorRotation(), Quat(1, 0, 0, 0))), 1.0f, 1e-5f) << "symmetric";
  rb->SetCenterOfMass({0, -0.5f, 0});
  EXPECT_NEAR(rb->WorldCenterOfMass().y, -0.5f, 1e-5f);
  EXPECT_NEAR(go->GetTransform().Position().x, 0.0f, 1e-5f) << "moving the centre does not move the body";

  // Off the colliders' axes the principal axes turn: rotated back, they give the tensor about
  // the centre in the object's frame, parallel-axis terms included (I = sum of I_c + m (d.d E - d d^T)).
  rb->SetCenterOfMass({0.5f, 0.5f, 0});
  EXPECT_LT(std::abs(glm::dot(rb->InertiaTensorRotation(), Quat(1, 0, 0, 0))), 0.9999f) << "turned";
  const glm::mat3 r = glm::mat3_cast(rb->InertiaTensorRotation());
  const glm::mat3 tensor = r * glm::mat3(glm::scale(Mat4(1.0f), rb->InertiaTensor())) * glm::transpose(r);
  glm::mat3 expected(0.0f);
  for (const Vec3& centre : {Vec3(0, 0, 0), Vec3(2, 0, 0)}) {
    const Vec3 d = centre - Vec3(0.5f, 0.5f, 0);
    expected += glm::mat3(cube) + 2.0f * (glm::dot(d, d) * glm::mat3(1.0f) - glm::outerProduct(d, d));
  }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(tensor[i][j], expected[i][j], 0.01f) << i << ", " << j;
}

TEST_F(BodyTest, CodeMovesTeleportAndInactiveBodiesLeaveTheWorld) {
  GameObject* go = Box("Body", {0, 5, 0}, {1, 1, 1});
  Rigidbody* rb = Body(go, 1.0f);
  Steps(10);
  const float vy = rb->Velocity().y;
  ASSERT_LT(vy, -1.0f);
  go->GetTransform().SetPosition({3, 20, 0});
  Steps(1);
  EXPECT_NEAR(go->GetTransform().Position().x, 3.0f, 1e-5f);
  EXPECT_NEAR(go->GetTransform().Position().y, 20.0f + vy * 0.02f, 0.02f) << "velocity kept across the jump";

  go->SetActive(false);
  RaycastHit hit;
  EXPECT_FALSE(world.Raycast({3, 30, 0}, {0, -1, 0}, 50, hit));
  EXPECT_FALSE(rb->IsInWorld());
  const Vec3 parked = go->GetTransform().Position();
  Steps(5);
  EXPECT_EQ(go->GetTransform().Position(), parked);
  go->SetActive(true);
  EXPECT_TRUE(world.Raycast({3, 30, 0}, {0, -1, 0}, 50, hit));
  Destroy(go);
  Steps(1);
  EXPECT_FALSE(world.Raycast({3, 30, 0}, {0, -1, 0}, 50, hit));
}

TEST_F(BodyTest, SleepingAndWaking) {
  Box("Ground", {0, -0.5f, 0}, {10, 1, 10});
  GameObject* go = Box("Body", {0, 0.5f, 0}, {1, 1, 1});
  Rigidbody* rb = Body(go, 1.0f);
  Steps(150);
  EXPECT_TRUE(rb->IsSleeping()) << "a body at rest falls asleep";
  rb->AddForce({0, 500, 0});
  EXPECT_FALSE(rb->IsSleeping());
  Steps(1);
  EXPECT_GT(go->GetTransform().Position().y, 0.5f);
  rb->Sleep();
  EXPECT_TRUE(rb->IsSleeping());
  rb->WakeUp();
  EXPECT_FALSE(rb->IsSleeping());
}

TEST_F(BodyTest, BadInputIsReportedAndChangesNothing) {
  GameObject* go = Box("Body", {0, 5, 0}, {1, 1, 1});
  Rigidbody* rb = Body(go, 3.0f);
  LogCapture capture;
  rb->SetMass(-1.0f);
  rb->SetMass(NAN);
  rb->AddForce({NAN, 0, 0});
  rb->AddTorque({0, INFINITY, 0});
  rb->SetVelocity({0, NAN, 0});
  rb->MovePosition({NAN, 0, 0});
  go->GetComponent<BoxCollider>()->SetSize({1, -1, 1});
  world.Step(NAN);
  world.SetSubSteps(0);
  auto* field = go->AddComponent<HeightFieldCollider>();
  EXPECT_FALSE(field->SetHeights(3, 3, {0, 1, 2}, {1, 1}));
  auto* mesh = GameObject::Create("Mesh")->AddComponent<MeshCollider>();
  auto bad = std::make_shared<TriangleMesh>();
  bad->vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  bad->indices = {0, 1, 3};
  mesh->SetMesh(bad);
  EXPECT_EQ(capture.Count(LogLevel::Error), 11);
  EXPECT_FLOAT_EQ(rb->Mass(), 3.0f);
  EXPECT_EQ(world.SubSteps(), 1);
  EXPECT_EQ(mesh->Mesh(), nullptr);
  Steps(10);
  EXPECT_TRUE(Finite(go->GetTransform().Position()));
  EXPECT_TRUE(Finite(rb->Velocity()));

  // Transforms set to non-finite poses from code: bodies are put back, static colliders stay
  // where they were; each is reported once.
  GameObject* wall = Box("Wall", {0, 0, 3}, {1, 1, 1});
  GameObject* platform = Box("Platform", {0, 0, -3}, {1, 1, 1});
  Rigidbody* lift = Body(platform, 1.0f, true);
  Steps(1);
  const Vec3 before = go->GetTransform().Position();
  const int errors = capture.Count(LogLevel::Error);
  go->GetTransform().SetPosition({NAN, 0, 0});
  wall->GetTransform().localRotation = Quat(NAN, 0, 0, 0);
  platform->GetTransform().SetPosition({0, INFINITY, 0});
  Steps(3);
  EXPECT_EQ(capture.Count(LogLevel::Error), errors + 3);
  EXPECT_TRUE(Finite(go->GetTransform().Position()));
  EXPECT_LT(glm::length(go->GetTransform().Position() - before), 0.5f);
  EXPECT_EQ(platform->GetTransform().Position(), Vec3(0, 0, -3));
  EXPECT_EQ(lift->Position(), Vec3(0, 0, -3));
  RaycastHit hit;
  ASSERT_TRUE(world.Raycast({0, 5, 3}, {0, -1, 0}, 10, hit));
  EXPECT_EQ(hit.GetGameObject(), wall);
  EXPECT_NEAR(hit.point.y, 0.5f, 1e-4f);
}

}  // namespace
}  // namespace mq::test

namespace mq::test {
namespace {

// The game keeps its world in a component of its scene: when the engine tears the scenes down
// the world goes first and the bodies and colliders created after it follow.
class WorldOwner : public Component {
 public:
  std::unique_ptr<PhysicsWorld> world;
};

TEST(WorldLifetime, BodiesAndCollidersOutliveTheirWorldSafely) {
  {
    Engine engine;
    auto* owner = GameObject::Create("Physics")->AddComponent<WorldOwner>();
    owner->world = std::make_unique<PhysicsWorld>(&engine);
    GameObject* box = GameObject::Create("Box");
    box->GetTransform().SetPosition({0, 2, 0});
    box->AddComponent<BoxCollider>();
    auto* body = box->AddComponent<Rigidbody>();
    GameObject* ground = GameObject::Create("Ground");
    ground->AddComponent<BoxCollider>()->SetSize({10, 1, 10});
    for (int i = 0; i < 10; ++i) engine.Frame(0.02f);
    ASSERT_EQ(body->World(), owner->world.get());
  }
  // And a world removed by hand leaves its bodies without one.
  Engine engine;
  auto world = std::make_unique<PhysicsWorld>(&engine);
  GameObject* box = GameObject::Create("Box");
  auto* body = box->AddComponent<Rigidbody>();
  box->AddComponent<BoxCollider>();
  engine.Frame(0.02f);
  world.reset();
  EXPECT_EQ(body->World(), nullptr);
  Destroy(box);
  engine.Frame(0.02f);
}

}  // namespace
}  // namespace mq::test
