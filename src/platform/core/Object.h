#pragma once
// Base of everything that lives in a scene (game objects and components), and Ref<T>, the weak
// reference the whole program holds to them. Destruction is deferred to the end of the frame;
// from then on every Ref to the object reads as empty.
#include <cassert>
#include <memory>
#include <string>
#include <type_traits>

namespace mq {

// Shared between an object and every Ref to it; outlives the object.
struct LifeFlag {
  bool alive = true;
};

class Object {
 public:
  Object() = default;
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // False once the object's destruction has taken effect (end of the frame it was destroyed in).
  bool IsAlive() const { return life->alive; }
  // True from the call to Destroy until the end of that frame.
  bool IsDestroyPending() const { return destroyPending; }
  const std::shared_ptr<LifeFlag>& Life() const { return life; }

 protected:
  friend class Engine;
  friend class GameObject;
  std::shared_ptr<LifeFlag> life = std::make_shared<LifeFlag>();
  bool destroyPending = false;
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* object) : ptr(object), life(object ? object->Life() : nullptr) {}
  template <class U>
    requires std::is_convertible_v<U*, T*>
  Ref(const Ref<U>& other) : Ref(other.Get()) {}

  // The object, or nullptr when unset or destroyed.
  T* Get() const { return ptr && life && life->alive ? ptr : nullptr; }
  explicit operator bool() const { return Get() != nullptr; }
  T* operator->() const {
    T* p = Get();
    assert(p && "use of an empty or destroyed reference");
    return p;
  }
  T& operator*() const { return *operator->(); }
  void Reset() {
    ptr = nullptr;
    life.reset();
  }
  friend bool operator==(const Ref& a, const Ref& b) { return a.Get() == b.Get(); }
  friend bool operator==(const Ref& a, std::nullptr_t) { return a.Get() == nullptr; }

 private:
  T* ptr = nullptr;
  std::shared_ptr<LifeFlag> life;
};

}  // namespace mq
