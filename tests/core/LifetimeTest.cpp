/*
 * Steps an Engine by hand to pin down when lifecycle callbacks run and when destroyed objects
 * start reading as empty. Recorder components append tagged strings to one shared list, which the
 * fixture empties before each test, so callback order is checked by comparing lists. Destruction
 * is requested inside a frame and judged after it, through Ref handles, since raw pointers cannot
 * tell that their object is gone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Engine.h"

using namespace mq;

namespace {
std::vector<std::string> events;

struct Recorder : Component {
  std::string id;
  explicit Recorder(std::string id = "r") : id(std::move(id)) {}
  void Awake() override { events.push_back(id + ".Awake"); }
  void OnEnable() override { events.push_back(id + ".OnEnable"); }
  void Start() override { events.push_back(id + ".Start"); }
  void OnDisable() override { events.push_back(id + ".OnDisable"); }
  void OnDestroy() override { events.push_back(id + ".OnDestroy"); }
};

struct DestroysInUpdate : Component {
  Ref<GameObject> victim;
  bool seenAliveAfterDestroy = false;
  void Update() override {
    // Reads empty from the second frame on, so the object is destroyed once.
    if (!victim) return;
    Destroy(victim.Get());
    seenAliveAfterDestroy = static_cast<bool>(victim);  // still there until the frame ends
  }
};
}  // namespace

class LifetimeTest : public ::testing::Test {
 protected:
  void SetUp() override { events.clear(); }
  Engine engine;
};

TEST_F(LifetimeTest, DestroyedObjectReadsEmptyAtFrameEndNotBefore) {
  GameObject* victim = GameObject::Create("victim");
  auto* child = GameObject::Create("child", &victim->GetTransform());
  // Nothing destroys this component directly; its Ref empties only if destruction passes down from
  // the parent.
  Ref<Recorder> childComponent = child->AddComponent<Recorder>("c");
  auto* killer = GameObject::Create("killer")->AddComponent<DestroysInUpdate>();
  killer->victim = victim;
  Ref<GameObject> victimRef = victim;

  engine.Frame(0.016f);
  EXPECT_TRUE(killer->seenAliveAfterDestroy);
  EXPECT_FALSE(victimRef);
  EXPECT_FALSE(childComponent) << "children go with their parent";
  EXPECT_EQ(GameObject::Find("victim"), nullptr);
  EXPECT_EQ(events.back(), "c.OnDestroy");
}

TEST_F(LifetimeTest, LifecycleOrderAcrossActivation) {
  GameObject* go = GameObject::Create("go");
  go->SetActive(false);
  go->AddComponent<Recorder>();
  EXPECT_TRUE(events.empty()) << "an inactive object wakes nothing";
  go->SetActive(true);
  EXPECT_EQ(events, (std::vector<std::string>{"r.Awake", "r.OnEnable"}));
  // Start waits for a frame, unlike Awake and OnEnable, which ran inside SetActive.
  engine.Frame(0.016f);
  // Switching off and on again repeats OnDisable and OnEnable but not Awake or Start.
  go->SetActive(false);
  go->SetActive(true);
  Destroy(go);
  engine.Frame(0.016f);
  EXPECT_EQ(events, (std::vector<std::string>{"r.Awake", "r.OnEnable", "r.Start", "r.OnDisable", "r.OnEnable",
                                              "r.OnDisable", "r.OnDestroy"}));
}

TEST_F(LifetimeTest, DisabledComponentsAndInactiveObjectsGetNoCallbacks) {
  struct Counter : Component {
    int updates = 0, fixed = 0;
    void Update() override { ++updates; }
    void FixedUpdate() override { ++fixed; }
  };
  auto* a = GameObject::Create("a")->AddComponent<Counter>();
  auto* b = GameObject::Create("b")->AddComponent<Counter>();
  engine.Frame(0.02f);
  a->SetEnabled(false);
  // The two counters are silenced by different switches: a by its own flag, b through its object.
  b->GetGameObject().SetActive(false);
  engine.Frame(0.02f);
  EXPECT_EQ(a->updates, 1);
  EXPECT_EQ(b->updates, 1);
  EXPECT_EQ(a->fixed, 1);
  EXPECT_EQ(FindObjectOfType<Counter>(), nullptr) << "lookups find active, enabled components only";
  a->SetEnabled(true);
  EXPECT_EQ(FindObjectOfType<Counter>(), a);
}

TEST_F(LifetimeTest, LookupByNameAndPathFindsActiveObjectsOnly) {
  auto* canvas = GameObject::Create("Canvas");
  auto* panel = GameObject::Create("Panel", &canvas->GetTransform());
  GameObject::Create("Button", &panel->GetTransform());
  EXPECT_NE(GameObject::Find("Canvas/Panel/Button"), nullptr);
  EXPECT_NE(GameObject::Find("Button"), nullptr);
  // Panel is missing from the path, so each segment has to name a direct child.
  EXPECT_EQ(GameObject::Find("Canvas/Button"), nullptr);
  panel->SetActive(false);
  EXPECT_EQ(GameObject::Find("Canvas/Panel/Button"), nullptr);
  // Button was not switched off itself; its inactive parent is enough to hide it.
  EXPECT_EQ(GameObject::Find("Button"), nullptr);
  // A search from a transform still reaches below the inactive Panel, unlike the global lookup.
  EXPECT_EQ(canvas->GetTransform().Find("Panel/Button")->Path(), "Canvas/Panel/Button");
}
