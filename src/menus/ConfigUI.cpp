/*
 * Keeps the settings record, the widgets and the running game in step, and leads from this screen
 * to the others. A slider movement passes through BGMSlider or SESlider, which write the record,
 * the mixer and the text together. Changes stay in memory until Store writes them, which happens
 * on the way to the menu or to layout editing. Outside pages go through a popup whose confirmation
 * calls the matching URL method.
 */
#include "menus/ConfigUI.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "common/Browser.h"
#include "common/Const.h"
#include "audio/TovikAudioMixer.h"
#include "menus/MessagePopup.h"
#include "menus/OkCancelPopup.h"
#include "menus/OutGameUI.h"
#include "storage/PlayerPrefsEx.h"
#include "vehicle/GVehicle.h"
#include "vehicle/GVehicleInstanceContainer.h"

namespace mirquenta {
namespace {
// General number format: 70 shows as 70, 37.5 as 37.5.
std::string General(float value) {
  std::ostringstream out;
  out << value;
  return out.str();
}
// Cuts the fraction off toward zero: 37.9 gives 37 and -0.5 gives 0. The clamp comes before the
// cast because converting a float that does not fit the integer is undefined behaviour; NaN and
// infinities give 0.
std::int32_t Truncated(float value) {
  if (!std::isfinite(value)) return 0;
  return static_cast<std::int32_t>(std::trunc(std::clamp(value, -1.0e9f, 1.0e9f)));
}
// Moves the slider and not the record, so the button takes the same path as a finger: the slider
// settles the value and its handler passes it on.
void Step(mq::Slider* slider, float delta) {
  if (slider) slider->SetValue(slider->Value() + delta);
}
// The confirmation runs after this call has returned, so the callback holds a Ref and looks the
// screen up again; if the screen is gone by then, nothing opens. Without a popup instance the
// request is dropped.
void AskToOpen(const std::string& message, ConfigUI* screen, void (ConfigUI::*open)()) {
  mq::Ref<ConfigUI> ref(screen);
  if (OkCancelPopup* popup = OkCancelPopup::Instance())
    popup->Show("Open URL", message, [ref, open] {
      if (ConfigUI* target = ref.Get()) (target->*open)();
    });
}
}  // namespace

void ConfigUI::LoadConfigSetting(const ConfigSetting& setting) {
  configSetting = setting;
  const ConfigSetting adopted = configSetting;  // the sliders' handlers write into the record
  // A stored value outside the sliders' range (a damaged record) is taken as the slider holds
  // it, so the slider, its text, the record and the mixer agree.
  auto apply = [](mq::Slider* slider, float value, auto&& handler) {
    if (slider) {
      slider->SetValue(value);
      value = slider->Value();
    }
    // Called directly as well, so the mixer and the text are set even when there is no slider or
    // its value did not change. With a 0..100 slider, a stored 150 reads back as 100 and the
    // handler gets 100.
    handler(value);
  };
  apply(bgmSlider.Get(), static_cast<float>(adopted.BgmValue), [this](float v) { BGMSlider(v); });
  apply(seSlider.Get(), static_cast<float>(adopted.SEValue), [this](float v) { SESlider(v); });
  if (nameToggle) nameToggle->SetIsOn(adopted.IsShownPlayerName);
  // Applied directly too, because the toggle may be absent or may already stand at this value.
  SetIsShownPlayerName(adopted.IsShownPlayerName);
  if (versionText) versionText->text = "ver " + Const::App::Version;
}

void ConfigUI::BGMSlider(float value) {
  // Only the record loses the fraction: at 37.5 it holds 37, while the mixer and the text get
  // 37.5. After a reload the slider therefore starts at 37.
  configSetting.BgmValue = Truncated(value);
  if (TovikAudioMixer* mixer = TovikAudioMixer::Instance()) mixer->SetBGMVolume(Const::Audio::VolumeToDecibel(value));
  if (bgmText) bgmText->text = General(value);
}

void ConfigUI::SESlider(float value) {
  configSetting.SEValue = Truncated(value);
  if (TovikAudioMixer* mixer = TovikAudioMixer::Instance()) mixer->SetSEVolume(Const::Audio::VolumeToDecibel(value));
  if (seText) seText->text = General(value);
}

void ConfigUI::BGMPlusBtn() { Step(bgmSlider.Get(), 1.0f); }
void ConfigUI::BGMMinsBtn() { Step(bgmSlider.Get(), -1.0f); }
void ConfigUI::SEPlusBtn() { Step(seSlider.Get(), 1.0f); }
void ConfigUI::SEMinsBtn() { Step(seSlider.Get(), -1.0f); }

void ConfigUI::SetIsShownPlayerName(bool shown) {
  configSetting.IsShownPlayerName = shown;
  // Reaches the cars the container lists at the moment of the call.
  if (GVehicleInstanceContainer* container = gVehicleInstanceContainer.Get())
    for (GVehicle* car : container->GetOthersVehicles()) car->SetIsShownPlayerName(shown);
}

void ConfigUI::Store() const {
  PlayerPrefsEx::SetObject(Const::PrefsKey::ConfigSetting, configSetting);
  PlayerPrefsEx::Save();
}

void ConfigUI::StartPedalSetting() {
  // Stored before the editor is checked, so the settings are kept even when only the message
  // appears.
  Store();
  if (!layoutEditing) {
    // Hiding every screen without an editor to show would leave the player without a way back.
    if (MessagePopup* popup = MessagePopup::Instance())
      popup->Show("Layout", "Editing the layout of the driving controls is not available in this version of the game.");
    return;
  }
  // The screens go away first, so the editor starts with the driving controls uncovered.
  if (OutGameUI* screens = outGameUI.Get()) screens->SetState(OutGameUIState::None);
  layoutEditing->StartLayoutEditing();
}

void ConfigUI::ShowTutorialUI() {
  if (OutGameUI* screens = outGameUI.Get()) screens->SetState(OutGameUIState::TutorialUI);
}

void ConfigUI::OpenCreditAndLicense() {
  if (OutGameUI* screens = outGameUI.Get()) screens->SetState(OutGameUIState::CreditAndLisenseUI);
}

// Returns to the configuration screen without storing; the record in memory is still the current
// one.
void ConfigUI::HideInfoButton() {
  if (OutGameUI* screens = outGameUI.Get()) screens->SetState(OutGameUIState::ConfigUI);
}

void ConfigUI::SaveConfigAndShowMenuUI() {
  Store();
  if (OutGameUI* screens = outGameUI.Get()) screens->SetState(OutGameUIState::MenuUI);
}

void ConfigUI::OpenMIRQUENTADocsPopup() { AskToOpen("Open official website?", this, &ConfigUI::OpenMIRQUENTAURL); }
void ConfigUI::OpenTwitterPopup() { AskToOpen("Open twitter?", this, &ConfigUI::OpenTwitterURL); }
void ConfigUI::OpenYoutubePopup() { AskToOpen("Open Youtube?", this, &ConfigUI::OpenYoutubeURL); }
void ConfigUI::OpenBluvoPopup() {
  AskToOpen("Open " + HostOf(Const::App::Bluvo_website_URL) + "?", this, &ConfigUI::OpenBluvoURL);
}

void ConfigUI::OpenMIRQUENTAURL() { Browser::Open(Const::App::Mirquenta_docs_URL); }
void ConfigUI::OpenTwitterURL() { Browser::Open(Const::App::Twitter_URL); }
void ConfigUI::OpenYoutubeURL() { Browser::Open(Const::App::Youtube_URL); }
void ConfigUI::OpenBluvoURL() { Browser::Open(Const::App::Bluvo_website_URL); }

std::string ConfigUI::HostOf(const std::string& url) {
  const std::size_t scheme = url.find("://");
  const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  const std::size_t end = url.find_first_of("/?#", start);
  std::string host = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  return host.empty() ? url : host;
}

}  // namespace mirquenta
