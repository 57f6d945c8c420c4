/*
 * Connects a car's sound hooks to two kinds of engine sound, both filled from the same engine row.
 * The synthesiser is created once and then fed rpm and throttle from the data bus, while the
 * sampled sound gets its values in one go and is played by a component added to the car.
 */
#include "audio/EngineSoundSetup.h"

#include "audio/GEngineSoundTemplates.h"
#include "audio/TovikAudioMixer.h"
#include "audio/VehicleAudioPlayer.h"
#include "vehicle/GVehicleSounds.h"

namespace mirquenta {

mq::EngineSound* EngineSoundSetup::CreateRealisticEngineSound(const GVehicleEngineData& row,
                                                              mq::Transform* carAudio) {
  GEngineSoundTemplates* templates = GEngineSoundTemplates::Instance();
  const mq::EngineSoundTemplate* sound = templates ? templates->GetEngineSound(row.GEngineSound) : nullptr;
  if (!sound) return nullptr;
  mq::EngineSound* engine = mq::EngineSound::Create(
      *sound, carAudio, TovikAudioMixer::Asset()->FindGroup(TovikAudioMixer::Groups::InGameSE));
  engine->masterVolume = row.RealisticEngineSoundMasterVolume;
  engine->dopplerLevel = row.RealisticEngineSoundDopplerAmount;
  engine->pitchMultiplier = row.RealisticEngineSouudPitchMultiPlier;
  engine->maxRpmLimit = static_cast<float>(row.MaxRpm);
  // Applied last, once the row's values are in the fields it is to work from.
  engine->Apply();
  return engine;
}

void EngineSoundSetup::UpdateRealisticEngineSound(mq::EngineSound& sound, const mq::DataBus& bus) {
  // The division drops the fraction before the cast: a channel value of 2999999 gives 2999 rpm.
  sound.engineCurrentRpm = static_cast<float>(bus.Vehicle(mq::VehicleChannel::EngineRpm) / 1000);
  // The comparison is strict, so 2000 is not pressed and 2001 is.
  sound.gasPedalPressing = bus.Input(mq::InputChannel::Throttle) > GasPedalThreshold;
}

void EngineSoundSetup::ApplySampledEngineSound(mq::VehicleAudio& audio, const GVehicleEngineData& row) {
  audio.engineClip = EngineSampleClip(row.VPAudioEngineClip);
  audio.baseRpm = static_cast<float>(row.VPAudioBaseRPM);
  audio.volumeAtRest = row.VPAudioAtRest;
  audio.volumeAtFullLoad = row.VPAudioVolumeAtFullLoad;
}

void EngineSoundSetup::InstallCarSounds() {
  GVehicleSounds& sounds = GVehicleSounds::Installed();
  sounds.createSynthesiser = &CreateRealisticEngineSound;
  sounds.updateSynthesiser = &UpdateRealisticEngineSound;
  sounds.applySample = &ApplySampledEngineSound;
  sounds.attachSamplePlayer = [](mq::GameObject& car, mq::VehicleAudio& audio) {
    car.AddComponent<VehicleAudioPlayer>()->vehicleAudio = &audio;
  };
}

}  // namespace mirquenta
