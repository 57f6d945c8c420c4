// Every tuning parameter at the ends of a generous range (one at a time, and all at once in
// seeded random corners), on flat ground and on a bumpy triangle mesh, driven through full
// throttle, full lock, full braking, handbrake turns, a slalom, reversing and a clutch dump.
// The car must stay finite, never gain more energy than its engine could have given it, stay
// within sane speeds, and never sink through the ground.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Layers.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/vehicle/VehicleBehaviours.h"
#include "platform/vehicle/VehicleController.h"
#include "platform/vehicle/VehicleDynamics.h"

namespace mq {
namespace {

constexpr float kStep = 0.02f;
constexpr float kMeshHalf = 200.0f;  // the mesh ground spans 400 m x 400 m
constexpr double kMaxSpeed = 150.0;  // m/s; nothing a tuning page offers should get near it
constexpr double kMaxSpin = 60.0;    // rad/s of the body

// What a case sets: the dynamics' settings plus the body's mass and centre of mass, and
// whether the car shifts by hand.
struct Rig {
  VehicleSettings settings = VehicleSettings::Default();
  float mass = 1160.0f;
  Vec3 centerOfMass{0.0f, 0.465f, 0.12f};
  bool manualShifting = false;
  bool continuousCollision = false;  // on the car's body
};

// One parameter and the values to try; a value list of two is a range's two ends.
struct Param {
  std::string name;
  std::vector<double> values;
  std::function<void(Rig&, double)> apply;
};

void Axles(Rig& r, const std::function<void(WheelSettings&)>& f) {
  for (WheelSettings& w : r.settings.wheels) f(w);
}

std::vector<Param> Params() {
  using W = WheelSettings;
  std::vector<Param> p;
  auto each = [&](std::string name, std::vector<double> v, std::function<void(Rig&, double)> f) {
    p.push_back({std::move(name), std::move(v), std::move(f)});
  };
  // Engine: the catalogue's engines span 110 to 900 N·m and 6000 to 9200 rpm; the range here
  // goes well past both ends.
  each("peak torque", {40, 1500}, [](Rig& r, double v) {
    r.settings.engine.peakRpmTorque = v;
    r.settings.engine.idleRpmTorque = 0.6 * v;
  });
  each("rpm range", {0, 1}, [](Rig& r, double v) {
    auto& e = r.settings.engine;
    if (v == 0) e.idleRpm = 600, e.peakRpm = 2500, e.maxRpm = 4500;
    else e.idleRpm = 1200, e.peakRpm = 9000, e.maxRpm = 12000;
  });
  each("engine inertia", {0.1, 2}, [](Rig& r, double v) { r.settings.engine.inertia = v; });
  each("engine losses", {0, 1}, [](Rig& r, double v) {
    r.settings.engine.frictionTorque = 100 * v;
    r.settings.engine.rotationalFriction = 0.5 * v;
    r.settings.engine.viscousFriction = 0.05 * v;
  });
  each("curve biases", {0, 1}, [](Rig& r, double v) {
    r.settings.engine.idleRpmCurveBias = v;
    r.settings.engine.peakRpmCurveBias = v;
    r.settings.engine.maxRpmCurveBias = v;
  });
  // Clutch and gearbox.
  each("clutch max torque", {5, 20000}, [](Rig& r, double v) { r.settings.clutch.maxTorqueTransfer = v; });
  each("automatic clutch", {0, 1}, [](Rig& r, double v) { r.settings.clutch.automatic = v > 0; });
  each("gear ratios", {0.1, 10}, [](Rig& r, double v) {
    for (double& g : r.settings.gearbox.forwardRatios) g = v;
    r.settings.gearbox.reverseRatio = v;
  });
  each("gear count", {1, 12}, [](Rig& r, double v) {
    std::vector<double> g;
    for (int i = 0; i < static_cast<int>(v); ++i) g.push_back(3.6 * std::pow(0.8, i));
    r.settings.gearbox.forwardRatios = g;
  });
  each("shift time", {0, 2}, [](Rig& r, double v) { r.settings.gearbox.shiftTime = v; });
  each("shift points", {0, 1}, [](Rig& r, double v) {
    auto& g = r.settings.gearbox;
    if (v == 0) g.gearUpRpm = 1200, g.gearDownRpm = 1100, g.firstGearRpm = 900, g.neutralRpm = 600;
    else g.gearUpRpm = 2000, g.gearDownRpm = 7000, g.firstGearRpm = 9000, g.neutralRpm = 5000;  // crossed
  });
  each("manual shifting", {0, 1}, [](Rig& r, double v) {
    r.manualShifting = v > 0;
    r.settings.gearbox.automatic = v == 0;
  });
  each("final drive", {0.5, 15}, [](Rig& r, double v) { r.settings.driveline.finalDriveRatio = v; });
  // Driveline and differentials.
  each("layout", {0, 1, 2, 3}, [](Rig& r, double v) {
    auto& d = r.settings.driveline;
    const int k = static_cast<int>(v);
    d.firstDrivenAxle = k == 1 ? 0 : 1;  // 0 FR, 1 FF, 2 four-wheel splitter, 3 centre differential
    d.secondDrivenAxle = k >= 2 ? 0 : -1;
    d.coupling = k == 3 ? AxleCoupling::CentreDifferential : AxleCoupling::TorqueSplitter;
    d.splitterPreload = k == 2 ? 300 : 0;
    d.splitterStiffness = k == 2 ? 200 : 0;
  });
  each("splitter", {0, 1}, [](Rig& r, double v) {
    auto& d = r.settings.driveline;
    d.secondDrivenAxle = 0;
    d.coupling = AxleCoupling::TorqueSplitter;
    d.splitterPreload = v * 1e5;
    d.splitterStiffness = v * 1e5;
  });
  each("centre differential", {0.2, 5}, [](Rig& r, double v) {
    auto& d = r.settings.driveline;
    d.secondDrivenAxle = 0;
    d.coupling = AxleCoupling::CentreDifferential;
    d.centreDifferential.gearRatio = v;
    d.centreDifferential.type = v > 1 ? DifferentialType::Locked : DifferentialType::LimitedSlipClutchPack;
  });
  each("axle differential", {0, 1, 2}, [](Rig& r, double v) {
    r.settings.driveline.axleDifferential.type = static_cast<DifferentialType>(static_cast<int>(v));
  });
  each("limited slip", {0, 1}, [](Rig& r, double v) {
    auto& d = r.settings.driveline.axleDifferential;
    d.type = DifferentialType::LimitedSlipClutchPack;
    d.preload = v * 5000;
    d.powerRampAngle = d.coastRampAngle = v > 0 ? 0 : 90;
  });
  // Steering.
  each("max steer angle", {0, 70}, [](Rig& r, double v) { r.settings.steering.maxSteerAngle = v; });
  each("ackermann", {-3, 0, 3}, [](Rig& r, double v) {
    r.settings.steering.useAckermann = v != 0;
    r.settings.steering.ackermannReference.z = v;
  });
  each("toe", {-10, 10}, [](Rig& r, double v) { r.settings.steering.toeAngle = v; });
  each("rear toe", {-10, 10}, [](Rig& r, double v) {
    r.settings.wheels[2].localYaw = v;
    r.settings.wheels[3].localYaw = -v;
  });
  // Suspension and wheels.
  each("spring rate", {500, 2e6}, [](Rig& r, double v) { Axles(r, [v](W& w) { w.springRate = v; }); });
  each("damper rate", {0, 2e5}, [](Rig& r, double v) { Axles(r, [v](W& w) { w.damperRate = v; }); });
  each("travel", {0.005, 0.8}, [](Rig& r, double v) { Axles(r, [v](W& w) { w.suspensionDistance = v; }); });
  each("spring target", {0, 1}, [](Rig& r, double v) { Axles(r, [v](W& w) { w.targetPosition = v; }); });
  each("suspension anchor", {0, 1}, [](Rig& r, double v) { Axles(r, [v](W& w) { w.suspensionAnchor = v; }); });
  each("ride height", {-0.2, 0.3}, [](Rig& r, double v) { Axles(r, [v](W& w) { w.localPosition.y += v; }); });
  each("wheel radius", {0.12, 0.7}, [](Rig& r, double v) { Axles(r, [v](W& w) { w.radius = v; }); });
  each("wheel mass", {3, 80}, [](Rig& r, double v) { Axles(r, [v](W& w) { w.mass = v; }); });
  each("track width", {0.6, 2.6}, [](Rig& r, double v) {
    Axles(r, [v](W& w) { w.localPosition.x = std::copysign(0.5 * v, w.localPosition.x); });
  });
  each("contact offset", {-0.3, 0.3}, [](Rig& r, double v) {
    Axles(r, [v](W& w) { w.contactCenter.x = w.localPosition.x < 0 ? -v : v; });  // positive: outwards
  });
  // Tires, per axle the same.
  auto tire = [&](std::string name, std::vector<double> v, double TireCurve::*field) {
    each("tire " + name, std::move(v), [field](Rig& r, double x) {
      for (TireCurve& t : r.settings.tires) t.*field = x;
    });
  };
  // The compounds span A 0.67 to 1.65, B 0.65 to 1.29, C 1.43 to 1.56, D 0.83 to 2.05 (with
  // width and pressure) and E -20 to -2.
  tire("A", {0.3, 2.5}, &TireCurve::a);
  tire("B", {0.3, 3}, &TireCurve::b);
  tire("C", {1.0, 2.0}, &TireCurve::c);
  tire("D", {0.5, 2.5}, &TireCurve::d);
  tire("E", {-30, 0}, &TireCurve::e);
  each("load sensitivity", {0, 1}, [](Rig& r, double v) { r.settings.tireLoadSensitivity = v; });
  // Anti-roll bars, aerodynamics, brakes and aids.
  each("anti-roll stiffness", {0, 100}, [](Rig& r, double v) {
    for (auto& a : r.settings.antiRollBars) a.stiffness = v;
  });
  each("anti-roll rigidity", {0, 20}, [](Rig& r, double v) {
    for (auto& a : r.settings.antiRollBars) a.rigidity = v;
  });
  each("drag", {0, 3}, [](Rig& r, double v) {
    for (auto& a : r.settings.aeroSurfaces) a.dragCoefficient = v;
  });
  each("downforce", {-1, 8}, [](Rig& r, double v) {
    for (auto& a : r.settings.aeroSurfaces) a.downforceCoefficient = v;
  });
  each("aero area", {0, 6}, [](Rig& r, double v) {
    for (auto& a : r.settings.aeroSurfaces) a.area = v;
  });
  each("brake torque", {0, 60000}, [](Rig& r, double v) { r.settings.brakes.maxBrakeTorque = v; });
  each("brake bias", {0, 1}, [](Rig& r, double v) { r.settings.brakes.brakeBias = v; });
  each("handbrake torque", {0, 60000}, [](Rig& r, double v) { r.settings.brakes.handbrakeTorque = v; });
  each("abs", {-1, 0, 5}, [](Rig& r, double v) {
    r.settings.abs.enabled = v >= 0;
    r.settings.abs.minSlipOffset = std::max(0.0, v);
  });
  each("tcs", {-1, 0, 1}, [](Rig& r, double v) {
    r.settings.tcs.enabled = v >= 0;
    r.settings.tcs.ratio = std::max(0.0, v);
  });
  // Body.
  each("mass", {150, 4000}, [](Rig& r, double v) { r.mass = static_cast<float>(v); });
  // The body page keeps the centre of mass between the axles and within the model's heights.
  each("centre of mass height", {0.1, 1.0}, [](Rig& r, double v) { r.centerOfMass.y = static_cast<float>(v); });
  each("centre of mass position", {-1.265, 1.305}, [](Rig& r, double v) { r.centerOfMass.z = static_cast<float>(v); });
  return p;
}

// Shifts a manual gearbox by engine speed, as a player on the paddles would.
class TestShifter : public VehicleBehaviour {
 public:
  int gears = 6;
  bool active = true;
  void UpdateVehicle() override {
    DataBus* bus = Bus();
    if (!bus || !active) return;
    const double rpm = bus->Vehicle(VehicleChannel::EngineRpm) / 1000.0;
    int gear = bus->Input(InputChannel::ManualGear);
    const double maxRpm = Controller()->Settings().engine.maxRpm;
    if (gear <= 0) gear = 1;
    else if (rpm > 0.92 * maxRpm && gear < gears) ++gear;
    else if (rpm < 0.35 * maxRpm && gear > 1) --gear;
    bus->SetInput(InputChannel::ManualGear, gear);
  }
};

struct Inputs {
  float throttle = 0, brake = 0, steer = 0, handbrake = 0, clutch = 0;
  bool forwardReverse = false;
  const char* phase = "";
};

// The manoeuvre, by time since the start (11.5 s).
Inputs Script(double t) {
  Inputs in;
  const auto slalom = static_cast<float>(std::sin(2 * 3.14159265358979 * t) >= 0 ? 1 : -1);
  if (t < 2.5) in = {1, 0, 0, 0, 0, false, "full throttle"};
  else if (t < 4.5) in = {1, 0, 1, 0, 0, false, "full throttle at full lock"};
  else if (t < 5.5) in = {0, 1, -1, 0, 0, false, "full braking at opposite lock"};
  else if (t < 6.5) in = {1, 0, 1, 1, 0, false, "handbrake turn"};
  else if (t < 8.0) in = {1, 0, slalom, 0, 0, false, "slalom"};
  else if (t < 9.0) in = {0, 1, 0, 0, 0, true, "braking to a stop"};
  else if (t < 10.0) in = {0, 1, t < 9.5 ? 0.0f : 1.0f, 0, 0, true, "reversing"};
  else if (t < 11.0) in = {1, 0, 0, 0, 1, false, "revving with the clutch down"};
  else in = {1, 0, 0, 0, 0, false, "clutch dump"};
  return in;
}
constexpr double kScriptLength = 11.5;

bool Finite(double v) { return std::isfinite(v); }
bool Finite(const Vec3& v) { return Finite(v.x) && Finite(v.y) && Finite(v.z); }
bool Finite(const Quat& q) { return Finite(q.x) && Finite(q.y) && Finite(q.z) && Finite(q.w); }

enum class GroundKind { Flat, Mesh };
void PrintTo(GroundKind kind, std::ostream* os) { *os << (kind == GroundKind::Flat ? "flat" : "mesh"); }

// Rolling bumps with sharp kerb-like ridges across the course.
float MeshHeight(float x, float z) {
  const float ridge = std::pow(std::max(0.0f, std::sin(z / 2.3f + x / 9.0f)), 12.0f);
  return 0.22f * std::sin(x / 6.1f) * std::cos(z / 4.7f) + 0.12f * ridge + 0.004f * x;
}

std::shared_ptr<TriangleMesh> BumpyMesh() {
  static std::shared_ptr<TriangleMesh> mesh;
  if (mesh) return mesh;
  mesh = std::make_shared<TriangleMesh>();
  const int cells = 320;
  const float cell = 2 * kMeshHalf / cells;
  for (int j = 0; j <= cells; ++j)
    for (int i = 0; i <= cells; ++i) {
      const float x = i * cell - kMeshHalf, z = j * cell - kMeshHalf;
      mesh->vertices.push_back({x, MeshHeight(x, z), z});
    }
  for (int j = 0; j < cells; ++j)
    for (int i = 0; i < cells; ++i) {
      const std::uint32_t a = j * (cells + 1) + i, b = a + 1, c = a + cells + 1, d = c + 1;
      mesh->indices.insert(mesh->indices.end(), {a, c, b, b, c, d});
    }
  return mesh;
}

// The engine may run past its limiter only when the wheels drive it there through the gears.
double RpmBound(const VehicleDynamics& dyn, const Rig& rig) {
  const auto& g = rig.settings.gearbox;
  double ratio = std::max(g.reverseRatio, 1.0);
  for (double r : g.forwardRatios) ratio = std::max(ratio, r);
  ratio *= rig.settings.driveline.finalDriveRatio * std::max(1.0, rig.settings.driveline.centreDifferential.gearRatio);
  double wheel = 0;
  for (int i = 0; i < 4; ++i) wheel = std::max(wheel, std::abs(dyn.Wheel(i).angularVelocity));
  return std::max(1.5 * rig.settings.engine.maxRpm + 2000, 1.2 * wheel * ratio / kRpmToRadPerSec + 1000);
}

// How a run went: the first fault found (empty if none) and what the car did.
struct Outcome {
  std::string fault;
  float maxSpeed = 0;
  Vec3 start{0.0f}, end{0.0f};
  float endSpeed = 0;
};

// A drive: the inputs over time, how long, and where the car starts relative to standing on
// its wheels at the origin.
struct Drive {
  std::function<Inputs(double)> inputs = Script;
  double length = kScriptLength;
  float height = 0;       // extra height above the ground at the start
  Vec3 euler{0.0f};       // starting attitude, degrees
  Vec3 spin{0.0f};        // starting angular velocity, rad/s
  bool engineDrives = true;  // false: nothing is pressed, so the engine gives the car nothing
};

class Sweep {
 public:
  explicit Sweep(GroundKind kind) : kind(kind) {
    GameObject* ground = GameObject::Create("Ground");
    if (kind == GroundKind::Flat) {
      ground->GetTransform().SetPosition({0, -0.5f, 0});
      ground->AddComponent<BoxCollider>()->SetSize({4000, 1, 4000});
    } else {
      ground->AddComponent<MeshCollider>()->SetMesh(BumpyMesh());
    }
    world.SyncTransforms();
  }

