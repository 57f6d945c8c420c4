#pragma once
// GVehicleSetting: the complete tuning of one car. A plain record of 76 public fields in a fixed
// order; that order is also the order of its JSON keys and of its network codec. A freshly
// constructed record has every number 0, every flag false, both colours (0, 0, 0, 0), an empty
// SettingName and every enumeration at its value 0; a usable record comes from a preset, the
// store or the network.
//
// Units: metres, kilograms, newton-metres, degrees, seconds. "Front" fields apply to both front
// wheels, "Rear" fields to both rear wheels.
#include <cstdint>
#include <string>

#include "common/Track.h"
#include "platform/core/Color.h"
#include "platform/prefs/Json.h"
#include "vehicle/GVehicleEnums.h"

namespace mirquenta {

struct GVehicleSetting {
  // engine fitted (selects the engine data row)
  ::mirquenta::GVehicleEngine GVehicleEngine{};
  // true: automatic gearbox; false: manual with clutch (applied on (re)initialisation only)
  bool IsAutoShift{};
  // drive layout
  ::mirquenta::GVehicleDrive GVehicleDrive{};
  // N*m, most torque the clutch transmits
  float clutchMaxTorqueTransfer{};
  // s, duration of a manual gear change
  float GearChangeTime{};
  // number of forward gears in use, 4..8
  std::int32_t GearLength{};
  // forward gear ratios; those beyond GearLength are ignored
  float Gear1st{};
  float Gear2nd{};
  float Gear3rd{};
  float Gear4th{};
  float Gear5th{};
  float Gear6th{};
  float Gear7th{};
  float Gear8th{};
  // final drive ratio
  float DifferentialGearRatio{};
  // differential type
  ::mirquenta::GDifferential GDifferential{};
  // N*m, clutch-pack preload (LSD only)
  std::int32_t DifferentialInitial{};
  // percent; power ramp angle 90 - 0.9 x value degrees (LSD only)
  std::int32_t DifferentialAcceleration{};
  // percent; coast ramp angle 90 - 0.9 x value degrees (LSD only)
  std::int32_t DifferentialDeceleration{};
  // degrees, steering lock
  float MaxSteeringAngle{};
  // Ackermann steering geometry
  bool UseAckerman{};
  // m, Ackermann reference point along the car
  float AckermanLocalPosZ{};
  // m, suspension travel
  float SuspensionDistanceFront{};
  float SuspensionDistanceRear{};
  // N/m
  float SuspensionSpringRateFront{};
  float SuspensionSpringRateRear{};
  // fraction of critical damping
  float DampingRatioFront{};
  float DampingRatioRear{};
  // m; mounting height = base height - this
  float HeightOffsetFront{};
  float HeightOffsetRear{};
  // stiffness x 200
  float AntiRollBarFront{};
  float AntiRollBarRear{};
  // degrees
  float ToeAngleFront{};
  float ToeAngleRear{};
  // degrees
  float CamberFront{};
  float CamberRear{};
  // m, widens each side's track
  float OffsetFront{};
  float OffsetRear{};
  // tire compounds
  ::mirquenta::GVehicleTire GVehicleTireFront{};
  ::mirquenta::GVehicleTire GVehicleTireRear{};
  // m
  float TireWidthFront{};
  float TireRadiusFront{};
  float TireWidthRear{};
  float TireRadiusRear{};
  // kg, one wheel
  float TireMassFront{};
  float TireMassRear{};
  // grip effect spans 180..400
  std::int32_t TirePressureFront{};
  std::int32_t TirePressureRear{};
  // N*m
  float BrakeTorque{};
  // 0..1, share on the front axle
  float BrakeBias{};
  // N*m
  float HandBrakeTorque{};
  // kg, body mass
  std::int32_t Weight{};
  // m, centre of mass along the car
  float CoMZ{};
  // m, centre of mass height
  float CoMY{};
  // aerodynamic coefficients
  float AirDragFront{};
  float AirDragRear{};
  float AirDownforceFront{};
  float AirDownforceRear{};
  // paint
  mq::Color BodyColor{};
  float BodyMaterialMetallic{};
  float BodyMaterialSmoothness{};
  // rim paint
  mq::Color WheelColor{};
  float WheelGloss{};
  // anti-lock braking; ABSSlipOffset shown as level 10 - 10 x value
  bool IsABS{};
  float ABSSlipOffset{};
  // traction control; TCSRatio shown as level 10 x value
  bool IsTCS{};
  float TCSRatio{};
  // rim model
  ::mirquenta::GWheelName GWheelName{};
  // track the car is on (set at each spawn)
  ::mirquenta::Track CurrentTrack{};
  // name the player gave this tuning
  std::string SettingName{};
  // per-model constants copied from the preset (always read from the preset)
  float DefaultWheelColliderPosXFront{};
  float DefaultWheelColliderPosXRear{};
  float MinBodyHeight{};
  float MaxBodyHeight{};
  float WheelColliderPosYOffsetFront{};
  float WheelColliderPosYOffsetRear{};

  friend bool operator==(const GVehicleSetting&, const GVehicleSetting&) = default;
};

// JSON form: one key per field, in declaration order.
MQ_JSON_RECORD(GVehicleSetting,
               GVehicleEngine, IsAutoShift, GVehicleDrive, clutchMaxTorqueTransfer, GearChangeTime,
               GearLength, Gear1st, Gear2nd, Gear3rd, Gear4th, Gear5th, Gear6th, Gear7th, Gear8th,
               DifferentialGearRatio, GDifferential, DifferentialInitial, DifferentialAcceleration,
               DifferentialDeceleration, MaxSteeringAngle, UseAckerman, AckermanLocalPosZ,
               SuspensionDistanceFront, SuspensionDistanceRear, SuspensionSpringRateFront,
               SuspensionSpringRateRear, DampingRatioFront, DampingRatioRear, HeightOffsetFront,
               HeightOffsetRear, AntiRollBarFront, AntiRollBarRear, ToeAngleFront, ToeAngleRear,
               CamberFront, CamberRear, OffsetFront, OffsetRear, GVehicleTireFront,
               GVehicleTireRear, TireWidthFront, TireRadiusFront, TireWidthRear, TireRadiusRear,
               TireMassFront, TireMassRear, TirePressureFront, TirePressureRear, BrakeTorque,
               BrakeBias, HandBrakeTorque, Weight, CoMZ, CoMY, AirDragFront, AirDragRear,
               AirDownforceFront, AirDownforceRear, BodyColor, BodyMaterialMetallic,
               BodyMaterialSmoothness, WheelColor, WheelGloss, IsABS, ABSSlipOffset, IsTCS,
               TCSRatio, GWheelName, CurrentTrack, SettingName, DefaultWheelColliderPosXFront,
               DefaultWheelColliderPosXRear, MinBodyHeight, MaxBodyHeight,
               WheelColliderPosYOffsetFront, WheelColliderPosYOffsetRear)

}  // namespace mirquenta
