/*
 * Mixes the body and rim colours and their finish on sliders, and keeps the tuning record, the
 * value texts, the swatches and the shown car in step. Build creates the controls and routes their
 * changes to OnSlider; Initialize must then hand over the garage before an edit can have an
 * effect. An edit travels from slider units to a fraction in the record, then to the car through
 * Apply and to the headings through ShowSwatches. Field and IsColour hold the row-to-field mapping
 * and the choice of scale that both directions share.
 */
#include "tuning/SettingUIPaint.h"

#include <cmath>

#include "common/UiBuild.h"
#include "tuning/SettingUIBuildParts.h"
#include "tuning/TuningFormat.h"
#include "tuning/TuningGarage.h"
#include "vehicle/GVehicle.h"

namespace mirquenta {
namespace {
using P = SettingUIPaint;

// Picks the scale of a row: 255 for colour components, 100 for percentages. Range, ToSlider and
// OnSlider all depend on it, so a new colour row must be listed here.
bool IsColour(P::RowId row) {
  return row == P::BodyR || row == P::BodyG || row == P::BodyB || row == P::WheelR || row == P::WheelG || row == P::WheelB;
}

// The record field a row edits, as a fraction (colour component, metallic, smoothness, gloss).
template <class Setting>
decltype(auto) Field(Setting& s, P::RowId row) {
  using Ref = decltype((s.WheelGloss));
  // The double parentheses make Ref an lvalue reference, const for a const setting, so one
  // function serves reading and writing. A field added here must have WheelGloss's type; with
  // another type the const form would refer to a temporary.
  switch (row) {
    case P::BodyR: return static_cast<Ref>(s.BodyColor.r);
    case P::BodyG: return static_cast<Ref>(s.BodyColor.g);
    case P::BodyB: return static_cast<Ref>(s.BodyColor.b);
    case P::BodyMetallic: return static_cast<Ref>(s.BodyMaterialMetallic);
    case P::BodySmoothness: return static_cast<Ref>(s.BodyMaterialSmoothness);
    case P::WheelR: return static_cast<Ref>(s.WheelColor.r);
    case P::WheelG: return static_cast<Ref>(s.WheelColor.g);
    case P::WheelB: return static_cast<Ref>(s.WheelColor.b);
    case P::WheelMetallic: default: return static_cast<Ref>(s.WheelGloss);
  }
}
}  // namespace

std::array<float, 2> SettingUIPaint::Range(RowId row) {
  if (IsColour(row)) return {0.0f, 255.0f};
  return {0.0f, 100.0f};  // percent
}

// A red component of 0.2 gives 51, a metallic of 0.5 gives 50. OnSlider divides by the same
// factor.
float SettingUIPaint::ToSlider(RowId row, const GVehicleSetting& setting) {
  return Field(setting, row) * (IsColour(row) ? 255.0f : 100.0f);
}

// Null until Initialize has run. The record is asked for anew on each call instead of being kept
// as a pointer.
GVehicleSetting* SettingUIPaint::Record() const { return garageUI ? &garageUI->CurrentSetting() : nullptr; }

void SettingUIPaint::Initialize(ITuningGarage& garage) {
  garageUI = &garage;
  GVehicleSetting& record = garage.CurrentSetting();
  // The handlers write into the record as the controls are set; the loaded values are read from
  // this copy.
  const GVehicleSetting loaded = record;
  for (int r = 0; r < RowCount; ++r)
    if (mq::Slider* slider = rows[r].slider.Get()) {
      const auto range = Range(static_cast<RowId>(r));
      slider->SetRange(range[0], range[1]);
    }
  // Undoes whatever the handlers wrote while the bounds were being set, before the real values are
  // loaded.
  record = loaded;
  for (int r = 0; r < RowCount; ++r) {
    const auto row = static_cast<RowId>(r);
    const bool inRange = LoadSlider(rows[row].slider.Get(), ToSlider(row, loaded), [this, row](float v) { OnSlider(row, v); });
    // Within the range the record keeps its own figure: a colour component between two of the
    // slider's steps is not rounded away by looking at the page.
    if (inRange) Field(*Record(), row) = Field(loaded, row);
  }
  // The exact figures put back above bypass OnSlider, so the car needs this last apply to match
  // the record.
  Apply();
  ShowSwatches();
}

// With no car shown the edit still stays in the record.
void SettingUIPaint::Apply() {
  GVehicleSetting* record = Record();
  if (!record) return;
  if (GVehicle* car = garageUI->ShownVehicle()) car->SetGVehicleSettings(*record, false);
}

void SettingUIPaint::ShowSwatches() {
  GVehicleSetting* record = Record();
  if (!record) return;
  auto show = [](const mq::Ref<mq::Image>& swatch, mq::Color color) {
    // Works on a copy: the swatch is drawn opaque while the record's alpha stays untouched.
    color.a = 1.0f;
    if (mq::Image* image = swatch.Get()) image->color = color;
  };
  show(bodyColorSwatch, record->BodyColor);
  show(wheelColorSwatch, record->WheelColor);
}

void SettingUIPaint::OnSlider(RowId row, float value) {
  GVehicleSetting* record = Record();
  // The row is checked before it indexes the array, and a NaN or infinite value never reaches the
  // record.
  if (!record || !std::isfinite(value) || row < 0 || row >= RowCount) return;
  WriteText(rows[row].text, tuning_format::General(value));
  Field(*record, row) = value / (IsColour(row) ? 255.0f : 100.0f);
  Apply();
  ShowSwatches();
}

// Only the sign of direction counts; zero steps up.
void SettingUIPaint::Step(RowId row, float direction) { StepSlider(rows[row].slider.Get(), direction < 0.0f ? -1.0f : 1.0f); }

// ---------------------------------------------------------------------------------------------
SettingUIPaint* SettingUIPaint::Build(mq::GameObject* card) {
  using namespace tuning_build;
  namespace style = ui_style;
  auto* page = PageObject<SettingUIPaint>(card, "SettingUIPaint");
  PageParts parts = Page(card, page, "Paint",
                         "Body colour: mix red, green and blue. Metallic gives the paint a metal flake, "
                         "smoothness a mirror-like shine.\n\n"
                         "Rim colour: mix the rims' colour the same way; gloss makes them shine.\n\n"
                         "The car is repainted as you move each slider.");
  mq::GameObject* content = parts.list.content;
  // The callbacks hold this reference, not the raw page pointer, and do nothing once it yields
  // null.
  mq::Ref<SettingUIPaint> ref(page);
  auto add = [&](RowId id, const std::string& name, const std::string& label) {
    style::SliderRow row = SliderIn(content, name, label, [ref, id](float v) {
      if (SettingUIPaint* p = ref.Get()) p->OnSlider(id, v);
    });
    page->rows[id] = {row.slider, row.valueText};
  };
  // A heading with a swatch of the colour at its right end.
  auto heading = [&](const std::string& name, const std::string& text) {
    Heading(content, text);
    // The heading is found as the last child of the content, so this must directly follow the
    // Heading call.
    mq::GameObject* row = &content->GetTransform().GetChild(content->GetTransform().ChildCount() - 1)->GetGameObject();
    row->SetName(name);
    mq::Image* swatch = ui_build::Panel(
        ui_build::Element("Swatch", row, mq::Vec2(120.0f, 44.0f), mq::Vec2(-70.0f, -4.0f), mq::Vec2(1.0f, 0.5f)),
        style::Ink(), 10.0f);
    swatch->raycastTarget = false;
    return swatch;
  };
  page->bodyColorSwatch = heading("BodyColorHeading", "BODY COLOUR");
  add(BodyR, "BodyColorR", "Red");
  add(BodyG, "BodyColorG", "Green");
  add(BodyB, "BodyColorB", "Blue");
  Heading(content, "BODY FINISH");
  add(BodyMetallic, "BodyMetallic", "Metallic (%)");
  add(BodySmoothness, "BodySmoothness", "Smoothness (%)");
  page->wheelColorSwatch = heading("WheelColorHeading", "RIM COLOUR");
  add(WheelR, "WheelColorR", "Red");
  add(WheelG, "WheelColorG", "Green");
  add(WheelB, "WheelColorB", "Blue");
  add(WheelMetallic, "WheelMetallic", "Gloss (%)");
  Spacer(content, 20.0f);
  return page;
}

}  // namespace mirquenta
