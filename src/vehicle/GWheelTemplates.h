#pragma once
// GWheelTemplates: the scene's registry of rim models, indexed directly by the GWheelName value
// (45 entries; 0 and 33 name no rim and stay empty). Every rim is made by code from its figures
// (GWheelFigures: spoke design, dish, lip, size) with its tire, brake disc and caliper; each has
// a display name and a picture rendered from the model (GVehicleAssets).
#include <array>
#include <memory>

#include "common/SceneSingleton.h"
#include "platform/core/Color.h"
#include "vehicle/GVehicleEnums.h"
#include "vehicle/GWheel.h"

namespace mirquenta {

class GWheelTemplates : public SceneSingleton<GWheelTemplates> {
 public:
  static constexpr int kCount = 45;

  GWheelTemplates();

  std::array<GWheelData, kCount> gWheelDatas;

  // A copy of entry `gWheelName`; an empty record for a value outside 0 to 44.
  GWheelData GetWheelData(GWheelName gWheelName) const;

  // The rim templates without a scene (the car templates' stand-by wheels, tests).
  static GWheelData BuildRim(int index);
  // A plain see-through wheel for a car's stand-by body, in `glass` (its own material when
  // empty); `left` for the left-hand side.
  static GWheel* BuildStealthWheel(mq::Transform* parent, const std::shared_ptr<mq::Material>& glass, bool left = false);
};

}  // namespace mirquenta
