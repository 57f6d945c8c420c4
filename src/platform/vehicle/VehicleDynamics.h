#pragma once
// The vehicle dynamics core: engine, clutch, gearbox, driveline with differentials, steering,
// four wheels with suspension and tires, anti-roll bars, aerodynamics, brakes and driving aids.
// Plain C++: it talks to its body only through IChassis, so it runs on a Bullet body in the
// game and on a bare integrator in tests and tools.
//
// One Step(dt) (normally the 0.02 s physics step) runs these stages in order (VehicleDynamics.cpp
// reads top to bottom in the same order; each stage has its own file):
//   1. inputs are read from the data bus; steering angles (Ackermann, toe) and the gearbox logic
//      are updated (Gearbox);
//   2. each wheel casts a ray along its suspension axis to find the ground (Suspension);
//   3. gravity and aerodynamic forces act on the body's velocity (Aero);
//   4. suspension, bump stops and anti-roll bars are solved together as soft constraints over
//      the whole step (Suspension: implicit springs and dampers, stable for any rate and
//      consistent with the body integrator that moves the body by the new velocity); compression
//      is measured along the car's up axis and the ground reacts along its normal;
//   5. the step is split into sub-steps (at least 500 Hz, `minSubStepRate`); in each:
//      a. the engine: throttle after traction control, idle control, rev limiter, stall;
//      b. the clutch, or the torque converter of an automatic (fluid coupling with torque
//         multiplication and lock-up) (Clutch);
//      c. the tire forces at the slip of every wheel and their slip stiffness (Tires);
//      d. brakes, then the driveline solve: engine, clutch, gearbox, differentials, couplings and
//         brakes as one system of velocity constraints (projected Gauss-Seidel) over the engine
//         and the four wheels, the wheel spin implicit against the tire's slip stiffness
//         (Driveline);
//      e. the tire forces act on the body, clamped so that no sub-step can reverse the slip they
//         act against, and at walking pace holding the car still (static friction) within the
//         friction limit (Tires);
//      f. anti-lock brakes and traction control (Aids); the wheels turn;
//   6. the body's velocity is written back and the vehicle channels of the data bus updated.
//
// Frames: the car's own frame has X right, Y up, Z forward. Angles at the API are degrees.
// Wheels are ordered front-left, front-right, rear-left, rear-right; axle 0 is the front.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/vehicle/Aids.h"
#include "platform/vehicle/BodyMotion.h"
#include "platform/vehicle/Chassis.h"
#include "platform/vehicle/Clutch.h"
#include "platform/vehicle/DataBus.h"
#include "platform/vehicle/Gearbox.h"
#include "platform/vehicle/Suspension.h"
#include "platform/vehicle/Tires.h"
#include "platform/vehicle/VehicleTypes.h"

namespace mq {

class VehicleDynamics {
 public:
  explicit VehicleDynamics(const VehicleSettings& settings = VehicleSettings::Default());

  // Settings may be edited at any time; the next step uses them. Invalid numbers (NaN,
  // infinities, negative rates) are replaced by safe values when the step reads them.
  VehicleSettings& Settings() { return settings; }
  const VehicleSettings& Settings() const { return settings; }

  DataBus& Bus() { return bus; }
  const DataBus& Bus() const { return bus; }

  void Step(IChassis& chassis, double dt);
  // A step for a body moved by someone else (a remote copy): inputs, steering, gearbox and
  // engine run as usual, the wheels roll with the body's forward speed and rest on their
  // springs, and no force is applied.
  void StepKinematic(const DVec3& velocity, const DQuat& rotation, double dt);
  // Puts engine, gearbox, wheels and aids back to rest (engine at idle, first gear in an
  // automatic, neutral in a manual).
  void Reset();

  // State.
  double EngineRpm() const { return engine.omega / kRpmToRadPerSec; }
  double EngineTorque() const { return engine.torque; }  // net, at the crank
  double EnginePower() const { return engine.torque * engine.omega; }
  double Throttle() const { return engine.throttle; }
  double ClutchEngagement() const { return clutchEngagement; }
  int Gear() const { return gearbox.Gear(); }  // -1 reverse, 0 neutral, 1.. forward
  bool IsShifting() const { return gearbox.Shifting(); }
  bool IsStalled() const { return engine.stalled; }
  int GearCount() const { return static_cast<int>(forwardRatios.size()); }
  double Speed() const { return forwardSpeed; }  // m/s along the car's forward axis
  double LateralSpeed() const { return lateralSpeed; }  // m/s to the car's right
  double MaxSpeedInGear(int gear) const;
  bool AbsActive() const { return aids.AbsActive(); }
  bool TcsActive() const { return aids.TcsActive(); }
  const WheelState& Wheel(int i) const { return wheelStates[i]; }
  WheelPose GetWheelPose(int i) const;
  int SubStepsFor(double dt) const;
  // Steer input actually applied (-1..1) and the resulting angle of each front wheel.
  double SteerInput() const { return input.steer; }

 private:
  // The engine's running state.
  struct EngineState {
    double omega = 0;     // rad/s
    double torque = 0;    // net, N·m
    double throttle = 0;  // after the aids, idle control and limiter
    bool limiterCut = false;
    bool stalled = false;
  };
  // The driver's inputs of this step (0..1, steer -1..1).
  struct Inputs {
    double steer = 0, throttle = 0, brake = 0, handbrake = 0, clutch = 0;
    int requestedGear = 0;
  };

  // Stages of a step, in order.
  void ReadInputs();
  void UpdateSteering();
  void UpdateGearbox(double dt);
  void StepDrive(vehicle::BodyMotion& body, const vehicle::WheelContacts& contacts, double hs);
  void StepEngine(double rpm, double hs);
  vehicle::Coupling StepCoupling(double rpm, double hs);
  double ApplyBrakes(int wheel);
  void WriteBack(IChassis& chassis, const ChassisState& cs, vehicle::BodyMotion& body, const DVec3& startVelocity,
                 double dt);
  void WriteOutputs(const DVec3& accel, const DMat3& rot);

  double CurrentRatio() const { return gearbox.Ratio(live); }
  // Mean spin of an axle's wheels (its differential's carrier), rad/s.
  double CarrierOmega(int axle) const;
  bool UsesConverter() const;
  VehicleSettings Sanitized() const;

  VehicleSettings settings;
  VehicleSettings live;  // sanitized copy used during a step
  DataBus bus;
  std::vector<double> forwardRatios;

  Inputs input;
  EngineState engine;
  vehicle::Gearbox gearbox;
  double clutchEngagement = 0;  // of the clutch, or the converter's speed ratio
  vehicle::TorqueConverter converter;
  double transmittedTorque = 0;  // through the clutch or converter, last sub-step
  std::array<double, 2> axleInputTorque{0, 0};  // torque into each axle's differential
  vehicle::DrivingAids aids;

  std::array<WheelState, 4> wheelStates{};
  std::array<double, 2> peakSlip{1.34, 1.34};
  double forwardSpeed = 0;
  double lateralSpeed = 0;
};

}  // namespace mq
