#pragma once
// The brake page: brake torque and handbrake torque in tens of N·m, and the front/rear balance as
// the rear share in percent. Edits go into the record only; the car takes them with the next
// apply.
#include <array>

#include "platform/ui/Graphic.h"
#include "tuning/SettingUIContent.h"
#include "vehicle/GVehicleSetting.h"

namespace mirquenta {

class SettingUIBrake : public ISettingUIContent {
 public:
  enum RowId { BrakeTorque, BrakeBias, HandbrakeTorque, RowCount };
  std::array<mq::Ref<mq::Slider>, RowCount> sliders{};
  mq::Ref<mq::Text> brakeTorqueText;
  mq::Ref<mq::Text> brakeBiasFrontText;
  mq::Ref<mq::Text> brakeBiasRearText;
  mq::Ref<mq::Text> handbrakeTorqueText;

  SettingUIContent GetContent() const override { return SettingUIContent::Brake; }
  void Initialize(ITuningGarage& garageUI) override;
  void BrakeTorqueSlider(float value);
  void BrakeBiasSlider(float value);
  void HandbrakeTorqueSlider(float value);
  void Step(RowId row, float delta);
  static std::array<float, 2> Range(RowId row);

 private:
  GVehicleSetting* gVehicleSetting = nullptr;
};

}  // namespace mirquenta
