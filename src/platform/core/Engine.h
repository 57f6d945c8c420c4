#pragma once
// The frame loop. One frame, in order:
//   1. systems' OnFrameBegin (input, network servicing: callbacks land between frames)
//   2. scene loads and unloads that were requested earlier complete; pending Start calls run
//   3. 0..n fixed steps of FixedDeltaTime: components' FixedUpdate, then systems' OnFixedStep
//      (the physics world steps there and delivers trigger contacts)
//   4. components' Update
//   5. resumable sequences, then systems' OnAfterUpdate (tweens)
//   6. components' LateUpdate, then systems' OnRender
//   7. deferred destruction, then systems' OnFrameEnd
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Coroutine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"

namespace mq {

// A platform subsystem driven by the frame loop (physics, rendering, audio, networking...).
class EngineSystem {
 public:
  virtual ~EngineSystem() = default;
  virtual void OnFrameBegin() {}
  virtual void OnFixedStep(float /*dt*/) {}
  virtual void OnAfterUpdate(float /*dt*/) {}
  virtual void OnRender() {}
  virtual void OnFrameEnd() {}
  virtual void OnApplicationPause(bool /*paused*/) {}
};

class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The engine of this process (the most recently constructed one that still lives).
  static Engine& Current();
  static Engine* TryCurrent();

  // Runs one frame that advanced deltaSeconds of time (clamped to MaximumDeltaTime).
  void Frame(float deltaSeconds);
  // Runs n frames of 1 / TargetFrameRate seconds each (headless runs and tests).
  void RunFrames(int n);

  // Systems run in ascending order; equal orders in the order they were added.
  void AddSystem(EngineSystem* system, int order = 0);
  void RemoveSystem(EngineSystem* system);

  // What holds the application paused: the host (the game, a script), the window (minimised,
  // or out of focus where that pauses), an advert. It is paused while any of them holds it, and
  // components and systems hear of it once as the first begins and once as the last ends, so a
  // window restored under an advert does not resume the game early.
  enum class PauseCause : unsigned { Host = 1, Window = 2, Advert = 4 };
  void SetApplicationPaused(bool paused, PauseCause cause = PauseCause::Host);
  bool ApplicationPaused() const { return pauseCauses != 0; }
  void RequestQuit() { quitRequested = true; }
  bool QuitRequested() const { return quitRequested; }

  // Time.
  int FrameCount() const { return frameCount; }
  float DeltaTime() const { return inFixedStep ? fixedDeltaTime : deltaTime; }
  float UnscaledFrameTime() const { return deltaTime; }
  float FixedDeltaTime() const { return fixedDeltaTime; }
  void SetFixedDeltaTime(float seconds) { fixedDeltaTime = seconds; }
  double TimeSeconds() const { return inFixedStep ? fixedTime : time; }
  bool InFixedStep() const { return inFixedStep; }
  float MaximumDeltaTime() const { return maximumDeltaTime; }
  int TargetFrameRate() const { return targetFrameRate; }
  void SetTargetFrameRate(int fps) { targetFrameRate = fps; }

  // Used by GameObject, Component and SceneManager.
  Scene* ActiveScene() const { return activeScene; }
  Scene* BuildingScene() const { return buildingScene; }
  void SetActiveScene(Scene* scene) { activeScene = scene; }
  const std::vector<std::unique_ptr<Scene>>& Scenes() const { return scenes; }
  void RegisterScene(std::string name, SceneBuilder builder);
  bool IsSceneRegistered(const std::string& name) const { return builders.count(name) > 0; }
  AsyncOp RequestLoad(const std::string& name);
  AsyncOp RequestUnload(const std::string& name);
  int AddSceneLoaded(std::function<void(Scene&)> listener);
  void RemoveSceneLoaded(int id);
  void RegisterComponent(Component* component);
  void ScheduleStart(Component* component);
  void MarkForDestroy(Object* object);
  CoroutineHandle StartCoroutine(Component* owner, Co::Handle handle);
  void StopCoroutine(std::uint64_t id);
  void StopCoroutinesOf(const Component* owner);

