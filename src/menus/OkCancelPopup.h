#pragma once
// OkCancelPopup: a modal question with a title, a text, OK and Cancel. OK runs the action the
// caller handed over, Cancel drops it. At most one action is pending: a new question replaces
// the one still shown, and only its action can run.
#include <functional>
#include <string>

#include "common/SceneSingleton.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"

namespace mirquenta {

class OkCancelPopup : public SceneSingleton<OkCancelPopup> {
 public:
  mq::Ref<mq::Text> titleText;
  mq::Ref<mq::Text> messageText;
  mq::Ref<mq::CanvasGroup> canvasGroup;

  void Show(const std::string& title, const std::string& message, std::function<void()> action);
  // Runs the pending action (if any), clears it and closes the popup.
  void OkButtonAction();
  // Drops the pending action without running it and closes the popup.
  void CancelButtonAction();

  bool HasPendingAction() const { return static_cast<bool>(action); }

 private:
  std::function<void()> action;
  unsigned shown = 0;  // Show calls so far
};

}  // namespace mirquenta