  Outcome Run(const Rig& rig, const Drive& drive = {}) {
    // Wheels just touching the ground, whatever their size and mounting height.
    double lift = 0;
    for (const WheelSettings& w : rig.settings.wheels) lift = std::max(lift, w.radius - w.localPosition.y);
    GameObject* car = GameObject::Create("Car");
    car->GetTransform().SetPosition({0, GroundY(0, 0) + static_cast<float>(lift) + 0.05f + drive.height, 0});
    car->GetTransform().SetEulerAngles(drive.euler);
    car->layer = Layers::NameToLayer("Vehicle");
    auto* body = car->AddComponent<Rigidbody>();
    body->SetMass(rig.mass);
    body->SetContinuousCollision(rig.continuousCollision);
    GameObject* shell = GameObject::Create("Body", &car->GetTransform());
    shell->layer = car->layer;
    shell->GetTransform().localPosition = {0, 0.65f, 0.05f};
    shell->AddComponent<BoxCollider>()->SetSize({1.7f, 0.9f, 4.2f});
    if (drive.spin != Vec3(0.0f)) body->SetAngularVelocity(drive.spin);
    auto* controller = car->AddComponent<VehicleController>();
    controller->Settings() = rig.settings;
    controller->centerOfMass = rig.centerOfMass;
    auto* input = car->AddComponent<VehicleStandardInput>();
    auto* shifter = car->AddComponent<TestShifter>();
    shifter->gears = static_cast<int>(rig.settings.gearbox.forwardRatios.size());

    const double peakPower = EngineCurve::PeakPower(EngineCurve::Sanitized(rig.settings.engine));
    Outcome out;
    out.start = car->GetTransform().Position();
    double startEnergy = 0;
    for (int step = 0; out.fault.empty() && step * kStep < drive.length; ++step) {
      const double t = step * kStep;
      const Inputs in = drive.inputs(t);
      input->externalThrottle = in.throttle;
      input->externalBrake = in.brake;
      input->externalSteer = in.steer;
      input->externalHandbrake = in.handbrake;
      input->externalClutch = in.clutch;
      input->pedalMode = in.forwardReverse ? PedalMode::AutomaticForwardReverse : PedalMode::SeparateThrottleBrake;
      shifter->active = rig.manualShifting && !in.forwardReverse;
      engine.Frame(kStep);

      const Vec3 p = car->GetTransform().Position();
      const Vec3 com = body->WorldCenterOfMass();
      // The middle of the body's box (0.9 m tall): at least 0.45 m above the ground however the
      // car lies, unless it sank into it.
      const Vec3 middle = shell->GetTransform().Position();
      const Vec3 v = body->Velocity(), w = body->AngularVelocity();
      out.maxSpeed = std::max(out.maxSpeed, glm::length(v));
      const VehicleDynamics& dyn = controller->Dynamics();
      bool wheelsFinite = true;
      for (int i = 0; i < 4; ++i) {
        const WheelState& s = dyn.Wheel(i);
        wheelsFinite = wheelsFinite && Finite(s.angularVelocity) && Finite(s.load) && Finite(s.compression) &&
                       Finite(s.longitudinalForce) && Finite(s.lateralForce) && Finite(s.slipRatio) &&
                       Finite(s.slipAngle) && Finite(s.spinAngle) && Finite(s.steerAngle);
      }
      if (kind == GroundKind::Mesh && (std::abs(com.x) > kMeshHalf - 10 || std::abs(com.z) > kMeshHalf - 10))
        break;  // about to leave the mesh: the run ends here, clean
      // Energy: kinetic (translation and rotation) plus potential, against what the engine
      // could have delivered at its peak power over the run, with a little slack.
      const Vec3 inertia = body->InertiaTensor();
      const Vec3 wl = glm::inverse(car->GetTransform().Rotation()) * w;
      const double energy = 0.5 * rig.mass * glm::dot(v, v) +
                            0.5 * (inertia.x * wl.x * wl.x + inertia.y * wl.y * wl.y + inertia.z * wl.z * wl.z) +
                            rig.mass * 9.81 * com.y;
      if (step == 0) startEnergy = energy;
      const double budget =
          (drive.engineDrives ? 1.2 * peakPower * (t + kStep) : 0.0) + 2000.0 + 0.02 * rig.mass * 9.81;
      std::ostringstream why;
      if (!Finite(p) || !Finite(car->GetTransform().Rotation()) || !Finite(v) || !Finite(w))
        why << "non-finite body state";
      else if (!Finite(dyn.EngineRpm()) || !Finite(dyn.EngineTorque()) || !wheelsFinite)
        why << "non-finite engine or wheel state";
      else if (glm::length(v) > kMaxSpeed)
        why << "speed " << glm::length(v) << " m/s";
      else if (glm::length(w) > kMaxSpin)
        why << "body spin " << glm::length(w) << " rad/s";
      else if (energy - startEnergy > budget)
        why << "energy gained " << (energy - startEnergy) / 1000 << " kJ, more than the engine could give, "
            << budget / 1000 << " kJ";
      else if (dyn.EngineRpm() < -1 || dyn.EngineRpm() > RpmBound(dyn, rig))
        why << "engine at " << dyn.EngineRpm() << " rpm";
      else if (const float g = GroundY(middle.x, middle.z); middle.y < g + 0.3f)
        why << "body " << g + 0.45f - middle.y << " m into the ground";
      else if (middle.y > GroundY(middle.x, middle.z) + 25.0f)
        why << "flying " << middle.y - GroundY(middle.x, middle.z) << " m above the ground";
      if (!why.str().empty()) {
        std::ostringstream msg;
        msg << why.str() << " at t = " << t + kStep << " s (" << in.phase << "), car at (" << p.x << ", " << p.y
            << ", " << p.z << "), speed " << glm::length(v) << " m/s, gear " << dyn.Gear() << ", "
            << dyn.EngineRpm() << " rpm";
        out.fault = msg.str();
      }
      out.end = p;
      out.endSpeed = glm::length(v);
    }
    Destroy(car);
    engine.Frame(0.0f);
    return out;
  }

