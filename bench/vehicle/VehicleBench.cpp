// One 0.02 s physics step (the world, its Bullet step and every car's dynamics with their
// sub-steps and wheel rays) with 1 and with 3 cars driving on a track-sized triangle mesh.
// The "pct_of_20ms" counter is the step's share of the 20 ms it simulates.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/vehicle/VehicleBehaviours.h"
#include "platform/vehicle/VehicleController.h"

namespace mq {
namespace {

constexpr float kPi = 3.14159265f;

// A closed circuit: two 600 m straights joined by 150 m radius bends, 14 m wide, gently rolling,
// triangulated every 2 m along and in 7 strips across (about 24 000 triangles), plus run-off.
std::shared_ptr<TriangleMesh> Circuit() {
  auto mesh = std::make_shared<TriangleMesh>();
  const float straight = 600, radius = 150, halfWidth = 7;
  const int across = 7;
  const float length = 2 * straight + 2 * kPi * radius;
  const int along = static_cast<int>(length / 2.0f);
  auto centre = [&](float s, float& x, float& z, float& heading) {
    s = std::fmod(s, length);
    if (s < straight) {
      x = radius, z = s - straight / 2, heading = 0;
    } else if (s < straight + kPi * radius) {
      const float a = (s - straight) / radius;
      x = radius * std::cos(a), z = straight / 2 + radius * std::sin(a), heading = a;
    } else if (s < 2 * straight + kPi * radius) {
      x = -radius, z = straight / 2 - (s - straight - kPi * radius), heading = kPi;
    } else {
      const float a = kPi + (s - 2 * straight - kPi * radius) / radius;
      x = radius * std::cos(a), z = -straight / 2 + radius * std::sin(a), heading = a;
    }
  };
  for (int i = 0; i < along; ++i) {
    const float s = length * i / along;
    float x, z, heading;
    centre(s, x, z, heading);
    const float y = 1.5f * std::sin(s / 90.0f);
    // Lateral direction (outwards from the loop centre on the bends).
    const float lx = std::cos(heading), lz = std::sin(heading);
    for (int j = 0; j <= across; ++j) {
      const float off = -halfWidth + 2 * halfWidth * j / across;
      mesh->vertices.push_back({x + lx * off, y, z + lz * off});
    }
  }
  const int row = across + 1;
  for (int i = 0; i < along; ++i) {
    const int n = (i + 1) % along;
    for (int j = 0; j < across; ++j) {
      const std::uint32_t a = i * row + j, b = a + 1, c = n * row + j, d = c + 1;
      mesh->indices.insert(mesh->indices.end(), {a, b, c, b, d, c});
    }
  }
  return mesh;
}

// Drives at a steady 25 m/s and follows the straight it starts on.
class Cruise : public VehicleBehaviour {
 public:
  VehicleStandardInput* input = nullptr;
  void UpdateVehicle() override {
    DataBus* bus = Bus();
    if (!bus || !input) return;
    const float v = bus->Vehicle(VehicleChannel::Speed) / 1000.0f;
    input->externalThrottle = std::clamp(0.3f + 0.2f * (25.0f - v), 0.0f, 1.0f);
    const Vec3 p = GetTransform().Position(), f = GetTransform().Forward();
    input->externalSteer = std::clamp(0.3f * (lane - p.x) - 2.0f * f.x, -1.0f, 1.0f);
  }
  float lane = 150;
};

struct Track {
  Engine engine;
  PhysicsWorld world{&engine};
  std::vector<GameObject*> cars;
  std::vector<Vec3> starts;

  explicit Track(int carCount) {
    GameObject* track = GameObject::Create("Track");
    track->AddComponent<MeshCollider>()->SetMesh(Circuit());
    for (int i = 0; i < carCount; ++i) {
      GameObject* car = GameObject::Create("Car");
      const Vec3 start(150.0f - 4.0f + 4.0f * i, 0.6f, -250.0f + 8.0f * i);
      car->GetTransform().SetPosition(start);
      GameObject* shell = GameObject::Create("Body", &car->GetTransform());
      shell->GetTransform().localPosition = {0, 0.6f, 0.05f};
      shell->AddComponent<BoxCollider>()->SetSize({1.7f, 0.84f, 4.2f});
      car->AddComponent<Rigidbody>()->SetMass(1160);
      car->AddComponent<VehicleController>();
      auto* input = car->AddComponent<VehicleStandardInput>();
      auto* cruise = car->AddComponent<Cruise>();
      cruise->input = input;
      cruise->lane = start.x;
      cars.push_back(car);
      starts.push_back(start);
    }
    for (int i = 0; i < 100; ++i) engine.Frame(0.02f);  // settle and get rolling
  }
  void Restart() {
    for (std::size_t i = 0; i < cars.size(); ++i) {
      cars[i]->GetTransform().SetPositionAndRotation(starts[i], Quat(1, 0, 0, 0));
      if (auto* rb = cars[i]->GetComponent<Rigidbody>()) {
        rb->SetVelocity(Vec3(0, 0, 20));
        rb->SetAngularVelocity(Vec3(0.0f));
      }
    }
    for (int i = 0; i < 20; ++i) engine.Frame(0.02f);
  }
};

void PhysicsStep(benchmark::State& state) {
  Track scene(static_cast<int>(state.range(0)));
  double seconds = 0;
  std::int64_t steps = 0, sinceRestart = 0;
  for (auto _ : state) {
    if (++sinceRestart > 1000) {  // stay on the straight
      state.PauseTiming();
      scene.Restart();
      sinceRestart = 0;
      state.ResumeTiming();
    }
    const auto t0 = std::chrono::steady_clock::now();
    scene.engine.Frame(0.02f);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++steps;
  }
  state.counters["pct_of_20ms"] = steps ? seconds / steps / 0.02 * 100.0 : 0.0;
  state.counters["cars"] = static_cast<double>(state.range(0));
  // The cars really drive: mean speed at the end, m/s.
  double speed = 0, lowest = 1e9;
  for (GameObject* car : scene.cars) {
    speed += glm::length(car->GetComponent<Rigidbody>()->Velocity());
    lowest = std::min<double>(lowest, car->GetTransform().Position().y);
  }
  state.counters["speed_mps"] = speed / scene.cars.size();
  state.counters["lowest_y"] = lowest;  // below -2: a car left the track
}
BENCHMARK(PhysicsStep)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);

// The dynamics alone (no Bullet step) of one car, for comparison.
void DynamicsOnly(benchmark::State& state) {
  Track scene(1);
  auto* controller = scene.cars[0]->GetComponent<VehicleController>();
  double seconds = 0;
  std::int64_t steps = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    controller->SimulationStep(0.02f);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++steps;
  }
  state.counters["pct_of_20ms"] = steps ? seconds / steps / 0.02 * 100.0 : 0.0;
}
BENCHMARK(DynamicsOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace mq
