// The vehicle components in a scene: the controller on a rigid body in the physics world, the
// per-car behaviours, the standard input, the camera controller and the engine sound values.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/vehicle/VehicleBehaviours.h"
#include "platform/vehicle/VehicleController.h"

namespace mq {
namespace {

class CountingBehaviour : public VehicleBehaviour {
 public:
  void UpdateVehicle() override {
    ++calls;
    if (DataBus* bus = Bus()) seenRpm = bus->Vehicle(VehicleChannel::EngineRpm);
  }
  int calls = 0;
  int seenRpm = -1;
};

class VehicleSceneTest : public ::testing::Test {
 protected:
  Engine engine;
  PhysicsWorld world{&engine};
  GameObject* car = nullptr;
  Rigidbody* body = nullptr;
  VehicleController* controller = nullptr;
  VehicleStandardInput* input = nullptr;

  void SetUp() override {
    GameObject* ground = GameObject::Create("Ground");
    ground->GetTransform().SetPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->SetSize({400, 1, 400});
    car = GameObject::Create("Car");
    car->GetTransform().SetPosition({0, 0.05f, 0});
    GameObject* shell = GameObject::Create("Body", &car->GetTransform());
    shell->GetTransform().localPosition = {0, 0.6f, 0.05f};
    shell->AddComponent<BoxCollider>()->SetSize({1.7f, 0.84f, 4.2f});
    body = car->AddComponent<Rigidbody>();
    body->SetMass(1160);
    controller = car->AddComponent<VehicleController>();
    input = car->AddComponent<VehicleStandardInput>();
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) engine.Frame(0.02f);
  }
  float Speed() const { return glm::dot(body->Velocity(), car->GetTransform().Forward()); }
};

TEST_F(VehicleSceneTest, CarSettlesOnItsWheelsAndDrivesAway) {
  Steps(75);
  const float restY = car->GetTransform().Position().y;
  EXPECT_GT(controller->StepCount(), 70u);
  double load = 0;
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(controller->Dynamics().Wheel(i).grounded) << i;
    load += controller->Dynamics().Wheel(i).load;
  }
  // The springs carry the body (and the wheels' own weight) with the car at rest.
  EXPECT_NEAR(load, (1160 + 4 * 19) * 9.81, 0.05 * 1236 * 9.81);
  EXPECT_LT(glm::length(body->Velocity()), 0.05f);
  // Full throttle through the standard input drives it forward.
  input->externalThrottle = 1;
  Steps(150);
  EXPECT_GT(Speed(), 7.0f);  // 3 s in first gear
  EXPECT_NEAR(car->GetTransform().Position().y, restY, 0.08f);
  EXPECT_GT(controller->Bus().Vehicle(VehicleChannel::Speed), 7000);
  EXPECT_GE(controller->Bus().Vehicle(VehicleChannel::GearboxGear), 1);
}

TEST_F(VehicleSceneTest, BehavioursRunEveryStepUntilDisabled) {
  auto* own = car->AddComponent<CountingBehaviour>();
  GameObject* child = GameObject::Create("Child", &car->GetTransform());
  auto* nested = child->AddComponent<CountingBehaviour>();
  Steps(10);
  EXPECT_EQ(own->calls, 10);
  EXPECT_EQ(nested->calls, 10);
  EXPECT_GT(own->seenRpm, 100000);  // the previous step's engine speed, idling
  nested->SetEnabled(false);
  child->SetActive(true);
  Steps(5);
  EXPECT_EQ(own->calls, 15);
  EXPECT_EQ(nested->calls, 10);
  controller->SetEnabled(false);
  Steps(5);
  EXPECT_EQ(own->calls, 15);
}

// The controller's centre-of-mass point reaches the body: moving it forward loads the front
// wheels by the lever rule (wheelbase 2.565 m), the body settles on its springs again.
TEST_F(VehicleSceneTest, CentreOfMassMovesTheLoad) {
  auto frontShare = [&] {
    double front = 0, total = 0;
    for (int i = 0; i < 4; ++i) {
      const double l = controller->Dynamics().Wheel(i).load;
      total += l;
      if (i < 2) front += l;
    }
    return front / total;
  };
  Steps(75);
  const double before = frontShare();
  controller->centerOfMass.z += 0.5f;
  Steps(75);
  // The wheels' own weight does not move with the point, so a little less than 0.5 / 2.565.
  EXPECT_NEAR(frontShare() - before, 0.5 / 2.565, 0.04);
}

