/*
 * Drives coroutines through an Engine stepped by hand and compares the frame numbers on which they
 * resume. The cases cover a custom wait polled through KeepWaiting, the built-in waits in
 * sequence, nesting, the owner's destruction and an exception. Sequences take their state as
 * reference parameters, so the locals they write to must outlive the frames that are run.
 */
#include <gtest/gtest.h>

#include "platform/core/Engine.h"

using namespace mq;

namespace {
// A wait that holds its sequence until a frame number, as a game-side frame wait does.
struct UntilFrame {
  int frame;
  // The comparison is strict, so the wait ends on the target frame itself: for target 160 it holds
  // on 159 and lets go on 160.
  bool KeepWaiting() const { return Time::FrameCount() < frame; }
};

struct Host : Component {};
}  // namespace

TEST(Coroutine, FrameWaitMadeOnFrame100ReleasesOnFrame160) {
  Engine engine;
  auto* host = GameObject::Create("h")->AddComponent<Host>();
  engine.RunFrames(99);
  int releasedOn = -1;
  struct Starter : Component {};
  engine.Frame(0.016f);
  ASSERT_EQ(engine.FrameCount(), 100);
  // The state comes in as a parameter, not a capture: the lambda object is gone after this
  // statement, and a resumed body would read captures from a dead closure.
  host->StartCoroutine([](int& out) -> Co {
    co_await UntilFrame{Time::FrameCount() + 60};
    out = Time::FrameCount();
  }(releasedOn));
  while (engine.FrameCount() < 159) engine.Frame(0.016f);
  EXPECT_EQ(releasedOn, -1) << "still waiting on frame 159";
  engine.Frame(0.016f);
  EXPECT_EQ(releasedOn, 160);
}

TEST(Coroutine, WaitKinds) {
  Engine engine;
  auto* host = GameObject::Create("h")->AddComponent<Host>();
  std::vector<std::pair<std::string, int>> log;
  bool flag = false;
  host->StartCoroutine([](std::vector<std::pair<std::string, int>>& log, bool& flag) -> Co {
    log.emplace_back("start", Time::FrameCount());
    co_await NextFrame{};
    log.emplace_back("next", Time::FrameCount());
    co_await WaitFrames{3};
    log.emplace_back("frames", Time::FrameCount());
    co_await WaitSeconds{0.1f};  // 10 frames of 0.01 s
    log.emplace_back("seconds", Time::FrameCount());
    co_await WaitUntil{[&flag] { return flag; }};
    log.emplace_back("until", Time::FrameCount());
  }(log, flag));
  for (int i = 0; i < 30; ++i) {
    // Set after frame 25 has finished, so the wait first sees it during frame 26, the last number
    // in the log.
    if (engine.FrameCount() == 25) flag = true;
    engine.Frame(0.01f);
  }
  using P = std::pair<std::string, int>;
  EXPECT_EQ(log, (std::vector<P>{P{"start", 0}, P{"next", 1}, P{"frames", 4}, P{"seconds", 14}, P{"until", 26}}));
}

TEST(Coroutine, StopsWithOwnerAndNestedSequencesRunToTheEnd) {
  Engine engine;
  auto* host = GameObject::Create("h")->AddComponent<Host>();
  int ticks = 0;
  std::vector<int> steps;
  auto inner = [](std::vector<int>& steps) -> Co {
    steps.push_back(1);
    co_await WaitFrames{2};
    steps.push_back(2);
  };
  host->StartCoroutine([](std::vector<int>& steps, auto inner) -> Co {
    co_await inner(steps);
    steps.push_back(3);
  }(steps, inner));
  host->StartCoroutine([](int& ticks) -> Co {
    for (;;) {
      ++ticks;
      co_await NextFrame{};
    }
  }(ticks));
  engine.RunFrames(5);
  EXPECT_EQ(steps, (std::vector<int>{1, 2, 3}));
  const int before = ticks;
  Destroy(&host->GetGameObject());
  engine.RunFrames(3);
  // Leaves room for one more tick around the destruction, but not for one in each of the three
  // frames.
  EXPECT_LE(ticks, before + 1);
}

TEST(Coroutine, ExceptionInsideASequenceIsLoggedNotFatal) {
  Engine engine;
  LogCapture capture;
  auto* host = GameObject::Create("h")->AddComponent<Host>();
  host->StartCoroutine([]() -> Co {
    co_await NextFrame{};
    throw std::runtime_error("boom");
  }());
  engine.RunFrames(3);
  EXPECT_TRUE(capture.Contains("boom"));
}
