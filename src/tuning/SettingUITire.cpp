/*
 * Edits tire compound, size, wheel mass and pressure in the tuning record. Build creates the
 * controls and Initialize loads them, storing the garage and record pointers without which the
 * handlers do nothing. Slider edits pass through OnSlider, which converts them to the record's
 * units, writes the text and applies the record to the shown car. Compound choices go through
 * SetCompound and change the record only. The compound list ties the dropdowns together: an
 * option's index is its position in that list, both when loading and when choosing.
 */
#include "tuning/SettingUITire.h"

#include <cmath>

#include "tuning/SettingUIBuildParts.h"
#include "tuning/TuningFormat.h"
#include "tuning/TuningGarage.h"
#include "vehicle/GVehicle.h"

namespace mirquenta {
namespace {
using tuning_format::Fixed;
using tuning_format::General;

using R = SettingUITire;

// Copies one row's record field.
void CopyField(R::RowId row, const GVehicleSetting& from, GVehicleSetting& to) {
  // Initialize uses this to put a loaded figure back over the one that came through the slider.
  switch (row) {
    case R::WidthFront: to.TireWidthFront = from.TireWidthFront; break;
    case R::WidthRear: to.TireWidthRear = from.TireWidthRear; break;
    case R::RadiusFront: to.TireRadiusFront = from.TireRadiusFront; break;
    case R::RadiusRear: to.TireRadiusRear = from.TireRadiusRear; break;
    case R::MassFront: to.TireMassFront = from.TireMassFront; break;
    case R::MassRear: to.TireMassRear = from.TireMassRear; break;
    case R::PressureFront: to.TirePressureFront = from.TirePressureFront; break;
    case R::PressureRear: to.TirePressureRear = from.TirePressureRear; break;
    default: break;
  }
}
}  // namespace

SettingUITire::SettingUITire() {
  // Relies on the compounds being numbered from 0 without gaps, with Racing_Soft as the last; one
  // numbered after it would not be offered.
  for (int i = 0; i <= static_cast<int>(GVehicleTire::Racing_Soft); ++i) gVehicleTireList.push_back(static_cast<GVehicleTire>(i));
}

// Underscores become spaces, so a name such as Racing_Soft reads "Racing Soft".
std::string SettingUITire::CompoundLabel(GVehicleTire tire) {
  std::string name(ToString(tire));
  for (char& c : name)
    if (c == '_') c = ' ';
  return name;
}

std::array<float, 2> SettingUITire::Range(RowId row) {
  switch (row) {
    case WidthFront: case WidthRear: return {100.0f, 400.0f};      // mm
    case RadiusFront: case RadiusRear: return {200.0f, 500.0f};    // mm
    case MassFront: case MassRear: return {5.0f, 60.0f};           // kg
    case PressureFront: case PressureRear: return {150.0f, 400.0f};
    default: return {0.0f, 1.0f};
  }
}

// Widths and radii go from metres to millimetres, 0.225 to 225; mass and pressure keep their
// figure. OnSlider must undo the same factors.
float SettingUITire::ToSlider(RowId row, const GVehicleSetting& s) {
  switch (row) {
    case WidthFront: return s.TireWidthFront * 1000.0f;
    case WidthRear: return s.TireWidthRear * 1000.0f;
    case RadiusFront: return s.TireRadiusFront * 1000.0f;
    case RadiusRear: return s.TireRadiusRear * 1000.0f;
    case MassFront: return s.TireMassFront;
    case MassRear: return s.TireMassRear;
    case PressureFront: return static_cast<float>(s.TirePressureFront);
    case PressureRear: return static_cast<float>(s.TirePressureRear);
    default: return 0.0f;
  }
}

void SettingUITire::Initialize(ITuningGarage& garage) {
  garageUI = &garage;
  gVehicleSetting = &garage.CurrentSetting();
  // The handlers write into the record as the controls are set; the loaded values are read from
  // this copy.
  const GVehicleSetting loaded = *gVehicleSetting;
  for (int r = 0; r < RowCount; ++r)
    if (mq::Slider* slider = rows[r].slider.Get()) {
      // Rows that step by 1 are held to whole numbers; a row with another step needs the fractions
      // in between.
      slider->SetWholeNumbers(StepSize(static_cast<RowId>(r)) == 1.0f);
      const auto range = Range(static_cast<RowId>(r));
      slider->SetRange(range[0], range[1]);
    }
  *gVehicleSetting = loaded;
  // A compound the list does not hold leaves its dropdown, and the record, as they are.
  auto loadCompound = [&](mq::Dropdown* dropdown, GVehicleTire tire, bool front) {
    if (!dropdown) return;
    for (std::size_t i = 0; i < gVehicleTireList.size(); ++i)
      if (gVehicleTireList[i] == tire) {
        // Choosing the option already selected is no change and calls no handler, so the compound
        // is then written directly.
        const int before = dropdown->Value();
        dropdown->SetValue(static_cast<int>(i));
        if (dropdown->Value() == before) SetCompound(front, before);
        return;
      }
  };
  loadCompound(frontTireDropdown.Get(), loaded.GVehicleTireFront, true);
  loadCompound(rearTireDropdown.Get(), loaded.GVehicleTireRear, false);
  for (RowId row : {WidthFront, RadiusFront, WidthRear, RadiusRear, MassFront, MassRear, PressureFront, PressureRear}) {
    // For example, a width of 0.2254 m is 225.4, which a whole-number slider cannot hold; the
    // record gets 0.2254 back. For a value outside the bounds the record is not restored from the
    // copy.
    const bool inRange = LoadSlider(rows[row].slider.Get(), ToSlider(row, loaded), [this, row](float v) { OnSlider(row, v); });
    // Within the range the record keeps its own figure: loading rounds nothing away.
    if (inRange) CopyField(row, loaded, *gVehicleSetting);
    // The text is written again from the record, so it shows the restored figure and not the
    // slider's rounded one.
    ShowRow(row);
  }
  // Restored figures bypass OnSlider, so the car is brought level with the record once at the end.
  Apply();
}

void SettingUITire::ShowRow(RowId row) {
  if (!gVehicleSetting) return;
  const GVehicleSetting& s = *gVehicleSetting;
  const float value = ToSlider(row, s);
  // Mass has one decimal and pressure none, matching the texts OnSlider writes.
  switch (row) {
    case MassFront: case MassRear: WriteText(rows[row].text, Fixed(value, 1)); break;
    case PressureFront: case PressureRear: WriteText(rows[row].text, std::to_string(static_cast<int>(value))); break;
    default: WriteText(rows[row].text, General(value)); break;
  }
}

void SettingUITire::Apply() {
  if (!garageUI || !gVehicleSetting) return;
  if (GVehicle* car = garageUI->ShownVehicle()) car->SetGVehicleSettings(*gVehicleSetting, false);
}

// Does not call Apply, unlike the slider rows. An index outside the list leaves the record
// unchanged.
void SettingUITire::SetCompound(bool front, int index) {
  if (!gVehicleSetting || index < 0 || index >= static_cast<int>(gVehicleTireList.size())) return;
  (front ? gVehicleSetting->GVehicleTireFront : gVehicleSetting->GVehicleTireRear) = gVehicleTireList[static_cast<std::size_t>(index)];
}

void SettingUITire::FrontTireDropdown() {
  if (mq::Dropdown* d = frontTireDropdown.Get()) SetCompound(true, d->Value());
}

void SettingUITire::RearTireDropdown() {
  if (mq::Dropdown* d = rearTireDropdown.Get()) SetCompound(false, d->Value());
}

void SettingUITire::OnSlider(RowId row, float value) {
  if (!gVehicleSetting || !std::isfinite(value)) return;
  GVehicleSetting& s = *gVehicleSetting;
  const mq::Ref<mq::Text>& text = rows[row].text;
  switch (row) {
    case WidthFront: case WidthRear: case RadiusFront: case RadiusRear: {
      WriteText(text, General(value));
      // A reference to the one field this row edits, so the conversion is written once: 225 is
      // stored as 0.225.
      float& field = row == WidthFront ? s.TireWidthFront
                     : row == WidthRear ? s.TireWidthRear
                     : row == RadiusFront ? s.TireRadiusFront
                                          : s.TireRadiusRear;
      field = value / 1000.0f;
      break;
    }
    case MassFront: case MassRear: {
      // Rounds to tenths: 12.34 becomes 123.4, then 123, then 12.3.
      const float rounded = std::round(value * 10.0f) / 10.0f;
      (row == MassFront ? s.TireMassFront : s.TireMassRear) = rounded;
      // Moves the slider onto the rounded value. This may call OnSlider again, but rounding 12.3
      // gives 12.3, so the repeat settles at once.
      if (mq::Slider* slider = rows[row].slider.Get()) slider->SetValue(rounded);
      WriteText(text, Fixed(rounded, 1));
      break;
    }
    case PressureFront: case PressureRear: {
      // The record holds whole pressures, and the fraction is dropped, not rounded: 220.9 becomes
      // 220.
      const auto pressure = static_cast<std::int32_t>(std::trunc(value));
      (row == PressureFront ? s.TirePressureFront : s.TirePressureRear) = pressure;
      WriteText(text, std::to_string(pressure));
      break;
    }
    default: return;
  }
  Apply();
}

void SettingUITire::Step(RowId row, float direction) {
  // Only the sign of direction matters, with zero counting as up; the row's own step sets the
  // distance.
  StepSlider(rows[row].slider.Get(), direction < 0.0f ? -StepSize(row) : StepSize(row));
}

SettingUITire* SettingUITire::Build(mq::GameObject* card) {
  using namespace tuning_build;
  auto* page = PageObject<SettingUITire>(card, "SettingUITire");
  PageParts parts = Page(card, page, "Tire",
                         "Compound: from the hard, long-lasting road tires to the soft racing ones, which grip most. "
                         "The car takes a new compound when you leave the tuning screen.\n\n"
                         "A wider tire grips more, a larger radius gears the car longer. Lighter wheels let the "
                         "suspension follow the road. Pressure changes how the tire holds the road.\n\n"
                         "Size, mass and pressure are shown on the car at once.");
  mq::GameObject* content = parts.list.content;
  // The listeners capture this reference instead of the page pointer and check it on each call.
  mq::Ref<SettingUITire> ref(page);
  std::vector<std::string> labels;
  // Labels are made in list order, which is what lets SetCompound use the dropdown's index
  // directly.
  for (GVehicleTire tire : page->gVehicleTireList) labels.push_back(CompoundLabel(tire));
  Heading(content, "COMPOUND");
  page->frontTireDropdown = DropdownRow(content, "CompoundFront", "Front", labels);
  // The index passed in is ignored; the handler reads the dropdown's current value itself.
  page->frontTireDropdown->onValueChanged.AddListener([ref](int) {
    if (SettingUITire* p = ref.Get()) p->FrontTireDropdown();
  });
  page->rearTireDropdown = DropdownRow(content, "CompoundRear", "Rear", labels);
  page->rearTireDropdown->onValueChanged.AddListener([ref](int) {
    if (SettingUITire* p = ref.Get()) p->RearTireDropdown();
  });
  auto add = [&](RowId id, const std::string& name, const std::string& label) {
    ui_style::SliderRow row = SliderIn(content, name, label, [ref, id](float v) {
      if (SettingUITire* p = ref.Get()) p->OnSlider(id, v);
    }, StepSize(id));
    if (StepSize(id) != 1.0f) row.slider->SetWholeNumbers(false);
    // Stored by id, so the order of the add calls below need not follow the enum.
    page->rows[id] = {row.slider, row.valueText};
  };
  Heading(content, "SIZE");
  add(WidthFront, "WidthFront", "Width front (mm)");
  add(WidthRear, "WidthRear", "Width rear (mm)");
  add(RadiusFront, "RadiusFront", "Radius front (mm)");
  add(RadiusRear, "RadiusRear", "Radius rear (mm)");
  Heading(content, "WHEEL MASS");
  add(MassFront, "MassFront", "Wheel mass front (kg)");
  add(MassRear, "MassRear", "Wheel mass rear (kg)");
  Heading(content, "PRESSURE");
  add(PressureFront, "PressureFront", "Pressure front (kPa)");
  add(PressureRear, "PressureRear", "Pressure rear (kPa)");
  Spacer(content, 20.0f);
  return page;
}

}  // namespace mirquenta