TEST_F(VehicleSceneTest, WheelsFollowTheSuspensionAndSpin) {
  std::array<GameObject*, 4> tires{}, calipers{};
  for (int i = 0; i < 4; ++i) {
    GameObject* mount = GameObject::Create("Mount", &car->GetTransform());
    mount->GetTransform().SetLocalEulerAngles({0, 0, i % 2 ? -3.0f : 3.0f});  // camber
    tires[i] = GameObject::Create("Tire", &mount->GetTransform());
    calipers[i] = GameObject::Create("Caliper", &mount->GetTransform());
    controller->wheelTransforms[i] = tires[i];
    controller->caliperTransforms[i] = calipers[i];
  }
  Steps(50);
  input->externalThrottle = 0.5f;
  input->externalSteer = 1;
  Steps(30);
  const Transform& carT = car->GetTransform();
  for (int i = 0; i < 4; ++i) {
    const WheelPose pose = controller->Dynamics().GetWheelPose(i);
    const Vec3 expected = carT.Position() + carT.Rotation() * Vec3(pose.position.x, pose.position.y, pose.position.z);
    EXPECT_LT(glm::length(tires[i]->GetTransform().Position() - expected), 1e-3f) << i;
    EXPECT_LT(glm::length(calipers[i]->GetTransform().Position() - expected), 1e-3f) << i;
  }
  // Front wheels steer with the caliper; the tire also spins, so its axle stays the caliper's.
  const Quat rel = glm::inverse(carT.Rotation()) * calipers[0]->GetTransform().Rotation();
  const Vec3 caliperForward = rel * Vec3(0, 0, 1);
  EXPECT_GT(std::atan2(caliperForward.x, caliperForward.z) * 57.3f, 10.0f);
  const Vec3 tireAxle = tires[0]->GetTransform().Rotation() * Vec3(1, 0, 0);
  const Vec3 caliperAxle = calipers[0]->GetTransform().Rotation() * Vec3(1, 0, 0);
  EXPECT_GT(glm::dot(tireAxle, caliperAxle), 0.999f);
  // Camber from the mount is kept.
  const Vec3 rearUp = glm::inverse(carT.Rotation()) * (calipers[2]->GetTransform().Rotation() * Vec3(0, 1, 0));
  EXPECT_NEAR(std::asin(-rearUp.x) * 57.3f, 3.0f, 0.3f);
}

TEST_F(VehicleSceneTest, StandardInputPedalModes) {
  Steps(30);
  DataBus& bus = controller->Bus();
  // Automatic forward and reverse: the brake pedal of a standing car selects reverse and drives.
  input->pedalMode = PedalMode::AutomaticForwardReverse;
  input->externalBrake = 0.5f;
  Steps(1);
  EXPECT_EQ(bus.Input(InputChannel::ManualGear), -1);
  EXPECT_EQ(bus.Input(InputChannel::Throttle), 5000);
  EXPECT_EQ(bus.Input(InputChannel::Brake), 0);
  Steps(100);
  EXPECT_LT(Speed(), -1.0f);
  EXPECT_EQ(bus.Vehicle(VehicleChannel::GearboxGear), -1);
  // Separate pedals pass straight through and leave the gear request alone.
  input->pedalMode = PedalMode::SeparateThrottleBrake;
  input->externalBrake = 0.25f;
  input->externalThrottle = 0.75f;
  bus.SetInput(InputChannel::ManualGear, 3);
  Steps(1);
  EXPECT_EQ(bus.Input(InputChannel::Throttle), 7500);
  EXPECT_EQ(bus.Input(InputChannel::Brake), 2500);
  // Clutch on handbrake.
  input->externalHandbrake = 1;
  input->applyClutchOnHandbrake = false;
  Steps(1);
  EXPECT_EQ(bus.Input(InputChannel::Clutch), 0);
  input->applyClutchOnHandbrake = true;
  Steps(1);
  EXPECT_EQ(bus.Input(InputChannel::Clutch), 10000);
  EXPECT_EQ(bus.Input(InputChannel::Handbrake), 10000);
  // Out-of-range and non-finite external values are clamped.
  input->externalSteer = -3;
  input->externalThrottle = std::nanf("");
  Steps(1);
  EXPECT_EQ(bus.Input(InputChannel::Steering), -10000);
  EXPECT_EQ(bus.Input(InputChannel::Throttle), 0);
}

