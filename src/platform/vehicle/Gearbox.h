#pragma once
// The gearbox: the engaged gear, gear changes (a pause without drive) and, in an automatic,
// when to change (see GearboxSettings).
#include "platform/vehicle/VehicleTypes.h"

namespace mq::vehicle {

class Gearbox {
 public:
  // First gear in an automatic, neutral in a manual; no change under way.
  void Reset(bool automatic);

  struct Inputs {
    int requestedGear = 0;  // the manual-gear input, already bounded
    double throttle = 0;
    double engineRpm = 0;
    double drivenCarrierOmega = 0;  // mean spin of the first driven axle's wheels, rad/s
    double clutchEngagement = 0;
    double forwardSpeed = 0;  // m/s
  };
  void Update(const VehicleSettings& settings, const Inputs& in, double dt);

  // Overall ratio from the engine to the first driven axle's carrier in the engaged gear
  // (negative in reverse, 0 in neutral).
  double Ratio(const VehicleSettings& settings) const { return RatioOf(settings, gear); }
  static double RatioOf(const VehicleSettings& settings, int gear);

  int Gear() const { return gear; }  // -1 reverse, 0 neutral, 1.. forward
  double ShiftTimer() const { return shiftTimer; }  // s of the change left
  bool Shifting() const { return shiftTimer > 0; }
  bool DriveEngaged() const { return shiftTimer <= 0 && gear != 0; }

 private:
  void ShiftTo(const VehicleSettings& settings, int to);

  int gear = 0;
  double shiftTimer = 0;
  double sinceShift = 10;
};

}  // namespace mq::vehicle
