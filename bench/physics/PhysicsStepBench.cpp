// Cost of the physics world on a track-sized ground: building the ground's collision mesh,
// single queries against it, and whole fixed steps with cars that hold themselves up on four
// suspension rays, as the vehicle dynamics do.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"

namespace mq {
namespace {

constexpr float kStep = 0.02f;
constexpr float kGroundSize = 2000.0f;  // metres on a side

float GroundHeight(float x, float z) { return 2.0f * std::sin(x / 53.0f) * std::cos(z / 71.0f) + 0.5f * std::sin(z / 9.0f); }

// A rolling 2 km x 2 km ground of cells x cells quads (two triangles each), centred on the origin.
std::shared_ptr<TriangleMesh> TrackGround(int cells) {
  auto mesh = std::make_shared<TriangleMesh>();
  const float cell = kGroundSize / cells, half = 0.5f * kGroundSize;
  mesh->vertices.reserve(static_cast<std::size_t>(cells + 1) * (cells + 1));
  for (int j = 0; j <= cells; ++j)
    for (int i = 0; i <= cells; ++i) {
      const float x = i * cell - half, z = j * cell - half;
      mesh->vertices.push_back({x, GroundHeight(x, z), z});
    }
  mesh->indices.reserve(static_cast<std::size_t>(cells) * cells * 6);
  for (int j = 0; j < cells; ++j)
    for (int i = 0; i < cells; ++i) {
      const std::uint32_t a = j * (cells + 1) + i, b = a + 1, c = a + cells + 1, d = c + 1;
      mesh->indices.insert(mesh->indices.end(), {a, c, b, b, c, d});
    }
  return mesh;
}

const std::shared_ptr<TriangleMesh>& SharedGround(int cells) {
  static std::map<int, std::shared_ptr<TriangleMesh>> cache;
  auto& m = cache[cells];
  if (!m) m = TrackGround(cells);
  return m;
}

// A car-sized body held up by four spring-damper rays at its wheel positions, driven in a wide
// circle. The rays are cast every step against the ground, ignoring the car itself.
struct RayCar {
  Rigidbody* body = nullptr;
  GameObject* root = nullptr;
  static constexpr float kRest = 0.55f;  // ray length from the mount to the ground at rest
  static constexpr float kMaxRay = 0.9f;
  int hits = 0;

  RayCar(const Vec3& at, bool withTrigger) {
    root = GameObject::Create("Car");
    root->GetTransform().SetPosition(at + Vec3(0, GroundHeight(at.x, at.z) + kRest + 0.1f, 0));
    body = root->AddComponent<Rigidbody>();
    body->SetMass(1160.0f);
    body->SetCenterOfMass({0, 0.1f, 0.1f});
    GameObject* shell = GameObject::Create("Body", &root->GetTransform());
    shell->GetTransform().localPosition = {0, 0.45f, 0};
    shell->AddComponent<BoxCollider>()->SetSize({1.7f, 0.8f, 4.2f});
    if (withTrigger) {
      GameObject* t = GameObject::Create("Trigger", &root->GetTransform());
      t->GetTransform().localPosition = {0, 0.45f, 0};
      auto* box = t->AddComponent<BoxCollider>();
      box->SetSize({2.0f, 1.1f, 4.5f});
      box->SetTrigger(true);
    }
  }

