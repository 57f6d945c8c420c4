/*
 * Runs the frame loop and owns the scenes, the running sequences and the lists of systems and
 * components that the loop walks. Frame fixes the order of all the work. Scene loads, first Starts
 * and destruction asked for along the way are queued and carried out at set points, so objects do
 * not vanish under a running callback. Components are held through Refs and looked up again before
 * each call. SceneManager forwards to the current engine, whereas the Screen values are shared by
 * the whole process.
 */
#include "platform/core/Engine.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <exception>

#include "platform/core/Log.h"

namespace mq {
namespace {
Engine* current = nullptr;
}

// Engines can nest: the new one becomes current and remembers the one before it, which the
// destructor puts back. The scene made here gives objects a place to live before any load.
Engine::Engine() : previous(current) {
  current = this;
  auto initial = std::make_unique<Scene>("Main");
  initial->loaded = true;
  activeScene = initial.get();
  scenes.push_back(std::move(initial));
}

Engine::~Engine() {
  // Tear down without callbacks into half-destroyed state: stop sequences, drop scenes.
  for (auto& r : coroutines)
    if (r.handle) r.handle.destroy();
  coroutines.clear();
  // Every life flag is cleared before the first object is freed, so a destructor that tests
  // another object's flag finds it dead.
  for (auto& scene : scenes)
    for (auto& object : scene->objects) {
      for (auto& c : object->components) c->life->alive = false;
      object->life->alive = false;
    }
  scenes.clear();
  if (current == this) current = previous;
}

// Requires an engine to exist; TryCurrent returns null instead when there is none.
Engine& Engine::Current() {
  assert(current && "no engine exists");
  return *current;
}

Engine* Engine::TryCurrent() { return current; }

void Engine::AddSystem(EngineSystem* system, int order) {
  // upper_bound places a system after those of equal order, so ties run in the order they were
  // added. With orders 0, 10, 10 present, another 10 goes last and a 5 goes second.
  auto it = std::upper_bound(systems.begin(), systems.end(), order,
                             [](int o, const auto& entry) { return o < entry.first; });
  systems.insert(it, {order, system});
}

// The entry is nulled rather than erased because a hook may call this while ForEachSystem is
// walking the list by index.
void Engine::RemoveSystem(EngineSystem* system) {
  for (auto& entry : systems)
    if (entry.second == system) entry.second = nullptr;  // swept at frame end
}

template <class Fn>
void Engine::ForEachSystem(Fn&& fn) {
  for (std::size_t i = 0; i < systems.size(); ++i)
    if (EngineSystem* s = systems[i].second) fn(*s);
}

template <class Fn>
void Engine::ForEachLiveComponent(Fn&& fn) {
  const std::size_t n = components.size();  // components added meanwhile wait for the next frame
  for (std::size_t i = 0; i < n; ++i) {
    // Checked right before each call, so a component that an earlier one has just disabled or
    // destroyed is skipped.
    Component* c = components[i].Get();
    if (c && c->started && c->IsActiveAndEnabled()) fn(*c);
  }
}

void Engine::Frame(float deltaSeconds) {
  // Callbacks reach the engine through Current(), so this engine takes that place for the frame
  // and gives it back at the end.
  Engine* outer = current;
  current = this;
  if (!std::isfinite(deltaSeconds) || deltaSeconds < 0.0f) deltaSeconds = 0.0f;
  // After a long stall the cap limits game time, and with it the number of fixed steps to catch up
  // on.
  deltaTime = std::min(deltaSeconds, maximumDeltaTime);
  ++frameCount;
  time += deltaTime;

  ForEachSystem([](EngineSystem& s) { s.OnFrameBegin(); });
  ProcessSceneOps();
  RunPendingStarts();

  // Fixed steps catch game time up with real time, 0..n per frame.
  while (fixedTime + fixedDeltaTime <= time + 1e-9) {
    // With steps of 0.02 s, a first frame of 0.05 s runs two steps and leaves 0.01 s over; a
    // second such frame reaches 0.10 s and runs three. The time advances before the step, so hooks
    // see the time of the step they are in.
    fixedTime += fixedDeltaTime;
    inFixedStep = true;
    RunFixedStep();
    inFixedStep = false;
  }

  // Components enabled during the last fixed step still need their Start before the first Update.
  RunPendingStarts();
  ForEachLiveComponent([](Component& c) { c.Update(); });
  ResumeCoroutines();
  ForEachSystem([this](EngineSystem& s) { s.OnAfterUpdate(deltaTime); });
  ForEachLiveComponent([](Component& c) { c.LateUpdate(); });
  ForEachSystem([](EngineSystem& s) { s.OnRender(); });
  // Comes after rendering, so objects marked during the updates stay allocated until all of those
  // hooks have run.
  FlushDestroyed();
  ForEachSystem([](EngineSystem& s) { s.OnFrameEnd(); });
  std::erase_if(systems, [](const auto& entry) { return entry.second == nullptr; });
  current = outer;
}

void Engine::RunFrames(int n) {
  // A target rate of zero or less falls back to 60 frames per second.
  const float dt = 1.0f / static_cast<float>(targetFrameRate > 0 ? targetFrameRate : 60);
  for (int i = 0; i < n && !quitRequested; ++i) Frame(dt);
}

void Engine::RunFixedStep() {
  // Repeated in each step, so a component enabled by an earlier step gets its Start before its
  // first FixedUpdate.
  RunPendingStarts();
  ForEachLiveComponent([](Component& c) { c.FixedUpdate(); });
  ForEachSystem([this](EngineSystem& s) { s.OnFixedStep(fixedDeltaTime); });
}

void Engine::SetApplicationPaused(bool value, PauseCause cause) {
  // Each cause owns one bit and the application is paused while any bit is set. With two causes
  // set, clearing one changes nothing visible; only clearing the second sends the resume
  // callbacks.
  const bool was = pauseCauses != 0;
  const unsigned bit = static_cast<unsigned>(cause);
  pauseCauses = value ? (pauseCauses | bit) : (pauseCauses & ~bit);
  if ((pauseCauses != 0) == was) return;
  value = pauseCauses != 0;
  // Unlike the per-frame walk this does not ask for started, so a component still waiting for its
  // Start is told as well.
  const std::size_t n = components.size();
  for (std::size_t i = 0; i < n; ++i)
    if (Component* c = components[i].Get(); c && c->IsActiveAndEnabled()) c->OnApplicationPause(value);
  ForEachSystem([value](EngineSystem& s) { s.OnApplicationPause(value); });
}

// ----- components -----

void Engine::RegisterComponent(Component* component) { components.emplace_back(component); }

// Queuing a component twice is harmless, because RunPendingStarts tests started again.
void Engine::ScheduleStart(Component* component) {
  if (!component->started) pendingStarts.emplace_back(component);
}

void Engine::RunPendingStarts() {
  // A Start may enable further components, so batches are taken until none is left.
  while (!pendingStarts.empty()) {
    auto batch = std::move(pendingStarts);
    pendingStarts.clear();
    for (auto& ref : batch) {
      Component* c = ref.Get();
      // A component that is inactive now is dropped from the queue and needs another ScheduleStart
      // to get its Start.
      if (!c || c->started || !c->IsActiveAndEnabled()) continue;
      // Set before the call, so that a ScheduleStart made from inside Start is ignored.
      c->started = true;
      c->Start();
    }
  }
}

// Only marks and queues; the memory goes in FlushDestroyed. For a game object just the top one is
// queued, since DestroyNow collects the subtree itself.
void Engine::MarkForDestroy(Object* object) {
  object->destroyPending = true;
  if (auto* go = dynamic_cast<GameObject*>(object)) {
    // The whole subtree goes with it; its components stop receiving callbacks now.
    std::vector<GameObject*> stack{go};
    while (!stack.empty()) {
      GameObject* g = stack.back();
      stack.pop_back();
      g->destroyPending = true;
      for (auto& c : g->components) c->destroyPending = true;
      for (Transform* child : g->GetTransform().Children()) stack.push_back(&child->GetGameObject());
    }
  }
  pendingDestroy.push_back(object);
}

void Engine::FlushDestroyed() {
  // Objects destroyed by OnDestroy handlers are handled in the same flush.
  while (!pendingDestroy.empty()) {
    auto batch = std::move(pendingDestroy);
    pendingDestroy.clear();
    // Refs are taken for the whole batch before anything is destroyed. An entry may be freed along
    // with an earlier one, such as a child after its parent or an object marked twice, and its Ref
    // then yields null.
    std::vector<Ref<Object>> refs(batch.begin(), batch.end());
    for (auto& ref : refs) {
      Object* object = ref.Get();
      if (!object) continue;
      if (auto* go = dynamic_cast<GameObject*>(object))
        DestroyNow(go);
      else
        DestroyComponentNow(static_cast<Component*>(object));
    }
  }
  std::erase_if(components, [](const Ref<Component>& c) { return !c; });
  SweepCoroutines();
}

void Engine::DestroyComponentNow(Component* c) {
  StopCoroutinesOf(c);
  // OnDisable is owed only after an OnEnable, and OnDestroy only after an Awake. The flag is
  // cleared first so that OnDisable cannot run twice.
  if (c->onEnableCalled) {
    c->onEnableCalled = false;
    c->OnDisable();
  }
  if (c->awoken) c->OnDestroy();
  c->life->alive = false;
  auto& owned = c->gameObject->components;
  // This frees the component; c must not be used afterwards.
  std::erase_if(owned, [c](const std::unique_ptr<Component>& p) { return p.get() == c; });
}

void Engine::DestroyNow(GameObject* object) {
  // Objects of a scene still being built have not been woken yet, so there is no activation to
  // undo.
  if (object->ActiveInHierarchy() && !(object->scene && object->scene->building))
    object->PropagateActivation(false);
  // Collect the subtree, children after their parents.
  std::vector<GameObject*> subtree{object};
  // The list grows while it is walked, hence the index. A root R with children A and B, where A
  // has a child C, gives R, A, B, C.
  for (std::size_t i = 0; i < subtree.size(); ++i)
    for (Transform* child : subtree[i]->GetTransform().Children()) subtree.push_back(&child->GetGameObject());
  for (GameObject* g : subtree)
    for (std::size_t i = 0; i < g->components.size(); ++i) {
      Component* c = g->components[i].get();
      StopCoroutinesOf(c);
      if (c->awoken && c->IsAlive()) c->OnDestroy();
    }
  // Flags fall only after every OnDestroy has run, so handlers can still reach the rest of the
  // subtree.
  for (GameObject* g : subtree) {
    for (auto& c : g->components) c->life->alive = false;
    g->life->alive = false;
  }
  // The parent survives and holds a plain pointer to this transform, which would dangle.
  // Descendants need no such step, as their parents go with them.
  if (Transform* parent = object->GetTransform().Parent()) {
    auto& siblings = parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), &object->GetTransform()), siblings.end());
    object->GetTransform().parent = nullptr;
  }
  if (Scene* scene = object->scene)
    std::erase_if(scene->objects, [](const std::unique_ptr<GameObject>& g) { return !g->IsAlive(); });
}

