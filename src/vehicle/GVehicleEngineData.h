#pragma once
// One engine of the catalogue: its torque curve, rev limits, frictions, sounds, automatic-shift
// points and display data.
#include <cstdint>
#include <optional>
#include <string>

#include "vehicle/GVehicleEnums.h"

namespace mirquenta {

struct GVehicleEngineData {
  // Torque curve: idle point, peak point and rev limit, with the curve's bias at each point.
  std::int32_t IdleRpm{};
  std::int32_t IdleRpmTorque{};
  float IdleRpmCurveBias{};
  std::int32_t PeakRpm{};
  std::int32_t PeakRpmTorque{};
  float PeakRpmCurveBias{};
  std::int32_t MaxRpm{};  // also the engine-sound synthesiser's rpm limit
  float Inertia{};
  float FrictionTorque{};
  float RotationalFriction{};
  float ViscousFriction{};
  // Engine-sound synthesiser template and settings.
  ::mirquenta::GEngineSound GEngineSound{};
  float RealisticEngineSoundMasterVolume{};
  float RealisticEngineSoundDopplerAmount{};
  float RealisticEngineSouudPitchMultiPlier{};
  // The physics engine's sampled engine sound; the clip is named by its sample.
  std::int32_t VPAudioBaseRPM{};
  std::string VPAudioEngineClip;
  float VPAudioAtRest{};
  float VPAudioVolumeAtFullLoad{};
  // Automatic-gearbox shift points.
  std::int32_t NeutralRpm{};
  std::int32_t FirstGearRpm{};
  std::int32_t GearDownRpm{};
  std::int32_t GearUpRpm{};
  ::mirquenta::GVehicleEngine GVehicleEngine{};
  std::string ShowName;  // e.g. "i4 140hp - tae86"
  std::int32_t HorsePower{};
  // Name of the torque-curve picture, drawn from the curve data.
  std::string EngineCurveSprite;
};

// The engine table itself. A new record on every call; nothing for a value that names no engine.
std::optional<GVehicleEngineData> BuildEngineData(GVehicleEngine engine);

}  // namespace mirquenta
