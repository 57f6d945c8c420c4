#pragma once
// SceneSingleton<T>: a scene-wide service found by type on first use. A class derives from
// SceneSingleton of itself:
//
//   class Notice : public SceneSingleton<Notice> { ... };
//   Notice::Instance()->Show(...);
//
// Instance() keeps a cache per T. When the cache is empty, or its component has been destroyed,
// the first active component of type T in the loaded scenes is taken. If there is none, an error
// is logged and nothing is returned; nothing registers itself, so a destroyed service is replaced
// by the next one found.
#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

#include "platform/core/Component.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"

namespace mirquenta {

// The full name of T ("mirquenta::Notice").
template <class T>
std::string FullTypeName() {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(typeid(T).name());
}

namespace detail {
template <class T>
T* FindSingleton(mq::Ref<T>& cache) {
  if (!cache) cache = mq::FindObjectOfType<T>();
  if (!cache)
    mq::Log::Error("An instance of " + FullTypeName<T>() +
                   " is needed in the scene, but there is none.");
  return cache.Get();
}
}  // namespace detail

template <class T, class Base = mq::Component>
class SceneSingleton : public Base {
 public:
  static T* Instance() { return detail::FindSingleton<T>(cache); }

 private:
  static inline mq::Ref<T> cache;
};

}  // namespace mirquenta
