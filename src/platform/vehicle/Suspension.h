#pragma once
// Ground contact and suspension: each wheel finds the ground with a ray along its suspension
// axis; springs, dampers, bump stops and anti-roll bars are then solved together as soft
// constraints over the whole step (implicit springs and dampers: stable for any rate, and
// consistent with the body integrator that moves the body by the new velocity). Compression is
// measured along the car's up axis and the ground reacts along its normal. The result is each
// wheel's compression and its load on the ground.
#include <array>

#include "platform/vehicle/BodyMotion.h"
#include "platform/vehicle/VehicleTypes.h"

namespace mq::vehicle {

// One wheel's contact with the ground during a step.
struct WheelContact {
  DVec3 center{0.0};   // wheel centre on the suspension axis, world
  DVec3 patch{0.0};    // contact point
  DVec3 forceAt{0.0};  // where tire forces act
  double x = 0;        // compression
  double preload = 0;  // N
  DVec3 n{0, 1, 0};    // ground normal: the direction the ground pushes the car
  double springImpulse = 0, bumpImpulse = 0, barImpulse = 0;
  double kInv = 0;  // inverse effective mass at the wheel along n
};
using WheelContacts = std::array<WheelContact, 4>;

// Casts every wheel's ray and fills its contact and the ground fields of its state (grounded,
// contact point and normal, surface friction, compression; a wheel in the air is cleared).
void FindGround(IChassis& chassis, const BodyMotion& body, const DVec3& gravity,
                const std::array<WheelSettings, 4>& wheels, std::array<WheelState, 4>& states,
                WheelContacts& contacts);

// Solves springs, dampers, bump stops and anti-roll bars over dt, applying their impulses to the
// body, and sets each grounded wheel's load.
void SolveSuspension(BodyMotion& body, const std::array<WheelSettings, 4>& wheels,
                     const std::array<AntiRollBarSettings, 2>& bars, std::array<WheelState, 4>& states,
                     WheelContacts& contacts, double dt);

}  // namespace mq::vehicle
