#pragma once
// MessagePopup: a modal message with a title, a text and one button that closes it. What the
// player must know about a failure or a wrong input is shown here.
#include <string>

#include "common/SceneSingleton.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"

namespace mirquenta {

class MessagePopup : public SceneSingleton<MessagePopup> {
 public:
  mq::Ref<mq::Text> titleText;
  mq::Ref<mq::Text> messageText;
  mq::Ref<mq::CanvasGroup> messagePopupCanvasGroup;

  // Shows the popup with the two texts; on a popup already shown only the texts change.
  void Show(const std::string& title, const std::string& message);
  // The popup's close button.
  void Hide();
};

}  // namespace mirquenta
