#pragma once
// The paint page: the body colour (red, green and blue from 0 to 255) with its metallic and
// smoothness in percent, and the rim colour with its gloss. Every edit repaints the showroom car
// at once; a swatch beside each heading shows the colour being mixed. The colours' alpha is left
// as the record has it.
#include <array>

#include "platform/ui/Graphic.h"
#include "tuning/SettingUIContent.h"
#include "vehicle/GVehicleSetting.h"

namespace mirquenta {

class SettingUIPaint : public ISettingUIContent {
 public:
  struct Row {
    mq::Ref<mq::Slider> slider;
    mq::Ref<mq::Text> text;
  };
  enum RowId { BodyR, BodyG, BodyB, BodyMetallic, BodySmoothness, WheelR, WheelG, WheelB, WheelMetallic, RowCount };

  std::array<Row, RowCount> rows{};
  mq::Ref<mq::Image> bodyColorSwatch;
  mq::Ref<mq::Image> wheelColorSwatch;

  static SettingUIPaint* Build(mq::GameObject* card);

  SettingUIContent GetContent() const override { return SettingUIContent::Paint; }
  void Initialize(ITuningGarage& garageUI) override;

  // The sliders' change handler, the value in slider units.
  void OnSlider(RowId row, float value);
  // ±1 slider unit.
  void Step(RowId row, float direction);

  // The slider bounds (min, max) of a row.
  static std::array<float, 2> Range(RowId row);
  // A row's record field in slider units.
  static float ToSlider(RowId row, const GVehicleSetting& setting);

 protected:
  // The explanation panel is left to its own buttons.
  bool HidesExplainWithPage() const override { return false; }

 private:
  void Apply();
  void ShowSwatches();
  GVehicleSetting* Record() const;
  ITuningGarage* garageUI = nullptr;
};

}  // namespace mirquenta