// ----- scenes -----

void Engine::RegisterScene(std::string name, SceneBuilder builder) { builders[std::move(name)] = std::move(builder); }

// Only queues the request; the operation finishes when a frame reaches ProcessSceneOps.
AsyncOp Engine::RequestLoad(const std::string& name) {
  auto op = std::make_shared<AsyncOperation>();
  sceneOps.push_back({true, name, op});
  return op;
}

AsyncOp Engine::RequestUnload(const std::string& name) {
  auto op = std::make_shared<AsyncOperation>();
  sceneOps.push_back({false, name, op});
  return op;
}

int Engine::AddSceneLoaded(std::function<void(Scene&)> listener) {
  sceneLoadedListeners.emplace_back(nextListenerId, std::move(listener));
  return nextListenerId++;
}

void Engine::RemoveSceneLoaded(int id) {
  std::erase_if(sceneLoadedListeners, [id](const auto& l) { return l.first == id; });
}

void Engine::ProcessSceneOps() {
  // Taken out first, so a load requested by a scene builder or listener waits for the next frame.
  auto ops = std::move(sceneOps);
  sceneOps.clear();
  for (auto& op : ops) {
    if (op.load)
      BuildScene(op);
    else
      UnloadScene(op);
  }
}

void Engine::BuildScene(PendingSceneOp& op) {
  auto it = builders.find(op.name);
  if (it == builders.end()) {
    Log::Error("Scene '" + op.name + "' cannot be loaded: no scene of that name is registered.");
    op.operation->Fail("unknown scene " + op.name);
    return;
  }
  auto owned = std::make_unique<Scene>(op.name);
  Scene* scene = owned.get();
  scenes.push_back(std::move(owned));
  scene->building = true;
  Scene* outerBuilding = buildingScene;
  buildingScene = scene;
  // A builder that throws leaves the scene with what it had made so far; that part is still woken
  // and the operation completes without being marked failed.
  try {
    it->second(*scene);
  } catch (const std::exception& e) {
    Log::Error("Scene '" + op.name + "' failed to build: " + e.what());
  }
  buildingScene = outerBuilding;
  scene->building = false;
  scene->loaded = true;
  // Wake the scene only now, so that references between its objects are all in place.
  for (GameObject* root : scene->GetRootGameObjects())
    if (root->ActiveSelf()) root->PropagateActivation(true);
  op.operation->Complete();
  // Listeners are called from a copy, so they may add or remove listeners. One removed during this
  // loop is still called this time.
  auto listeners = sceneLoadedListeners;
  for (auto& listener : listeners) listener.second(*scene);
}

