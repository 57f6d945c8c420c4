#pragma once
// ConfigSetting: the configuration screen's persisted record (music and effects volumes in
// percent, whether other players' names are shown). Stored as JSON under "ConfigSetting".
// A plain-constructed record is all zero/false; GetDefault() is the record of a fresh install.
#include <cstdint>

#include "platform/prefs/Json.h"

namespace mirquenta {

struct ConfigSetting {
  std::int32_t BgmValue = 0;
  std::int32_t SEValue = 0;
  bool IsShownPlayerName = false;

  static ConfigSetting GetDefault() {
    ConfigSetting s;
    s.BgmValue = 70;
    s.SEValue = 85;
    s.IsShownPlayerName = true;
    return s;
  }
  friend bool operator==(const ConfigSetting&, const ConfigSetting&) = default;
};

MQ_JSON_RECORD(ConfigSetting, BgmValue, SEValue, IsShownPlayerName)

}  // namespace mirquenta
