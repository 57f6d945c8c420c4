#pragma once
// The data bus: 32-bit integer channels through which a car takes its driver inputs and
// reports its state. Input channels are written by input behaviours and read by the vehicle
// at the start of each simulation step; vehicle channels are written by the vehicle at the
// end of each step.
#include <array>
#include <cstdint>

namespace mq {

namespace InputChannel {
inline constexpr int Steering = 0;     // -10000 full left .. 10000 full right
inline constexpr int Throttle = 1;     // 0 .. 10000
inline constexpr int Brake = 2;        // 0 .. 10000
inline constexpr int Handbrake = 3;    // 0 .. 10000
inline constexpr int Clutch = 4;       // 0 released .. 10000 fully pressed (disengaged)
inline constexpr int ManualGear = 5;   // -1 reverse, 0 neutral, 1.. forward; clamped by the vehicle
inline constexpr int AutomaticGear = 6;
inline constexpr int GearShift = 7;
inline constexpr int Retarder = 8;
inline constexpr int Key = 9;          // ignition; unused by the dynamics
inline constexpr int Count = 10;
}  // namespace InputChannel

namespace VehicleChannel {
inline constexpr int Speed = 0;             // forward speed, m/s x 1000, signed
inline constexpr int EngineRpm = 1;         // rpm x 1000
inline constexpr int EngineTorque = 2;      // N·m x 1000 (net, at the crank)
inline constexpr int EngineLoad = 3;        // effective throttle x 1000
inline constexpr int ClutchLock = 4;        // clutch engagement x 1000
inline constexpr int EngineStalled = 5;     // 1 while stalled (possible only without idle control)
inline constexpr int AbsEngaged = 6;        // 1 while anti-lock is releasing a brake
inline constexpr int EnginePower = 7;       // watts (net, at the crank); reset by tuning
inline constexpr int TcsEngaged = 8;        // 1 while traction control cuts torque
inline constexpr int Acceleration = 9;      // forward acceleration, m/s² x 1000
inline constexpr int LateralAcceleration = 10;  // m/s² x 1000, positive to the right
inline constexpr int GearboxGear = 11;      // engaged gear: -1 reverse, 0 neutral, 1.. forward
inline constexpr int GearShifting = 12;     // 1 during a gear change
inline constexpr int DrivenWheelSlip = 13;  // largest driven-wheel slip ratio x 1000
inline constexpr int Count = 16;
}  // namespace VehicleChannel

class DataBus {
 public:
  static constexpr int kInputGroup = 0;
  static constexpr int kVehicleGroup = 1;

  // Reads 0 for an unknown group or index; writes to one are ignored.
  std::int32_t Get(int group, int index) const {
    if (group == kInputGroup && index >= 0 && index < InputChannel::Count) return input[index];
    if (group == kVehicleGroup && index >= 0 && index < VehicleChannel::Count) return vehicle[index];
    return 0;
  }
  void Set(int group, int index, std::int32_t value) {
    if (group == kInputGroup && index >= 0 && index < InputChannel::Count) input[index] = value;
    if (group == kVehicleGroup && index >= 0 && index < VehicleChannel::Count) vehicle[index] = value;
  }
  std::int32_t Input(int index) const { return Get(kInputGroup, index); }
  void SetInput(int index, std::int32_t value) { Set(kInputGroup, index, value); }
  std::int32_t Vehicle(int index) const { return Get(kVehicleGroup, index); }
  void SetVehicle(int index, std::int32_t value) { Set(kVehicleGroup, index, value); }

 private:
  std::array<std::int32_t, InputChannel::Count> input{};
  std::array<std::int32_t, VehicleChannel::Count> vehicle{};
};

}  // namespace mq
