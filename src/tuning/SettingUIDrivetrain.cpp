/*
 * Keeps the drivetrain controls and the garage's current record in step. Initialize must run
 * first: it stores a pointer to the record, which the page does not own, and loads the controls
 * from it. After that each handler writes its edit straight through the pointer and corrects what
 * its control shows. Until the pointer is set the handlers change nothing. Corrections are written
 * without notification, so they do not start another round of handlers.
 */
#include "tuning/SettingUIDrivetrain.h"

#include <algorithm>
#include <cmath>

#include "common/Const.h"
#include "menus/UiStyle.h"
#include "platform/tween/Tween.h"
#include "tuning/TuningFormat.h"
#include "tuning/TuningGarage.h"

namespace mirquenta {
namespace {
using tuning_format::Fixed;
using tuning_format::General;

constexpr float kMinRatio = Const::GVehicleSetting::MinGearRatio;
constexpr float kMaxRatio = Const::GVehicleSetting::MaxGearRatio;

void SetInteractable(const mq::Ref<mq::GameObject>& object, bool on) {
  if (mq::GameObject* o = object.Get())
    if (auto* s = o->GetComponent<mq::Selectable>()) s->SetInteractable(on);
}
// Drops the fraction towards zero, so 12.9 gives 12 and -12.9 gives -12. The clamp comes before
// the cast because converting a float outside the integer's range is undefined; NaN and infinity
// give 0.
std::int32_t Truncated(float value) {
  if (!std::isfinite(value)) return 0;
  return static_cast<std::int32_t>(std::trunc(std::clamp(value, -1.0e9f, 1.0e9f)));
}
}  // namespace

// Limits in slider units, not record units: the clutch's 10 to 300 stands for 100 to 3000 in the
// record, and the shift time's 1 to 100 for 0.01 to 1 second.
std::array<float, 2> SettingUIDrivetrain::Range(RowId row) {
  switch (row) {
    case Clutch: return {10.0f, 300.0f};     // tens of N·m
    case ShiftTime: return {1.0f, 100.0f};   // hundredths of a second
    case DiffInitial: return {0.0f, 1000.0f};
    case DiffPower: case DiffCoast: return {0.0f, 100.0f};
    default: return {0.0f, 1.0f};
  }
}

// Maps a field index to its place in the record, with the final drive last. Null means an index
// outside 0 to 8 or no record yet; callers rely on this as their bounds check.
float* SettingUIDrivetrain::Ratio(int field) {
  if (!gVehicleSetting) return nullptr;
  GVehicleSetting& s = *gVehicleSetting;
  float* ratios[9] = {&s.Gear1st, &s.Gear2nd, &s.Gear3rd, &s.Gear4th, &s.Gear5th,
                      &s.Gear6th, &s.Gear7th, &s.Gear8th, &s.DifferentialGearRatio};
  return field >= 0 && field < 9 ? ratios[field] : nullptr;
}

void SettingUIDrivetrain::Initialize(ITuningGarage& garage) {
  gVehicleSetting = &garage.CurrentSetting();
  // Handlers write into the record while the controls are being loaded, so the values come from a
  // copy that those writes cannot reach.
  const GVehicleSetting loaded = *gVehicleSetting;
  // Ranges go first because sliders clamp: one still set to 0 to 1 would turn a clutch value of 30
  // into 1.
  for (int r = 0; r < RowCount; ++r)
    if (mq::Slider* slider = rows[r].slider.Get()) {
      const auto range = Range(static_cast<RowId>(r));
      slider->SetRange(range[0], range[1]);
    }
  // Each control runs its handler when its value changes; where it does not change, the handler
  // runs here so that the texts follow the record.
  auto dropdown = [](mq::Dropdown* d, int value, auto&& handler) {
    // Without a dropdown the handler still gets the value, whereas the slider helper below skips a
    // missing slider.
    if (!d) return handler(value);
    const int before = d->Value();
    d->SetValue(value);
    if (d->Value() == before) handler(d->Value());
  };
  auto slider = [this](RowId row, float value) {
    mq::Slider* s = rows[row].slider.Get();
    if (!s) return;
    const float before = s->Value();
    s->SetValue(value);
    if (s->Value() == before) OnSlider(row, s->Value());
  };
  dropdown(transmissionDropdown.Get(), loaded.IsAutoShift ? 0 : 1, [this](int v) { OnChangedTransmissionDropdown(v); });
  const int drive = static_cast<int>(loaded.GVehicleDrive);
  // A drive value outside the three options leaves both the dropdown and the record as they are.
  if (drive >= 0 && drive <= 2) dropdown(driveDropdown.Get(), drive, [this](int v) { OnChangedDriveDropdown(v); });
  slider(Clutch, loaded.clutchMaxTorqueTransfer / 10.0f);
  slider(ShiftTime, loaded.GearChangeTime * 100.0f);
  // Option 0 means four gears, so six gears select option 2. Loading is silent because the change
  // handler may put ratios into the record, and opening the page should not edit them.
  if (mq::Dropdown* d = gearLengthDropdown.Get()) d->SetValueWithoutNotify(loaded.GearLength - 4);
  // All nine fields first show their stored ratios; ShowGearCount then overwrites those above the
  // gear count with "0", so it has to come second.
  for (int field = 0; field < 9; ++field)
    if (mq::InputField* input = gearInputFields[field].Get()) input->SetTextWithoutNotify(Fixed(*Ratio(field), 3));
  if (loaded.GearLength >= 4 && loaded.GearLength <= 8) ShowGearCount();
  slider(DiffInitial, static_cast<float>(loaded.DifferentialInitial));
  slider(DiffPower, static_cast<float>(loaded.DifferentialAcceleration));
  slider(DiffCoast, static_cast<float>(loaded.DifferentialDeceleration));
  const int diff = static_cast<int>(loaded.GDifferential);
  if (diff >= 0 && diff <= 2) {
    if (mq::Dropdown* d = diffrentialDropdown.Get()) d->SetValueWithoutNotify(diff);
    // The silent set above skips DiffrentialDropdown, so the limited-slip controls are switched
    // here. Option 2 is the one that enables them.
    SetLimitedSlipInteractable(diff == 2);
  }
}

// Fields 4 to 7 are the 5th to 8th gear; the first four are in use at each selectable count. With
// a count of 6, field 5 gives 5 + 1 <= 6 and stays open, while field 6 is closed. Only the display
// changes: the record keeps the ratios of closed gears.
void SettingUIDrivetrain::ShowGearCount() {
  if (!gVehicleSetting) return;
  const int count = gVehicleSetting->GearLength;
  for (int field = 4; field < 8; ++field) {
    mq::InputField* input = gearInputFields[field].Get();
    if (!input) continue;
    const bool inUse = field + 1 <= count;
    input->SetInteractable(inUse);
    if (!inUse) input->SetTextWithoutNotify("0");
  }
}

void SettingUIDrivetrain::OnChangedTransmissionDropdown(int value) {
  if (gVehicleSetting) gVehicleSetting->IsAutoShift = value == 0;
}

void SettingUIDrivetrain::OnChangedDriveDropdown(int value) {
  if (gVehicleSetting && value >= 0 && value <= 2) gVehicleSetting->GVehicleDrive = static_cast<GVehicleDrive>(value);
}

void SettingUIDrivetrain::OnChangedGearLengthDropdown(int value) {
  if (!gVehicleSetting) return;
  gVehicleSetting->GearLength = value + 4;
  if (value < 0 || value > 4) return;
  const int count = gVehicleSetting->GearLength;
  for (int field = 4; field < 8; ++field) {
    mq::InputField* input = gearInputFields[field].Get();
    const bool inUse = field + 1 <= count;
    if (input) input->SetInteractable(inUse);
    if (inUse) {
      // A gear brought into use without a ratio gets the smallest one, in the field and in the
      // record alike.
      float* ratio = Ratio(field);
      // A field that was closed reads "0" although the record may still hold its ratio. Going from
      // six gears to five and back therefore shows a stored 0.85 again as 0.850.
      const bool shownEmpty = input && input->GetText() == "0";
      // Written as a negated range test so that NaN, which fails both comparisons, counts as out
      // of range. A stored 0 becomes 0.1, a stored 12 becomes 10 and NaN becomes the minimum.
      if (shownEmpty || !(*ratio >= kMinRatio && *ratio <= kMaxRatio)) {
        if (!(*ratio >= kMinRatio && *ratio <= kMaxRatio)) *ratio = std::clamp(std::isfinite(*ratio) ? *ratio : kMinRatio, kMinRatio, kMaxRatio);
        if (input) input->SetTextWithoutNotify(Fixed(*ratio, 3));
      }
    } else if (input) {
      input->SetTextWithoutNotify("0");
    }
  }
}

void SettingUIDrivetrain::DiffrentialDropdown(int value) {
  if (!gVehicleSetting || value < 0 || value > 2) return;
  gVehicleSetting->GDifferential = static_cast<GDifferential>(value);
  SetLimitedSlipInteractable(value == 2);
}

void SettingUIDrivetrain::SetLimitedSlipInteractable(bool on) {
  for (RowId row : {DiffInitial, DiffPower, DiffCoast}) {
    if (mq::Slider* s = rows[row].slider.Get()) s->SetInteractable(on);
    SetInteractable(rows[row].plusBtn, on);
    SetInteractable(rows[row].minusBtn, on);
  }
}

// Looks at the sliders only, since SetLimitedSlipInteractable switches the step buttons along with
// them. A missing slider is passed over, so a layout without any of the three answers true.
bool SettingUIDrivetrain::LimitedSlipInteractable() const {
  for (RowId row : {DiffInitial, DiffPower, DiffCoast})
    if (mq::Slider* s = rows[row].slider.Get())
      if (!s->Interactable()) return false;
  return true;
}

void SettingUIDrivetrain::OnSlider(RowId row, float value) {
  if (!gVehicleSetting || !std::isfinite(value)) return;
  GVehicleSetting& s = *gVehicleSetting;
  mq::Text* text = rows[row].text.Get();
  auto write = [text](const std::string& v) {
    if (text) text->text = v;
  };
  switch (row) {
    case Clutch:
      s.clutchMaxTorqueTransfer = value * 10.0f;
      write(General(value * 10.0f));
      break;
    case ShiftTime:
      s.GearChangeTime = value / 100.0f;
      // The slider counts hundredths of a second, the record seconds and the text milliseconds: 25
      // is stored as 0.25 and shown as 250.
      write(General(value * 10.0f));
      break;
    case DiffInitial:
    case DiffPower:
    case DiffCoast: {
      // The record holds whole numbers here, so a slider at 37.6 stores 37 and is moved back to
      // 37. That move is silent, because notifying would call this method again from within
      // itself.
      const std::int32_t whole = Truncated(value);
      (row == DiffInitial ? s.DifferentialInitial : row == DiffPower ? s.DifferentialAcceleration : s.DifferentialDeceleration) = whole;
      if (mq::Slider* slider = rows[row].slider.Get()) slider->SetValueWithoutNotify(static_cast<float>(whole));
      write(std::to_string(whole));
      break;
    }
    default: break;
  }
}

void SettingUIDrivetrain::Step(RowId row, float delta) { StepSlider(rows[row].slider.Get(), delta); }

// Ratio has to be asked first: its null result also keeps a bad index away from the field array.
// Typing 12 stores 10 and shows "10.000"; typing 3.14159 shows "3.142" while the record keeps the
// finer value.
void SettingUIDrivetrain::OnChangedGearInputField(int field, const std::string& text) {
  float* ratio = Ratio(field);
  if (!ratio) return;
  mq::InputField* input = gearInputFields[field].Get();
  const auto typed = tuning_format::ParseNumber(text);
  if (!typed) {
    // Nothing changes: the field shows the stored ratio again, marked for a moment.
    if (input) {
      input->SetTextWithoutNotify(Fixed(*ratio, 3));
    }
    Mark(field);
    return;
  }
  const float clamped = std::clamp(*typed, kMinRatio, kMaxRatio);
  if (input) input->SetTextWithoutNotify(Fixed(clamped, 3));
  *ratio = clamped;
}

// Jumps to alpha 0.85 and fades to 0 over 0.9 seconds. The tween can outlast the image, so both
// callbacks hold a reference and check it before touching the colour.
void SettingUIDrivetrain::Mark(int field) {
  mq::Image* mark = gearMarks[field].Get();
  if (!mark) return;
  mark->color = ui_style::WithAlpha(ui_style::Hot(), 0.85f);
  mq::Ref<mq::Image> ref(mark);
  mq::tween::To([ref] { return ref ? ref->color.a : 0.0f; },
                [ref](float a) {
                  if (mq::Image* i = ref.Get()) i->color.a = a;
                },
                0.0f, 0.9f)
      .SetTarget(mark);
}

}  // namespace mirquenta
