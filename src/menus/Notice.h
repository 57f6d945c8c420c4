#pragma once
// Notice: short banners that fade in over 0.4 s, stay 1.2 s and fade out over 0.2 s, several at
// a time, one per slot; texts that find every slot busy wait in line and come out in order,
// each in the first slot that finishes. Room events (a player joining or leaving) use it.
#include <deque>
#include <string>
#include <vector>

#include "common/SceneSingleton.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"

namespace mirquenta {

class Notice;

// One banner slot.
class NoticeNode : public mq::Component {
 public:
  static constexpr float FadeInTime = 0.4f;
  static constexpr float HoldTime = 1.2f;
  static constexpr float FadeOutTime = 0.2f;

  mq::Ref<mq::Text> noticeText;
  mq::Ref<mq::CanvasGroup> canvasGroup;
  // The service whose queue this slot takes its next text from.
  mq::Ref<Notice> notice;

  // Shows `text` in this slot (Notice and the slot itself call it).
  void Run(const std::string& text);
  bool IsRunning() const { return isRunning; }

 private:
  void OnShown();
  bool isRunning = false;
};

class Notice : public SceneSingleton<Notice> {
 public:
  std::vector<mq::Ref<NoticeNode>> nodes;
  // Where each slot stands (one entry per node, set in the layout): over the drive, and while an
  // out-game screen shows its card, where the card leaves the screen free.
  struct SlotPlace {
    mq::Vec2 position{0.0f}, size{0.0f};
  };
  std::vector<SlotPlace> overDrive, overScreen;

  // Moves the slots to their places over a screen's card (true) or over the drive (false).
  void PlaceOverScreen(bool overScreen);
  bool IsOverScreen() const { return isOverScreen; }

  // Shows `text` in the first idle slot, or queues it when every slot is busy.
  void Run(const std::string& text);

  // The oldest waiting text, taken out of the queue; false when none waits.
  bool TakeQueued(std::string& text);
  std::size_t QueuedCount() const { return noticeQueue.size(); }

 private:
  std::deque<std::string> noticeQueue;
  bool isOverScreen = false;
};

}  // namespace mirquenta
