#pragma once
// The engine page: an engine swap among the stock engines of every car model, ordered from the
// weakest to the strongest, with the chosen engine's torque and power curve. The choice goes
// into the record only; the car takes it with the next apply.
#include <vector>

#include "platform/ui/Dropdown.h"
#include "platform/ui/Graphic.h"
#include "tuning/SettingUIContent.h"
#include "vehicle/GVehicleEnums.h"
#include "vehicle/GVehicleSetting.h"

namespace mirquenta {

class SettingUIEngine : public ISettingUIContent {
 public:
  mq::Ref<mq::Dropdown> engineSwapDropdown;
  mq::Ref<mq::Image> engineCurveImage;
  mq::Ref<mq::Text> engineSpecText;
  std::vector<GVehicleEngine> gVehicleEngineList;

  SettingUIContent GetContent() const override { return SettingUIContent::Engine; }
  void Initialize(ITuningGarage& garageUI) override;
  void OnChangedEngineSwapDropdown();

  // Every model's stock engine once, in ascending engine order.
  static std::vector<GVehicleEngine> GetAvailableEngineList();

 private:
  void ShowEngine(GVehicleEngine engine);
  GVehicleSetting* gVehicleSetting = nullptr;
};

}  // namespace mirquenta