void Engine::UnloadScene(PendingSceneOp& op) {
  bool any = false;
  // Every loaded scene of this name goes, not just the first. After an erase the next scene has
  // moved into slot i, so i stays put.
  for (std::size_t i = 0; i < scenes.size();) {
    Scene* scene = scenes[i].get();
    if (scene->Name() != op.name || !scene->loaded) {
      ++i;
      continue;
    }
    any = true;
    for (GameObject* root : scene->GetRootGameObjects()) MarkForDestroy(root);
    // Flushed at once, so that OnDestroy handlers run while the scene still exists.
    FlushDestroyed();
    scene->loaded = false;
    if (activeScene == scene) activeScene = nullptr;
    scenes.erase(scenes.begin() + static_cast<std::ptrdiff_t>(i));
  }
  if (!activeScene) {
    for (auto& s : scenes)
      if (s->loaded) {
        activeScene = s.get();
        break;
      }
  }
  if (!activeScene) {  // there is always a scene to create objects in
    auto fallback = std::make_unique<Scene>("Main");
    fallback->loaded = true;
    activeScene = fallback.get();
    scenes.push_back(std::move(fallback));
  }
  if (any)
    op.operation->Complete();
  else
    op.operation->Fail("scene " + op.name + " is not loaded");
}

// ----- coroutines -----

