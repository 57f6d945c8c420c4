#pragma once
// The body page: the body weight, the centre of mass (its share on the rear axle, in whole
// percent of the wheelbase, and its height) and the aerodynamic drag and downforce coefficients
// of the front and the rear. Weight and centre of mass are shown on the showroom car at once;
// the aerodynamics go into the record only and reach the car with the next applied edit, or when
// the screen closes.
//
// The page shows the total weight (body and four wheels) and a side view of the showroom car
// from its own camera, with a marker on the car's centre of mass that follows it every frame
// while the page is visible; the camera draws only then. The balance and height edits keep the
// summary sheet's centre-of-mass rows current.
#include <array>
#include <cstdint>

#include "platform/render/Components.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "tuning/SettingUIContent.h"
#include "vehicle/GVehicleSetting.h"

namespace mirquenta {

class SettingUIAllList;

class SettingUIBody : public ISettingUIContent {
 public:
  struct Row {
    mq::Ref<mq::Slider> slider;
    mq::Ref<mq::Text> text;
  };
  enum RowId { Weight, CoMZ, CoMY, DragFront, DragRear, DownforceFront, DownforceRear, RowCount };

  std::array<Row, RowCount> rows{};
  mq::Ref<mq::Text> totalWeightValueText;
  mq::Ref<mq::Text> comZFrontRatioText;
  mq::Ref<mq::Text> comZRearRatioText;
  mq::Ref<SettingUIAllList> settingUIAllList;
  // The side-view camera, the marker over its picture and the picture's size in layout units.
  mq::Ref<mq::Camera> coMCamera;
  mq::Ref<mq::RectTransform> coMImage;
  float comScreenWidth = 512.0f;
  float comScreenHeight = 288.0f;

  static SettingUIBody* Build(mq::GameObject* card, SettingUIAllList* list);

  SettingUIContent GetContent() const override { return SettingUIContent::Body; }
  void Initialize(ITuningGarage& garageUI) override;
  void Show() override;
  void Hide() override;
  bool IsShowing() const { return isShowing; }

  // The sliders' change handler, the value in slider units (the balance slider holds the rear
  // axle's share in percent).
  void OnSlider(RowId row, float value);
  // ±1 slider unit.
  void Step(RowId row, float direction);
  void UpdateTotalWeight();
  void UpdateComImage();

  // The weight slider's bounds for a stock weight: 200 kg either way, the lower bound not under
  // 100 kg (nor above the stock weight).
  static std::array<float, 2> WeightRange(std::int32_t stockWeight);
  // The bounds of the balance and aerodynamics sliders.
  static std::array<float, 2> Range(RowId row);
  // Body and four wheels, in whole kilograms.
  static std::int32_t TotalWeight(const GVehicleSetting& setting);
  // The front axle's share of a centre of mass at `comZ`, in percent, for axles at `frontZ` and
  // `rearZ` along the car.
  static float FrontShare(float frontZ, float rearZ, float comZ);
  // The height text of a centre of mass at `millimetres`: above the lowest body height.
  static std::int64_t HeightAboveLowest(float millimetres, float minBodyHeight);

  void LateUpdate() override;
  void OnDestroy() override;

 private:
  void Apply();
  float WheelZ(int index) const;
  // Puts the side-view camera beside the showroom car.
  void PlaceCamera();

  GVehicleSetting* Record() const;
  ITuningGarage* garageUI = nullptr;
  GVehicleSetting defaultSetting{};
  bool isShowing = false;
};

}  // namespace mirquenta
