/*
 * Applies the configuration to the audio mixer, the texts and the other players' cars.
 * LoadConfigSetting adopts a record and passes its fields through the same setters that take
 * single changes, so both routes have the same effect. The record is changed in memory and not
 * stored here.
 */
#include "driving/ConfigUI.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "audio/TovikAudioMixer.h"
#include "common/Const.h"
#include "vehicle/GVehicleInstanceContainer.h"

namespace mirquenta {
namespace {
// General number format: 70 shows as 70, 37.5 as 37.5.
std::string General(float value) {
  std::ostringstream out;
  out << value;
  return out.str();
}
std::int32_t Truncated(float value) {
  // Converting NaN or an oversized float to an integer is undefined, so non-finite values become 0
  // and the rest is clamped first.
  if (!std::isfinite(value)) return 0;
  return static_cast<std::int32_t>(std::trunc(std::clamp(value, -1.0e9f, 1.0e9f)));
}
}  // namespace

void ConfigUI::LoadConfigSetting(const ConfigSetting& setting) {
  configSetting = setting;
  BGMSlider(static_cast<float>(configSetting.BgmValue));
  SESlider(static_cast<float>(configSetting.SEValue));
  SetIsShownPlayerName(configSetting.IsShownPlayerName);
  if (versionText) versionText->text = Const::App::Version;
}

void ConfigUI::BGMSlider(float value) {
  // 37.5 is recorded as 37, while the mixer and the text get 37.5.
  configSetting.BgmValue = Truncated(value);
  if (TovikAudioMixer* mixer = TovikAudioMixer::Instance()) mixer->SetBGMVolume(Const::Audio::VolumeToDecibel(value));
  if (bgmText) bgmText->text = General(value);
}

void ConfigUI::SESlider(float value) {
  configSetting.SEValue = Truncated(value);
  if (TovikAudioMixer* mixer = TovikAudioMixer::Instance()) mixer->SetSEVolume(Const::Audio::VolumeToDecibel(value));
  if (seText) seText->text = General(value);
}

void ConfigUI::SetIsShownPlayerName(bool shown) {
  configSetting.IsShownPlayerName = shown;
  if (GVehicleInstanceContainer* container = gVehicleInstanceContainer.Get())
    for (GVehicle* car : container->GetOthersVehicles()) car->SetIsShownPlayerName(shown);
}

}  // namespace mirquenta
