#pragma once
// Builds the scene-wide popups and notice banners of the game scene on their own canvas, above
// the out-game screens and below the transition cover.
#include "platform/core/GameObject.h"

namespace mirquenta {

class MessagePopup;
class OkCancelPopup;
class Notice;

struct Popups {
  MessagePopup* message = nullptr;
  OkCancelPopup* okCancel = nullptr;
  Notice* notice = nullptr;
};

// The number of notice banners on screen at once.
inline constexpr int NoticeSlots = 3;

Popups BuildPopups();

}  // namespace mirquenta