  // The ground's height below (x, z), cast from high above (cars never get in the way).
  float GroundY(float x, float z) {
    RaycastHit hit;
    QueryFilter filter;
    filter.layerMask = Layers::kAll & ~Layers::Mask(Layers::NameToLayer("Vehicle"));
    if (world.Raycast({x, 100, z}, {0, -1, 0}, 200, hit, filter)) return hit.point.y;
    return -1e9f;
  }

 private:
  GroundKind kind;
  Engine engine;
  PhysicsWorld world{&engine};
};

const char* Name(GroundKind kind) { return kind == GroundKind::Flat ? "flat ground" : "mesh"; }

// Runs each value of each parameter in [first, last) on its own; reports every faulty case.
void OneAtATime(GroundKind kind, std::size_t first, std::size_t last) {
  const std::vector<Param> params = Params();
  ASSERT_LT(first, params.size());
  Sweep sweep(kind);
  for (std::size_t i = first; i < std::min(last, params.size()); ++i)
    for (double value : params[i].values) {
      Rig rig;
      params[i].apply(rig, value);
      EXPECT_EQ(sweep.Run(rig).fault, "") << params[i].name << " = " << value << " on " << Name(kind);
    }
}

// Every parameter at a random one of its values, with fixed seeds.
void Corners(GroundKind kind, unsigned firstSeed, unsigned count) {
  const std::vector<Param> params = Params();
  Sweep sweep(kind);
  for (unsigned seed = firstSeed; seed < firstSeed + count; ++seed) {
    std::mt19937 rng(seed);
    Rig rig;
    std::ostringstream chosen;
    for (const Param& p : params) {
      const double v = p.values[std::uniform_int_distribution<std::size_t>(0, p.values.size() - 1)(rng)];
      p.apply(rig, v);
      chosen << p.name << " = " << v << "; ";
    }
    EXPECT_EQ(sweep.Run(rig).fault, "") << "seed " << seed << " on " << Name(kind) << ": " << chosen.str();
  }
}

// The parameter table in parts, so that each test stays short.
constexpr std::size_t kParts = 6;

class ParameterExtremes : public testing::TestWithParam<std::tuple<GroundKind, std::size_t>> {};

TEST_P(ParameterExtremes, StayFiniteBoundedAndAboveTheGround) {
  const auto [kind, part] = GetParam();
  const std::size_t count = Params().size(), size = (count + kParts - 1) / kParts;
  OneAtATime(kind, part * size, (part + 1) * size);
}

INSTANTIATE_TEST_SUITE_P(VehicleSweep, ParameterExtremes,
                         testing::Combine(testing::Values(GroundKind::Flat, GroundKind::Mesh),
                                          testing::Range<std::size_t>(0, kParts)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) == GroundKind::Flat ? "Flat" : "Mesh") +
                                  "Part" + std::to_string(std::get<1>(info.param));
                         });

