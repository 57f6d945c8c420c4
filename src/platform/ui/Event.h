#pragma once
// A list of listeners that a control invokes when something happens to it (a click, a value
// change). Listeners run in the order they were added. A listener may add or remove listeners
// (or destroy the control) while the event runs: the event runs the listeners that were present
// when Invoke began, and skips any removed meanwhile.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace mq {

template <class... Args>
class Event {
 public:
  using Listener = std::function<void(Args...)>;

  Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  // Returns an id for RemoveListener.
  std::uint64_t AddListener(Listener listener) {
    const std::uint64_t id = nextId++;
    entries->push_back(Entry{id, std::make_shared<Listener>(std::move(listener))});
    return id;
  }
  void RemoveListener(std::uint64_t id) {
    std::erase_if(*entries, [id](const Entry& e) { return e.id == id; });
  }
  void RemoveAllListeners() { entries->clear(); }
  int ListenerCount() const { return static_cast<int>(entries->size()); }

  void Invoke(Args... args) const {
    if (entries->empty()) return;
    // Copy the list so listeners may change it; keep the shared state alive in case the owner
    // of this event is destroyed by a listener.
    auto keep = entries;
    const std::vector<Entry> snapshot = *keep;
    for (const Entry& e : snapshot) {
      const bool stillThere =
          std::any_of(keep->begin(), keep->end(), [&](const Entry& x) { return x.id == e.id; });
      if (stillThere && *e.fn) (*e.fn)(args...);
    }
  }

 private:
  struct Entry {
    std::uint64_t id;
    std::shared_ptr<Listener> fn;
  };
  std::shared_ptr<std::vector<Entry>> entries = std::make_shared<std::vector<Entry>>();
  std::uint64_t nextId = 1;
};

}  // namespace mq
