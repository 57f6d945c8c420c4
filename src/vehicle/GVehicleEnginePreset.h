#pragma once
// The scene's engine table service. The rows themselves live in BuildEngineData; this component
// holds the assets they refer to: the names of the three idle samples the sampled engine sound
// can play (the audio layer synthesises a clip per name) and one torque-curve picture per engine.
#include <optional>
#include <string>

#include "common/SceneSingleton.h"
#include "vehicle/GVehicleEngineData.h"

namespace mirquenta {

class GVehicleEnginePreset : public SceneSingleton<GVehicleEnginePreset> {
 public:
  // Sample names, as the engine rows' VPAudioEngineClip gives them. v6_japanese_idle is held
  // for completeness; no row uses it.
  std::string rotary_x7_idle = "rotary_x7_idle";
  std::string v6_japanese_idle = "v6_japanese_idle";
  std::string v8_italian_idle = "v8_italian_idle";

  // A new record on every call; nothing for a value outside the 42 engines.
  std::optional<GVehicleEngineData> GetEngineData(GVehicleEngine gVehicleEngine) const;

  // Whether a sample name is one this preset holds.
  bool HoldsSample(const std::string& name) const;
};

}  // namespace mirquenta
