#pragma once
// GTurboSoundTemplates: the turbo sounds a car can be given, by GTurbo value. Only Sound_1 to
// Sound_5 have a sound; the other members give nothing.
#include <vector>

#include "platform/audio/TurboSynth.h"
#include "platform/core/Component.h"
#include "vehicle/GVehicleEnums.h"

namespace mirquenta {

class GTurboSoundTemplates : public mq::Component {
 public:
  GTurboSoundTemplates();

  // Entry n is the sound of GTurbo value n.
  std::vector<const mq::TurboSoundParams*> gTurboObjects;

  // Entry gTurbo of gTurboObjects; nullptr outside Sound_1 .. Sound_5 or for an empty entry.
  const mq::TurboSoundParams* Get(GTurbo gTurbo) const;

  static constexpr int SoundCount = 5;
};

}  // namespace mirquenta
