#include "menus/OkCancelPopup.h"

#include <utility>

#include "common/UIAnimation.h"

namespace mirquenta {

void OkCancelPopup::Show(const std::string& title, const std::string& message, std::function<void()> newAction) {
  if (titleText) titleText->text = title;
  if (messageText) messageText->text = message;
  action = std::move(newAction);
  ++shown;
  UIAnimation::FadeIn(canvasGroup.Get());
}

void OkCancelPopup::OkButtonAction() {
  // Taken out first: the action may itself ask a new question, whose action must stay pending
  // and whose popup must stay open.
  std::function<void()> pending = std::exchange(action, nullptr);
  const unsigned before = shown;
  if (pending) pending();
  if (shown == before) UIAnimation::FadeOut(canvasGroup.Get());
}

void OkCancelPopup::CancelButtonAction() {
  action = nullptr;
  UIAnimation::FadeOut(canvasGroup.Get());
}

}  // namespace mirquenta
