// The popups' pending action and the notice slots with their queue and timing, driven through
// the game's own popup layer.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "audio/UISound.h"
#include "menus/MessagePopup.h"
#include "menus/Notice.h"
#include "menus/OkCancelPopup.h"
#include "menus/PopupBuild.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/script/ScenarioRunner.h"
#include "platform/tween/Tween.h"
#include "platform/ui/EventSystem.h"

namespace mirquenta {
namespace {

class PopupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mq::SceneManager::RegisterScene("PopupTest", [this](mq::Scene&) {
      mq::GameObject::Create("UISound")->AddComponent<UISound>();
      popups = BuildPopups();
    });
    mq::SceneManager::LoadSceneAsync("PopupTest");
    engine.Frame(0.0f);
    ASSERT_NE(popups.okCancel, nullptr);
  }
  // Advances time in frames of 10 ms.
  void Run(float seconds) {
    for (int i = 0; i < static_cast<int>(seconds / 0.01f + 0.5f); ++i) engine.Frame(0.01f);
  }
  float Alpha(const char* path) { return std::stof(runner.Property(path, "alpha")); }

  mq::Engine engine;
  mq::TweenSystem tweens{engine};
  mq::EventSystem events{engine};
  std::ostringstream out;
  mq::script::ScenarioRunner runner{engine, out};
  Popups popups;
};

TEST_F(PopupTest, OkRunsOnlyTheLastPendingActionOnceAndCancelNeverRunsIt) {
  std::vector<std::string> ran;
  popups.okCancel->Show("Leave", "Leave the room?", [&] { ran.push_back("first"); });
  Run(0.3f);
  // A second question while the first is shown replaces texts and action without a new fade.
  popups.okCancel->Show("Reset", "Reset this slot?", [&] { ran.push_back("second"); });
  EXPECT_EQ(runner.Property("Popups/OkCancelPopup/Card/Title", "text"), "Reset");
  EXPECT_FLOAT_EQ(Alpha("Popups/OkCancelPopup"), 1.0f);
  runner.Tap("Popups/OkCancelPopup/Card/OkButton");
  EXPECT_EQ(ran, std::vector<std::string>{"second"});
  EXPECT_FALSE(popups.okCancel->HasPendingAction());
  Run(0.3f);
  EXPECT_FLOAT_EQ(Alpha("Popups/OkCancelPopup"), 0.0f);
  EXPECT_EQ(runner.Property("Popups/OkCancelPopup", "blocks"), "false");

  popups.okCancel->Show("Open URL", "Open Youtube?", [&] { ran.push_back("cancelled"); });
  Run(0.3f);
  runner.Tap("Popups/OkCancelPopup/Card/CancelButton");
  Run(0.3f);
  EXPECT_EQ(ran, std::vector<std::string>{"second"});
  EXPECT_FALSE(popups.okCancel->HasPendingAction());
  EXPECT_FLOAT_EQ(Alpha("Popups/OkCancelPopup"), 0.0f);

  // OK with nothing pending only closes.
  popups.okCancel->OkButtonAction();
  EXPECT_EQ(ran.size(), 1u);
}

TEST_F(PopupTest, AnActionThatAsksAgainKeepsTheNewQuestionOpen) {
  int confirmed = 0;
  popups.okCancel->Show("Open URL", "Open official website?", [&] {
    popups.okCancel->Show("Really", "Sure?", [&] { ++confirmed; });
  });
  Run(0.3f);
  runner.Tap("Popups/OkCancelPopup/Card/OkButton");
  Run(0.3f);
  EXPECT_FLOAT_EQ(Alpha("Popups/OkCancelPopup"), 1.0f);
  EXPECT_TRUE(popups.okCancel->HasPendingAction());
  runner.Tap("Popups/OkCancelPopup/Card/OkButton");
  EXPECT_EQ(confirmed, 1);
}

TEST_F(PopupTest, MessagePopupCoversWhatLiesBehindUntilClosed) {
  popups.message->Show("Error", "Enter a player name.");
  Run(0.3f);
  EXPECT_EQ(runner.Property("Popups/MessagePopup/Card/Message", "text"), "Enter a player name.");
  EXPECT_EQ(runner.Property("Popups/MessagePopup", "blocks"), "true");
  runner.Tap("Popups/MessagePopup/Card/CloseButton");
  Run(0.3f);
  EXPECT_FLOAT_EQ(Alpha("Popups/MessagePopup"), 0.0f);
  EXPECT_EQ(runner.Property("Popups/MessagePopup", "blocks"), "false");
}

TEST_F(PopupTest, NoticesFillTheSlotsInOrderAndQueuedTextsFollowInTheFirstSlotToFinish) {
  ASSERT_EQ(popups.notice->nodes.size(), static_cast<std::size_t>(NoticeSlots));
  const std::vector<std::string> texts{"A joined", "B joined", "C joined", "D left", "", "F joined"};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    popups.notice->Run(texts[i]);
    if (i == 0) Run(0.5f);  // the first slot is ahead of the others by 0.5 s
  }
  const auto slotText = [&](int i) {
    return popups.notice->nodes[i]->noticeText->text;
  };
  EXPECT_EQ(slotText(0), "A joined");
  EXPECT_EQ(slotText(1), "B joined");
  EXPECT_EQ(slotText(2), "C joined");
  EXPECT_EQ(popups.notice->QueuedCount(), 3u);

  // 0.4 s in, 1.2 s shown, 0.2 s out.
  Run(0.2f);  // slot 1 at 0.2 s
  const float rising = popups.notice->nodes[1]->canvasGroup->alpha;
  EXPECT_GT(rising, 0.0f);
  EXPECT_LT(rising, 1.0f);
  Run(0.6f);  // slot 1 at 0.8 s
  EXPECT_FLOAT_EQ(popups.notice->nodes[1]->canvasGroup->alpha, 1.0f);
  EXPECT_FALSE(popups.notice->nodes[1]->canvasGroup->blocksRaycasts);

  // The first slot finishes 1.8 s after it started and takes the oldest queued text at once.
  Run(0.55f);  // slot 0 at 1.85 s, slots 1 and 2 at 1.35 s
  EXPECT_EQ(slotText(0), "D left");
  EXPECT_EQ(slotText(1), "B joined");
  Run(0.5f);  // slots 1 and 2 at 1.85 s
  EXPECT_EQ(slotText(1), "");
  EXPECT_EQ(slotText(2), "F joined");
  EXPECT_EQ(popups.notice->QueuedCount(), 0u);

  // An empty text still holds its slot for 1.8 s; a slot with nothing left goes idle.
  Run(1.7f);
  EXPECT_TRUE(popups.notice->nodes[1]->IsRunning());
  EXPECT_FALSE(popups.notice->nodes[0]->IsRunning());
  Run(0.2f);
  for (const auto& node : popups.notice->nodes) EXPECT_FALSE(node->IsRunning());
  popups.notice->Run("G joined");
  EXPECT_EQ(slotText(0), "G joined");
}

}  // namespace
}  // namespace mirquenta
