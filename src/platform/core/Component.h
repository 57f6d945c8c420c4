#pragma once
// Behaviour attached to a game object. The engine calls the virtual hooks at fixed points:
//   Awake        once, when the object is first active (after its scene finished building)
//   OnEnable     every time the component becomes active and enabled
//   Start        once, before the first Update (or FixedUpdate) after it was first enabled
//   FixedUpdate  every physics step (0.02 s; 0..n per frame), before the physics world steps
//   Update       every frame; LateUpdate after coroutines and tweens
//   OnTrigger*   trigger contacts, every physics step, after the world stepped
//   OnApplicationPause(true/false) when the application is paused or resumed
//   OnDisable, OnDestroy  when deactivated, disabled or destroyed (destruction: end of frame)
// Inactive objects and disabled components get none of the per-frame or per-step callbacks.
#include <string>

#include "platform/core/Coroutine.h"
#include "platform/core/Object.h"

namespace mq {

class GameObject;
class Transform;
class Collider;

class Component : public Object {
 public:
  Component() = default;
  ~Component() override = default;

  GameObject& GetGameObject() const { return *gameObject; }
  Transform& GetTransform() const;

  bool IsEnabled() const { return enabled; }
  void SetEnabled(bool value);
  // Enabled, on an object that is active in the hierarchy, and not yet destroyed.
  bool IsActiveAndEnabled() const;

  // Starts a resumable sequence owned by this component: it runs at once up to its first wait
  // and then resumes from the frame loop. It stops when this component is destroyed or its
  // object is deactivated.
  CoroutineHandle StartCoroutine(Co sequence);
  void StopCoroutine(CoroutineHandle handle);
  void StopAllCoroutines();

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void FixedUpdate() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnTriggerEnter(Collider& /*other*/) {}
  virtual void OnTriggerStay(Collider& /*other*/) {}
  virtual void OnTriggerExit(Collider& /*other*/) {}
  virtual void OnApplicationPause(bool /*paused*/) {}

 private:
  friend class GameObject;
  friend class Engine;
  GameObject* gameObject = nullptr;
  bool enabled = true;
  bool awoken = false;
  bool started = false;
  bool onEnableCalled = false;  // OnEnable ran and OnDisable has not yet
};

}  // namespace mq