  void Drive(PhysicsWorld& world) {
    const Transform& t = root->GetTransform();
    const Vec3 down = -t.Up();
    const Vec3 mounts[4] = {{-0.75f, 0, 1.3f}, {0.75f, 0, 1.3f}, {-0.75f, 0, -1.3f}, {0.75f, 0, -1.3f}};
    QueryFilter filter;
    filter.ignoreBody = body;
    for (const Vec3& m : mounts) {
      const Vec3 origin = t.TransformPoint(m);
      RaycastHit hit;
      if (!world.Raycast(origin, down, kMaxRay, hit, filter)) continue;
      ++hits;
      const float compression = kRest - hit.distance;
      const float closing = glm::dot(body->GetPointVelocity(origin), down);
      const float force = std::max(0.0f, 45000.0f * (compression + 0.25f) + 4000.0f * closing);
      body->AddForceAtPosition(hit.normal * force, origin);
    }
    // Keep it rolling round a circle of about 150 m radius at 25 m/s.
    const Vec3 forward = t.Forward();
    const float speed = glm::dot(body->Velocity(), forward);
    body->AddForce(forward * 1160.0f * 2.0f * (25.0f - speed));
    body->AddForce(t.Right() * 1160.0f * (25.0f * 25.0f / 150.0f));
    body->AddTorque(t.Up() * 3000.0f * (25.0f / 150.0f - glm::dot(body->AngularVelocity(), t.Up())));
  }
};

struct Scene {
  Engine engine;
  PhysicsWorld world{&engine};
  std::vector<std::unique_ptr<RayCar>> cars;

  Scene(int cells, int carCount, bool triggers, int subSteps = 1) {
    world.SetSubSteps(subSteps);
    GameObject* ground = GameObject::Create("Ground");
    ground->AddComponent<MeshCollider>()->SetMesh(SharedGround(cells));
    for (int i = 0; i < carCount; ++i)
      cars.push_back(std::make_unique<RayCar>(Vec3(12.0f * i, 0, 0), triggers));
    world.SyncTransforms();
    for (int i = 0; i < 100; ++i) Step();  // settle on the springs and get going
  }
  void Step() {
    for (auto& car : cars) car->Drive(world);
    world.Step(kStep);
  }
};

// Building the ground's bounding-volume hierarchy (and the internal-edge map that keeps bodies
// from catching on triangle edges): a one-off cost when a track loads.
void BM_BuildGroundShape(benchmark::State& state) {
  const int cells = static_cast<int>(state.range(0));
  const bool smooth = state.range(1) != 0;
  const auto& mesh = SharedGround(cells);
  Engine engine;
  PhysicsWorld world{&engine};
  for (auto _ : state) {
    GameObject* ground = GameObject::Create("Ground");
    auto* collider = ground->AddComponent<MeshCollider>();
    collider->SetSmoothEdges(smooth);
    collider->SetMesh(mesh);
    world.SyncTransforms();
    benchmark::ClobberMemory();
    state.PauseTiming();
    Destroy(ground);
    engine.Frame(0.0f);
    state.ResumeTiming();
  }
  state.counters["triangles"] = mesh->TriangleCount();
}
BENCHMARK(BM_BuildGroundShape)->Args({256, 0})->Args({256, 1})->Unit(benchmark::kMillisecond);

// One wheel ray (0.9 m down) at a random spot of the ground.
void BM_WheelRaycast(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)), 0, false);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> spot(-990.0f, 990.0f);
  std::vector<Vec3> origins;
  for (int i = 0; i < 4096; ++i) {
    const float x = spot(rng), z = spot(rng);
    origins.push_back({x, GroundHeight(x, z) + 0.5f, z});
  }
  std::size_t i = 0, hits = 0;
  for (auto _ : state) {
    RaycastHit hit;
    hits += scene.world.Raycast(origins[i++ & 4095], {0, -1, 0}, 0.9f, hit);
    benchmark::DoNotOptimize(hit);
  }
  state.counters["hit_rate"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WheelRaycast)->Arg(256)->Arg(512);

// A wheel-sized sphere swept 0.9 m down.
void BM_WheelSphereCast(benchmark::State& state) {
  Scene scene(256, 0, false);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> spot(-990.0f, 990.0f);
  std::vector<Vec3> origins;
  for (int i = 0; i < 4096; ++i) {
    const float x = spot(rng), z = spot(rng);
    origins.push_back({x, GroundHeight(x, z) + 0.8f, z});
  }
  std::size_t i = 0;
  for (auto _ : state) {
    RaycastHit hit;
    benchmark::DoNotOptimize(scene.world.SphereCast(origins[i++ & 4095], 0.31f, {0, -1, 0}, 0.9f, hit));
  }
}
BENCHMARK(BM_WheelSphereCast);