TEST(VehicleSweep, DefaultCarDrivesTheWholeManoeuvreCleanly) {
  for (GroundKind kind : {GroundKind::Flat, GroundKind::Mesh})
    for (bool continuous : {false, true}) {
      SCOPED_TRACE(testing::Message() << Name(kind) << (continuous ? ", continuous collision" : ""));
      Sweep sweep(kind);
      Rig rig;
      rig.continuousCollision = continuous;
      const Outcome out = sweep.Run(rig);
      EXPECT_EQ(out.fault, "");
      EXPECT_GT(out.maxSpeed, 7.0f) << "the manoeuvre really drives the car";
      EXPECT_GT(glm::length(out.end - out.start), 20.0f);
    }
}

// Flat out over the mesh's bumps and kerb-like ridges, with the body's continuous collision on:
// the sweep of the body must not catch on ridges its box clears.
TEST(VehicleSweep, FastRunOverRidgesWithContinuousCollision) {
  for (bool continuous : {false, true}) {
    SCOPED_TRACE(continuous ? "continuous collision" : "discrete");
    Sweep sweep(GroundKind::Mesh);
    Rig rig;
    rig.settings.engine.peakRpmTorque = 900;
    rig.settings.engine.idleRpmTorque = 400;
    rig.continuousCollision = continuous;
    Drive run;
    run.length = 8.0;
    run.inputs = [](double) { return Inputs{1, 0, 0, 0, 0, false, "flat out"}; };
    const Outcome out = sweep.Run(rig, run);
    EXPECT_EQ(out.fault, "");
    EXPECT_GT(out.maxSpeed, 22.0f) << "fast enough for the sweep to run (a quarter of the body's height a step)";
    EXPECT_GT(glm::length(out.end - out.start), 110.0f);
  }
}

