#pragma once
// How a car gives itself its engine sounds from its engine row: the synthesiser of the row's
// template (kept for the car's life), its per-frame inputs from the data bus, and the parameters
// of the vehicle dynamics' sampled sound. The car (GVehicle) calls these; they hold no state.
#include "platform/audio/EngineSoundComponents.h"
#include "platform/vehicle/DataBus.h"
#include "platform/vehicle/VehicleBehaviours.h"
#include "vehicle/GVehicleEngineData.h"

namespace mirquenta {

class EngineSoundSetup {
 public:
  EngineSoundSetup() = delete;

  // Gas counts as pressed above this throttle channel value (of 0 .. 10000).
  static constexpr std::int32_t GasPedalThreshold = 2000;

  // A synthesiser of the row's template (from the scene's GEngineSoundTemplates) on a new object
  // under `carAudio` at local (0, 0, 0), through the driving world's effects group, with the row's
  // master volume, Doppler amount, pitch multiplier and MaxRpm as its rpm limit. Nothing is made
  // (nullptr) when the row names no template or the scene has no registry.
  static mq::EngineSound* CreateRealisticEngineSound(const GVehicleEngineData& row, mq::Transform* carAudio);

  // Per frame: rpm is the engine-rpm channel (rpm x 1000) divided by 1000 with integer division;
  // the gas pedal is pressed when the throttle input channel is above GasPedalThreshold.
  static void UpdateRealisticEngineSound(mq::EngineSound& sound, const mq::DataBus& bus);

  // The sampled sound from the row: clip by its sample name, base rpm, levels at rest and at
  // full load. An unknown sample name leaves no clip (the sampled sound is then silent).
  static void ApplySampledEngineSound(mq::VehicleAudio& audio, const GVehicleEngineData& row);

  // Installs the above as the cars' sound hooks (GVehicleSounds), with a VehicleAudioPlayer on
  // every new car for its sampled sound.
  static void InstallCarSounds();
};

}  // namespace mirquenta
