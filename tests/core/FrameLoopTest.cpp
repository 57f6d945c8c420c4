/*
 * Pins down the order of callbacks inside a frame, the number of fixed steps per frame and the
 * delivery of pause changes. Components and an engine system append names to one shared list,
 * which is compared after a hand-stepped frame. The list outlives a single test, so it must be
 * cleared before use.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Engine.h"

using namespace mq;

namespace {
std::vector<std::string> order;

struct Phases : Component {
  void Start() override {
    order.push_back("Start");
    StartCoroutine(Sequence());
  }
  void FixedUpdate() override { order.push_back("FixedUpdate"); }
  void Update() override { order.push_back("Update"); }
  void LateUpdate() override { order.push_back("LateUpdate"); }
  Co Sequence() {
    for (;;) {
      // Waits before it logs, so the frame that starts the sequence adds no "Coroutine" entry from
      // its first pass.
      co_await NextFrame{};
      order.push_back("Coroutine");
    }
  }
};

struct SystemProbe : EngineSystem {
  void OnFrameBegin() override { order.push_back("Begin"); }
  void OnFixedStep(float) override { order.push_back("Physics"); }
  void OnAfterUpdate(float) override { order.push_back("Tweens"); }
  void OnRender() override { order.push_back("Render"); }
  void OnFrameEnd() override { order.push_back("End"); }
};
}  // namespace

TEST(FrameLoop, CallbackOrderWithinOneFrame) {
  order.clear();
  Engine engine;
  SystemProbe probe;
  engine.AddSystem(&probe);
  GameObject::Create("p")->AddComponent<Phases>();
  // Uses up the frame in which Start runs, so that the list cleared next holds an ordinary frame.
  // A frame of 0.02 s is one fixed step long, giving a single FixedUpdate and Physics pair.
  engine.Frame(0.02f);
  order.clear();
  engine.Frame(0.02f);
  EXPECT_EQ(order, (std::vector<std::string>{"Begin", "FixedUpdate", "Physics", "Update", "Coroutine", "Tweens",
                                             "LateUpdate", "Render", "End"}));
}

TEST(FrameLoop, FixedStepsCatchUpWithFrameTime) {
  Engine engine;
  struct Count : Component {
    int steps = 0;
    void FixedUpdate() override { ++steps; }
  };
  auto* c = GameObject::Create("c")->AddComponent<Count>();
  struct Case {
    float frame;
    int expectedSteps;
  };
  // 0.01 s frames step every other frame; a 0.05 s frame runs two steps and carries 0.01 s.
  for (Case k : {Case{0.01f, 0}, Case{0.01f, 1}, Case{0.05f, 2}, Case{0.01f, 1}, Case{0.0f, 0}}) {
    // Steps are counted per frame while the leftover time carries over: 0.01 + 0.01 gives one
    // step, 0.05 gives two with 0.01 left, and the next 0.01 completes another.
    const int before = c->steps;
    engine.Frame(k.frame);
    EXPECT_EQ(c->steps - before, k.expectedSteps) << "frame of " << k.frame << " s";
  }
  const int before = c->steps;
  engine.Frame(10.0f);  // a long stall is clamped, not replayed step by step
  EXPECT_LE(c->steps - before, static_cast<int>(engine.MaximumDeltaTime() / 0.02f) + 1);
  // Five frames from the table plus the stalled one: clamping shortens the time, not the frame
  // count.
  EXPECT_EQ(engine.FrameCount(), 6);
}

TEST(FrameLoop, ApplicationPauseReachesActiveComponents) {
  Engine engine;
  struct Pause : Component {
    std::vector<bool> seen;
    void OnApplicationPause(bool p) override { seen.push_back(p); }
  };
  auto* active = GameObject::Create("a")->AddComponent<Pause>();
  auto* disabled = GameObject::Create("b")->AddComponent<Pause>();
  disabled->SetEnabled(false);
  engine.SetApplicationPaused(true);
  // Repeating the same state must not notify again, so the active component sees one true and then
  // one false.
  engine.SetApplicationPaused(true);
  engine.SetApplicationPaused(false);
  EXPECT_EQ(active->seen, (std::vector<bool>{true, false}));
  EXPECT_TRUE(disabled->seen.empty());
}