TEST_F(VehicleSceneTest, DeviceBindingsReadOnlyWhenNamed) {
  float axis = 0.5f, button = 0;
  VehicleInputDevices::Register("TestPedals", [&] { return axis; });
  VehicleInputDevices::Register("TestShift", [&] { return button; });
  DataBus& bus = controller->Bus();
  Steps(1);
  EXPECT_EQ(bus.Input(InputChannel::Throttle), 0);  // nothing bound
  input->throttleAndBrakeAxis = "TestPedals";
  input->gearShiftButton = "TestShift";
  bus.SetInput(InputChannel::ManualGear, 1);
  Steps(1);
  EXPECT_EQ(bus.Input(InputChannel::Throttle), 5000);
  axis = -1;
  button = 1;
  Steps(3);  // one press, however long it is held
  EXPECT_EQ(bus.Input(InputChannel::Brake), 10000);
  EXPECT_EQ(bus.Input(InputChannel::ManualGear), 2);
  input->ClearBindings();
  Steps(1);
  EXPECT_EQ(bus.Input(InputChannel::Brake), 0);
  VehicleInputDevices::Unregister("TestPedals");
  VehicleInputDevices::Unregister("TestShift");
  EXPECT_FALSE(VehicleInputDevices::Has("TestPedals"));
  EXPECT_TRUE(VehicleInputDevices::Has("Steer"));
}

TEST_F(VehicleSceneTest, KinematicCopyAnimatesWheelsFromItsMotion) {
  Steps(30);
  body->SetKinematic(true);
  for (int i = 1; i <= 50; ++i) {
    body->MovePosition({0, 0.05f, 0.2f * i});  // 10 m/s forward
    Steps(1);
  }
  const double r = controller->Settings().wheels[0].radius;
  EXPECT_NEAR(controller->Dynamics().Wheel(0).angularVelocity, 10.0 / r, 0.5);
  EXPECT_NEAR(controller->Bus().Vehicle(VehicleChannel::Speed), 10000, 300);
}

TEST_F(VehicleSceneTest, CameraViewsFollowTheCarAndWrap) {
  auto* target = car->AddComponent<VehicleCameraTarget>();
  GameObject* camera = GameObject::Create("Camera");
  auto* chase = camera->AddComponent<VehicleCameraController>();
  target->customViewIndex = 7;  // past the last view: wraps
  chase->SetTarget(target);
  EXPECT_EQ(chase->customViewIndex, 7);
  EXPECT_EQ(chase->CurrentView(), VehicleCameraController::View::Hood);
  chase->customViewIndex = 0;
  chase->MoveToTarget();
  const Vec3 carPos = car->GetTransform().Position();
  const Vec3 cam = camera->GetTransform().Position();
  EXPECT_LT(cam.z, carPos.z - 3);  // behind
  EXPECT_GT(cam.y, carPos.y + 1);  // above
  const Vec3 look = camera->GetTransform().Forward();
  EXPECT_GT(look.z, 0.8f);  // looking at the car
  // Driving away, the chase camera follows.
  input->externalThrottle = 1;
  Steps(150);
  EXPECT_LT(glm::length(camera->GetTransform().Position() - car->GetTransform().Position()), 12.0f);
  chase->customViewIndex = -2;  // negative indices wrap too
  EXPECT_EQ(chase->CurrentView(), VehicleCameraController::View::Driver);
}

TEST_F(VehicleSceneTest, EngineSoundFollowsRpmAndLoad) {
  auto* audio = car->AddComponent<VehicleAudio>();
  audio->baseRpm = 1600;
  audio->volumeAtRest = 0.4f;
  audio->volumeAtFullLoad = 0.7f;
  Steps(20);
  EXPECT_NEAR(audio->Pitch(), controller->Dynamics().EngineRpm() / 1600.0, 1e-3);
  EXPECT_LT(audio->Volume(), 0.5f);
  input->externalThrottle = 1;
  Steps(20);
  EXPECT_NEAR(audio->Volume(), 0.7f, 0.05f);
  audio->baseRpm = 0;  // no division by zero
  EXPECT_EQ(audio->Pitch(), 1.0f);
}

}  // namespace
}  // namespace mq
