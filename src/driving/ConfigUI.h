#pragma once
// ConfigUI: the configuration screen. This part holds the configuration record and applies it:
// the music and effects volumes go to the audio mixer on the 0..100 to decibel scale, and the
// version text shows the running build. The sliders, toggle, link buttons and the ways to the
// other screens come with the configuration screen.
#include "driving/ConfigSetting.h"
#include "platform/core/Component.h"
#include "platform/ui/Graphic.h"

namespace mirquenta {

class GVehicleInstanceContainer;

class ConfigUI : public mq::Component {
 public:
  ConfigSetting configSetting;
  mq::Ref<mq::Text> bgmText;
  mq::Ref<mq::Text> seText;
  mq::Ref<mq::Text> versionText;
  mq::Ref<GVehicleInstanceContainer> gVehicleInstanceContainer;

  // Adopts the record and applies it (volumes, name option, version text).
  void LoadConfigSetting(const ConfigSetting& setting);
  // Music and effects volume settings, 0..100 (fractions are kept on the text, truncated in the
  // record).
  void BGMSlider(float value);
  void SESlider(float value);
  void SetIsShownPlayerName(bool shown);
};

}  // namespace mirquenta
