#pragma once
// The driveline solve: the engine and the four wheels, joined by velocity constraints that are
// solved together by projected Gauss-Seidel in each sub-step. The rows, in order: the axle
// differentials of the driven axles (locked or limited-slip; an open one needs no row), the
// coupling between two driven axles (torque splitter or centre differential), the clutch or
// converter between the engine and the gearbox, and the brakes with rolling resistance at each
// wheel. Each row carries at most its torque times the sub-step.
#include <array>

#include "platform/vehicle/VehicleTypes.h"

namespace mq::vehicle {

class Differential {
 public:
  // Torque (N·m) the differential holds between its two outputs before they turn apart: 0 for
  // an open one, kInfinite for a locked one; a clutch-pack limited slip locks with
  // preload + share x |input torque|, share = (90 - ramp) / 90, the power ramp applying while
  // the input drives the carrier (input torque and carrier speed of one sign) and the coast ramp
  // while it brakes it. A 0 degree ramp locks fully.
  static double LockingTorque(const DifferentialSettings& diff, double inputTorque, double carrierOmega);
};

struct DrivelineWheel {
  double omega = 0;      // spin at the start of the sub-step, rad/s
  double inertia = 1;    // kg·m², stiffened by the tire (implicit spin)
  double radius = 0.3;   // m
  double tireForce = 0;  // N the road puts on the tire along the wheel at the start of the sub-step
  double brakeCapacity = 0;  // N·m of brake and rolling resistance
  bool braked = false;       // a brake acts (not only rolling resistance)
};

struct DrivelineProblem {
  double hs = 0;  // sub-step, s
  double engineOmega = 0, engineInertia = 0.5;
  std::array<DrivelineWheel, 4> wheels{};
  double ratio = 0;  // engine turns per driven carrier turn, signed (negative in reverse)
  double clutchCapacity = 0;  // N·m through the clutch or converter
  double torqueRatio = 1;     // converter multiplication on the gearbox side
  std::array<double, 2> axleInputTorque{0, 0};  // into each axle's differential, last sub-step
};

struct DrivelineSolution {
  double engineOmega = 0;
  std::array<double, 4> wheelOmega{};
  // Torque reaching each wheel through the clutch and the coupling (the differentials' own
  // locking torque is internal to an axle).
  std::array<double, 4> driveTorque{};
  // Total torque of the driveline's joints on each wheel: drive plus the differential's locking.
  std::array<double, 4> wheelTorque{};
  double transmittedTorque = 0;  // through the clutch or converter, positive while the engine drives
  std::array<double, 2> axleInputTorque{0, 0};
  std::array<bool, 4> wheelHeld{};  // held still by its brake within its capacity
};

DrivelineSolution SolveDriveline(const DrivelineSettings& driveline, const DrivelineProblem& problem);

}  // namespace mq::vehicle
