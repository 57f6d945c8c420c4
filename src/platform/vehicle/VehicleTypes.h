#pragma once
// The vehicle's settings (what a tuning record sets) and the per-wheel state the dynamics report,
// shared by the dynamics and their stages. Frames: the car's own frame has X right, Y up, Z
// forward; angles are degrees. Wheels are ordered front-left, front-right, rear-left, rear-right;
// axle 0 is the front.
#include <array>
#include <vector>

#include "platform/vehicle/Chassis.h"
#include "platform/vehicle/Engine.h"
#include "platform/vehicle/TireCurve.h"

namespace mq {

struct ClutchSettings {
  double maxTorqueTransfer = 400;  // N·m the fully engaged clutch transmits before slipping
  // Automatic clutch: engagement follows engine speed from idle (open) to idle + this many rpm
  // (closed), so the car pulls away and stops without stalling; the pedal can only open it
  // further.
  bool automatic = true;
  double engagementRpmRange = 3000;
  // An automatic gearbox with the automatic clutch drives through a torque converter instead:
  // a fluid coupling whose impeller torque grows with the square of engine speed (up to a 60 %
  // speed ratio, then fading to nothing as the turbine catches up), sized so
  // that at full throttle against a held turbine the engine stalls at converterStallRpm; below
  // the coupling point (turbine / engine speed) the turbine torque is multiplied, by up to
  // converterTorqueRatio at a standstill. Once the turbine has caught up (above 92 % of
  // engine speed, in a forward gear, on throttle) the lock-up clutch closes with
  // maxTorqueTransfer.
  bool torqueConverter = true;
  double converterStallRpm = 2600;
  double converterTorqueRatio = 2.0;
  double converterCouplingPoint = 0.85;
};

struct GearboxSettings {
  std::vector<double> forwardRatios{3.626, 2.188, 1.541, 1.213, 1.0, 0.767};
  double reverseRatio = 3.4;  // magnitude; reverse turns the output backwards
  double shiftTime = 0.2;     // s without drive during a change
  // Automatic shifting: the manual-gear input selects reverse (-1) or drive (any other value).
  // In drive it changes up above gearUpRpm and down below gearDownRpm, but never into a gear
  // where the engine would land beyond the other shift point (so with points closer together
  // than a ratio step it shifts up later or down earlier instead of hunting); standing still
  // with the throttle released it drops to neutral once the engine falls to neutralRpm, and
  // takes first gear again when the throttle is pressed or the engine exceeds firstGearRpm.
  bool automatic = true;
  double neutralRpm = 800;
  double firstGearRpm = 1000;
  double gearDownRpm = 2500;
  double gearUpRpm = 7500;
};

enum class DifferentialType { Open = 0, Locked = 1, LimitedSlipClutchPack = 2 };

struct DifferentialSettings {
  DifferentialType type = DifferentialType::Open;
  // Clutch-pack limited slip: locking torque = preload + share x |input torque|, with
  // share = (90 - ramp) / 90 (0 at a 90 degree ramp, 1 = fully locked at 0 degrees), the power
  // ramp applying while the input drives and the coast ramp while it brakes.
  double preload = 0;              // N·m
  double powerRampAngle = 90;      // degrees
  double coastRampAngle = 90;      // degrees
  double gearRatio = 1.0;          // reduction of this differential (centre differential)
};

enum class AxleCoupling { TorqueSplitter = 0, CentreDifferential = 1 };

struct DrivelineSettings {
  int firstDrivenAxle = 1;   // the axle the gearbox drives directly
  int secondDrivenAxle = 0;  // -1: none
  AxleCoupling coupling = AxleCoupling::TorqueSplitter;
  // Torque splitter (first axle driven, second joined by a clutch): its transfer torque is
  // preload + stiffness x |speed difference between the axles, rad/s|. 0 and 0 drive only the
  // first axle.
  double splitterPreload = 0;
  double splitterStiffness = 0;
  DifferentialSettings centreDifferential{};  // type and gear ratio of the centre differential
  DifferentialSettings axleDifferential{};    // the differential of every driven axle
  double finalDriveRatio = 4.1;
  // Share of the engine's drive torque that reaches the wheels through the gears and the
  // differentials (typically 0.9-0.95 for a rear-driven manual); the rest is lost as heat.
  double efficiency = 0.93;
};

struct SteeringSettings {
  double maxSteerAngle = 35;  // degrees at full lock of the average front wheel
  bool useAckermann = true;
  // Reference point of the Ackermann geometry in the car's frame (normally on the rear axle):
  // both front wheels point at a centre of turn on the line through it, square to the car.
  DVec3 ackermannReference{0, 0, -1.265};
  double toeAngle = 0;  // degrees, toe-in positive, both steered wheels
};

struct WheelSettings {
  // Wheel centre, car frame, with the spring at its target position.
  DVec3 localPosition{0.75, 0.31, 1.3};
  double localYaw = 0;  // degrees (rear toe is set here)
  // Offset of the contact centre from localPosition in the wheel's frame (its lateral part
  // moves the contact patch to the tire's middle).
  DVec3 contactCenter{0.0};
  double radius = 0.312;
  double mass = 19;            // kg; spin inertia 0.5 x mass x radius² (plus hub)
  double springRate = 40000;   // N/m
  double damperRate = 2200;    // N·s/m
  double suspensionDistance = 0.11;  // m of travel
  // Fraction of the travel below the rest position: the car sits with this fraction of travel
  // in rebound and (1 - targetPosition) in bump. The spring is preloaded by the wheel's share
  // of the car's weight so that the rest position does not move with the spring rate.
  double targetPosition = 0.5;
  // Height at which the tire forces act on the body, from the wheel centre (0) to the contact
  // patch (1); 1 transfers load exactly as the tire forces demand.
  double suspensionAnchor = 1.0;
  // Radial stiffness of the tire (N/m): near full droop the spring's preload never exceeds it
  // times the wheel's compression, so a wheel's load fades out smoothly as it lifts.
  double tireStiffness = 250000;
  bool steerable = false;
};

struct AntiRollBarSettings {
  // Roll stiffness as a multiple of the axle's mean spring rate (0 = no bar).
  double stiffness = 0.1;
  // Damping of the bar as a fraction of its critical damping.
  double rigidity = 0.5;
};

struct AeroSurfaceSettings {
  DVec3 localPosition{0, 0.5, 0};
  double area = 2.0;  // reference (frontal) area, m²
  double dragCoefficient = 0.15;
  double downforceCoefficient = 0.03;
};

struct BrakeSettings {
  // Each front wheel brakes with up to maxBrakeTorque x brakeBias and each rear wheel with
  // maxBrakeTorque x (1 - brakeBias); the handbrake acts on the rear wheels with
  // handbrakeTorque each.
  double maxBrakeTorque = 2000;
  double brakeBias = 0.7;
  double handbrakeTorque = 2000;
};

struct AbsSettings {
  bool enabled = true;
  // The brake of a wheel is released while its slip ratio exceeds the tire's peak slip ratio
  // by more than this (0: at the peak, the strongest setting).
  double minSlipOffset = 0.2;
};

struct TcsSettings {
  bool enabled = true;
  // Share of the engine torque traction control may take away once a driven wheel slips past
  // the tire's peak (0.1 weak .. 1 full authority).
  double ratio = 0.5;
};

enum class PedalMode { SeparateThrottleBrake = 0, AutomaticForwardReverse = 1 };

struct VehicleSettings {
  EngineSettings engine{};
  ClutchSettings clutch{};
  GearboxSettings gearbox{};
  DrivelineSettings driveline{};
  SteeringSettings steering{};
  std::array<WheelSettings, 4> wheels{};
  std::array<TireCurve, 2> tires{};  // per axle
  std::array<AntiRollBarSettings, 2> antiRollBars{};
  std::array<AeroSurfaceSettings, 2> aeroSurfaces{};
  BrakeSettings brakes{};
  AbsSettings abs{};
  TcsSettings tcs{};
  // Tire load sensitivity: friction scales by (nominalLoad / load)^loadSensitivity, bounded.
  double tireNominalLoad = 3000;  // N
  double tireLoadSensitivity = 0.2;  // passenger tires lose about 10 % of their friction from 3 to 5 kN
  double rollingResistance = 0.012;  // coefficient of the tire's rolling drag
  double airDensity = 1.225;         // kg/m³
  double minSubStepRate = 500;       // Hz

