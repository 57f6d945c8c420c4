#pragma once
// A stand-alone body for the vehicle dynamics: a rigid-body integrator on analytic ground
// (a plane of any grade, optionally with a bump strip), for tools and tests that run a car
// without a physics world. The body is a box that collides with the ground at its corners.
#include <memory>

#include "platform/vehicle/Chassis.h"

namespace mq {

class TestGround {
 public:
  virtual ~TestGround() = default;
  // Height of the surface below (x, z) and its normal there.
  virtual double Height(double x, double z) const = 0;
  virtual DVec3 Normal(double x, double z) const = 0;
  virtual double Friction(double /*x*/, double /*z*/) const { return 1.0; }
  bool Raycast(const DVec3& origin, const DVec3& direction, double length, WheelRayHit& hit) const;
};

// The plane y = grade * z (a grade of 0.2 climbs 20 % toward +z), with optional bumps: a
// sinusoidal strip of the given amplitude and wavelength across z between bumpStart and bumpEnd.
class PlaneGround : public TestGround {
 public:
  explicit PlaneGround(double grade = 0.0) : grade(grade) {}
  double grade;
  double friction = 1.0;
  double bumpAmplitude = 0, bumpWavelength = 1, bumpStart = 0, bumpEnd = 0;
  double Height(double x, double z) const override;
  DVec3 Normal(double x, double z) const override;
  double Friction(double, double) const override { return friction; }
};

class FreeChassis : public IChassis {
 public:
  explicit FreeChassis(std::shared_ptr<TestGround> ground = std::make_shared<PlaneGround>());

  DVec3 position{0, 0, 0};
  DQuat rotation{1, 0, 0, 0};
  DVec3 velocity{0.0};
  DVec3 angularVelocity{0.0};
  double mass = 1160;
  DVec3 inertia{1900, 2050, 470};  // pitch (x), yaw (y), roll (z)
  DVec3 centerOfMassLocal{0, 0.465, 0.12};
  DVec3 gravity{0, -9.81, 0};
  bool integratorAddsGravity = true;
  // Collision box of the body in the car frame.
  DVec3 boxCenter{0, 0.6, 0.05};
  DVec3 boxHalfExtents{0.85, 0.42, 2.1};
  std::shared_ptr<TestGround> ground;

  ChassisState ReadState() override;
  void WriteVelocity(const DVec3& linear, const DVec3& angular) override;
  bool CastWheelRay(const DVec3& origin, const DVec3& direction, double length, WheelRayHit& hit) override;

  // Advances the body by dt: gravity (if integratorAddsGravity), position and rotation from
  // the velocities, then collision of the box with the ground.
  void Integrate(double dt);
  DVec3 WorldCenterOfMass() const;
  // Places the car so that its frame origin stands on the ground at (x, z), heading along +z
  // tilted with the ground.
  void PlaceOnGround(double x, double z, double yawDegrees = 0);
  bool bodyTouchedGround = false;
};

}  // namespace mq
