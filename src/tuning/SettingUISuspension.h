#pragma once
// The suspension page: steering lock and Ackermann geometry, springs, damping, travel, ride
// height, anti-roll bars, toe, camber and wheel offset. Every edit is applied to the showroom car
// at once. Live readouts measured on that car: each front wheel's steering angle (refreshed 1 s
// after a change), the bump and rebound travel of both axles (2 s after), and a marker showing
// the Ackermann reference point on a top view of the car.
#include <array>

#include "platform/core/Coroutine.h"
#include "platform/ui/Graphic.h"
#include "tuning/SettingUIContent.h"
#include "vehicle/GVehicleSetting.h"

namespace mirquenta {

class SettingUIAllList;

class SettingUISuspension : public ISettingUIContent {
 public:
  // One slider row: the slider and its value text.
  struct Row {
    mq::Ref<mq::Slider> slider;
    mq::Ref<mq::Text> text;
  };
  enum RowId {
    SteerAngle,
    Ackerman,
    SpringFront,
    SpringRear,
    DamperFront,
    DamperRear,
    DistanceFront,
    DistanceRear,
    HeightFront,
    HeightRear,
    AntiRollFront,
    AntiRollRear,
    ToeFront,
    ToeRear,
    CamberFront,
    CamberRear,
    OffsetFront,
    OffsetRear,
    RowCount
  };

  std::array<Row, RowCount> rows{};
  mq::Ref<mq::Toggle> ackermanToggle;
  mq::Ref<mq::GameObject> ackermanPlusBtn;
  mq::Ref<mq::GameObject> ackermanMinusBtn;
  // The marker over the top view, and the top view's size in layout units.
  mq::Ref<mq::RectTransform> ackermanImage;
  float ackermanScreenWidth = 512.0f;
  float ackermanScreenHeight = 512.0f;
  // Where the axles stand in the top view, as fractions of its height.
  static constexpr float kRearAxleView = 0.2f;
  static constexpr float kFrontAxleView = 0.8f;
  mq::Ref<mq::Text> flDegreeText;
  mq::Ref<mq::Text> frDegreeText;
  mq::Ref<mq::Text> bumpFrontText;
  mq::Ref<mq::Text> reboundFrontText;
  mq::Ref<mq::Text> bumpRearText;
  mq::Ref<mq::Text> reboundRearText;
  mq::Ref<SettingUIAllList> settingUIAllList;

  SettingUIContent GetContent() const override { return SettingUIContent::Suspension; }
  void Initialize(ITuningGarage& garageUI) override;
  void Show() override;
  void ShowExplainButton() { ShowExplain(); }
  void HideExplainButton() { HideExplain(); }

  // Change handlers, slider value in slider units.
  void OnSlider(RowId row, float value);
  void AckermanToggle(bool isOn);
  // ±1 slider unit.
  void Step(RowId row, float delta);

  void UpdateWheelDegrees();
  void UpdateBumpReboundLength();
  void UpdateAckermanImage();

  // Folds an angle in degrees into (-180, 180].
  static float FoldDegrees(float degrees);
  // The slider units of a record field's value, and back.
  static float ToSlider(RowId row, const GVehicleSetting& setting, float rearWheelZ);
  // The slider bounds (min, max) of every row but the Ackermann one.
  static std::array<float, 2> Range(RowId row);

 private:
  void Apply();
  float RearWheelZ() const;
  float FrontWheelZ() const;
  mq::Co CoUpdateWheelDegrees();
  mq::Co CoUpdateBumpReboundLength();

  GVehicleSetting* gVehicleSetting = nullptr;
  ITuningGarage* garageUI = nullptr;
};

}  // namespace mirquenta
