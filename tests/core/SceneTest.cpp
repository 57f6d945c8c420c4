/*
 * Checks that scene loads and unloads requested now take effect in a later frame. A registered
 * builder function fills the scene, and the returned operation reports completion or failure once
 * the engine has been stepped. Coroutines can await the same operation.
 */
#include <gtest/gtest.h>

#include "platform/core/Engine.h"

using namespace mq;

namespace {
struct Marker : Component {
  // Peer is created after this component is added, so this is true only if Awake is held back
  // until the builder returns.
  bool awakeSawPeer = false;
  void Awake() override { awakeSawPeer = GameObject::Find("Peer") != nullptr; }
};
}  // namespace

TEST(Scenes, AdditiveAsyncLoadCompletesOnALaterFrameWithNotification) {
  Engine engine;
  SceneManager::RegisterScene("Track", [](Scene& scene) {
    scene.CreateGameObject("First")->AddComponent<Marker>();
    scene.CreateGameObject("Peer");
  });
  std::vector<std::string> loaded;
  SceneManager::AddSceneLoaded([&](Scene& s) { loaded.push_back(s.Name()); });

  AsyncOp op = SceneManager::LoadSceneAsync("Track");
  EXPECT_FALSE(op->IsDone());
  EXPECT_EQ(SceneManager::GetSceneByName("Track"), nullptr);
  engine.Frame(0.016f);
  ASSERT_TRUE(op->IsDone());
  EXPECT_EQ(loaded, std::vector<std::string>{"Track"});
  Marker* marker = FindObjectOfType<Marker>();
  ASSERT_NE(marker, nullptr);
  EXPECT_TRUE(marker->awakeSawPeer) << "Awake runs after the whole scene is built";
  EXPECT_EQ(SceneManager::GetActiveScene()->Name(), "Main") << "additive loads keep the active scene";

  Ref<Marker> ref = marker;
  AsyncOp unload = SceneManager::UnloadSceneAsync("Track");
  engine.Frame(0.016f);
  EXPECT_TRUE(unload->IsDone());
  EXPECT_FALSE(ref);
  EXPECT_EQ(SceneManager::GetSceneByName("Track"), nullptr);
}

TEST(Scenes, UnknownSceneFailsWithAClearError) {
  Engine engine;
  // Has to exist before the frame that fails the load, or the message would be missed.
  LogCapture capture;
  AsyncOp op = SceneManager::LoadSceneAsync("Nowhere");
  engine.Frame(0.016f);
  EXPECT_TRUE(op->IsDone());
  EXPECT_TRUE(op->Failed());
  EXPECT_TRUE(capture.Contains("Nowhere"));
}

TEST(Scenes, SequenceWaitsForALoad) {
  Engine engine;
  SceneManager::RegisterScene("Game", [](Scene& s) { s.CreateGameObject("GameRoot"); });
  struct Loader : Component {
    int loadedOnFrame = 0;
    void Start() override {
      // The object is passed as a parameter, which the coroutine frame copies. A capture would
      // live in the temporary lambda and dangle after the first suspension.
      StartCoroutine([](Loader* self) -> Co {
        co_await SceneManager::LoadSceneAsync("Game");
        self->loadedOnFrame = Time::FrameCount();
      }(this));
    }
  };
  auto* loader = GameObject::Create("loader")->AddComponent<Loader>();
  engine.RunFrames(4);
  EXPECT_EQ(loader->loadedOnFrame, 2);
  EXPECT_NE(GameObject::Find("GameRoot"), nullptr);
}
