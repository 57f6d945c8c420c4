/*
 * Builds the fresh-install record of the driving controls by asking the input layer once about
 * touch pressure and then filling a plain record; the offsets of the movable controls keep their
 * (0, 0).
 */
#include "driving/PedalSetting.h"

#include "platform/input/Input.h"

namespace mirquenta {

PedalSetting PedalSetting::GetDefault() {
  const bool pressure = mq::Input::TouchPressureSupported();
  PedalSetting s;
  s.customCameraIndex = 0;
  s.steer = pressure ? Steer::Press : Steer::Button;
  s.throttle = pressure ? Throttle::Press : Throttle::Button;
  // The clutch starts on a button with or without touch pressure.
  s.clutch = Clutch::Button;
  s.brake = pressure ? Brake::Press : Brake::Button;
  s.isShownMinimap = true;
  s.isUseClutch = false;
  s.isShownChat = true;
  s.isShownCamera = true;
  s.inGameUIScale = 1.0f;
  s.throttleInputSpeed = 6.0f;
  s.clutchInputSpeed = 10.0f;
  s.brakeInputSpeed = 8.0f;
  s.steerInputSpeed = 5.0f;
  return s;
}

}  // namespace mirquenta
