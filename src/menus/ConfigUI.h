#pragma once
// ConfigUI: the configuration screen. It holds the configuration record and applies it: the
// music and effects volumes go to the audio mixer on the 0..100 to decibel scale, the name-tag
// switch shows or hides the other players' names, and the version text shows the running build.
// From here the player opens the layout editing of the driving controls, the tutorial, the
// credits and licences, and four outside pages (each after a confirmation). The record reaches
// the store when the screen is left with its back button or for the layout editing.
#include <string>

#include "driving/ConfigSetting.h"
#include "platform/core/Component.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Selectable.h"

namespace mirquenta {

class GVehicleInstanceContainer;
class OutGameUI;

// The driving controls' layout editing, as the configuration screen starts it.
class ILayoutEditing {
 public:
  virtual ~ILayoutEditing() = default;
  virtual void StartLayoutEditing() = 0;
};

class ConfigUI : public mq::Component {
 public:
  ConfigSetting configSetting;
  mq::Ref<mq::Slider> bgmSlider;
  mq::Ref<mq::Text> bgmText;
  mq::Ref<mq::Slider> seSlider;
  mq::Ref<mq::Text> seText;
  mq::Ref<mq::Toggle> nameToggle;
  mq::Ref<mq::Text> versionText;
  mq::Ref<OutGameUI> outGameUI;
  mq::Ref<GVehicleInstanceContainer> gVehicleInstanceContainer;
  // The driving controls' layout editing; empty while the game has none.
  ILayoutEditing* layoutEditing = nullptr;

  // Adopts the record and applies it (sliders and volumes, name switch, version text).
  void LoadConfigSetting(const ConfigSetting& setting);
  // Music and effects volume settings, 0..100 (fractions are kept on the text, truncated in the
  // record).
  void BGMSlider(float value);
  void SESlider(float value);
  void BGMPlusBtn();
  void BGMMinsBtn();
  void SEPlusBtn();
  void SEMinsBtn();
  void SetIsShownPlayerName(bool shown);

  void StartPedalSetting();
  void ShowTutorialUI();
  void OpenCreditAndLicense();
  void HideInfoButton();
  void SaveConfigAndShowMenuUI();

  void OpenMIRQUENTADocsPopup();
  void OpenTwitterPopup();
  void OpenYoutubePopup();
  void OpenBluvoPopup();
  void OpenMIRQUENTAURL();
  void OpenTwitterURL();
  void OpenYoutubeURL();
  void OpenBluvoURL();

  // The host part of a web address ("example.org" of "https://example.org/a"), or the address.
  static std::string HostOf(const std::string& url);

 private:
  void Store() const;
};

}  // namespace mirquenta