CoroutineHandle Engine::StartCoroutine(Component* owner, Co::Handle handle) {
  if (!handle) return {};
  if (owner && (!owner->IsAlive() || owner->destroyPending || !owner->GetGameObject().ActiveInHierarchy())) {
    handle.destroy();
    return {};
  }
  handle.promise().owner = owner;
  const std::uint64_t id = nextCoroutineId++;
  // The shared life flag stays readable after the owner is freed, which the owner pointer does
  // not.
  coroutines.push_back({handle, owner, owner ? owner->Life() : nullptr, id});
  ResumeOne(coroutines.size() - 1);
  return CoroutineHandle{id};
}

bool Engine::ResumeOne(std::size_t index) {
  Co::Handle h = coroutines[index].handle;
  const std::uint64_t id = coroutines[index].id;
  // Cleared before resuming, because the next co_await stores its own condition here; clearing it
  // later would wipe that out.
  h.promise().ready = nullptr;
  h.resume();
  // An exception ends only this sequence. It still reaches its final suspend, so a sequence
  // waiting for it carries on.
  if (h.promise().error) {
    try {
      std::rethrow_exception(h.promise().error);
    } catch (const std::exception& e) {
      Log::Error(std::string("A sequence stopped with an error: ") + e.what());
    } catch (...) {
      Log::Error("A sequence stopped with an unknown error.");
    }
    h.promise().error = nullptr;
  }
  // The vector may have grown while the sequence ran; find the entry again by id.
  for (auto& r : coroutines)
    if (r.id == id) {
      // A finished coroutine stays suspended at its end, so its frame remains valid until
      // SweepCoroutines destroys it.
      if (h.done()) r.stopped = true;
      return !r.stopped;
    }
  return false;
}

