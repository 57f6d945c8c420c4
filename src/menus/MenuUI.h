#pragma once
// The main menu panel. For now it carries the stopwatch text that the track manager and the
// stopwatch write; its buttons come with the menus.
#include <string>

#include "platform/core/Component.h"
#include "platform/ui/Graphic.h"

namespace mirquenta {

class MenuUI : public mq::Component {
 public:
  mq::Ref<mq::Text> TimerText;

  void SetTimerText(const std::string& value) {
    if (TimerText) TimerText->text = value;
  }
};

}  // namespace mirquenta
