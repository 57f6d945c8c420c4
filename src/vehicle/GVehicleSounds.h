#pragma once
// The sounds a car gives itself, reached through hooks because the sound presets live above the
// cars: the audio layer installs them when the game scene is built (and tests that want sound).
// A hook left unset is skipped: the car is then silent.
#include <functional>

#include "platform/audio/EngineSoundComponents.h"
#include "platform/core/GameObject.h"
#include "platform/vehicle/DataBus.h"
#include "platform/vehicle/VehicleBehaviours.h"
#include "vehicle/GVehicleEngineData.h"

namespace mirquenta {

struct GVehicleSounds {
  // The engine-sound synthesiser of the engine row under `parent` (nullptr for none).
  std::function<mq::EngineSound*(const GVehicleEngineData& row, mq::Transform* parent)> createSynthesiser;
  // Its per-frame inputs from the car's data bus.
  std::function<void(mq::EngineSound& sound, const mq::DataBus& bus)> updateSynthesiser;
  // The sampled engine sound's parameters from the row.
  std::function<void(mq::VehicleAudio& audio, const GVehicleEngineData& row)> applySample;
  // Puts the player of the sampled sound on a new car.
  std::function<void(mq::GameObject& car, mq::VehicleAudio& audio)> attachSamplePlayer;

  static GVehicleSounds& Installed() {
    static GVehicleSounds sounds;
    return sounds;
  }
};

}  // namespace mirquenta
