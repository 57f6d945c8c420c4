#pragma once
// The drivetrain page: gearbox type, drive layout, clutch torque, gear-change time, the number of
// forward gears and their ratios, the final drive, and the differential with its limited-slip
// preload, power and coast locking. Edits go into the record only; the car takes them with the
// next apply.
//
// The ratio fields take a typed ratio when editing ends, clamped to 0.1 .. 10 and shown with three
// decimals. A text that is not a finite number changes nothing: the field shows the stored ratio
// again and is marked for a moment. Fields above the gear count read "0" and take no input; a
// field brought into use by raising the count shows 0.100 when it had no ratio, and the record
// takes that same ratio, so the car never drives a forward gear of ratio 0.
#include <array>

#include "platform/ui/Dropdown.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/InputField.h"
#include "tuning/SettingUIContent.h"
#include "vehicle/GVehicleSetting.h"

namespace mirquenta {

class SettingUIDrivetrain : public ISettingUIContent {
 public:
  struct Row {
    mq::Ref<mq::Slider> slider;
    mq::Ref<mq::Text> text;
    mq::Ref<mq::GameObject> plusBtn;
    mq::Ref<mq::GameObject> minusBtn;
  };
  enum RowId { Clutch, ShiftTime, DiffInitial, DiffPower, DiffCoast, RowCount };
  // Fields 0..7: 1st to 8th gear; 8: the final drive.
  static constexpr int kFinal = 8;

  mq::Ref<mq::Dropdown> transmissionDropdown;
  mq::Ref<mq::Dropdown> driveDropdown;
  mq::Ref<mq::Dropdown> gearLengthDropdown;
  mq::Ref<mq::Dropdown> diffrentialDropdown;
  std::array<Row, RowCount> rows{};
  std::array<mq::Ref<mq::InputField>, 9> gearInputFields{};
  // A highlight over each field, shown for a moment when a typed text is refused.
  std::array<mq::Ref<mq::Image>, 9> gearMarks{};

  SettingUIContent GetContent() const override { return SettingUIContent::Drivetrain; }
  void Initialize(ITuningGarage& garageUI) override;

  void OnChangedTransmissionDropdown(int value);
  void OnChangedDriveDropdown(int value);
  void OnChangedGearLengthDropdown(int value);
  void DiffrentialDropdown(int value);
  void OnSlider(RowId row, float value);
  void Step(RowId row, float delta);
  // A ratio field's edit ended with `text`.
  void OnChangedGearInputField(int field, const std::string& text);

  // Whether the nine limited-slip controls take input.
  bool LimitedSlipInteractable() const;
  static std::array<float, 2> Range(RowId row);

 private:
  float* Ratio(int field);
  void SetLimitedSlipInteractable(bool on);
  void ShowGearCount();
  void Mark(int field);

  GVehicleSetting* gVehicleSetting = nullptr;
};

}  // namespace mirquenta
