// Short taps and long presses on a button with LongTapButton, pressed through the event system.
#include <gtest/gtest.h>

#include <sstream>

#include "common/UiBuild.h"
#include "driving/LongTapButton.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/script/ScenarioRunner.h"
#include "platform/tween/Tween.h"
#include "platform/ui/EventSystem.h"

namespace mirquenta {
namespace {

// Builds a scene with one button and counts its two events. The tests press it through a
// ScenarioRunner, so a press takes the route through the event system and not a direct call.
class LongTapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mq::SceneManager::RegisterScene("LongTapTest", [this](mq::Scene&) {
      mq::GameObject* canvas = ui_build::CanvasRoot("Canvas", nullptr, 0);
      mq::GameObject* object = ui_build::Element("Button", canvas, mq::Vec2(300.0f), mq::Vec2(0.0f));
      ui_build::ButtonOn(object, mq::Color(1, 1, 1, 1), 0.0f, nullptr);
      button = object->AddComponent<LongTapButton>();
      button->onShortTap.AddListener([this] { ++shortTaps; });
      button->onLongTap.AddListener([this] {
        ++longTaps;
        longAt = mq::Time::Seconds() - pressedAt;
      });
    });
    mq::SceneManager::LoadSceneAsync("LongTapTest");
    // The scene's callback sets button, so a frame has to run before a test uses the pointer.
    engine.Frame(0.0f);
    engine.SetTargetFrameRate(50);
  }
  // Declared first because the systems below are built on it; members are destroyed in reverse
  // order, so the engine outlives them.
  mq::Engine engine;
  mq::TweenSystem tweens{engine};
  mq::EventSystem events{engine};
  std::ostringstream out;
  mq::script::ScenarioRunner runner{engine, out};
  LongTapButton* button = nullptr;
  int shortTaps = 0, longTaps = 0;
  double pressedAt = 0.0, longAt = -1.0;
};

TEST_F(LongTapTest, AShortPressTapsOnReleaseAndALongOneFiresOnceWhileHeld) {
  runner.Hold("Canvas/Button", 0.4f);
  EXPECT_EQ(shortTaps, 1);
  EXPECT_EQ(longTaps, 0);
  EXPECT_FALSE(button->IsTapping());

  pressedAt = mq::Time::Seconds();
  runner.Hold("Canvas/Button", 1.5f);
  EXPECT_EQ(longTaps, 1);
  EXPECT_EQ(shortTaps, 1) << "the release after a long press raises nothing";
  // At 50 frames a second a frame lasts 0.02 s, so the tolerance covers two frames of delay.
  // longAt starts at -1, which fails here if the event never came.
  EXPECT_NEAR(longAt, 1.0, 0.05);
  // The next press starts from nothing: a short tap again.
  runner.Hold("Canvas/Button", 0.2f);
  EXPECT_EQ(shortTaps, 2);
  EXPECT_FLOAT_EQ(button->TappingTime(), 0.0f);
}

TEST_F(LongTapTest, ADisabledButtonHearsNoPressAndAPressCutShortRaisesNothing) {
  button->SetEnabled(false);
  runner.Hold("Canvas/Button", 0.3f);
  runner.Hold("Canvas/Button", 1.2f);
  EXPECT_EQ(shortTaps + longTaps, 0);
  button->SetEnabled(true);
  // The press lasts 0.5 + 0.8 = 1.3 s, past the 1 s of a long press, yet disabling the button in
  // between drops it.
  runner.Press("Canvas/Button");
  runner.WaitSeconds(0.5f);
  button->SetEnabled(false);
  button->SetEnabled(true);
  runner.WaitSeconds(0.8f);
  runner.Release("Canvas/Button");
  EXPECT_EQ(shortTaps + longTaps, 0);
}

}  // namespace
}  // namespace mirquenta
