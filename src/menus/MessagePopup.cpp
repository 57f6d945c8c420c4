/*
 * Writes a title and a message into one popup and fades it in or out, so a new message replaces
 * the last.
 */
#include "menus/MessagePopup.h"

#include "common/UIAnimation.h"

namespace mirquenta {

void MessagePopup::Show(const std::string& title, const std::string& message) {
  if (titleText) titleText->text = title;
  if (messageText) messageText->text = message;
  UIAnimation::FadeIn(messagePopupCanvasGroup.Get());
}

void MessagePopup::Hide() { UIAnimation::FadeOut(messagePopupCanvasGroup.Get()); }

}  // namespace mirquenta