 private:
  struct Running {
    Co::Handle handle;
    Component* owner;
    std::shared_ptr<LifeFlag> ownerLife;
    std::uint64_t id;
    bool stopped = false;
  };
  struct PendingSceneOp {
    bool load;
    std::string name;
    AsyncOp operation;
  };

  void ProcessSceneOps();
  void BuildScene(PendingSceneOp& op);
  void UnloadScene(PendingSceneOp& op);
  void RunPendingStarts();
  void RunFixedStep();
  void ResumeCoroutines();
  bool ResumeOne(std::size_t index);
  void SweepCoroutines();
  void FlushDestroyed();
  void DestroyNow(GameObject* object);
  void DestroyComponentNow(Component* component);
  template <class Fn>
  void ForEachLiveComponent(Fn&& fn);
  template <class Fn>
  void ForEachSystem(Fn&& fn);

  int frameCount = 0;
  float deltaTime = 0.0f;
  float fixedDeltaTime = 0.02f;
  float maximumDeltaTime = 1.0f / 3.0f;
  double time = 0.0;
  double fixedTime = 0.0;
  bool inFixedStep = false;
  int targetFrameRate = 60;
  unsigned pauseCauses = 0;  // PauseCause bits
  bool quitRequested = false;

  std::vector<std::unique_ptr<Scene>> scenes;
  Scene* activeScene = nullptr;
  Scene* buildingScene = nullptr;
  std::map<std::string, SceneBuilder> builders;
  std::vector<PendingSceneOp> sceneOps;
  std::vector<std::pair<int, std::function<void(Scene&)>>> sceneLoadedListeners;
  int nextListenerId = 1;

  std::vector<Ref<Component>> components;  // every live component in creation order
  std::vector<Ref<Component>> pendingStarts;
  std::vector<Object*> pendingDestroy;
  std::vector<Running> coroutines;
  std::uint64_t nextCoroutineId = 1;
  std::vector<std::pair<int, EngineSystem*>> systems;
  Engine* previous = nullptr;
};

// Convenience views of the current engine.
struct Time {
  static float DeltaTime() { return Engine::Current().DeltaTime(); }
  static float FixedDeltaTime() { return Engine::Current().FixedDeltaTime(); }
  static double Seconds() { return Engine::Current().TimeSeconds(); }
  static int FrameCount() { return Engine::Current().FrameCount(); }
};

// The display: its native size (reported by the renderer; 1920 x 1080 when headless) and the
// render resolution the game asks for, which the renderer applies.
struct Screen {
  static int NativeWidth();
  static int NativeHeight();
  static void SetNative(int width, int height);
  static void SetResolution(int width, int height, bool fullScreen);
  static int RenderWidth();
  static int RenderHeight();
  static bool FullScreen();
};

// First active, enabled component of type T across the loaded scenes, or nullptr.
template <class T>
T* FindObjectOfType() {
  Engine* engine = Engine::TryCurrent();
  if (!engine) return nullptr;
  for (const auto& scene : engine->Scenes()) {
    if (!scene->IsLoaded()) continue;
    for (GameObject* object : scene->AllObjects()) {
      if (!object->ActiveInHierarchy() || object->IsDestroyPending()) continue;
      for (T* t : object->GetComponents<T>())
        if (t->IsEnabled()) return t;
    }
  }
  return nullptr;
}

template <class T>
std::vector<T*> FindObjectsOfType() {
  std::vector<T*> out;
  Engine* engine = Engine::TryCurrent();
  if (!engine) return out;
  for (const auto& scene : engine->Scenes()) {
    if (!scene->IsLoaded()) continue;
    for (GameObject* object : scene->AllObjects()) {
      if (!object->ActiveInHierarchy() || object->IsDestroyPending()) continue;
      for (T* t : object->GetComponents<T>())
        if (t->IsEnabled()) out.push_back(t);
    }
  }
  return out;
}

}  // namespace mq