  // A typical 1160 kg front-engined, rear-driven coupé with a 200 hp engine.
  static VehicleSettings Default();
};

struct WheelState {
  bool grounded = false;
  DVec3 contactPoint{0.0};
  DVec3 contactNormal{0, 1, 0};
  double surfaceFriction = 1;
  double compression = 0;      // m from full droop (0) to full bump (suspensionDistance)
  double load = 0;             // N normal force on the ground
  double angularVelocity = 0;  // rad/s, positive rolling forward
  double spinAngle = 0;        // degrees, wrapped to [0, 360)
  double steerAngle = 0;       // degrees, including toe
  double slipRatio = 0;        // (omega r - v) / |v|
  double slipAngle = 0;        // degrees
  double combinedSlip = 0;     // curve slip s
  double longitudinalForce = 0;  // N, along the wheel
  double lateralForce = 0;       // N, to the wheel's right
  double driveTorque = 0;        // N·m from the driveline (last sub-step)
  double brakeTorque = 0;        // N·m applied (after ABS)
  bool absReleasing = false;
};

// Where the visible wheel and caliper of a wheel stand in the car's frame.
struct WheelPose {
  DVec3 position{0.0};  // wheel centre, travel included
  DQuat wheelRotation{1, 0, 0, 0};    // yaw (steer, toe) then spin about the axle
  DQuat caliperRotation{1, 0, 0, 0};  // yaw only
};

}  // namespace mq
