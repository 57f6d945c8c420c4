#pragma once
// A named object in a scene: a transform, an active flag, a tag, a layer and its components.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/core/Transform.h"

namespace mq {

class Scene;

class GameObject final : public Object {
 public:
  // Creates an object at the root of `scene`, or, without one, of the scene being built
  // (inside a scene builder) or else the active scene. With a parent it joins the parent's scene.
  static GameObject* Create(std::string name, Scene* scene = nullptr);
  static GameObject* Create(std::string name, Transform* parent);

  ~GameObject() override;

  const std::string& Name() const { return name; }
  void SetName(std::string value) { name = std::move(value); }
  Transform& GetTransform() { return transform; }
  const Transform& GetTransform() const { return transform; }
  Scene* GetScene() const { return scene; }

  std::string tag = "Untagged";
  int layer = 0;
  bool CompareTag(std::string_view value) const { return tag == value; }
  // Sets the layer of this object and all its descendants.
  void SetLayerRecursively(int value);

  bool ActiveSelf() const { return activeSelf; }
  bool ActiveInHierarchy() const;
  void SetActive(bool value);

  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = owned.get();
    Attach(std::move(owned));
    return raw;
  }

  // Lookups on this object include disabled components; destroyed ones are skipped.
  template <class T>
  T* GetComponent() const {
    for (const auto& c : components)
      if (auto* t = dynamic_cast<T*>(c.get()); t && c->IsAlive()) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (const auto& c : components)
      if (auto* t = dynamic_cast<T*>(c.get()); t && c->IsAlive()) out.push_back(t);
    return out;
  }
  // Depth first from this object; inactive objects only with includeInactive.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !ActiveInHierarchy()) return nullptr;
    if (T* own = GetComponent<T>()) return own;
    for (Transform* child : transform.Children())
      if (T* found = child->GetGameObject().GetComponentInChildren<T>(includeInactive)) return found;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    CollectInChildren<T>(out, includeInactive);
    return out;
  }
  template <class T>
  T* GetComponentInParent() const {
    for (const Transform* t = &transform; t; t = t->Parent())
      if (T* found = t->GetGameObject().GetComponent<T>()) return found;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& Components() const { return components; }

  // Finds an active object by name, or by a path of names from a scene root ("A/B/C").
  static GameObject* Find(std::string_view nameOrPath);
  static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);

  // Delivered by platform systems to every active, enabled component of this object.
  void SendTriggerEnter(Collider& other);
  void SendTriggerStay(Collider& other);
  void SendTriggerExit(Collider& other);

 private:
  friend class Engine;
  friend class Scene;
  friend class Transform;
  friend class Component;
  GameObject(std::string name, Scene* scene);
  void Attach(std::unique_ptr<Component> component);
  template <class T>
  void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !ActiveInHierarchy()) return;
    for (T* t : GetComponents<T>()) out.push_back(t);
    for (Transform* child : transform.Children())
      child->GetGameObject().CollectInChildren<T>(out, includeInactive);
  }
  // Runs Awake/OnEnable or OnDisable on this subtree after its activeInHierarchy changed.
  void PropagateActivation(bool nowActive);
  void SetSceneRecursively(Scene* newScene);

  std::string name;
  Scene* scene;
  Transform transform{*this};
  bool activeSelf = true;
  std::vector<std::unique_ptr<Component>> components;
};

// Deferred destruction: the object (with its children) or component is removed at the end of
// the current frame; references to it read as empty from then on.
void Destroy(GameObject* object);
void Destroy(Component* component);
template <class T>
void Destroy(const Ref<T>& ref) {
  if (T* p = ref.Get()) Destroy(p);
}

}  // namespace mq
