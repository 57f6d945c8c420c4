#pragma once
// GVehicleTemplates: the scene's registry of car templates, one per model. Every model is built
// from code: a root object carrying GVehicle, the minimap marker holder and the tagged collider
// object. The bodies, wheels, colliders and sounds of the models come with the vehicle assets;
// until then every model is this common frame.
#include "common/SceneSingleton.h"
#include "platform/core/Math.h"
#include "vehicle/GVehicle.h"
#include "vehicle/GVehicleEnums.h"

namespace mirquenta {

class GVehicleTemplates : public SceneSingleton<GVehicleTemplates> {
 public:
  // True for the 42 models (values 0 to 41).
  static bool HasTemplate(GVehicleName name);
  // A new car of that model at the given pose, in the active scene; nullptr for a value outside
  // the enumeration.
  GVehicle* Instantiate(GVehicleName name, const mq::Vec3& position, const mq::Quat& rotation) const;
};

}  // namespace mirquenta
