#pragma once
// Plays a car's sampled engine sound: the clip of the car's VehicleAudio looped at the pitch and
// volume it gives (engine rpm against the clip's base rpm; the level between rest and full
// load). Silent while the VehicleAudio is disabled or has no clip, so a car can switch it off,
// change its parameters and switch it on again.
//
// EngineSampleClip gives the clip for each sample name the engine rows use (made by the engine
// synthesiser at the rows' base rpm of 1600).
#include <memory>
#include <string>

#include "platform/audio/AudioComponents.h"
#include "platform/core/Component.h"
#include "platform/vehicle/VehicleBehaviours.h"

namespace mirquenta {

// The synthesised sample of that name ("rotary_x7_idle", "v6_japanese_idle", "v8_italian_idle"),
// the same clip on every call; nullptr for any other name.
std::shared_ptr<mq::AudioClip> EngineSampleClip(const std::string& name);

class VehicleAudioPlayer : public mq::Component {
 public:
  // The parameters; found on this object or a parent when empty.
  mq::Ref<mq::VehicleAudio> vehicleAudio;
  // The driving world's effects group of the game's mixer unless set otherwise.
  mq::AudioMixerGroup* output = nullptr;
  float spatialBlend = 1.0f;
  float dopplerLevel = 1.0f;

  mq::AudioSource* Source() const { return source.Get(); }

  void Awake() override;
  void OnDisable() override;
  // Every frame, after the dynamics moved: follows the parameters.
  void LateUpdate() override;

 private:
  mq::VehicleAudio* Find();
  mq::Ref<mq::AudioSource> source;
  std::shared_ptr<mq::AudioClip> playing;
};

}  // namespace mirquenta
