#pragma once
// The tire page: the compound, width, radius, wheel mass and pressure of the front and the rear
// tires. Width and radius are shown in millimetres, the mass in kilograms to a tenth (its step
// buttons move it by 0.1 kg), the pressure in whole units. The size, mass and pressure edits are
// shown on the showroom car at once; a compound goes into the record only and reaches the car
// with the next edit that is applied, or when the screen closes.
#include <array>
#include <vector>

#include "platform/ui/Dropdown.h"
#include "platform/ui/Graphic.h"
#include "tuning/SettingUIContent.h"
#include "vehicle/GVehicleEnums.h"
#include "vehicle/GVehicleSetting.h"

namespace mirquenta {

class SettingUITire : public ISettingUIContent {
 public:
  struct Row {
    mq::Ref<mq::Slider> slider;
    mq::Ref<mq::Text> text;
  };
  enum RowId { WidthFront, WidthRear, RadiusFront, RadiusRear, MassFront, MassRear, PressureFront, PressureRear, RowCount };

  mq::Ref<mq::Dropdown> frontTireDropdown;
  mq::Ref<mq::Dropdown> rearTireDropdown;
  std::array<Row, RowCount> rows{};
  // The compounds behind the dropdown entries: entry i is the compound of value i.
  std::vector<GVehicleTire> gVehicleTireList;

  SettingUITire();
  // Lays the page out in the tuning screen's card.
  static SettingUITire* Build(mq::GameObject* card);

  SettingUIContent GetContent() const override { return SettingUIContent::Tire; }
  void Initialize(ITuningGarage& garageUI) override;

  // The dropdowns' change handlers; each reads its own dropdown.
  void FrontTireDropdown();
  void RearTireDropdown();
  // The sliders' change handler, the value in slider units.
  void OnSlider(RowId row, float value);
  // The step buttons: one unit, a tenth of a kilogram on the mass rows.
  void Step(RowId row, float direction);
  static float StepSize(RowId row) { return row == MassFront || row == MassRear ? 0.1f : 1.0f; }

  // The slider bounds (min, max) of a row.
  static std::array<float, 2> Range(RowId row);
  // A row's record field in slider units.
  static float ToSlider(RowId row, const GVehicleSetting& setting);
  // The dropdown label of a compound: its name with spaces for underscores.
  static std::string CompoundLabel(GVehicleTire tire);

 private:
  void Apply();
  void SetCompound(bool front, int index);
  // Writes a row's text from the record.
  void ShowRow(RowId row);

  GVehicleSetting* gVehicleSetting = nullptr;
  ITuningGarage* garageUI = nullptr;
};

}  // namespace mirquenta
