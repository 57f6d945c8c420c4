#include "driving/InGameUI.h"

#include "common/Const.h"
#include "storage/PlayerPrefsEx.h"
#include "vehicle/GVehicle.h"

namespace mirquenta {

void InGameUI::LoadPedalSetting(const PedalSetting& setting) {
  pedalSetting = setting;
  SetSteerInput(setting.steer);
  SetBrakeInput(setting.brake);
  SetThrottleInput(setting.throttle);
  SetClutchInput(setting.clutch);
  // Input speeds are used as stored; only the plus and minus buttons clamp them.
  throttlePressRate = setting.throttleInputSpeed;
  clutchPressRate = setting.clutchInputSpeed;
  brakePressRate = setting.brakeInputSpeed;
  steerMoveRate = setting.steerInputSpeed;
}

void InGameUI::SetSteerInput(PedalSetting::Steer steer) {
  if (pedalSetting) pedalSetting->steer = steer;
}
void InGameUI::SetThrottleInput(PedalSetting::Throttle throttle) {
  if (pedalSetting) pedalSetting->throttle = throttle;
}
void InGameUI::SetBrakeInput(PedalSetting::Brake brake) {
  if (pedalSetting) pedalSetting->brake = brake;
}
void InGameUI::SetClutchInput(PedalSetting::Clutch clutch) {
  if (pedalSetting) pedalSetting->clutch = clutch;
}

void InGameUI::SetTarget(GVehicle* newTarget) {
  target = newTarget;
  if (!newTarget || !pedalSetting) return;
  if (newTarget->GetSettings().IsAutoShift) {
    // An automatic gearbox has no clutch pedal.
    pedalSetting->isUseClutch = false;
    PlayerPrefsEx::SetObject(Const::PrefsKey::PedalSetting, *pedalSetting);
    PlayerPrefsEx::Save();
  }
}

}  // namespace mirquenta
