/*
 * Drives tweens through whole engine frames and checks the values, callbacks and handle states
 * they leave behind. A test builds a tween from a getter, a setter, an end value and a duration,
 * advances time in steps of 0.125 s, then compares the result with arithmetic done by hand. The
 * fixture holds an engine with a tween system attached, and tween::To finds that system without
 * being handed it. Lambdas capture test locals by reference, so those locals must outlive the
 * frames that play the tween. Groups cover timing, loops, sequences and killing, and one plain
 * test runs an engine with no tween system.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/core/Engine.h"
#include "platform/tween/Tween.h"

using namespace mq;

namespace {

// Member order matters: tweens is constructed from engine, so engine has to be declared first, and
// it is then destroyed last.
struct Fixture : ::testing::Test {
  Engine engine;
  TweenSystem tweens{engine};
  // Frames of exactly 0.125 s keep the arithmetic exact.
  void Frames(int n, float dt = 0.125f) {
    for (int i = 0; i < n; ++i) engine.Frame(dt);
  }
};

struct Box : Component {
  float value = 0.0f;
};

}  // namespace

using TweenTiming = Fixture;

// Eight frames of 0.125 s make up the 1 s duration. Four frames give 0.5 * 10 = 5, seven give
// 0.875 * 10 = 8.75, and the eighth lands on the end value and completes.
TEST_F(TweenTiming, ReachesEndOnTimeAndCompletesOnce) {
  float v = 0.0f;
  int completed = 0;
  Tween t = tween::To([&] { return v; }, [&](float x) { v = x; }, 10.0f, 1.0f)
                .SetEase(Ease::Linear)
                .OnComplete([&] { ++completed; });
  Frames(4);
  EXPECT_FLOAT_EQ(v, 5.0f);
  EXPECT_TRUE(t.IsActive());
  Frames(3);
  EXPECT_FLOAT_EQ(v, 8.75f);
  EXPECT_EQ(completed, 0);
  Frames(1);
  EXPECT_FLOAT_EQ(v, 10.0f);
  EXPECT_EQ(completed, 1);
  EXPECT_FALSE(t.IsActive());
  EXPECT_TRUE(t.IsComplete());
  // Frames past the end must neither repeat the callback nor keep the tween counted as active.
  Frames(3);
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(tweens.ActiveCount(), 0);
}

TEST_F(TweenTiming, StartValueIsReadWhenTheDelayEnds) {
  float v = 0.0f;
  // The delay of 0.25 s covers two frames. The second one ends it and reads v as 1, so the tween
  // runs from 1 to 2, and two more frames of its 0.5 s bring it to 1.5. A start value read at
  // creation would have been 0.
  tween::To([&] { return v; }, [&](float x) { v = x; }, 2.0f, 0.5f).SetEase(Ease::Linear).SetDelay(0.25f);
  Frames(1);
  v = 1.0f;  // moved by someone else during the delay
  Frames(1);
  EXPECT_FLOAT_EQ(v, 1.0f);  // started, zero time played
  Frames(2);
  EXPECT_FLOAT_EQ(v, 1.5f);
  Frames(2);
  EXPECT_FLOAT_EQ(v, 2.0f);
}

TEST_F(TweenTiming, VectorAndColourTweens) {
  Vec3 p{0.0f};
  Color c{0, 0, 0, 1};
  tween::To([&] { return p; }, [&](Vec3 x) { p = x; }, Vec3{4, 8, -4}, 1.0f).SetEase(Ease::Linear);
  tween::To([&] { return c; }, [&](Color x) { c = x; }, Color{1, 0.5f, 0, 0}, 1.0f).SetEase(Ease::Linear);
  // Two frames are a quarter of the second. Alpha runs downwards from 1 to 0, so it stands at 0.75
  // while the other channels rise.
  Frames(2);
  EXPECT_EQ(p, (Vec3{1, 2, -1}));
  EXPECT_FLOAT_EQ(c.r, 0.25f);
  EXPECT_FLOAT_EQ(c.g, 0.125f);
  EXPECT_FLOAT_EQ(c.a, 0.75f);
}

TEST_F(TweenTiming, TransformMoveLocalXAndZeroDuration) {
  auto* go = GameObject::Create("panel");
  go->GetTransform().localPosition.x = -1165.0f;
  // One frame is half of 0.25 s, which gives the midpoint: (-1165 - 699) / 2 = -932.
  tween::MoveLocalX(go->GetTransform(), -699.0f, 0.25f).SetEase(Ease::Linear);
  float w = 3.0f;
  bool done = false;
  // With a duration of zero the first frame both writes the end value and completes, with no
  // division by the duration showing up as NaN.
  tween::To([&] { return w; }, [&](float x) { w = x; }, 7.0f, 0.0f).OnComplete([&] { done = true; });
  Frames(1);
  EXPECT_FLOAT_EQ(go->GetTransform().localPosition.x, -932.0f);
  EXPECT_FLOAT_EQ(w, 7.0f);
  EXPECT_TRUE(done);
  Frames(1);
  EXPECT_FLOAT_EQ(go->GetTransform().localPosition.x, -699.0f);
}

TEST(TweenEase, CurvesHitTheirEndsAndKnownMidpoints) {
  // The walk relies on the enumerators being consecutive from Linear to InOutBounce; a curve
  // placed after InOutBounce would not be covered. Besides the two ends it pins down odd input:
  // progress above 1 counts as 1, and NaN counts as 0.
  for (int e = static_cast<int>(Ease::Linear); e <= static_cast<int>(Ease::InOutBounce); ++e) {
    EXPECT_FLOAT_EQ(EaseValue(static_cast<Ease>(e), 0.0f), 0.0f) << e;
    EXPECT_FLOAT_EQ(EaseValue(static_cast<Ease>(e), 1.0f), 1.0f) << e;
    EXPECT_FLOAT_EQ(EaseValue(static_cast<Ease>(e), 2.0f), 1.0f) << e;
    EXPECT_FLOAT_EQ(EaseValue(static_cast<Ease>(e), std::numeric_limits<float>::quiet_NaN()), 0.0f) << e;
  }
  struct Case {
    Ease ease;
    float t, expected;
  };
  // Midpoints worked by hand: InCubic at 0.2 is 0.2 cubed = 0.008, OutCubic at 0.5 is 1 - 0.125 =
  // 0.875, and InOutCubic at 0.25 is 4 * 0.015625 = 0.0625.
  for (const Case& c : {Case{Ease::Linear, 0.3f, 0.3f}, Case{Ease::InCubic, 0.5f, 0.125f},
                        Case{Ease::InCubic, 0.2f, 0.008f}, Case{Ease::OutCubic, 0.5f, 0.875f},
                        Case{Ease::InQuad, 0.5f, 0.25f}, Case{Ease::OutQuad, 0.5f, 0.75f},
                        Case{Ease::InOutCubic, 0.25f, 0.0625f}, Case{Ease::InOutSine, 0.5f, 0.5f}})
    EXPECT_NEAR(EaseValue(c.ease, c.t), c.expected, 1e-6f) << static_cast<int>(c.ease) << " at " << c.t;
}

using TweenLoops = Fixture;

TEST_F(TweenLoops, EndlessCubicYoyoMirrorsAndNeverCompletes) {
  float alpha = 1.0f;
  int steps = 0;
  bool completed = false;
  Tween t = tween::To([&] { return alpha; }, [&](float a) { alpha = a; }, 0.0f, 1.0f)
                .SetEase(Ease::InCubic)
                .SetLoops(-1, LoopType::Yoyo)
                .OnStepComplete([&] { ++steps; })
                .OnComplete([&] { completed = true; });
  Frames(4);  // 0.5 s forward
  EXPECT_NEAR(alpha, 1.0f - 0.125f, 1e-6f);
  Frames(4);  // 1.0 s: fully faded
  EXPECT_NEAR(alpha, 0.0f, 1e-6f);
  Frames(2);  // 1.25 s: on the way back, mirrored: same as 0.75 s
  // 0.75 cubed is 0.421875. The backward leg replays the forward curve in reverse; easing it
  // afresh from the far end would leave alpha near 0.016 here instead of 0.578.
  EXPECT_NEAR(alpha, 1.0f - 0.421875f, 1e-6f);
  Frames(6);  // 2.0 s: back at the start
  EXPECT_NEAR(alpha, 1.0f, 1e-6f);
  EXPECT_EQ(steps, 2);
  // 800 frames are 100 cycles of one second, which takes the step count from 2 to 102 without ever
  // completing.
  Frames(800);  // 100 s more
  EXPECT_TRUE(t.IsActive());
  EXPECT_FALSE(completed);
  EXPECT_EQ(steps, 102);
}

// Both tweens take 0.5 s per cycle. The yoyo ends after two cycles back at its start value, the
// other repeats from 0 to 1 three times and ends at 1.
TEST_F(TweenLoops, FiniteYoyoEndsAtStartAndRestartLoopsRepeat) {
  float a = 0.0f, b = 0.0f;
  int aDone = 0, bDone = 0;
  tween::To([&] { return a; }, [&](float x) { a = x; }, 1.0f, 0.5f)
      .SetEase(Ease::Linear)
      .SetLoops(2, LoopType::Yoyo)
      .OnComplete([&] { ++aDone; });
  tween::To([&] { return b; }, [&](float x) { b = x; }, 1.0f, 0.5f)
      .SetEase(Ease::Linear)
      .SetLoops(3)
      .OnComplete([&] { ++bDone; });
  // Halfway through the second cycle both read 0.5, a on its way down and b on its way up.
  Frames(6);  // 0.75 s
  EXPECT_FLOAT_EQ(a, 0.5f);
  EXPECT_FLOAT_EQ(b, 0.5f);
  Frames(2);  // 1.0 s
  EXPECT_FLOAT_EQ(a, 0.0f);
  EXPECT_EQ(aDone, 1);
  EXPECT_EQ(bDone, 0);
  // b has played 0.375 s of its third cycle, and 0.375 / 0.5 = 0.75.
  Frames(3);  // 1.375 s: third cycle of b
  EXPECT_FLOAT_EQ(b, 0.75f);
  Frames(5);
  EXPECT_FLOAT_EQ(b, 1.0f);
  EXPECT_EQ(bDone, 1);
  EXPECT_EQ(aDone, 1);
}

using TweenSequence = Fixture;

TEST_F(TweenSequence, AppendIntervalJoinAndCallbacksInTimelineOrder) {
  float a = 0.0f, b = 0.0f, c = 0.0f;
  std::vector<std::string> events;
  Sequence s = tween::MakeSequence();
  // The timeline is a from 0 to 0.5, a gap until 0.75, b from 0.75 to 1.25, and the end callback
  // at 1.25. Join starts c together with b, so c ends at 1.0 and adds nothing to the length.
  s.Append(tween::To([&] { return a; }, [&](float x) { a = x; }, 1.0f, 0.5f)
               .SetEase(Ease::Linear)
               .OnComplete([&] { events.push_back("a"); }))
      .AppendInterval(0.25f)
      .Append(tween::To([&] { return b; }, [&](float x) { b = x; }, 1.0f, 0.5f)
                  .SetEase(Ease::Linear)
                  .OnStart([&] { events.push_back("b start"); }))
      .Join(tween::To([&] { return c; }, [&](float x) { c = x; }, 4.0f, 0.25f).SetEase(Ease::Linear))
      .AppendCallback([&] { events.push_back("end callback"); });
  s.OnComplete([&] { events.push_back("sequence"); });
  EXPECT_FLOAT_EQ(s.Duration(), 1.25f);
  Frames(2);  // 0.25
  EXPECT_FLOAT_EQ(a, 0.5f);
  EXPECT_FLOAT_EQ(b, 0.0f);
  EXPECT_FLOAT_EQ(c, 0.0f);
  b = 0.5f;  // b reads its start value only when the timeline reaches it
  Frames(4);  // 0.75: b and c begin together
  EXPECT_FLOAT_EQ(a, 1.0f);
  EXPECT_EQ(events, (std::vector<std::string>{"a", "b start"}));
  Frames(1);  // 0.875
  // b runs from 0.5 to 1 and is a quarter through, so 0.5 + 0.5 * 0.25 = 0.625. c is halfway
  // through its shorter 0.25 s.
  EXPECT_FLOAT_EQ(b, 0.625f);
  EXPECT_FLOAT_EQ(c, 2.0f);
  Frames(3);  // 1.25
  EXPECT_FLOAT_EQ(b, 1.0f);
  EXPECT_FLOAT_EQ(c, 4.0f);
  // At 1.25 the appended callback runs before the sequence reports its own completion.
  EXPECT_EQ(events, (std::vector<std::string>{"a", "b start", "end callback", "sequence"}));
  EXPECT_FALSE(s.IsActive());
  EXPECT_EQ(tweens.ActiveCount(), 0);
}

TEST_F(TweenSequence, LongFrameSkipsStraightToEnd) {
  float a = 0.0f, b = 0.0f;
  bool done = false;
  Sequence s = tween::MakeSequence();
  s.Append(tween::To([&] { return a; }, [&](float x) { a = x; }, 1.0f, 0.125f))
      .Append(tween::To([&] { return b; }, [&](float x) { b = x; }, 2.0f, 0.125f));
  s.OnComplete([&] { done = true; });
  // The sequence lasts 0.25 s, so this single frame has to start and finish both children,
  // including the second, which no earlier frame had reached.
  engine.Frame(0.3f);
  EXPECT_FLOAT_EQ(a, 1.0f);
  EXPECT_FLOAT_EQ(b, 2.0f);
  EXPECT_TRUE(done);
}

using TweenKill = Fixture;

TEST_F(TweenKill, KillStopsKillCompleteJumpsToEnd) {
  float a = 0.0f, b = 0.0f;
  int aDone = 0, bDone = 0, aKilled = 0;
  Tween ta = tween::To([&] { return a; }, [&](float x) { a = x; }, 1.0f, 1.0f)
                 .SetEase(Ease::Linear)
                 .OnComplete([&] { ++aDone; })
                 .OnKill([&] { ++aKilled; });
  Tween tb = tween::To([&] { return b; }, [&](float x) { b = x; }, 1.0f, 1.0f)
                 .SetEase(Ease::Linear)
                 .OnComplete([&] { ++bDone; });
  Frames(2);
  // A plain kill leaves the value where it stood and skips OnComplete; passing true first jumps to
  // the end value and does run OnComplete.
  ta.Kill();
  tb.Kill(true);
  EXPECT_FLOAT_EQ(a, 0.25f);
  EXPECT_FLOAT_EQ(b, 1.0f);
  EXPECT_EQ(aKilled, 1);
  Frames(4);
  EXPECT_FLOAT_EQ(a, 0.25f);
  EXPECT_EQ(aDone, 0);
  EXPECT_EQ(bDone, 1);
  ta.Kill();  // a second kill is harmless
  EXPECT_EQ(aKilled, 1);
}

TEST_F(TweenKill, DiesWithItsTargetWithoutTouchingIt) {
  auto* go = GameObject::Create("group");
  auto* box = go->AddComponent<Box>();
  int writesAfterDeath = 0;
  bool completed = false;
  Ref<Box> ref(box);
  Tween t = tween::To([box] { return box->value; },
                      [box, ref, &writesAfterDeath](float x) {
                        // The weak reference is tested before the raw pointer is used, so a write
                        // after the target's death is counted instead of reaching a dead object.
                        if (!ref) ++writesAfterDeath;
                        else box->value = x;
                      },
                      1.0f, 1.0f)
                .SetTarget(box)
                .OnComplete([&] { completed = true; });
  // A sequence child with the same target is skipped as well.
  float other = 0.0f;
  Sequence s = tween::MakeSequence();
  // The target is set on the child, not on the sequence, so the child must stop although its
  // sequence has none.
  s.Append(tween::To([&] { return other; }, [&](float x) { other = x; }, 1.0f, 0.5f).SetTarget(box));
  Frames(2);
  EXPECT_GT(box->value, 0.0f);
  Destroy(go);
  Frames(1);  // destroyed at the end of this frame
  EXPECT_FALSE(ref);
  // Sampled after the frame that destroys the object, because the child may still advance during
  // that frame.
  const float otherAtDeath = other;
  Frames(10);
  EXPECT_EQ(writesAfterDeath, 0);
  EXPECT_FALSE(t.IsActive());
  EXPECT_FALSE(completed);
  EXPECT_FLOAT_EQ(other, otherAtDeath);
}

TEST_F(TweenKill, KillByTargetAndFromInsideACallback) {
  auto* a = GameObject::Create("a");
  auto* b = GameObject::Create("b");
  float x = 0.0f, y = 0.0f;
  tween::To([&] { return x; }, [&](float v) { x = v; }, 1.0f, 1.0f).SetTarget(a);
  tween::To([&] { return x; }, [&](float v) { x = v; }, 1.0f, 1.0f).SetTarget(a);
  Tween ty;
  // The callback holds ty by reference, so it sees the handle assigned here once updates begin,
  // and the tween ends itself in the middle of its own update.
  ty = tween::To([&] { return y; }, [&](float v) { y = v; }, 1.0f, 1.0f).SetTarget(b).OnUpdate([&] { ty.Kill(); });
  // Both tweens of a die before any frame has run, hence x stays 0, and the return value is the
  // number killed.
  EXPECT_EQ(tween::Kill(a), 2);
  Frames(2);
  EXPECT_FLOAT_EQ(x, 0.0f);
  EXPECT_FALSE(ty.IsActive());
  EXPECT_EQ(tweens.ActiveCount(), 0);
}

TEST(TweenSystemless, TweenWithoutASystemIsInertAndSaysSo) {
  Engine engine;
  // The capture must exist before the tween is made in order to catch the error that creation
  // reports.
  LogCapture log;
  float v = 0.0f;
  Tween t = tween::To([&] { return v; }, [&](float x) { v = x; }, 1.0f, 0.1f);
  engine.RunFrames(10);
  EXPECT_FALSE(t.IsActive());
  EXPECT_FLOAT_EQ(v, 0.0f);
  EXPECT_EQ(log.Count(LogLevel::Error), 1);
}

TEST_F(TweenTiming, TweenMadeInStartAdvancesInTheSameFrame) {
  struct Fader : Component {
    float alpha = 0.0f;
    void Start() override {
      tween::To([this] { return alpha; }, [this](float a) { alpha = a; }, 1.0f, 0.5f)
          .SetEase(Ease::Linear)
          .SetTarget(this);
    }
  };
  auto* f = GameObject::Create("f")->AddComponent<Fader>();
  // Start runs inside this frame and the tween still gets the full 0.125 s of its 0.5 s, hence
  // 0.25 and not 0.
  Frames(1);
  EXPECT_FLOAT_EQ(f->alpha, 0.25f);
  Frames(3);
  EXPECT_FLOAT_EQ(f->alpha, 1.0f);
}
