/*
 * Compares two sets of vehicle settings member by member and without tolerance, to show that two
 * ways of building them give identical results. The checks are EXPECT_EQ, so a mismatch does not
 * end the comparison and one run reports every difference it meets. Two NaNs also count as
 * different, so settings that hold one never match. The members are written out by hand: one added
 * to the settings is compared only once it has a line here.
 */
#pragma once
// Every field of the dynamics' settings, compared one by one: a difference names the field.
#include <gtest/gtest.h>

#include <string>

#include "platform/vehicle/VehicleDynamics.h"

namespace cartest {

inline void ExpectSame(const mq::VehicleSettings& a, const mq::VehicleSettings& b) {
// A macro, because the field's name is needed twice: as code for both sides and, through #field,
// as text for the message. SAME_(engine.idleRpm) reports "engine.idleRpm".
#define SAME_(field) EXPECT_EQ(a.field, b.field) << #field
// Expands to three separate statements, so it must not be the unbraced body of an if or a loop:
// only the x comparison would belong to it.
#define SAME_V_(field) \
  SAME_(field.x);      \
  SAME_(field.y);      \
  SAME_(field.z)
  SAME_(engine.idleRpm); SAME_(engine.idleRpmTorque); SAME_(engine.idleRpmCurveBias); SAME_(engine.peakRpm);
  SAME_(engine.peakRpmTorque); SAME_(engine.peakRpmCurveBias); SAME_(engine.maxRpm); SAME_(engine.maxRpmTorque);
  SAME_(engine.maxRpmCurveBias); SAME_(engine.inertia); SAME_(engine.frictionTorque); SAME_(engine.rotationalFriction);
  SAME_(engine.viscousFriction); SAME_(engine.idleControl); SAME_(engine.revLimiter); SAME_(engine.revLimiterDrop);
  SAME_(clutch.maxTorqueTransfer); SAME_(clutch.automatic); SAME_(clutch.engagementRpmRange);
  SAME_(clutch.torqueConverter); SAME_(clutch.converterStallRpm); SAME_(clutch.converterTorqueRatio);
  SAME_(clutch.converterCouplingPoint);
  SAME_(gearbox.forwardRatios); SAME_(gearbox.reverseRatio); SAME_(gearbox.shiftTime); SAME_(gearbox.automatic);
  SAME_(gearbox.neutralRpm); SAME_(gearbox.firstGearRpm); SAME_(gearbox.gearDownRpm); SAME_(gearbox.gearUpRpm);
  SAME_(driveline.firstDrivenAxle); SAME_(driveline.secondDrivenAxle); SAME_(driveline.coupling);
  SAME_(driveline.splitterPreload); SAME_(driveline.splitterStiffness); SAME_(driveline.finalDriveRatio);
  SAME_(driveline.efficiency);
  for (int which = 0; which < 2; ++which) {
    // Both differentials have the same type, so one block serves them; the two references must
    // pick the same one from each side.
    const mq::DifferentialSettings& x = which == 0 ? a.driveline.centreDifferential : a.driveline.axleDifferential;
    const mq::DifferentialSettings& y = which == 0 ? b.driveline.centreDifferential : b.driveline.axleDifferential;
    EXPECT_EQ(x.type, y.type);
    EXPECT_EQ(x.preload, y.preload);
    EXPECT_EQ(x.powerRampAngle, y.powerRampAngle);
    EXPECT_EQ(x.coastRampAngle, y.coastRampAngle);
    EXPECT_EQ(x.gearRatio, y.gearRatio);
  }
  SAME_(steering.maxSteerAngle); SAME_(steering.useAckermann); SAME_V_(steering.ackermannReference);
  SAME_(steering.toeAngle);
  // The message text would read wheels[i] for all four wheels, so the trace supplies the number.
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE("wheel " + std::to_string(i));
    SAME_V_(wheels[i].localPosition); SAME_(wheels[i].localYaw); SAME_V_(wheels[i].contactCenter);
    SAME_(wheels[i].radius); SAME_(wheels[i].mass); SAME_(wheels[i].springRate); SAME_(wheels[i].damperRate);
    SAME_(wheels[i].suspensionDistance); SAME_(wheels[i].targetPosition); SAME_(wheels[i].suspensionAnchor);
    SAME_(wheels[i].tireStiffness); SAME_(wheels[i].steerable);
  }
  // Index 0 is the front axle and 1 the rear, for the tyres, the anti-roll bars and the aero
  // surfaces alike.
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE("axle " + std::to_string(i));
    SAME_(tires[i].a); SAME_(tires[i].b); SAME_(tires[i].c); SAME_(tires[i].d); SAME_(tires[i].e);
    SAME_(antiRollBars[i].stiffness); SAME_(antiRollBars[i].rigidity);
    SAME_V_(aeroSurfaces[i].localPosition); SAME_(aeroSurfaces[i].area); SAME_(aeroSurfaces[i].dragCoefficient);
    SAME_(aeroSurfaces[i].downforceCoefficient);
  }
  SAME_(brakes.maxBrakeTorque); SAME_(brakes.brakeBias); SAME_(brakes.handbrakeTorque);
  SAME_(abs.enabled); SAME_(abs.minSlipOffset); SAME_(tcs.enabled); SAME_(tcs.ratio);
  SAME_(tireNominalLoad); SAME_(tireLoadSensitivity); SAME_(rollingResistance); SAME_(airDensity); SAME_(minSubStepRate);
#undef SAME_V_
#undef SAME_
}

}  // namespace cartest
