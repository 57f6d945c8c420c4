/*
 * Carries objects and components through creation, waking, enabling, lookup, trigger delivery and
 * requests for destruction. Attach, SetEnabled and PropagateActivation share the awoken, enabled
 * and onEnableCalled flags, so Awake is not repeated and an OnDisable follows only an earlier
 * OnEnable. After OnEnable they hand the component to the engine, which runs Start later. Scenes
 * own objects and objects own components. Creating or attaching needs a current engine, while the
 * static searches come back empty without one.
 */
#include "platform/core/GameObject.h"

#include <algorithm>

#include "platform/core/Engine.h"
#include "platform/core/Scene.h"

namespace mq {

Object::~Object() { life->alive = false; }

// ----- Component -----

Transform& Component::GetTransform() const { return gameObject->GetTransform(); }

bool Component::IsActiveAndEnabled() const { return onEnableCalled && IsAlive() && !destroyPending; }

// On a component not yet awoken, or on an inactive object, only the flag is stored, and
// PropagateActivation acts on it later. Unlike deactivating the object, disabling makes no call to
// stop the component's coroutines.
void Component::SetEnabled(bool value) {
  if (enabled == value) return;
  enabled = value;
  if (!awoken || !gameObject->ActiveInHierarchy()) return;
  if (value) {
    if (!onEnableCalled) {
      // Set before the callback, so an OnEnable that calls SetEnabled(false) still gets its
      // OnDisable.
      onEnableCalled = true;
      OnEnable();
      Engine::Current().ScheduleStart(this);
    }
  } else if (onEnableCalled) {
    onEnableCalled = false;
    OnDisable();
  }
}

CoroutineHandle Component::StartCoroutine(Co sequence) {
  return Engine::Current().StartCoroutine(this, sequence.Release());
}

void Component::StopCoroutine(CoroutineHandle handle) { Engine::Current().StopCoroutine(handle.id); }

void Component::StopAllCoroutines() { Engine::Current().StopCoroutinesOf(this); }

// ----- GameObject -----

GameObject::GameObject(std::string name, Scene* scene) : name(std::move(name)), scene(scene) {}

GameObject::~GameObject() = default;

// The scene's list holds a unique_ptr, so the returned pointer stays valid when the list grows.
// Without a target, a scene must be under construction or active.
GameObject* GameObject::Create(std::string name, Scene* target) {
  Engine& engine = Engine::Current();
  if (!target) target = engine.BuildingScene();
  if (!target) target = engine.ActiveScene();
  auto owned = std::unique_ptr<GameObject>(new GameObject(std::move(name), target));
  GameObject* raw = owned.get();
  target->objects.push_back(std::move(owned));
  return raw;
}

GameObject* GameObject::Create(std::string name, Transform* parent) {
  GameObject* object = Create(std::move(name), parent ? parent->GetGameObject().GetScene() : nullptr);
  if (parent) object->transform.SetParent(parent, false);
  return object;
}

bool GameObject::ActiveInHierarchy() const {
  for (const Transform* t = &transform; t; t = t->Parent())
    if (!t->GetGameObject().activeSelf) return false;
  return true;
}

void GameObject::SetActive(bool value) {
  if (activeSelf == value) return;
  const bool was = ActiveInHierarchy();
  activeSelf = value;
  const bool now = ActiveInHierarchy();
  // Switching off a child of an inactive parent gives was = false and now = false, so no callback
  // runs.
  if (was != now && !(scene && scene->building)) PropagateActivation(now);
}

void GameObject::PropagateActivation(bool nowActive) {
  Engine& engine = Engine::Current();
  // Indexed, with the size read again each turn, because Awake or OnEnable may add a component and
  // reallocate the vector.
  for (std::size_t i = 0; i < components.size(); ++i) {
    Component* c = components[i].get();
    if (!c->IsAlive()) continue;
    if (nowActive) {
      if (c->destroyPending) continue;
      if (!c->awoken) {
        c->awoken = true;
        c->Awake();
      }
      // Awake may have disabled the component or deactivated the object, so the state is read
      // afresh.
      if (c->enabled && !c->onEnableCalled && ActiveInHierarchy()) {
        c->onEnableCalled = true;
        c->OnEnable();
        engine.ScheduleStart(c);
      }
    } else {
      engine.StopCoroutinesOf(c);
      if (c->onEnableCalled) {
        c->onEnableCalled = false;
        c->OnDisable();
      }
    }
  }
  // Copied because the callbacks below may reparent children. A child whose own flag is off was
  // inactive before and remains so, hence its subtree is skipped.
  const std::vector<Transform*> children = transform.Children();
  for (Transform* child : children) {
    GameObject& go = child->GetGameObject();
    if (go.activeSelf && go.IsAlive()) go.PropagateActivation(nowActive);
  }
}

void GameObject::SetSceneRecursively(Scene* newScene) {
  scene = newScene;
  for (Transform* child : transform.Children()) child->GetGameObject().SetSceneRecursively(newScene);
}

void GameObject::SetLayerRecursively(int value) {
  layer = value;
  for (Transform* child : transform.Children()) child->GetGameObject().SetLayerRecursively(value);
}

void GameObject::Attach(std::unique_ptr<Component> component) {
  Component* c = component.get();
  c->gameObject = this;
  components.push_back(std::move(component));
  Engine& engine = Engine::Current();
  engine.RegisterComponent(c);
  // The component is already registered with the engine here, but awoken stays false.
  if (scene && scene->building) return;  // woken when the scene has been built
  if (!ActiveInHierarchy()) return;
  c->awoken = true;
  c->Awake();
  // If Awake calls SetEnabled(false) and then SetEnabled(true), OnEnable has already run inside
  // SetEnabled; the onEnableCalled test prevents a second call.
  if (c->enabled && !c->onEnableCalled && c->IsAlive() && !c->destroyPending && ActiveInHierarchy()) {
    c->onEnableCalled = true;
    c->OnEnable();
    engine.ScheduleStart(c);
  }
}

// A bare name matches at any depth, a path only from a root: "A/B/C" splits into root "A" and
// "B/C", which that root's transform resolves. Where several roots share the name, one without an
// active match does not end the search.
GameObject* GameObject::Find(std::string_view path) {
  Engine* engine = Engine::TryCurrent();
  if (!engine || path.empty()) return nullptr;
  const auto slash = path.find('/');
  for (const auto& scene : engine->Scenes()) {
    if (!scene->IsLoaded()) continue;
    if (slash == std::string_view::npos) {
      for (GameObject* object : scene->AllObjects())
        if (object->Name() == path && object->ActiveInHierarchy()) return object;
    } else {
      const std::string_view rootName = path.substr(0, slash);
      for (GameObject* root : scene->GetRootGameObjects()) {
        if (root->Name() != rootName) continue;
        Transform* found = root->GetTransform().Find(path.substr(slash + 1));
        if (found && found->GetGameObject().ActiveInHierarchy()) return &found->GetGameObject();
      }
    }
  }
  return nullptr;
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view value) {
  std::vector<GameObject*> out;
  Engine* engine = Engine::TryCurrent();
  if (!engine) return out;
  for (const auto& scene : engine->Scenes()) {
    if (!scene->IsLoaded()) continue;
    for (GameObject* object : scene->AllObjects())
      if (object->tag == value && object->ActiveInHierarchy()) out.push_back(object);
  }
  return out;
}

namespace {
// Each component is tested just before its turn, so one disabled by an earlier handler is passed
// over, and one added and enabled by a handler is still reached.
template <class Fn>
void ForActiveComponents(const std::vector<std::unique_ptr<Component>>& components, Fn&& fn) {
  for (std::size_t i = 0; i < components.size(); ++i) {
    Component* c = components[i].get();
    if (c->IsActiveAndEnabled()) fn(*c);
  }
}
}  // namespace

void GameObject::SendTriggerEnter(Collider& other) {
  ForActiveComponents(components, [&](Component& c) { c.OnTriggerEnter(other); });
}
void GameObject::SendTriggerStay(Collider& other) {
  ForActiveComponents(components, [&](Component& c) { c.OnTriggerStay(other); });
}
void GameObject::SendTriggerExit(Collider& other) {
  ForActiveComponents(components, [&](Component& c) { c.OnTriggerExit(other); });
}

void Destroy(GameObject* object) {
  // An object already pending is not handed to the engine again.
  if (!object || !object->IsAlive() || object->IsDestroyPending()) return;
  Engine::Current().MarkForDestroy(object);
}

void Destroy(Component* component) {
  if (!component || !component->IsAlive() || component->IsDestroyPending()) return;
  Engine::Current().MarkForDestroy(component);
}

// ----- Scene -----

Scene::~Scene() = default;

std::vector<GameObject*> Scene::GetRootGameObjects() const {
  std::vector<GameObject*> roots;
  for (const auto& object : objects)
    if (!object->GetTransform().Parent() && object->IsAlive()) roots.push_back(object.get());
  return roots;
}

// Returns a snapshot, so a caller can create objects while looping over it without invalidating
// its iterators.
std::vector<GameObject*> Scene::AllObjects() const {
  std::vector<GameObject*> all;
  all.reserve(objects.size());
  for (const auto& object : objects)
    if (object->IsAlive()) all.push_back(object.get());
  return all;
}

GameObject* Scene::CreateGameObject(std::string objectName) { return GameObject::Create(std::move(objectName), this); }

}  // namespace mq
