#pragma once
// PedalSetting: the driving controls' persisted choices (kinds of control, shown panels, scale,
// offsets of the movable controls, input speeds). Stored as JSON under "PedalSetting".
//
// A plain-constructed record has only the four input speeds set (6, 10, 8, 5); everything else is
// zero, false or (0, 0). A stored record lacking some members is read over such a record, so
// missing input speeds come back as their defaults. GetDefault() is the record of a fresh install.
#include <cstdint>

#include "platform/core/Math.h"
#include "platform/prefs/Json.h"

namespace mirquenta {

struct PedalSetting {
  enum class Steer : std::int32_t { Button = 0, Slider = 1, Tilt = 2, Press = 3 };
  enum class Throttle : std::int32_t { Button = 0, Slider = 1, Press = 2 };
  enum class Brake : std::int32_t { Button = 0, Slider = 1, Press = 2 };
  enum class Clutch : std::int32_t { Button = 0, Slider = 1, Press = 2 };

  std::int32_t customCameraIndex = 0;
  Steer steer = Steer::Button;
  Throttle throttle = Throttle::Button;
  Clutch clutch = Clutch::Button;
  Brake brake = Brake::Button;
  bool isShownMinimap = false;
  bool isUseClutch = false;
  bool isShownChat = false;
  bool isShownCamera = false;
  float inGameUIScale = 0.0f;
  mq::Vec2 SteerCustomPos{0.0f};
  mq::Vec2 ShiftUpCustomPos{0.0f};
  mq::Vec2 ShiftDownCustomPos{0.0f};
  mq::Vec2 ThrottleCustomPos{0.0f};
  mq::Vec2 ClutchCustomPos{0.0f};
  mq::Vec2 BrakeCustomPos{0.0f};
  mq::Vec2 HandBrakeCustomPos{0.0f};
  mq::Vec2 CameraCustomPos{0.0f};
  mq::Vec2 HUDCustomPos{0.0f};
  mq::Vec2 MinimapCustomPos{0.0f};
  mq::Vec2 ChatMiniCustomPos{0.0f};
  mq::Vec2 InputsHUDCustomPos{0.0f};
  float throttleInputSpeed = 6.0f;
  float clutchInputSpeed = 10.0f;
  float brakeInputSpeed = 8.0f;
  float steerInputSpeed = 5.0f;

  // The fresh-install record. The pedal and steering kinds are the pressure areas when the device
  // reports touch pressure at the moment of the call, else plain buttons.
  static PedalSetting GetDefault();

  friend bool operator==(const PedalSetting&, const PedalSetting&) = default;
};

MQ_JSON_RECORD(PedalSetting, customCameraIndex, steer, throttle, clutch, brake, isShownMinimap,
               isUseClutch, isShownChat, isShownCamera, inGameUIScale, SteerCustomPos,
               ShiftUpCustomPos, ShiftDownCustomPos, ThrottleCustomPos, ClutchCustomPos,
               BrakeCustomPos, HandBrakeCustomPos, CameraCustomPos, HUDCustomPos, MinimapCustomPos,
               ChatMiniCustomPos, InputsHUDCustomPos, throttleInputSpeed, clutchInputSpeed,
               brakeInputSpeed, steerInputSpeed)

}  // namespace mirquenta
