#pragma once
// What joins the engine to the gearbox: a friction clutch (pedal or automatic engagement) or, in
// an automatic gearbox, a torque converter. Each gives the driveline solve the torque the joint
// can carry in this sub-step (its capacity) and, for the converter, the torque multiplication on
// the gearbox side.
#include "platform/vehicle/VehicleTypes.h"

namespace mq::vehicle {

struct Coupling {
  double capacity = 0;     // N·m the joint can carry (the clutch slips beyond it)
  double torqueRatio = 1;  // gearbox-side torque per engine-side torque
  double engagement = 0;   // 0 open .. 1 closed (the converter reports its speed ratio)
};

// The state of the joint during a sub-step.
struct CouplingInput {
  double engineOmega = 0;   // rad/s, after this sub-step's engine torque
  double engineRpm = 0;     // at the start of the sub-step
  double gearboxOmega = 0;  // gearbox input speed seen from the driven wheels, rad/s (signed)
  bool driveEngaged = false;  // a gear is in and no change is under way
  int gear = 0;
  double throttle = 0;     // pedal, 0..1
  double clutchPedal = 0;  // 0..1, opens the joint
  double engagement = 0;   // the joint's engagement after the last sub-step
  double hs = 0;           // sub-step, s
};

class FrictionClutch {
 public:
  // The automatic clutch closes as the faster of its two sides passes idle: pulling away the
  // engine speed closes it, rolling in gear the gearbox speed does (the engine is then pulled up
  // to it rather than slipping the clutch). After a change it closes over a tenth of a second.
  static Coupling Couple(const ClutchSettings& clutch, double idleRpm, const CouplingInput& in);
};

class TorqueConverter {
 public:
  // Sizes the fluid coupling for the engine: at full throttle against a held turbine the engine
  // settles at the stall speed, where its full-load torque equals the impeller's.
  void Configure(const ClutchSettings& clutch, const EngineSettings& engine);
  // Opens the lock-up clutch.
  void Reset() { locked = false; }
  bool Locked() const { return locked; }

  // Impeller torque of the fluid coupling (N·m, positive while the engine drives the turbine,
  // negative on overrun, where the roles of the two sides swap): it grows with the square of the
  // faster side's speed, holds up to a 60 % speed ratio and fades to nothing at 100 %.
  double FluidTorque(double engineOmega, double turbineOmega) const;
  // Torque multiplication at a speed ratio (turbine / engine) while the engine drives: the
  // torque ratio at a standstill, falling linearly to 1 at the coupling point.
  double TorqueRatio(double speedRatio) const;

  // Lock-up once the turbine has nearly caught up with the engine in a forward gear (above 92 %
  // of engine speed, on throttle, 1200 rpm over idle); open again when it falls behind (below
  // 80 %), the engine nears idle, or the gears change. Locked, it carries maxTorqueTransfer.
  Coupling Couple(const CouplingInput& in);

 private:
  ClutchSettings settings{};
  double idleRpm = 800;
  double capacity = 0;  // impeller torque per (rad/s)²
  bool locked = false;
};

}  // namespace mq::vehicle