void Engine::ResumeCoroutines() {
  // Sequences started during this pass have already run to their first wait and are next checked
  // in the following frame.
  const std::size_t n = coroutines.size();
  for (std::size_t i = 0; i < n; ++i) {
    Running& r = coroutines[i];
    if (r.stopped) continue;
    // The flag must be tested first: once it is false, the owner pointer may dangle.
    if (r.ownerLife && (!r.ownerLife->alive || !r.owner->GetGameObject().ActiveInHierarchy())) {
      r.stopped = true;
      continue;
    }
    auto& ready = r.handle.promise().ready;
    if (ready && !ready()) continue;
    // Passed by index, since r dangles if the sequence starts another and the vector reallocates.
    ResumeOne(i);
  }
  SweepCoroutines();
}

// Only flags the entry, so a sequence can stop itself; destroying a coroutine that is not
// suspended is undefined behaviour.
void Engine::StopCoroutine(std::uint64_t id) {
  for (auto& r : coroutines)
    if (r.id == id) r.stopped = true;
}

void Engine::StopCoroutinesOf(const Component* owner) {
  for (auto& r : coroutines)
    if (r.owner == owner) r.stopped = true;
}

// Must run only when no flagged sequence is executing, for it destroys their frames.
void Engine::SweepCoroutines() {
  for (auto& r : coroutines)
    if (r.stopped && r.handle) {
      r.handle.destroy();
      r.handle = {};
    }
  std::erase_if(coroutines, [](const Running& r) { return !r.handle; });
}

// ----- Scene manager facade -----

void SceneManager::RegisterScene(std::string name, SceneBuilder builder) {
  Engine::Current().RegisterScene(std::move(name), std::move(builder));
}
bool SceneManager::IsRegistered(std::string_view name) { return Engine::Current().IsSceneRegistered(std::string(name)); }
AsyncOp SceneManager::LoadSceneAsync(std::string_view name) { return Engine::Current().RequestLoad(std::string(name)); }
AsyncOp SceneManager::UnloadSceneAsync(std::string_view name) { return Engine::Current().RequestUnload(std::string(name)); }
Scene* SceneManager::GetActiveScene() { return Engine::Current().ActiveScene(); }
bool SceneManager::SetActiveScene(Scene* scene) {
  if (!scene || !scene->IsLoaded()) return false;
  Engine::Current().SetActiveScene(scene);
  return true;
}
// When several loaded scenes share the name, the one loaded first is returned.
Scene* SceneManager::GetSceneByName(std::string_view name) {
  for (const auto& s : Engine::Current().Scenes())
    if (s->Name() == name && s->IsLoaded()) return s.get();
  return nullptr;
}
std::vector<Scene*> SceneManager::LoadedScenes() {
  std::vector<Scene*> out;
  for (const auto& s : Engine::Current().Scenes())
    if (s->IsLoaded()) out.push_back(s.get());
  return out;
}
int SceneManager::AddSceneLoaded(std::function<void(Scene&)> listener) {
  return Engine::Current().AddSceneLoaded(std::move(listener));
}
void SceneManager::RemoveSceneLoaded(int id) { Engine::Current().RemoveSceneLoaded(id); }

// ----- Screen -----

namespace {
// Native and render sizes are independent: SetNative leaves the render size alone.
struct ScreenState {
  int nativeW = 1920, nativeH = 1080;
  int renderW = 1920, renderH = 1080;
  bool fullScreen = false;
} screen;
}  // namespace

int Screen::NativeWidth() { return screen.nativeW; }
int Screen::NativeHeight() { return screen.nativeH; }
void Screen::SetNative(int width, int height) {
  screen.nativeW = width;
  screen.nativeH = height;
}
void Screen::SetResolution(int width, int height, bool fullScreen) {
  // A size of zero or less becomes 1, so the render size is never empty.
  screen.renderW = std::max(1, width);
  screen.renderH = std::max(1, height);
  screen.fullScreen = fullScreen;
}
int Screen::RenderWidth() { return screen.renderW; }
int Screen::RenderHeight() { return screen.renderH; }
bool Screen::FullScreen() { return screen.fullScreen; }

}  // namespace mq
