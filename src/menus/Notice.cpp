/*
 * Hands each text to the first idle slot or queues it, and lets a slot that has finished pull the
 * next text itself. A slot's run is a tween sequence ending in OnShown, which starts over with the
 * oldest queued text or marks the slot idle. Placement is separate: it moves the slots without
 * touching their texts or fades.
 */
#include "menus/Notice.h"

#include "platform/core/GameObject.h"
#include "platform/ui/RectTransform.h"
#include "platform/tween/Tween.h"

namespace mirquenta {

void Notice::Run(const std::string& text) {
  for (const mq::Ref<NoticeNode>& ref : nodes) {
    NoticeNode* node = ref.Get();
    if (node && !node->IsRunning()) {
      node->Run(text);
      return;
    }
  }
  noticeQueue.push_back(text);
}

// The parameter hides the member list of the same name, hence `this->`. Slots and places are
// paired by index, and the loop stops at the shorter list.
void Notice::PlaceOverScreen(bool overScreen) {
  isOverScreen = overScreen;
  const std::vector<SlotPlace>& places = overScreen ? this->overScreen : overDrive;
  for (std::size_t i = 0; i < nodes.size() && i < places.size(); ++i)
    if (NoticeNode* node = nodes[i].Get())
      if (auto* rect = node->GetGameObject().GetComponent<mq::RectTransform>()) {
        rect->sizeDelta = places[i].size;
        rect->SetAnchoredPosition(places[i].position);
      }
}

bool Notice::TakeQueued(std::string& text) {
  if (noticeQueue.empty()) return false;
  text = std::move(noticeQueue.front());
  noticeQueue.pop_front();
  return true;
}

void NoticeNode::Run(const std::string& text) {
  isRunning = true;
  if (noticeText) noticeText->text = text;
  mq::CanvasGroup* group = canvasGroup.Get();
  if (!group) {
    // Nothing to show it on: the slot still takes its time, so the order stays as queued.
    mq::Ref<NoticeNode> self(this);
    // The wait is 0.4 + 1.2 + 0.2 = 1.8 s, the length of the visible sequence.
    mq::tween::Delay(FadeInTime + HoldTime + FadeOutTime).SetTarget(this).OnComplete([self] {
      if (NoticeNode* node = self.Get()) node->OnShown();
    });
    return;
  }
  // The banner only shows; it never takes touches.
  group->blocksRaycasts = false;
  group->interactable = false;
  auto getter = [group] { return group->alpha; };
  auto setter = [group](float a) { group->alpha = a; };
  // Captured as a Ref, so that the completion does nothing once the slot can no longer be reached.
  mq::Ref<NoticeNode> self(this);
  mq::tween::MakeSequence()
      .Append(mq::tween::Fade(group, getter, setter, 1.0f, FadeInTime))
      .AppendInterval(HoldTime)
      .Append(mq::tween::Fade(group, getter, setter, 0.0f, FadeOutTime))
      .SetTarget(this)
      .OnComplete([self] {
        if (NoticeNode* node = self.Get()) node->OnShown();
      });
}

void NoticeNode::OnShown() {
  std::string next;
  // isRunning stays true through the handover, so Notice::Run cannot pick this slot while it goes
  // on with a queued text.
  if (Notice* service = notice.Get(); service && service->TakeQueued(next)) {
    Run(next);
    return;
  }
  isRunning = false;
}

}  // namespace mirquenta
