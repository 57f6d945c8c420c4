#pragma once
// GVehicleTemplates: the scene's registry of car templates, one per model. A template is built
// from code when a car is asked for: the root object with its rigid body, vehicle controller,
// standard input, camera target, sampled engine sound and GVehicle; the normal and the
// stand-by body; the body colliders and the trigger volume; the wheel mounting points (the axles
// from the model's dimensions, the track from its stock record), the stand-by wheels, exhaust
// emitters, the driver figure, the steering wheel, the gear text and the floating name.
//
// Bodies, cabins, colliders (convex pieces), the trigger, exhaust points and text positions come
// from the model's generated car (GVehicleAssets, built from GVehicleBodyTable). Another body
// builder can take the body's place with SetBodyBuilder; BuildPlainBody draws a model as a few
// boxes of its size.
#include <functional>
#include <memory>
#include <vector>

#include "common/SceneSingleton.h"
#include "platform/core/Math.h"
#include "platform/render/Material.h"
#include "vehicle/GVehicle.h"
#include "vehicle/GVehicleDimensions.h"
#include "vehicle/GVehicleEnums.h"

namespace mirquenta {

// What a body builder is given and gives back.
struct GVehicleBodyRequest {
  GVehicleName name{};
  GVehicleDimensions dimensions{};
  mq::Transform* model = nullptr;         // the normal body goes under here
  mq::Transform* stealthModel = nullptr;  // the stand-by body goes under here
  std::shared_ptr<mq::Material> glass;    // the stand-by body's see-through material
  // Where the wheels stand (stock sizes): the body leaves room for them.
  float wheelRadius = 0.31f;
  float wheelCenterY = 0.31f;
  float trackHalfWidth = 0.75f;  // wheel centre from the middle, the wider axle
  float tireWidth = 0.215f;
};
// Returns the paintable parts of the normal body.
using GVehicleBodyBuilder = std::function<std::vector<ColorRenderer>(const GVehicleBodyRequest&)>;

class GVehicleTemplates : public SceneSingleton<GVehicleTemplates> {
 public:
  // True for the 42 models (values 0 to 41).
  static bool HasTemplate(GVehicleName name);
  // A new car of that model at the given pose, in the active scene; nullptr for a value outside
  // the enumeration.
  GVehicle* Instantiate(GVehicleName name, const mq::Vec3& position, const mq::Quat& rotation) const;
  // The same without a registry (tests, tools, benchmarks).
  static GVehicle* Build(GVehicleName name, const mq::Vec3& position, const mq::Quat& rotation);

  // Replaces the body builder (an empty function restores the plain one).
  static void SetBodyBuilder(GVehicleBodyBuilder builder);
  static std::vector<ColorRenderer> BuildPlainBody(const GVehicleBodyRequest& request);
};

}  // namespace mirquenta