// A whole 0.02 s physics step with N cars driving on the 131 072-triangle ground, each casting
// its four wheel rays; optionally with each car's trigger volume and with sub-steps.
void BM_PhysicsStep(benchmark::State& state) {
  const int cars = static_cast<int>(state.range(0));
  const bool triggers = state.range(1) != 0;
  const int subSteps = static_cast<int>(state.range(2));
  Scene scene(256, cars, triggers, subSteps);
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    scene.Step();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  int hits = 0;
  for (auto& car : scene.cars) hits += car->hits;
  const double steps = static_cast<double>(state.iterations() + 100);
  state.counters["wheel_contact"] = cars ? hits / (4.0 * cars * steps) : 0.0;
  state.counters["pct_of_20ms"] = 100.0 * seconds / static_cast<double>(state.iterations()) / kStep;
}
BENCHMARK(BM_PhysicsStep)
    ->ArgNames({"cars", "triggers", "substeps"})
    ->Args({0, 0, 1})
    ->Args({1, 0, 1})
    ->Args({3, 0, 1})
    ->Args({3, 1, 1})
    ->Args({3, 1, 10})
    ->Unit(benchmark::kMicrosecond);

// A step with 3 cars on the ground among N static scenery colliders (fences, boards, kerbs)
// under a few parent objects: every step checks whether any of them moved.
void BM_StepWithScenery(benchmark::State& state) {
  Scene scene(256, 3, true);
  const int count = static_cast<int>(state.range(0));
  std::vector<GameObject*> groups;
  for (int g = 0; g < 10; ++g) groups.push_back(GameObject::Create("Scenery"));
  for (int i = 0; i < count; ++i) {
    GameObject* post = GameObject::Create("Post", &groups[i % 10]->GetTransform());
    const float x = -900.0f + 1800.0f * static_cast<float>(i) / static_cast<float>(std::max(1, count));
    post->GetTransform().SetPosition({x, GroundHeight(x, 40.0f) + 1.0f, 40.0f});
    post->AddComponent<BoxCollider>()->SetSize({0.2f, 2.0f, 0.2f});
  }
  scene.world.SyncTransforms();
  for (auto _ : state) scene.Step();
}
BENCHMARK(BM_StepWithScenery)->Arg(0)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

// A box sliding and tumbling on the mesh: the narrow phase against triangles with edge
// smoothing, the expensive case when a car's body touches the ground.
void BM_StepWithBodyOnMesh(benchmark::State& state) {
  Scene scene(256, 0, false);
  GameObject* box = GameObject::Create("Box");
  box->GetTransform().SetPosition({0, GroundHeight(0, 0) + 0.6f, 0});
  box->AddComponent<BoxCollider>()->SetSize({1.7f, 1.0f, 4.2f});
  auto* rb = box->AddComponent<Rigidbody>();
  rb->SetMass(1160.0f);
  rb->SetVelocity({0, 0, 20});
  for (auto _ : state) {
    if (glm::length(rb->Velocity()) < 5.0f) rb->SetVelocity({0, 0, 20});
    if (box->GetTransform().Position().z > 900.0f)  // back to the start before the ground ends
      box->GetTransform().SetPosition({0, GroundHeight(0, 0) + 0.6f, 0});
    scene.world.Step(kStep);
  }
  const Vec3 p = box->GetTransform().Position();
  if (!rb->IsSleeping() && std::abs(p.y - GroundHeight(p.x, p.z)) < 3.0f) return;
  state.SkipWithError("the box left the ground or fell asleep");
}
BENCHMARK(BM_StepWithBodyOnMesh)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace mq
