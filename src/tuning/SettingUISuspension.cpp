/*
 * Turns slider movements into suspension and steering figures in the tuning record, applies them
 * to the shown car and reads the results back from it. Initialize must come first: it stores the
 * garage and record pointers that the handlers share and loads the controls from a copy of the
 * record. OnSlider is the path of an edit, with ToSlider as its inverse. Readings that depend on
 * the car's reaction are taken by coroutines after a delay, while the Ackermann marker is computed
 * at once from the record and the wheel positions.
 */
#include "tuning/SettingUISuspension.h"

#include <cmath>

#include "common/Const.h"
#include "platform/ui/RectTransform.h"
#include "tuning/SettingUIAllList.h"
#include "tuning/TuningFormat.h"
#include "tuning/TuningGarage.h"
#include "vehicle/GVehicle.h"

namespace mirquenta {
namespace {
using tuning_format::Fixed;
using tuning_format::General;

void SetText(const mq::Ref<mq::Text>& text, const std::string& value) {
  if (mq::Text* t = text.Get()) t->text = value;
}
// An absent object, or one without a Selectable, is passed over, so a layout may leave the buttons
// out.
void SetInteractable(const mq::Ref<mq::GameObject>& object, bool on) {
  if (mq::GameObject* o = object.Get())
    if (auto* s = o->GetComponent<mq::Selectable>()) s->SetInteractable(on);
}
}  // namespace

std::array<float, 2> SettingUISuspension::Range(RowId row) {
  switch (row) {
    case SteerAngle: return {10.0f, 70.0f};            // degrees
    case SpringFront: case SpringRear: return {50.0f, 2000.0f};  // x 100 N/m
    case DamperFront: case DamperRear: return {5.0f, 200.0f};    // percent of critical
    case DistanceFront: case DistanceRear: return {30.0f, 400.0f};  // mm
    case HeightFront: case HeightRear: return {-100.0f, 150.0f};    // mm
    case AntiRollFront: case AntiRollRear: return {0.0f, 20000.0f};
    case ToeFront: case ToeRear: return {-500.0f, 500.0f};        // 0.01 degree
    case CamberFront: case CamberRear: return {-150.0f, 100.0f};  // 0.1 degree
    case OffsetFront: case OffsetRear: return {-50.0f, 100.0f};   // mm
    // The Ackermann row ends here; its real bounds depend on the wheelbase and are set in
    // Initialize.
    default: return {-1.0f, 1.0f};
  }
}

// Each factor must stay the inverse of the one in OnSlider. A spring rate of 35000 gives 350, a
// camber of -1.5 gives -15. Only the Ackermann row uses rearWheelZ.
float SettingUISuspension::ToSlider(RowId row, const GVehicleSetting& s, float rearWheelZ) {
  switch (row) {
    case SteerAngle: return s.MaxSteeringAngle;
    // Measured from the rear axle in millimetres: with the axle at z = -1.3 and the point at -1.2
    // the slider stands at -100. A point with a larger z than the axle is therefore negative.
    case Ackerman: return (rearWheelZ - s.AckermanLocalPosZ) * 1000.0f;
    case SpringFront: return s.SuspensionSpringRateFront / 100.0f;
    case SpringRear: return s.SuspensionSpringRateRear / 100.0f;
    case DamperFront: return s.DampingRatioFront * 100.0f;
    case DamperRear: return s.DampingRatioRear * 100.0f;
    case DistanceFront: return s.SuspensionDistanceFront * 1000.0f;
    case DistanceRear: return s.SuspensionDistanceRear * 1000.0f;
    case HeightFront: return s.HeightOffsetFront * 1000.0f;
    case HeightRear: return s.HeightOffsetRear * 1000.0f;
    case AntiRollFront: return s.AntiRollBarFront;
    case AntiRollRear: return s.AntiRollBarRear;
    case ToeFront: return s.ToeAngleFront * 100.0f;
    case ToeRear: return s.ToeAngleRear * 100.0f;
    case CamberFront: return s.CamberFront * 10.0f;
    case CamberRear: return s.CamberRear * 10.0f;
    case OffsetFront: return s.OffsetFront * 1000.0f;
    case OffsetRear: return s.OffsetRear * 1000.0f;
    default: return 0.0f;
  }
}

// For example 350 becomes -10 and -190 becomes 170. Both ends of the half turn give 180, because
// -180 is shifted up while 180 is kept. A NaN or infinite angle reads as 0.
float SettingUISuspension::FoldDegrees(float degrees) {
  if (!std::isfinite(degrees)) return 0.0f;
  float a = std::fmod(degrees, 360.0f);
  if (a <= -180.0f) a += 360.0f;
  if (a > 180.0f) a -= 360.0f;
  return a;
}

namespace {
// A wheel's position along the car, in the car's own frame (where the record's Ackermann point
// is measured), so the readings hold wherever the garage places the car.
float WheelZ(ITuningGarage* garage, int index) {
  GVehicle* car = garage ? garage->ShownVehicle() : nullptr;
  // Without a car both axles read 0, which makes the wheelbase zero and lets UpdateAckermanImage
  // leave the marker alone.
  if (!car) return 0.0f;
  return static_cast<float>(car->VPWheelColliders()[index].localPosition.z);
}
}  // namespace

// Wheels 0 and 1 are the front pair; wheel 2 stands for the rear axle.
float SettingUISuspension::RearWheelZ() const { return WheelZ(garageUI, 2); }
float SettingUISuspension::FrontWheelZ() const { return WheelZ(garageUI, 0); }

void SettingUISuspension::Initialize(ITuningGarage& garage) {
  garageUI = &garage;
  gVehicleSetting = &garage.CurrentSetting();
  const GVehicleSetting loaded = *gVehicleSetting;  // the handlers write into the record as they run
  auto load = [&](RowId row, float value) {
    mq::Slider* slider = rows[row].slider.Get();
    if (!slider) return;
    // The comparison is made after SetValue, so a value the slider adjusts back to its old
    // position also gets its OnSlider call.
    const float before = slider->Value();
    slider->SetValue(value);
    // A value equal to the slider's is not a change; the text is still written from the record.
    if (slider->Value() == before) OnSlider(row, slider->Value());
  };
  // Bounds go in before values, as a slider keeps its value within them. The Ackermann row waits
  // until the wheelbase is known.
  for (int r = 0; r < RowCount; ++r)
    if (r != Ackerman)
      if (mq::Slider* slider = rows[r].slider.Get()) {
        const auto range = Range(static_cast<RowId>(r));
        slider->SetRange(range[0], range[1]);
      }
  load(SteerAngle, loaded.MaxSteeringAngle);
  const float rearZ = RearWheelZ();
  const float wheelbase = std::abs(rearZ - FrontWheelZ());
  if (mq::Slider* slider = rows[Ackerman].slider.Get()) {
    // Symmetric about the rear axle, in millimetres: a wheelbase of 2.6 m gives 2600 times the
    // multiplier on either side.
    const float bound = wheelbase * 1000.0f * Const::GVehicleSetting::AckermanOffsetMultiply;
    slider->SetRange(-bound, bound);
  }
  if (mq::Toggle* toggle = ackermanToggle.Get()) {
    // Setting a toggle to the state it already has is no change, so the handler is called
    // directly; otherwise the slider and its two buttons could keep the wrong interactable state.
    if (toggle->IsOn() == loaded.UseAckerman) AckermanToggle(loaded.UseAckerman);
    else toggle->SetIsOn(loaded.UseAckerman);
  }
  *gVehicleSetting = loaded;  // the toggle's handler may have moved the reference point
  // This has to follow the toggle: switching it off sets the slider to 0, which would overwrite a
  // value loaded earlier.
  load(Ackerman, ToSlider(Ackerman, loaded, rearZ));
  for (RowId row : {SpringFront, SpringRear, DamperFront, DamperRear, AntiRollFront, AntiRollRear, DistanceFront,
                    DistanceRear, HeightFront, HeightRear, ToeFront, ToeRear, CamberFront, CamberRear, OffsetFront,
                    OffsetRear})
    load(row, ToSlider(row, loaded, rearZ));
}

// The travel figures and the marker depend on the shown car, so they are taken again whenever the
// page opens.
void SettingUISuspension::Show() {
  ISettingUIContent::Show();
  UpdateBumpReboundLength();
  UpdateAckermanImage();
}

// Before Initialize, or with no car shown, this does nothing; an edit already written stays in the
// record.
void SettingUISuspension::Apply() {
  if (!garageUI || !gVehicleSetting) return;
  if (GVehicle* car = garageUI->ShownVehicle()) car->SetGVehicleSettings(*gVehicleSetting, false);
}

void SettingUISuspension::OnSlider(RowId row, float value) {
  if (!gVehicleSetting || !std::isfinite(value)) return;
  GVehicleSetting& s = *gVehicleSetting;
  const mq::Ref<mq::Text>& text = rows[row].text;
  // Set by the rows after which bump and rebound are measured again: springs, suspension distance
  // and wheel offset. The two steering rows return early because they refresh the wheel angles
  // instead.
  bool travel = false;
  switch (row) {
    case SteerAngle:
      UpdateWheelDegrees();
      s.MaxSteeringAngle = value;
      SetText(text, General(value));
      Apply();
      return;
    case Ackerman:
      // Inverse of ToSlider: with the axle at -1.3, a slider value of -100 puts the point at -1.2,
      // and 0 puts it on the axle.
      s.AckermanLocalPosZ = RearWheelZ() - value / 1000.0f;
      SetText(text, General(value));
      Apply();
      UpdateWheelDegrees();
      if (SettingUIAllList* list = settingUIAllList.Get()) list->SetAckerman(value);
      UpdateAckermanImage();
      return;
    // The text shows the record's figure, not the slider's: 350 on the slider is stored and
    // displayed as 35000.
    case SpringFront: s.SuspensionSpringRateFront = value * 100.0f; SetText(text, General(value * 100.0f)); travel = true; break;
    case SpringRear: s.SuspensionSpringRateRear = value * 100.0f; SetText(text, General(value * 100.0f)); travel = true; break;
    case DamperFront: s.DampingRatioFront = value / 100.0f; SetText(text, General(value)); break;
    case DamperRear: s.DampingRatioRear = value / 100.0f; SetText(text, General(value)); break;
    case DistanceFront: s.SuspensionDistanceFront = value / 1000.0f; SetText(text, General(value)); travel = true; break;
    case DistanceRear: s.SuspensionDistanceRear = value / 1000.0f; SetText(text, General(value)); travel = true; break;
    case HeightFront: s.HeightOffsetFront = value / 1000.0f; SetText(text, General(value)); break;
    case HeightRear: s.HeightOffsetRear = value / 1000.0f; SetText(text, General(value)); break;
    case AntiRollFront: s.AntiRollBarFront = value; SetText(text, General(value)); break;
    case AntiRollRear: s.AntiRollBarRear = value; SetText(text, General(value)); break;
    // Toe and camber are displayed in degrees, not slider units: a toe of 25 reads 0.25, a camber
    // of -15 reads -1.5.
    case ToeFront: s.ToeAngleFront = value / 100.0f; SetText(text, Fixed(s.ToeAngleFront, 2)); break;
    case ToeRear: s.ToeAngleRear = value / 100.0f; SetText(text, Fixed(s.ToeAngleRear, 2)); break;
    case CamberFront: s.CamberFront = value / 10.0f; SetText(text, Fixed(s.CamberFront, 1)); break;
    case CamberRear: s.CamberRear = value / 10.0f; SetText(text, Fixed(s.CamberRear, 1)); break;
    case OffsetFront: s.OffsetFront = value / 1000.0f; SetText(text, General(value)); travel = true; break;
    case OffsetRear: s.OffsetRear = value / 1000.0f; SetText(text, General(value)); travel = true; break;
    default: return;
  }
  Apply();
  if (travel) UpdateBumpReboundLength();
}

void SettingUISuspension::AckermanToggle(bool isOn) {
  if (!gVehicleSetting) return;
  gVehicleSetting->UseAckerman = isOn;
  if (mq::Slider* slider = rows[Ackerman].slider.Get()) slider->SetInteractable(isOn);
  SetInteractable(ackermanPlusBtn, isOn);
  SetInteractable(ackermanMinusBtn, isOn);
  Apply();
  // Switching off moves the reference point onto the rear axle by way of the slider's handler. If
  // the slider is already at 0 no handler runs, so the readings are refreshed explicitly below.
  if (!isOn)
    if (mq::Slider* slider = rows[Ackerman].slider.Get()) slider->SetValue(0.0f);
  UpdateWheelDegrees();
  UpdateAckermanImage();
}

void SettingUISuspension::Step(RowId row, float delta) { StepSlider(rows[row].slider.Get(), delta); }

void SettingUISuspension::UpdateWheelDegrees() { StartCoroutine(CoUpdateWheelDegrees()); }
void SettingUISuspension::UpdateBumpReboundLength() { StartCoroutine(CoUpdateBumpReboundLength()); }

mq::Co SettingUISuspension::CoUpdateWheelDegrees() {
  // Dashes mark the old reading as out of date during the wait.
  SetText(flDegreeText, "---");
  SetText(frDegreeText, "---");
  co_await mq::WaitSeconds{1.0f};
  // The car is looked up after the wait, since it may have been replaced or removed in the
  // meantime.
  GVehicle* car = garageUI ? garageUI->ShownVehicle() : nullptr;
  if (!car || !car->vPVehicleController) co_return;
  auto yaw = [&](int index) -> std::string {
    mq::GameObject* wheel = car->vPVehicleController->wheelTransforms[index].Get();
    if (!wheel) return "---";
    // Folding gives a small turn the other way its sign: 358.5 is shown as -1.5.
    return Fixed(FoldDegrees(wheel->GetTransform().LocalEulerAngles().y), 1);
  };
  SetText(flDegreeText, yaw(0));
  SetText(frDegreeText, yaw(1));
}

mq::Co SettingUISuspension::CoUpdateBumpReboundLength() {
  for (auto* text : {&bumpFrontText, &reboundFrontText, &bumpRearText, &reboundRearText}) SetText(*text, "---");
  co_await mq::WaitSeconds{2.0f};
  GVehicle* car = garageUI ? garageUI->ShownVehicle() : nullptr;
  if (!car || !gVehicleSetting) co_return;
  const auto& wheels = car->VPWheelColliders();
  // One wheel stands for each axle: 0 for the front, 2 for the rear.
  const float rf = static_cast<float>(wheels[0].targetPosition);
  const float rr = static_cast<float>(wheels[2].targetPosition);
  const float tf = gVehicleSetting->SuspensionDistanceFront;
  const float tr = gVehicleSetting->SuspensionDistanceRear;
  // targetPosition splits the travel into two parts that add up to the whole: 0.2 m at 0.4 gives
  // 120 mm of bump and 80 mm of rebound.
  SetText(bumpFrontText, Fixed(tf * (1.0f - rf) * 1000.0f, 0));
  SetText(reboundFrontText, Fixed(tf * rf * 1000.0f, 0));
  SetText(bumpRearText, Fixed(tr * (1.0f - rr) * 1000.0f, 0));
  SetText(reboundRearText, Fixed(tr * rr * 1000.0f, 0));
}

void SettingUISuspension::UpdateAckermanImage() {
  mq::RectTransform* marker = ackermanImage.Get();
  if (!marker || !gVehicleSetting) return;
  // The top view shows the car nose up, its rear axle at 20 % and its front axle at 80 % of the
  // picture's height; the marker sits on the centre line at the reference point.
  const float rearZ = RearWheelZ();
  const float frontZ = FrontWheelZ();
  // Equal positions, as when no car is shown, would divide by zero; the marker stays where it is.
  if (frontZ == rearZ) return;
  // Linear between the axles: with the rear at -1.3 and the front at 1.3, a point at 0 lands at
  // 0.5. A point beyond an axle continues on the same line.
  const float vy = kRearAxleView + (kFrontAxleView - kRearAxleView) * (gVehicleSetting->AckermanLocalPosZ - rearZ) / (frontZ - rearZ);
  if (!std::isfinite(vy)) return;
  const float vx = 0.5f;
  // Turns fractions into offsets from the picture's centre: at a height of 512, 0.2 becomes 102.4
  // - 256 = -153.6.
  marker->SetAnchoredPosition(mq::Vec2(vx * ackermanScreenWidth - ackermanScreenWidth / 2.0f,
                                       vy * ackermanScreenHeight - ackermanScreenHeight / 2.0f));
}

}  // namespace mirquenta
