#pragma once
// Tires: the force of a tire at its slip, and how it acts on wheel and body in a sub-step.
//
// Slip is measured where the tire forces act on the body: kappa = (omega r - vx) / |vx| along the
// wheel and tan(alpha) = vy / |vx| across it, both against at least 1 m/s. Their combined slip
// sigma = |(kappa, tan alpha)| reads the friction curve (TireCurve, in units of 10 % slip), and the
// force points against the combined slip, so sliding one way takes grip from the other (the
// friction circle). The wheel spin is integrated implicitly against the tire's longitudinal slip
// stiffness; the forces on the body are clamped so that no sub-step reverses the slip it acts
// against, and at walking pace they hold the car still (static friction) within the friction
// limit.
#include "platform/vehicle/BodyMotion.h"
#include "platform/vehicle/TireCurve.h"
#include "platform/vehicle/VehicleTypes.h"

namespace mq::vehicle {

// The tire model on its own.
struct TireForces {
  double fx = 0;  // N along the wheel (positive forward)
  double fy = 0;  // N to the wheel's right
  // Longitudinal slip stiffness: dFx / d(omega r), N per m/s of slip velocity (never negative).
  double kx = 0;
};

class TireModel {
 public:
  // Grip (the force at a friction coefficient of 1): the load, scaled by the load sensitivity
  // (nominalLoad / load)^sensitivity within 0.5..1.3, times the surface's friction.
  static double Grip(double load, double nominalLoad, double sensitivity, double surfaceFriction);
  // Forces at slip ratio sx and lateral slip sy (tan of the slip angle), for a tire of this grip
  // measured against the speed `den` (m/s, at least the slip floor).
  static TireForces Forces(const TireCurve& curve, double grip, double sx, double sy, double den);
};

// One tire's working values through a sub-step.
struct TirePatch {
  DVec3 f{0.0}, right{0.0};  // the wheel's heading and right on the ground
  double fx0 = 0, fy0 = 0;   // forces at the slip at the start of the sub-step
  double kx = 0;             // slip stiffness (TireForces::kx)
  double limit = 0;          // friction limit, N
  double inertia = 1;        // spin inertia, stiffened by the tire for the implicit step
  double omega0 = 0;         // wheel spin at the start of the sub-step
};

struct TireSettings {
  const TireCurve* curve = nullptr;
  double nominalLoad = 3000;
  double loadSensitivity = 0.2;
};

// Evaluates the tire of a wheel at its present slip (at `forceAt`) and reports its slip in
// the wheel state. A wheel in the air or without load keeps a patch with no force.
TirePatch EvaluateTire(const BodyMotion& body, const WheelSettings& wheel, WheelState& state,
                       const DVec3& forceAt, const TireSettings& tire, double hs);

// Applies the tire force for one sub-step of length hs, with the wheel at `omega` after the
// driveline's solve: clamps it against slip reversal, holds the patch at walking pace (a wheel
// held by its brake, whose capacity is `brakeCapacity`, also along its heading), limits it to
// the friction circle, applies it to the body and sets the wheel's spin and forces.
void ApplyTireForce(BodyMotion& body, const WheelSettings& wheel, WheelState& state, const TirePatch& patch,
                    const DVec3& forceAt, double omega, bool heldByBrake, double brakeCapacity, double hs);

}  // namespace mq::vehicle