TEST(VehicleSweep, RandomCornersOnFlatGround) { Corners(GroundKind::Flat, 1, 12); }
TEST(VehicleSweep, RandomCornersOnAMesh) { Corners(GroundKind::Mesh, 101, 12); }

// Corners the random sweep once found, cut down to the parameters that matter, kept as they are.
TEST(VehicleSweep, HardCornersFoundBefore) {
  struct Case {
    const char* name;
    GroundKind ground;
    std::function<void(Rig&)> tune;
  } cases[] = {
      {"nose-heavy on stiff springs and big light wheels, weak engine", GroundKind::Mesh, [](Rig& r) {
         auto& e = r.settings.engine;
         e.peakRpmTorque = 40, e.idleRpmTorque = 24, e.idleRpm = 600, e.peakRpm = 2500, e.maxRpm = 4500;
         e.inertia = 2;
         r.manualShifting = true;
         r.settings.gearbox.automatic = false;
         r.settings.driveline.firstDrivenAxle = 0;  // front-driven
         r.settings.driveline.secondDrivenAxle = -1;
         Axles(r, [](WheelSettings& w) {
           w.springRate = 2e6, w.targetPosition = 1, w.suspensionAnchor = 0, w.localPosition.y -= 0.2;
           w.radius = 0.7, w.mass = 3, w.localPosition.x = std::copysign(0.3, w.localPosition.x);
           w.contactCenter.x = std::copysign(0.3, w.localPosition.x);  // outwards
         });
         for (TireCurve& t : r.settings.tires) t.b = 3, t.d = 0.5;
         for (auto& a : r.settings.antiRollBars) a.stiffness = 100, a.rigidity = 0;
         for (auto& a : r.settings.aeroSurfaces) a.dragCoefficient = 3, a.downforceCoefficient = 8;
         r.settings.brakes.brakeBias = 1;
         r.centerOfMass = {0.0f, 0.1f, 1.305f};
       }},
      {"heavy and nose-heavy on big wheels with the tire forces at the wheel centre", GroundKind::Mesh, [](Rig& r) {
         auto& e = r.settings.engine;
         e.peakRpmTorque = 40, e.idleRpmTorque = 24, e.idleRpm = 600, e.peakRpm = 2500, e.maxRpm = 4500;
         Axles(r, [](WheelSettings& w) {
           w.damperRate = 2e5, w.targetPosition = 1, w.suspensionAnchor = 0, w.localPosition.y -= 0.2;
           w.radius = 0.6, w.mass = 3, w.localPosition.x = std::copysign(1.3, w.localPosition.x);
           w.contactCenter.x = std::copysign(0.3, -w.localPosition.x);  // inwards
         });
         for (TireCurve& t : r.settings.tires) t.a = 0.3, t.b = 0.3, t.c = 2, t.e = 0;
         r.settings.tireLoadSensitivity = 1;
         for (auto& a : r.settings.antiRollBars) a.stiffness = 100, a.rigidity = 0;
         r.settings.brakes.brakeBias = 1;
         r.mass = 4000;
         r.centerOfMass = {0.0f, 0.1f, 1.305f};
       }},
  };
  for (const Case& c : cases) {
    Sweep sweep(c.ground);
    Rig rig;
    c.tune(rig);
    EXPECT_EQ(sweep.Run(rig).fault, "") << c.name << " on " << Name(c.ground);
  }
}

