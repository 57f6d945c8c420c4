// Fades of UI groups, the transition cover and the frame-count wait.
#include <gtest/gtest.h>

#include <memory>

#include "app/LaunchScene.h"
#include "common/TransitionScreen.h"
#include "common/UIAnimation.h"
#include "common/WaitForFrame.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/tween/Tween.h"
#include "platform/ui/Canvas.h"

namespace mirquenta {
namespace {

// Gives each test a fresh engine and tween system, and one object carrying both things a fade
// switches: the canvas group and the raycaster.
class FadeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mq::SceneManager::RegisterScene("FadeTest", [](mq::Scene&) {});
    mq::SceneManager::LoadSceneAsync("FadeTest");
    // The load is asynchronous, so a frame is stepped before the object is made; its length of
    // zero leaves the clock alone.
    engine.Frame(0.0f);
    object = mq::GameObject::Create("Group");
    group = object->AddComponent<mq::CanvasGroup>();
    receiver = object->AddComponent<mq::GraphicRaycaster>();
  }
  // Advances time by `seconds` in frames of 10 ms.
  void Run(float seconds) {
    // Adding 0.5 rounds to the nearest frame. Without it a quotient such as 6.9999 for 0.07
    // seconds would be cut to 6 frames instead of 7.
    for (int i = 0; i < static_cast<int>(seconds / 0.01f + 0.5f); ++i) engine.Frame(0.01f);
  }
  mq::Engine engine;
  // Declared after `engine` because it is built on it: members are made in this order and
  // destroyed in reverse.
  mq::TweenSystem tweens{engine};
  mq::GameObject* object = nullptr;
  mq::CanvasGroup* group = nullptr;
  mq::GraphicRaycaster* receiver = nullptr;
};

TEST_F(FadeTest, FadesSwitchBlockingAndReceiverAtTheStartAndReachTheirEndInTime) {
  struct Case {
    bool in;
    float from, to, seconds;  // seconds < 0: the default duration
  };
  for (const Case c : {Case{true, 0.0f, 1.0f, -1.0f}, Case{false, 1.0f, 0.0f, -1.0f}, Case{true, 0.3f, 1.0f, 0.5f},
                       Case{false, 0.6f, 0.0f, 0.1f}}) {
    SCOPED_TRACE(::testing::Message() << (c.in ? "in" : "out") << " from " << c.from << " over " << c.seconds);
    group->alpha = c.from;
    // Blocking and receiver start opposite to what the fade should set, so the checks cannot pass
    // by chance.
    group->blocksRaycasts = !c.in;
    receiver->SetEnabled(!c.in);
    const float seconds = c.seconds < 0.0f ? 0.2f : c.seconds;
    if (c.in)
      c.seconds < 0.0f ? UIAnimation::FadeIn(group) : UIAnimation::FadeIn(group, c.seconds);
    else
      c.seconds < 0.0f ? UIAnimation::FadeOut(group) : UIAnimation::FadeOut(group, c.seconds);
    EXPECT_EQ(group->blocksRaycasts, c.in);
    EXPECT_EQ(receiver->IsEnabled(), c.in);
    // Only the switches change at the call itself; alpha waits for the first frame.
    EXPECT_EQ(group->alpha, c.from);
    Run(seconds * 0.5f);
    EXPECT_GT(group->alpha, std::min(c.from, c.to));
    EXPECT_LT(group->alpha, std::max(c.from, c.to));
    // Two extra frames absorb rounding. For the default 0.2 seconds that makes 10 frames, then 12,
    // or 0.22 seconds in all.
    Run(seconds * 0.5f + 0.02f);
    EXPECT_EQ(group->alpha, c.to);
  }
}

TEST_F(FadeTest, TheLatestFadeWinsOverALongerOneStillRunning) {
  group->alpha = 0.0f;
  UIAnimation::FadeIn(group, 1.0f);
  Run(0.1f);
  UIAnimation::FadeOut(group, 0.1f);
  // Runs to 1.3 seconds, past the 1.0 at which the first fade would have ended. Had it survived,
  // alpha would finish at 1.
  Run(1.2f);
  EXPECT_EQ(group->alpha, 0.0f);
  EXPECT_FALSE(group->blocksRaycasts);
}

