/*
 * Fills the read-only summary sheet: the values of a tuning record are converted to the units the
 * sheet shows and written as text into rows looked up by name. Show fades the sheet in and calls
 * LoadSetting, which goes through the record and hands each text to Set. The Ackermann and
 * centre-of-mass rows are not part of that pass; their setters are called separately and keep the
 * last value they were given. What ties it together is the texts map: its keys, the names in
 * RowNames and the names used in LoadSetting have to agree.
 */
#include "tuning/SettingUIAllList.h"

#include <cmath>

#include "common/UIAnimation.h"
#include "tuning/TuningFormat.h"
#include "vehicle/GVehicleEnginePreset.h"
#include "vehicle/GWheelTemplates.h"

namespace mirquenta {
namespace {
using tuning_format::Fixed;
using tuning_format::General;

std::string Integer(std::int64_t value) { return std::to_string(value); }
// Nearest integer, halves to the even neighbour.
std::int64_t RoundEven(float value) {
  // Converting NaN or infinity to an integer is undefined in C++, so such a value becomes 0 before
  // the cast.
  if (!std::isfinite(value)) return 0;
  // nearbyint follows the current rounding mode, which by default sends halves to the even side:
  // 62.5 becomes 62 and 37.5 becomes 38.
  return static_cast<std::int64_t>(std::nearbyint(static_cast<double>(value)));
}
// Makes a label from the enum's text by swapping underscores for spaces, so a value spelled A_B
// reads A B.
std::string CompoundName(GVehicleTire tire) {
  std::string name(ToString(tire));
  for (char& c : name)
    if (c == '_') c = ' ';
  return name;
}
}  // namespace

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. A row name must match the key passed to Set letter for letter, unusual spellings
// such as clutchMaxTranferText included, because Set drops an unknown name without a message.
const std::vector<SettingUIAllList::Entry>& SettingUIAllList::RowNames() {
  static const std::vector<Entry> rows = {
      {"", "Car"},
      {"settingNameText", "Setting name"}, {"vehicleNameText", "Car"}, {"engineText", "Engine"},
      {"", "Drivetrain"},
      {"transmissionText", "Transmission"}, {"driveText", "Drive"}, {"clutchMaxTranferText", "Clutch max torque (N·m)"},
      {"gearLengthText", "Gears"}, {"gear1stText", "1st gear"}, {"gear2ndText", "2nd gear"}, {"gear3rdText", "3rd gear"},
      {"gear4thText", "4th gear"}, {"gear5thText", "5th gear"}, {"gear6thText", "6th gear"}, {"gear7thText", "7th gear"},
      {"gear8thText", "8th gear"}, {"diffTypeText", "Differential"}, {"diffRatioText", "Final gear"},
      {"initialTorqueText", "LSD initial"}, {"accelerationText", "LSD power (%)"}, {"decelerationText", "LSD coast (%)"},
      {"", "Suspension"},
      {"maxSteeringAngleText", "Max steering angle (°)"}, {"ackermanText", "Ackermann position (mm)"},
      {"springRateFrontText", "Spring rate front (N/m)"}, {"springRateRearText", "Spring rate rear (N/m)"},
      {"damperFrontText", "Damping front (%)"}, {"damperRearText", "Damping rear (%)"},
      {"distanceFrontText", "Travel front (mm)"}, {"distanceRearText", "Travel rear (mm)"},
      {"antiRollBarFrontText", "Anti-roll bar front"}, {"antiRollBarRearText", "Anti-roll bar rear"},
      {"toeFrontText", "Toe front (°)"}, {"toeRearText", "Toe rear (°)"},
      {"camberFrontText", "Camber front (°)"}, {"camberRearText", "Camber rear (°)"},
      {"heightFrontText", "Height offset front (mm)"}, {"heightRearText", "Height offset rear (mm)"},
      {"offsetFrontText", "Wheel offset front (mm)"}, {"offsetRearText", "Wheel offset rear (mm)"},
      {"", "Brake"},
      {"brakeTorqueText", "Brake torque (N·m)"}, {"brakeBalanceFrontText", "Brake balance front (%)"},
      {"brakeBalanceRearText", "Brake balance rear (%)"}, {"handbrakeTorqueText", "Handbrake torque (N·m)"},
      {"", "Tire"},
      {"tireCompoundFrontText", "Compound front"}, {"tireCompoundRearText", "Compound rear"},
      {"tireWidthFrontText", "Width front (mm)"}, {"tireWidthRearText", "Width rear (mm)"},
      {"tireRadiusFrontText", "Radius front (mm)"}, {"tireRadiusRearText", "Radius rear (mm)"},
      {"tireMassFrontText", "Mass front (kg)"}, {"tireMassRearText", "Mass rear (kg)"},
      {"tirePressureFrontText", "Pressure front (kPa)"}, {"tirePressureRearText", "Pressure rear (kPa)"},
      {"", "Body"},
      {"weightText", "Weight (kg)"}, {"centerOfMassBalanceFrontText", "Centre of mass front (%)"},
      {"centerOfMassBalanceRearText", "Centre of mass rear (%)"}, {"centerOfMassHeightText", "Centre of mass height"},
      {"airDragFrontText", "Air drag front"}, {"airDragRearText", "Air drag rear"},
      {"airDownforceFrontText", "Downforce front"}, {"airDownforceRearText", "Downforce rear"},
      {"", "Paint"},
      {"bodyColorRText", "Body red"}, {"bodyColorGText", "Body green"}, {"bodyColorBText", "Body blue"},
      {"bodyMaterialMetallicText", "Body metallic"}, {"bodyMaterialGlossText", "Body gloss"},
      {"wheelColorRText", "Rim red"}, {"wheelColorGText", "Rim green"}, {"wheelColorBText", "Rim blue"},
      {"wheelMaterialMetallicText", "Rim gloss"},
      {"", "Assist"},
      {"absText", "ABS level"}, {"tcsText", "TCS level"},
      {"", "Wheel"},
      {"wheelText", "Rim"},
  };
  return rows;
}

// A row that is not in the map, or whose text object is gone, is skipped, so LoadSetting also
// works with a layout that has only some of the rows.
void SettingUIAllList::Set(const std::string& row, const std::string& value) {
  auto it = texts.find(row);
  if (it == texts.end()) return;
  if (mq::Text* text = it->second.Get()) text->text = value;
}

// Also gives "" for a row that is in the map but has no live text object, so an empty result does
// not prove that the name is unknown.
std::string SettingUIAllList::Text(const std::string& row) const {
  auto it = texts.find(row);
  if (it == texts.end() || !it->second) return "";
  return it->second->text;
}

// Reads the record without changing it. Stored fractions and metres are scaled here to the percent
// and millimetres named in the row labels, so a change of a stored unit has to be followed in this
// method.
void SettingUIAllList::LoadSetting(const GVehicleSetting& s, const std::string& vehicleName) {
  Set("settingNameText", s.SettingName);
  Set("vehicleNameText", vehicleName);
  // Without an engine table, or without an entry for the record's engine, the row keeps the text
  // it had.
  if (GVehicleEnginePreset* engines = GVehicleEnginePreset::Instance())
    if (auto data = engines->GetEngineData(s.GVehicleEngine)) Set("engineText", data->ShowName);
  Set("transmissionText", s.IsAutoShift ? "AT" : "MT");
  // A value without a case leaves the previous text in the row, so a new drive type needs its own
  // case here. The differential switch below works the same way.
  switch (s.GVehicleDrive) {
    case GVehicleDrive::FR: Set("driveText", "FR"); break;
    case GVehicleDrive::FF: Set("driveText", "FF"); break;
    case GVehicleDrive::FWD: Set("driveText", "FWD"); break;
    default: break;
  }
  Set("clutchMaxTranferText", General(s.clutchMaxTorqueTransfer));
  Set("gearLengthText", Integer(s.GearLength));
  const float gears[8] = {s.Gear1st, s.Gear2nd, s.Gear3rd, s.Gear4th, s.Gear5th, s.Gear6th, s.Gear7th, s.Gear8th};
  const char* gearRows[8] = {"gear1stText", "gear2ndText", "gear3rdText", "gear4thText",
                             "gear5thText", "gear6thText", "gear7thText", "gear8thText"};
  // The eight ratio rows are filled whatever GearLength says; gears and gearRows are paired by
  // index, so both lists must keep the same order.
  for (int i = 0; i < 8; ++i) Set(gearRows[i], Fixed(gears[i], 3));
  switch (s.GDifferential) {
    case GDifferential::Open: Set("diffTypeText", "Open"); break;
    case GDifferential::Locked: Set("diffTypeText", "Lock"); break;
    case GDifferential::LSD_ClutchPack: Set("diffTypeText", "LSD"); break;
    default: break;
  }
  Set("diffRatioText", Fixed(s.DifferentialGearRatio, 3));
  Set("initialTorqueText", Integer(s.DifferentialInitial));
  Set("accelerationText", Integer(s.DifferentialAcceleration));
  Set("decelerationText", Integer(s.DifferentialDeceleration));
  Set("maxSteeringAngleText", General(s.MaxSteeringAngle));
  // Set without notifying, here and for the two assist toggles below: filling the sheet must not
  // run listeners as if the player had switched something.
  if (mq::Toggle* t = ackermanToggle.Get()) t->SetIsOnWithoutNotify(s.UseAckerman);
  Set("springRateFrontText", General(s.SuspensionSpringRateFront));
  Set("springRateRearText", General(s.SuspensionSpringRateRear));
  // A damping ratio of 0.5 is shown as 50.
  Set("damperFrontText", General(s.DampingRatioFront * 100.0f));
  Set("damperRearText", General(s.DampingRatioRear * 100.0f));
  // Lengths are stored in metres and shown in millimetres: 0.25 becomes 250.
  Set("distanceFrontText", General(s.SuspensionDistanceFront * 1000.0f));
  Set("distanceRearText", General(s.SuspensionDistanceRear * 1000.0f));
  Set("antiRollBarFrontText", General(s.AntiRollBarFront));
  Set("antiRollBarRearText", General(s.AntiRollBarRear));
  Set("toeFrontText", General(s.ToeAngleFront));
  Set("toeRearText", General(s.ToeAngleRear));
  Set("camberFrontText", General(s.CamberFront));
  Set("camberRearText", General(s.CamberRear));
  Set("heightFrontText", General(s.HeightOffsetFront * 1000.0f));
  Set("heightRearText", General(s.HeightOffsetRear * 1000.0f));
  Set("offsetFrontText", General(s.OffsetFront * 1000.0f));
  Set("offsetRearText", General(s.OffsetRear * 1000.0f));
  Set("brakeTorqueText", General(s.BrakeTorque));
  // Both shares come from the same bias, and rounding halves to even keeps their sum at 100: a
  // bias of 0.625 gives 62.5 and 37.5, shown as 62 and 38.
  Set("brakeBalanceFrontText", Integer(RoundEven(s.BrakeBias * 100.0f)));
  Set("brakeBalanceRearText", Integer(RoundEven(100.0f - s.BrakeBias * 100.0f)));
  Set("handbrakeTorqueText", General(s.HandBrakeTorque));
  Set("tireCompoundFrontText", CompoundName(s.GVehicleTireFront));
  Set("tireCompoundRearText", CompoundName(s.GVehicleTireRear));
  Set("tireWidthFrontText", General(s.TireWidthFront * 1000.0f));
  Set("tireWidthRearText", General(s.TireWidthRear * 1000.0f));
  Set("tireRadiusFrontText", General(s.TireRadiusFront * 1000.0f));
  Set("tireRadiusRearText", General(s.TireRadiusRear * 1000.0f));
  Set("tireMassFrontText", Fixed(s.TireMassFront, 1));
  Set("tireMassRearText", Fixed(s.TireMassRear, 1));
  Set("tirePressureFrontText", Integer(s.TirePressureFront));
  Set("tirePressureRearText", Integer(s.TirePressureRear));
  // The body's own weight; the total with the wheels, which the body page works out, is not shown
  // in this row.
  Set("weightText", Integer(s.Weight));
  // Aerodynamic coefficients are shown times 100, the scale of the body page's sliders, so 0.25
  // reads 25 in both places.
  Set("airDragFrontText", General(s.AirDragFront * 100.0f));
  Set("airDragRearText", General(s.AirDragRear * 100.0f));
  Set("airDownforceFrontText", General(s.AirDownforceFront * 100.0f));
  Set("airDownforceRearText", General(s.AirDownforceRear * 100.0f));
  // Colour channels are scaled so that 1.0 reads 255. Unlike the brake shares, the product is not
  // rounded to a whole number before it is formatted.
  Set("bodyColorRText", General(s.BodyColor.r * 255.0f));
  Set("bodyColorGText", General(s.BodyColor.g * 255.0f));
  Set("bodyColorBText", General(s.BodyColor.b * 255.0f));
  Set("bodyMaterialMetallicText", General(s.BodyMaterialMetallic * 100.0f));
  Set("bodyMaterialGlossText", General(s.BodyMaterialSmoothness * 100.0f));
  Set("wheelColorRText", General(s.WheelColor.r * 255.0f));
  Set("wheelColorGText", General(s.WheelColor.g * 255.0f));
  Set("wheelColorBText", General(s.WheelColor.b * 255.0f));
  // Despite the row's name this is the rim's gloss, which is also what its label says.
  Set("wheelMaterialMetallicText", General(s.WheelGloss * 100.0f));
  // The same conversion as SettingUIAssist::ABSLevel, and the two must change together: an offset
  // of 0.5 is level 5, an offset of 0 is level 10.
  Set("absText", General(10.0f - s.ABSSlipOffset * 10.0f));
  if (mq::Toggle* t = absToggle.Get()) t->SetIsOnWithoutNotify(s.IsABS);
  Set("tcsText", General(s.TCSRatio * 10.0f));
  if (mq::Toggle* t = tcsToggle.Get()) t->SetIsOnWithoutNotify(s.IsTCS);
  if (GWheelTemplates* wheels = GWheelTemplates::Instance()) {
    // Name and picture come from one lookup, so they describe the same rim. Only the sprite's
    // texture is replaced; its other settings stay.
    const GWheelData data = wheels->GetWheelData(s.GWheelName);
    Set("wheelText", data.Name);
    if (mq::Image* image = wheelImage.Get()) image->sprite.texture = data.Sprite;
  }
}

// The sheet is a snapshot of the record at this call. Later edits do not show until it is loaded
// again, apart from the rows that have their own setters below.
void SettingUIAllList::Show(const GVehicleSetting& setting, const std::string& vehicleName) {
  UIAnimation::FadeIn(canvasGroup.Get());
  LoadSetting(setting, vehicleName);
}

void SettingUIAllList::Hide() { UIAnimation::FadeOut(canvasGroup.Get()); }

// Takes the figure ready for display, in the millimetres of the row's label; no scaling happens
// here.
void SettingUIAllList::SetAckerman(float value) { Set("ackermanText", General(value)); }

// Expects the front share in percent and derives the rear one: 55 fills the rows with 55 and 45.
// The body page's slider holds the rear share, so that page converts before calling.
void SettingUIAllList::SetCenterOfMassBalance(float value) {
  Set("centerOfMassBalanceFrontText", General(value));
  Set("centerOfMassBalanceRearText", General(100.0f - value));
}

// The body page passes whole millimetres above the lowest body height, not the height stored in
// the record.
void SettingUIAllList::SetCenterOfMassheight(float value) { Set("centerOfMassHeightText", General(value)); }

}  // namespace mirquenta
