#pragma once
// The generated car and rim models of the catalogue, built once per model on first use and
// kept for the rest of the run, and the pictures the lists show: one per rim (registered with
// the UI under GVehicleAssets::RimPictureName) and one torque-and-power curve per engine
// (registered under the engine row's EngineCurveSprite).
#include <memory>
#include <string>

#include "platform/assets/CarBody.h"
#include "platform/assets/Rim.h"
#include "platform/render/Texture.h"
#include "platform/vehicle/Engine.h"
#include "vehicle/GVehicleEngineData.h"
#include "vehicle/GVehicleEnums.h"

namespace mirquenta {

class GVehicleAssets {
 public:
  GVehicleAssets() = delete;
  // The model in its stock paint; nullptr for a value outside the catalogue.
  static const mq::assets::CarModel* Car(GVehicleName name);
  // nullptr for 0, 33 or a value outside 1 to 44.
  static const mq::assets::RimModel* Rim(GWheelName name);
  static std::string RimPictureName(GWheelName name);
  static std::shared_ptr<mq::Texture2D> RimPicture(GWheelName name);
  static std::shared_ptr<mq::Texture2D> EngineCurvePicture(GVehicleEngine engine);
  // The model in its stock paint and rims from three-quarters front, for the car lists; nullptr
  // for a value outside the catalogue.
  static std::shared_ptr<mq::Texture2D> CarPicture(GVehicleName name);
  // Registers every rim and engine-curve picture with the UI by name (once).
  static void RegisterPictures();
};

// The dynamics' engine settings of an engine row (the curve the car drives with).
mq::EngineSettings EngineSettingsOf(const GVehicleEngineData& data);

}  // namespace mirquenta