// A fade whose target equals the present alpha returns an inactive tween and leaves even the wrong
// blocking and receiver settings untouched.
TEST_F(FadeTest, AGroupAlreadyAtTheTargetIsLeftAlone) {
  group->alpha = 1.0f;
  group->blocksRaycasts = false;
  receiver->SetEnabled(false);
  EXPECT_FALSE(UIAnimation::FadeIn(group).IsActive());
  EXPECT_FALSE(group->blocksRaycasts);
  EXPECT_FALSE(receiver->IsEnabled());

  group->alpha = 0.0f;
  group->blocksRaycasts = true;
  receiver->SetEnabled(true);
  EXPECT_FALSE(UIAnimation::FadeOut(group, 0.5f).IsActive());
  EXPECT_TRUE(group->blocksRaycasts);
  EXPECT_TRUE(receiver->IsEnabled());

  // Not exactly at the target: the fade runs.
  group->alpha = 0.999f;
  // The comparison with the target is exact: 0.999 still starts a fade.
  EXPECT_TRUE(UIAnimation::FadeIn(group).IsActive());
  EXPECT_FALSE(UIAnimation::FadeIn(nullptr).IsActive());
}

TEST_F(FadeTest, TransitionScreenCoversAndUncoversInATenthOfASecond) {
  auto* screen = object->AddComponent<TransitionScreen>();
  screen->canvasGroup = group;
  group->alpha = 0.0f;
  group->blocksRaycasts = false;
  EXPECT_EQ(TransitionScreen::Instance(), screen);
  screen->Show();
  EXPECT_TRUE(group->blocksRaycasts);
  Run(0.05f);
  EXPECT_GT(group->alpha, 0.0f);
  EXPECT_LT(group->alpha, 1.0f);
  // 0.05 and 0.07 seconds together pass the tenth of a second by two frames.
  Run(0.07f);
  EXPECT_EQ(group->alpha, 1.0f);
  screen->Hide();
  EXPECT_FALSE(group->blocksRaycasts);
  Run(0.12f);
  EXPECT_EQ(group->alpha, 0.0f);
}

class Waiter : public mq::Component {
 public:
  // -1 stands for "not yet", as no frame has that number.
  int released = -1;
  int madeOn = -1;
  mq::Co Wait(int frames) {
    madeOn = mq::Time::FrameCount();
    co_await WaitForFrame(frames);
    released = mq::Time::FrameCount();
  }
};

// Starts on frame 100 and waits 60, so the coroutine must still be held on frame 159 and go on
// during frame 160.
TEST_F(FadeTest, WaitForFrameReleasesExactlyWaitFrameFramesLater) {
  while (engine.FrameCount() < 99) engine.Frame(0.01f);
  auto* waiter = object->AddComponent<Waiter>();
  engine.Frame(0.01f);  // frame 100
  ASSERT_EQ(engine.FrameCount(), 100);
  // A second wait made on the same frame, so its own answers can be compared with the coroutine's
  // release.
  const WaitForFrame wait(60);
  EXPECT_EQ(wait.WaitingFrame(), 160);
  waiter->StartCoroutine(waiter->Wait(60));
  EXPECT_EQ(waiter->madeOn, 100);
  while (engine.FrameCount() < 159) {
    engine.Frame(0.01f);
    EXPECT_EQ(waiter->released, -1) << "frame " << engine.FrameCount();
  }
  EXPECT_TRUE(wait.KeepWaiting());
  engine.Frame(0.01f);
  EXPECT_EQ(waiter->released, 160);
  EXPECT_FALSE(wait.KeepWaiting());
}

TEST(LaunchSceneTest, CipherKeysAreEighteenHexDigitsOfAFreshGuidAndTwoPadCharacters) {
  const std::string a = LaunchScene::NewCipherKey(), b = LaunchScene::NewCipherKey();
  for (const std::string& key : {a, b}) {
    ASSERT_EQ(key.size(), 20u);
    EXPECT_EQ(key.substr(18), "==");
    // The first character that is not a lowercase hex digit stands at index 18, so indices 0 to 17
    // all are.
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), 18u) << key;
  }
  EXPECT_NE(a, b);
  // The ratio changes between these two neighbours: 1600 already gets the lower one.
  EXPECT_FLOAT_EQ(LaunchScene::ResolutionRatioFor(1599), 0.8f);
  EXPECT_FLOAT_EQ(LaunchScene::ResolutionRatioFor(1600), 0.65f);
}

}  // namespace
}  // namespace mirquenta
