#pragma once
// ChatNode: one entry of the chat list, a bubble with the message and, for a received entry,
// the sender's name above it. A sent entry sits at the right in the accent colours; a received
// one at the left in the template's. The entry's panel fades in once it is laid out.
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Coroutine.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"

namespace mirquenta {

class ChatNode : public mq::Component {
 public:
  // A message wider than this wraps; its bubble grows in height instead.
  static constexpr float MaxMessageWidth = 540.0f;
  // The right edge the sent entries' layout counts from.
  static constexpr float SentRightEdge = 670.0f;

  mq::Ref<mq::Text> playerNameText, messageText;
  mq::Ref<mq::Image> backGroundImage;
  mq::Ref<mq::CanvasGroup> canvasGroup;

  void Initialize(const std::string& playerName, const std::string& message, bool isSend);
  bool IsSend() const { return isSend; }
  // Done laying out (the panel is placed and fading in).
  bool IsLaidOut() const { return laidOut; }

 private:
  mq::Co CoInitialize(std::string playerName, std::string message, bool isSend);

  bool isSend = false;
  bool laidOut = false;
};

}  // namespace mirquenta
