/*
 * Moves three brake settings between sliders and the garage's current record, and writes the
 * figures beside them. Initialize must run first: it takes the record pointer that the handlers
 * share, and until then they return without effect. Each slider change then runs its handler,
 * which converts slider units back to the record's units and updates the text. Values that aren't
 * finite are dropped.
 */
#include "tuning/SettingUIBrake.h"

#include <cmath>

#include "tuning/TuningFormat.h"
#include "tuning/TuningGarage.h"

namespace mirquenta {
namespace {
using tuning_format::General;
void SetText(const mq::Ref<mq::Text>& text, const std::string& value) {
  if (mq::Text* t = text.Get()) t->text = value;
}
}  // namespace

std::array<float, 2> SettingUIBrake::Range(RowId row) {
  switch (row) {
    case BrakeTorque: return {0.0f, 1000.0f};     // tens of N·m
    case BrakeBias: return {0.0f, 100.0f};        // rear share, percent
    case HandbrakeTorque: return {0.0f, 1000.0f};  // tens of N·m
    default: return {0.0f, 1.0f};
  }
}

void SettingUIBrake::Initialize(ITuningGarage& garage) {
  gVehicleSetting = &garage.CurrentSetting();
  // Copied before any slider is touched, because a slider change writes into the record through
  // the handlers, and the later rows must still load their original values.
  const GVehicleSetting loaded = *gVehicleSetting;
  for (int r = 0; r < RowCount; ++r)
    if (mq::Slider* s = sliders[r].Get()) {
      const auto range = Range(static_cast<RowId>(r));
      s->SetRange(range[0], range[1]);
    }
  auto load = [this](RowId row, float value, void (SettingUIBrake::*handler)(float)) {
    mq::Slider* s = sliders[row].Get();
    if (!s) return;
    const float before = s->Value();
    s->SetValue(value);
    // An unchanged value may bring no change event, so the handler is called directly. The record
    // and text then agree with the slider's own, possibly limited, value.
    if (s->Value() == before) (this->*handler)(s->Value());
  };
  load(BrakeTorque, loaded.BrakeTorque / 10.0f, &SettingUIBrake::BrakeTorqueSlider);
  SetText(brakeTorqueText, General(gVehicleSetting->BrakeTorque));
  // The record holds the front share as a fraction and the slider the rear share in percent: 0.6
  // loads as 40, and the handler turns 40 back into 0.6.
  load(BrakeBias, 100.0f - loaded.BrakeBias * 100.0f, &SettingUIBrake::BrakeBiasSlider);
  if (mq::Slider* s = sliders[BrakeBias].Get()) {
    SetText(brakeBiasFrontText, General(100.0f - s->Value()));
    SetText(brakeBiasRearText, General(s->Value()));
  }
  load(HandbrakeTorque, loaded.HandBrakeTorque / 10.0f, &SettingUIBrake::HandbrakeTorqueSlider);
  SetText(handbrakeTorqueText, General(gVehicleSetting->HandBrakeTorque));
}

void SettingUIBrake::BrakeTorqueSlider(float value) {
  if (!gVehicleSetting || !std::isfinite(value)) return;
  gVehicleSetting->BrakeTorque = value * 10.0f;
  SetText(brakeTorqueText, General(value * 10.0f));
}

void SettingUIBrake::BrakeBiasSlider(float value) {
  if (!gVehicleSetting || !std::isfinite(value)) return;
  gVehicleSetting->BrakeBias = 1.0f - value / 100.0f;
  SetText(brakeBiasFrontText, General(100.0f - value));
  SetText(brakeBiasRearText, General(value));
}

void SettingUIBrake::HandbrakeTorqueSlider(float value) {
  if (!gVehicleSetting || !std::isfinite(value)) return;
  gVehicleSetting->HandBrakeTorque = value * 10.0f;
  SetText(handbrakeTorqueText, General(value * 10.0f));
}

void SettingUIBrake::Step(RowId row, float delta) { StepSlider(sliders[row].Get(), delta); }

}  // namespace mirquenta