Inputs Parked(double) { return {0, 0, 0, 0, 0, false, "parked"}; }

// Dropped from 2 m, level, tilted up to the point of landing on its side, and tumbling: the
// springs and bump stops may not throw the car back up higher than it fell, nor let it through
// the ground.
TEST(VehicleSweep, DropsAndTiltedLandingsGainNoEnergy) {
  struct Case {
    const char* name;
    std::function<void(Rig&)> tune;
  } rigs[] = {
      {"default", [](Rig&) {}},
      {"stiff and short", [](Rig& r) { Axles(r, [](WheelSettings& w) { w.springRate = 2e6, w.damperRate = 0, w.suspensionDistance = 0.005; }); }},
      {"soft and long", [](Rig& r) { Axles(r, [](WheelSettings& w) { w.springRate = 500, w.damperRate = 2e5, w.suspensionDistance = 0.8; }); }},
      {"light on big wheels", [](Rig& r) {
         r.mass = 150;
         Axles(r, [](WheelSettings& w) { w.radius = 0.7, w.mass = 80; });
       }},
      {"nose-heavy on stiff springs and big wheels", [](Rig& r) {
         r.centerOfMass = {0.0f, 0.1f, 1.305f};
         Axles(r, [](WheelSettings& w) { w.radius = 0.5, w.localPosition.y -= 0.2, w.springRate = 2e6, w.targetPosition = 0; });
       }},
  };
  struct Attitude {
    Vec3 euler, spin;
  } attitudes[] = {{{0, 0, 0}, {0, 0, 0}},      {{0, 0, 40}, {0, 0, 0}},     {{0, 0, 75}, {0, 0, 0}},
                   {{30, 0, 0}, {0, 0, 0}},     {{-25, 45, 20}, {0, 0, 0}},  {{30, 0, -30}, {0, 1.3f, -1.2f}},
                   {{-30, 0, 30}, {0, 1.3f, -1.2f}}, {{-30, 0, -30}, {2, 0, 1}}};
  for (GroundKind kind : {GroundKind::Flat, GroundKind::Mesh}) {
    Sweep sweep(kind);
    for (const Case& c : rigs)
      for (const Attitude& a : attitudes) {
        Rig rig;
        c.tune(rig);
        Drive drop;
        drop.inputs = Parked;
        drop.engineDrives = false;
        drop.length = 3.0;
        drop.height = 2.0f;
        drop.euler = a.euler;
        drop.spin = a.spin;
        EXPECT_EQ(sweep.Run(rig, drop).fault, "")
            << c.name << " car dropped at (" << a.euler.x << ", " << a.euler.y << ", " << a.euler.z << ") spinning at ("
            << a.spin.x << ", " << a.spin.y << ", " << a.spin.z << ") on " << Name(kind);
      }
  }
}

// A car left in neutral on level ground stays where it is, wherever the body page puts its
// centre of mass between the axles (the balance slider's ends put it right over an axle).
TEST(VehicleSweep, ParkedCarStaysWhereItIsLeft) {
  Sweep sweep(GroundKind::Flat);
  for (float z : {-1.265f, -0.6f, 0.12f, 0.7f, 1.305f}) {
    for (float y : {0.3f, 0.465f}) {
      SCOPED_TRACE(testing::Message() << "centre of mass at height " << y << ", " << z << " m ahead of the middle");
      Rig rig;
      rig.settings.gearbox.automatic = false;  // stays in neutral
      rig.centerOfMass = {0.0f, y, z};
      Drive parked;
      parked.inputs = Parked;
      parked.engineDrives = false;
      parked.length = 6.0;
      const Outcome out = sweep.Run(rig, parked);
      EXPECT_EQ(out.fault, "");
      const Vec3 moved = out.end - out.start;
      EXPECT_LT(std::hypot(moved.x, moved.z), 0.1f) << "rolled away";
      EXPECT_LT(out.endSpeed, 0.05f);
    }
  }
}


}  // namespace
}  // namespace mq
