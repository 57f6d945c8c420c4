#pragma once
// The vehicle controller: the component that runs a car's dynamics on the rigid body of its
// object. Every physics step, before the world integrates the bodies, it
//   1. calls UpdateVehicle() on every enabled vehicle behaviour of the car (its object and
//      descendants), in hierarchy order: input components write the data bus here;
//   2. steps the dynamics against the body (wheel rays cast into the physics world, the body's
//      own colliders never hit) and writes the body's new velocity;
// and every frame (LateUpdate) it places the visible wheels and calipers from the wheel poses.
//
// Without a rigid body on its object, or without a physics world, it does nothing. A kinematic
// body (a copy moved by the network) still runs inputs, steering, gearbox, engine and wheel
// spin from its motion, and applies no force.
//
// Setting a car up: put a Rigidbody (the body's mass, without the wheels), the colliders, this
// controller and a VehicleStandardInput on the car's object; set `centerOfMass`; fill
// Settings() (every field may change at any time, the next step uses it):
//   engine.*                 torque curve points and biases, inertia, losses, limiter, idle control
//   clutch.maxTorqueTransfer, gearbox.{forwardRatios, reverseRatio, shiftTime, automatic,
//                            neutralRpm, firstGearRpm, gearDownRpm, gearUpRpm}
//   driveline                rear drive: first axle 1, second 0, TorqueSplitter with 0 preload and 0
//                            stiffness; front drive: first 0, second 1, the same splitter; four-wheel
//                            drive: first 1, second 0, CentreDifferential (open, gearRatio 1);
//                            axleDifferential type, preload and ramp angles; finalDriveRatio
//   steering                 maxSteerAngle, useAckermann, ackermannReference, toeAngle
//   wheels[i]                localPosition, localYaw (rear toe), contactCenter, radius, mass,
//                            springRate, damperRate, suspensionDistance, targetPosition,
//                            suspensionAnchor
//   tires[axle], antiRollBars[axle] (stiffness, rigidity), aeroSurfaces[axle], brakes, abs, tcs
// and point wheelTransforms / caliperTransforms at the visible wheels. The standard input's
// external values and pedal mode drive it; ClearBindings() leaves only the external values.
#include <array>
#include <memory>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/vehicle/VehicleDynamics.h"

namespace mq {

class Rigidbody;
class PhysicsWorld;

class VehicleController : public Component {
 public:
  VehicleController();
  ~VehicleController() override;

  VehicleDynamics& Dynamics() { return dynamics; }
  const VehicleDynamics& Dynamics() const { return dynamics; }
  VehicleSettings& Settings() { return dynamics.Settings(); }
  DataBus& Bus() { return dynamics.Bus(); }

  // Centre of mass in the car's frame; written to the rigid body whenever it changes.
  Vec3 centerOfMass{0.0f, 0.465f, 0.12f};

  // The transforms the visible wheels follow: the tire (spin, steer, travel) and the caliper
  // (steer and travel, no spin), per wheel. Either may be empty. The tire's tilt relative to the
  // car (camber, set on its parent) is kept; its yaw comes from the steering and toe.
  std::array<Ref<GameObject>, 4> wheelTransforms{};
  std::array<Ref<GameObject>, 4> caliperTransforms{};

  // Wheel layers the wheel rays ignore (bit per layer), in addition to the car's own colliders
  // and every trigger.
  std::uint32_t wheelRayIgnoreLayers = 0;

  // Steps run so far (tests and tools).
  std::uint64_t StepCount() const { return stepCount; }
  // Runs one step of `dt` now (the physics world's step listener calls this).
  void SimulationStep(float dt);
  // Places the wheel and caliper transforms from the current wheel poses.
  void UpdateWheelTransforms();

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void LateUpdate() override;

 private:
  void Attach();
  void Detach();

  VehicleDynamics dynamics;
  PhysicsWorld* world = nullptr;
  int listener = 0;
  std::uint64_t stepCount = 0;
  Vec3 appliedCenterOfMass{1e30f};
};

}  // namespace mq
