/*
 * Edits weight, centre of mass and aerodynamics in the garage's current record, and shows the
 * centre of mass on a side view of the showroom car. A slider change arrives in OnSlider, which
 * converts it to the record's unit and updates the texts; weight and centre-of-mass changes are
 * also applied to the car at once. The marker is placed from the car's own centre of mass, so
 * Apply has to come before UpdateComImage. Build creates the controls and a separate camera,
 * Initialize loads a record, and Show and Hide switch the camera with the page.
 */
#include "tuning/SettingUIBody.h"

#include <algorithm>
#include <cmath>

#include "common/Const.h"
#include "common/UiBuild.h"
#include "platform/render/Texture.h"
#include "tuning/SettingUIAllList.h"
#include "tuning/SettingUIBuildParts.h"
#include "tuning/TuningFormat.h"
#include "tuning/TuningGarage.h"
#include "vehicle/GVehicle.h"
#include "vehicle/GVehicleSettingPreset.h"

namespace mirquenta {
namespace {
using tuning_format::General;

// Nearest integer, halves to the even neighbour.
std::int64_t RoundEven(double value) {
  // NaN and infinity have no integer value and casting them is undefined, so they count as 0.
  if (!std::isfinite(value)) return 0;
  return static_cast<std::int64_t>(std::nearbyint(value));
}

using B = SettingUIBody;

// Gives a pointer into the passed record, valid as long as that record is. Rows other than the
// four aerodynamic ones give null, so callers that dereference the result directly must pass one
// of those four.
float* AeroField(GVehicleSetting& s, B::RowId row) {
  switch (row) {
    case B::DragFront: return &s.AirDragFront;
    case B::DragRear: return &s.AirDragRear;
    case B::DownforceFront: return &s.AirDownforceFront;
    case B::DownforceRear: return &s.AirDownforceRear;
    default: return nullptr;
  }
}
// AeroField needs a record it may change, so the read goes through a copy; this keeps a single
// switch that links rows to fields. Other rows read as 0.
float AeroValue(const GVehicleSetting& s, B::RowId row) {
  GVehicleSetting copy = s;
  const float* field = AeroField(copy, row);
  return field ? *field : 0.0f;
}
}  // namespace

// The lower end is kept at 100 or more, unless the stock weight itself is less, so the stock
// weight is always within the range. With an offset of 200, a stock weight of 250 would give 100
// to 450, and one of 80 would give 80 to 280.
std::array<float, 2> SettingUIBody::WeightRange(std::int32_t stockWeight) {
  const float stock = static_cast<float>(stockWeight);
  const float offset = Const::GVehicleSetting::WeightOffset;
  return {std::min(std::max(stock - offset, 100.0f), stock), stock + offset};
}

// Weight and CoMY fall into the default, which is not used for them: their limits depend on the
// car and are worked out in Initialize.
std::array<float, 2> SettingUIBody::Range(RowId row) {
  switch (row) {
    case CoMZ: return {0.0f, 100.0f};  // rear axle share, percent
    case DragFront: case DragRear: return {0.0f, 100.0f};  // coefficient x 100
    case DownforceFront: case DownforceRear: return {0.0f, 100.0f};
    default: return {0.0f, 1.0f};
  }
}

// The tire masses are per wheel, so each counts twice. Front 10.5, rear 11 and a body of 1200 give
// 21 + 22 + 1200 = 1243.
std::int32_t SettingUIBody::TotalWeight(const GVehicleSetting& s) {
  return static_cast<std::int32_t>(
      RoundEven(2.0 * s.TireMassFront + 2.0 * s.TireMassRear + static_cast<double>(s.Weight)));
}

// Measures how far the centre of mass is from the rear axle as a part of the wheelbase. With axles
// at 1.3 and -1.3 and the mass at 0.13, it is -1.43 / -2.6, or 55 percent. The axle positions must
// differ, or this divides by zero.
float SettingUIBody::FrontShare(float frontZ, float rearZ, float comZ) {
  return (rearZ - comZ) / (rearZ - frontZ) * 100.0f;
}

// Takes the height in millimetres but the minimum in metres: 120 with a minimum of 0.05 gives 70.
std::int64_t SettingUIBody::HeightAboveLowest(float millimetres, float minBodyHeight) {
  return RoundEven(static_cast<double>(millimetres) - static_cast<double>(minBodyHeight) * 1000.0);
}

// Asks the garage on each call instead of keeping a pointer, so the page follows whichever record
// is current. It is null until Initialize has run.
GVehicleSetting* SettingUIBody::Record() const { return garageUI ? &garageUI->CurrentSetting() : nullptr; }

// Position along the car's length in its own space; callers use index 0 for the front axle and 2
// for the rear. Without a shown car both read 0, which Initialize recognises as having no
// wheelbase.
float SettingUIBody::WheelZ(int index) const {
  GVehicle* car = garageUI ? garageUI->ShownVehicle() : nullptr;
  if (!car) return 0.0f;
  return static_cast<float>(car->VPWheelColliders()[index].localPosition.z);
}

// Loads the controls in three stages: set ranges and values, put back the exact figures that the
// handlers may have rounded, then apply the result to the car. It can run again whenever another
// record is shown.
void SettingUIBody::Initialize(ITuningGarage& garage) {
  garageUI = &garage;
  GVehicleSetting& record = garage.CurrentSetting();
  // A car without a preset uses its own record as the reference, so the weight range is then
  // centred on the recorded weight.
  defaultSetting = GVehicleSettingPreset::Get(garage.CurrentVehicleName()).value_or(record);
  // The handlers write into the record as the controls are set; the loaded values are read from
  // this copy.
  const GVehicleSetting loaded = record;
  auto handler = [this](RowId row) { return [this, row](float v) { OnSlider(row, v); }; };
  std::array<bool, RowCount> inRange{};

  // Weight: the maximum first, then the minimum, then the value.
  if (mq::Slider* slider = rows[Weight].slider.Get()) {
    const auto range = WeightRange(defaultSetting.Weight);
    slider->SetMaxValue(range[1]);
    slider->SetMinValue(range[0]);
    // Changing the limits can move the slider, and its handler then writes that value into the
    // record, so the loaded record is put back before the real value is set.
    record = loaded;
    inRange[Weight] = LoadSlider(slider, static_cast<float>(loaded.Weight), handler(Weight));
  }
  // Balance, in whole percent.
  const float frontZ = WheelZ(0), rearZ = WheelZ(2);
  // Equal positions mean that no car is shown or there is no wheelbase; the row is then left
  // alone, since FrontShare would divide by zero.
  if (mq::Slider* slider = rows[CoMZ].slider.Get(); slider && frontZ != rearZ) {
    slider->SetRange(Range(CoMZ)[0], Range(CoMZ)[1]);
    // Only the front share is rounded and the rear is derived from it, so the two always add up to
    // 100: 54.6 shows as 55 and 45.
    const float front = static_cast<float>(RoundEven(FrontShare(frontZ, rearZ, loaded.CoMZ)));
    WriteText(comZFrontRatioText, General(front));
    WriteText(comZRearRatioText, General(100.0f - front));
    // The slider holds the rear share, hence the subtraction.
    inRange[CoMZ] = LoadSlider(slider, 100.0f - front, handler(CoMZ));
  }
  // Height above the lowest body height, in millimetres.
  if (mq::Slider* slider = rows[CoMY].slider.Get()) {
    // The slider works in absolute millimetres between the preset's body limits, while the text
    // shows the height above the lower limit.
    slider->SetMaxValue(defaultSetting.MaxBodyHeight * 1000.0f);
    slider->SetMinValue(defaultSetting.MinBodyHeight * 1000.0f);
    WriteText(rows[CoMY].text, std::to_string(HeightAboveLowest(loaded.CoMY * 1000.0f, defaultSetting.MinBodyHeight)));
    inRange[CoMY] = LoadSlider(slider, static_cast<float>(RoundEven(loaded.CoMY * 1000.0)), handler(CoMY));
  }
  for (RowId row : {DragFront, DragRear, DownforceFront, DownforceRear})
    if (mq::Slider* slider = rows[row].slider.Get()) {
      slider->SetRange(Range(row)[0], Range(row)[1]);
      // The value comes from the loaded copy, not from the live record, which earlier handlers may
      // have changed.
      inRange[row] = LoadSlider(slider, AeroValue(loaded, row) * 100.0f, handler(row));
    }

  // Within a slider's range the record keeps its own figure: loading snaps nothing to the
  // sliders' whole units (a centre of mass between two whole percent stays where it is).
  GVehicleSetting& r = *Record();
  // A row whose flag is false keeps what the record holds at this point, including a value its
  // handler wrote while loading.
  if (inRange[Weight]) r.Weight = loaded.Weight;
  if (inRange[CoMZ]) r.CoMZ = loaded.CoMZ;
  if (inRange[CoMY]) r.CoMY = loaded.CoMY;
  for (RowId row : {DragFront, DragRear, DownforceFront, DownforceRear})
    if (inRange[row]) *AeroField(r, row) = AeroValue(loaded, row);
  // The handlers may have applied rounded values during loading, so the car is given the restored
  // record before the total and the marker are refreshed.
  Apply();
  UpdateTotalWeight();
  UpdateComImage();
}

// Passes the whole record to the shown car, not just the field that changed. Without a record or a
// car nothing happens.
void SettingUIBody::Apply() {
  GVehicleSetting* record = Record();
  if (!record) return;
  if (GVehicle* car = garageUI->ShownVehicle()) car->SetGVehicleSettings(*record, false);
}

// Every slider of this page reports here, whether it was moved by the player, a step button or
// loading. Values that are not finite are dropped before they reach the record.
void SettingUIBody::OnSlider(RowId row, float value) {
  GVehicleSetting* record = Record();
  if (!record || !std::isfinite(value)) return;
  GVehicleSetting& s = *record;
  switch (row) {
    case Weight:
      WriteText(rows[Weight].text, General(value));
      // The record holds whole kilograms, so a fraction is cut off: 1234.7 is stored as 1234.
      s.Weight = static_cast<std::int32_t>(std::trunc(value));
      Apply();
      UpdateTotalWeight();
      return;
    case CoMZ: {
      const float frontZ = WheelZ(0), rearZ = WheelZ(2);
      const float wheelbase = std::abs(rearZ - frontZ);
      // Turns the rear share back into a position, counted backwards from the front axle: with
      // axles at 1.3 and -1.3, a value of 45 gives 1.3 - 2.6 * 0.45 = 0.13, the position that
      // FrontShare reads as 55 percent front.
      s.CoMZ = frontZ - wheelbase * value / 100.0f;
      Apply();
      WriteText(comZFrontRatioText, General(100.0f - value));
      WriteText(comZRearRatioText, General(value));
      // The summary expects the front share, the opposite of what the slider holds.
      if (SettingUIAllList* list = settingUIAllList.Get()) list->SetCenterOfMassBalance(100.0f - value);
      UpdateComImage();
      return;
    }
    case CoMY: {
      // The record stores metres: 120 becomes 0.12.
      s.CoMY = value / 1000.0f;
      Apply();
      // Text and summary show the distance from the lowest body, so 120 with a minimum of 0.05 m
      // is shown as 70.
      const std::int64_t h = HeightAboveLowest(value, defaultSetting.MinBodyHeight);
      WriteText(rows[CoMY].text, std::to_string(h));
      if (SettingUIAllList* list = settingUIAllList.Get()) list->SetCenterOfMassheight(static_cast<float>(h));
      UpdateComImage();
      return;
    }
    case DragFront: case DragRear: case DownforceFront: case DownforceRear:
      *AeroField(s, row) = value / 100.0f;
      // The aerodynamic rows return without calling Apply: moving one of them changes the record
      // and its text only.
      WriteText(rows[row].text, General(value));
      return;
    default: return;
  }
}

// Only the sign of direction counts: -5 moves one unit down, while zero or a positive number moves
// one unit up.
void SettingUIBody::Step(RowId row, float direction) { StepSlider(rows[row].slider.Get(), direction < 0.0f ? -1.0f : 1.0f); }

// Depends on the tire masses as well as the body weight, which is why Show calls it again: those
// masses may have changed while this page was hidden.
void SettingUIBody::UpdateTotalWeight() {
  if (GVehicleSetting* record = Record()) WriteText(totalWeightValueText, std::to_string(TotalWeight(*record)));
}

// Worked out from the car's current position and axles on each call, so the view stays on the car
// when it moves or is replaced.
void SettingUIBody::PlaceCamera() {
  mq::Camera* camera = coMCamera.Get();
  GVehicle* car = garageUI ? garageUI->ShownVehicle() : nullptr;
  if (!camera || !car) return;
  const mq::Transform& t = car->GetTransform();
  const float frontZ = WheelZ(0), rearZ = WheelZ(2);
  const float wheelbase = std::abs(frontZ - rearZ);
  // From the car's right side, level with the middle of the body: the nose to the right of the
  // picture, the whole car and a little road in view.
  const mq::Vec3 middle = t.TransformPoint(mq::Vec3(0.0f, 0.55f, (frontZ + rearZ) * 0.5f));
  mq::Transform& ct = camera->GetTransform();
  // With an orthographic camera the distance does not change the size of the picture; it only has
  // to keep the car between the clip planes set in Build.
  ct.SetPosition(middle + t.Right() * 8.0f);
  ct.LookAt(middle, t.Up());
  camera->orthographic = true;
  // A view without a height falls back to 16:9, which avoids dividing by zero.
  const float aspect = comScreenHeight > 0.0f ? comScreenWidth / comScreenHeight : 16.0f / 9.0f;
  // The size is half the visible height, so the wanted half width is divided by the aspect. A
  // wheelbase of 2.6 at 16:9 gives (1.3 + 1.25) / 1.78, about 1.43.
  camera->orthographicSize = std::max(1.0f, (wheelbase * 0.5f + 1.25f) / aspect);
}

void SettingUIBody::UpdateComImage() {
  mq::Camera* camera = coMCamera.Get();
  mq::RectTransform* marker = coMImage.Get();
  GVehicle* car = garageUI ? garageUI->ShownVehicle() : nullptr;
  if (!camera || !marker || !car || !car->vPVehicleController) return;
  // The camera has to be in place before the point is projected, or the marker would be placed
  // using an outdated view.
  PlaceCamera();
  // Read from the vehicle controller, not from the record, so an edit shows here only once it has
  // been applied.
  const mq::Vec3 world = car->GetTransform().TransformPoint(car->vPVehicleController->centerOfMass);
  const mq::Vec3 viewport = camera->WorldToViewportPoint(world);
  if (!std::isfinite(viewport.x) || !std::isfinite(viewport.y)) return;
  const float w = comScreenWidth, h = comScreenHeight;
  // Viewport coordinates run from 0 to 1 from a corner, while the marker is placed relative to the
  // view's centre. In a view 800 wide, an x of 0.75 gives 600 - 400 = 200.
  marker->SetAnchoredPosition(mq::Vec2(viewport.x * w - w / 2.0f, viewport.y * h - h / 2.0f));
}

// The camera renders only while the page is shown. Total and marker are refreshed because the
// record or the car may have changed since the last time.
void SettingUIBody::Show() {
  if (mq::Camera* camera = coMCamera.Get()) camera->SetEnabled(true);
  isShowing = true;
  ISettingUIContent::Show();
  UpdateTotalWeight();
  UpdateComImage();
}

void SettingUIBody::Hide() {
  if (mq::Camera* camera = coMCamera.Get()) camera->SetEnabled(false);
  isShowing = false;
  ISettingUIContent::Hide();
}

// Repeated every frame while the page is shown, so the marker keeps up with a car that moves
// without any slider being touched.
void SettingUIBody::LateUpdate() {
  if (isShowing) UpdateComImage();
}

// The camera has its own game object, which Build does not place under the page, so it has to be
// destroyed explicitly.
void SettingUIBody::OnDestroy() {
  if (mq::Camera* camera = coMCamera.Get()) mq::Destroy(&camera->GetGameObject());
}

// ---------------------------------------------------------------------------------------------
SettingUIBody* SettingUIBody::Build(mq::GameObject* card, SettingUIAllList* list) {
  using namespace tuning_build;
  namespace style = ui_style;
  using namespace ui_build;
  auto* page = PageObject<SettingUIBody>(card, "SettingUIBody");
  PageParts parts = Page(card, page, "Body",
                         "Weight: the body's mass. A lighter car accelerates, brakes and turns better.\n\n"
                         "Centre of mass: where the weight sits between the axles, and how high. More weight "
                         "on an axle gives its tires more grip; a lower centre of mass rolls less. The marker "
                         "on the side view follows the car's centre of mass.\n\n"
                         "Drag slows the car at speed, downforce presses it onto the road. The car takes the "
                         "aerodynamics when you leave the tuning screen.");
  page->settingUIAllList = list;
  mq::GameObject* content = parts.list.content;
  // The slider listeners capture this reference and look the page up on each change, so they do
  // nothing once the page is gone.
  mq::Ref<SettingUIBody> ref(page);
  auto add = [&](RowId id, const std::string& name, const std::string& label) {
    style::SliderRow row = SliderIn(content, name, label, [ref, id](float v) {
      if (SettingUIBody* p = ref.Get()) p->OnSlider(id, v);
    });
    // OnSlider, Step and Initialize find their controls through this table; Initialize skips a row
    // that has no slider.
    page->rows[id] = {row.slider, row.valueText};
    return row;
  };
  Heading(content, "WEIGHT");
  add(Weight, "Weight", "Body weight (kg)");
  {
    mq::GameObject* row = tuning_build::Row(content, "TotalWeight", 90.0f);
    LeftLabel(row, "Total weight with wheels (kg)", mq::Vec2(600.0f, 60.0f), mq::Vec2(30.0f, 0.0f), style::SmallSize,
              style::Muted());
    page->totalWeightValueText = LeftLabel(row, "", mq::Vec2(160.0f, 60.0f), mq::Vec2(kRowWidth - 190.0f, 0.0f));
    page->totalWeightValueText->fontStyle = mq::FontStyle::Bold;
    page->totalWeightValueText->GetGameObject().SetName("Value");
  }
  Heading(content, "CENTRE OF MASS");
  style::SliderRow balance = add(CoMZ, "CoMZ", "Balance");
  // The slider holds the rear share; the row below it shows both shares.
  balance.valueText->GetRectTransform()->sizeDelta = mq::Vec2(300.0f, 60.0f);
  // This text stays a fixed caption: for this row OnSlider writes the two share texts below and
  // leaves the row's own value text alone.
  balance.valueText->text = "toward the rear";
  balance.valueText->fontSize = style::SmallSize;
  balance.valueText->color = style::Muted();
  {
    mq::GameObject* row = tuning_build::Row(content, "CoMZShares", 90.0f);
    LeftLabel(row, "Front (%)", mq::Vec2(200.0f, 60.0f), mq::Vec2(30.0f, 0.0f), style::SmallSize, style::Muted());
    page->comZFrontRatioText = LeftLabel(row, "", mq::Vec2(140.0f, 60.0f), mq::Vec2(190.0f, 0.0f));
    page->comZFrontRatioText->GetGameObject().SetName("Front");
    LeftLabel(row, "Rear (%)", mq::Vec2(200.0f, 60.0f), mq::Vec2(kRowWidth - 330.0f, 0.0f), style::SmallSize, style::Muted());
    page->comZRearRatioText = LeftLabel(row, "", mq::Vec2(140.0f, 60.0f), mq::Vec2(kRowWidth - 170.0f, 0.0f));
    page->comZRearRatioText->GetGameObject().SetName("Rear");
  }
  add(CoMY, "CoMY", "Height above the lowest body (mm)");
  {
    // The side view: the showroom car through its own camera, the marker on its centre of mass.
    mq::GameObject* row = tuning_build::Row(content, "CoMView", page->comScreenHeight + 40.0f);
    mq::GameObject* view = Element("SideView", row, mq::Vec2(page->comScreenWidth, page->comScreenHeight), mq::Vec2(0.0f));
    auto* picture = view->AddComponent<mq::RawImage>();
    // The picture and the marker parts only display something, so they are kept out of pointer
    // hits and do not block the controls around them.
    picture->raycastTarget = false;
    mq::GameObject* cameraObject = mq::GameObject::Create("BodyCoMCamera");
    auto* camera = cameraObject->AddComponent<mq::Camera>();
    camera->orthographic = true;
    camera->nearClipPlane = 0.5f;
    camera->farClipPlane = 30.0f;
    camera->useFog = false;
    camera->renderShadows = false;
    camera->depth = -6.0f;
    camera->clearFlags = mq::CameraClear::SolidColor;
    camera->backgroundColor = style::Night();
    // The texture is 16:9. A view with other proportions needs a matching texture, or the picture
    // is stretched.
    camera->targetTexture = mq::RenderTexture::Create(1024, 576);
    // Off until Show, so a hidden page does not cost an extra render of the scene.
    camera->SetEnabled(false);
    picture->texture = camera->targetTexture;
    page->coMCamera = camera;
    mq::GameObject* marker = Element("Marker", view, mq::Vec2(34.0f), mq::Vec2(0.0f));
    Panel(Element("Vertical", marker, mq::Vec2(3.0f, 90.0f), mq::Vec2(0.0f)), style::Hot())->raycastTarget = false;
    Panel(Element("Horizontal", marker, mq::Vec2(90.0f, 3.0f), mq::Vec2(0.0f)), style::Hot())->raycastTarget = false;
    Panel(marker, style::Hot(), 17.0f)->raycastTarget = false;
    Panel(Element("Dot", marker, mq::Vec2(14.0f), mq::Vec2(0.0f)), style::Ink(), 7.0f)->raycastTarget = false;
    // UpdateComImage moves this transform; the cross and the dot are its children and move with
    // it.
    page->coMImage = marker->GetComponent<mq::RectTransform>();
    LeftLabel(row, "Side view", mq::Vec2(160.0f, 50.0f), mq::Vec2(20.0f, page->comScreenHeight / 2 - 10.0f),
              style::SmallSize, style::Muted());
  }
  Heading(content, "AERODYNAMICS");
  // The label gives the scale: a slider value of 32 is stored as 0.32.
  add(DragFront, "DragFront", "Drag front (x 0.01)");
  add(DragRear, "DragRear", "Drag rear (x 0.01)");
  add(DownforceFront, "DownforceFront", "Downforce front (x 0.01)");
  add(DownforceRear, "DownforceRear", "Downforce rear (x 0.01)");
  Spacer(content, 20.0f);
  return page;
}

}  // namespace mirquenta
