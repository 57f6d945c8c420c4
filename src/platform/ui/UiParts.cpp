/*
 * Remembers which of an object's components are UI parts, so that a repeated lookup compares
 * pointers instead of casting every component. PartsOf checks the stored entry against the
 * object's life flag and current component list, and rebuilds it in place on a mismatch, so a
 * returned reference should not be kept across component changes. The single static cache has no
 * lock, so calls must not overlap between threads.
 */
#include "platform/ui/UiParts.h"

#include <memory>
#include <unordered_map>

#include "platform/core/GameObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"

namespace mq {

namespace {

struct Entry {
  std::shared_ptr<LifeFlag> life;         // the object's: an address reused by a new object misses
  std::vector<const Component*> seen;     // the component list the parts were found in
  UiParts parts;
};

struct Cache {
  std::unordered_map<const GameObject*, Entry> entries;
  std::size_t pruneAt = 4096;
};

Cache& TheCache() {
  static Cache cache;
  return cache;
}

bool Matches(const Entry& e, const GameObject& object) {
  if (e.life != object.Life()) return false;
  const auto& components = object.Components();
  if (components.size() != e.seen.size()) return false;
  // Comparing by position catches a replacement that leaves the count unchanged. A dead component
  // still in the list also fails, forcing a rebuild on each lookup until it is removed.
  for (std::size_t i = 0; i < components.size(); ++i)
    if (components[i].get() != e.seen[i] || !components[i]->IsAlive()) return false;
  return true;
}

void Build(Entry& e, const GameObject& object) {
  e.life = object.Life();
  e.seen.clear();
  e.parts = UiParts{};
  for (const auto& c : object.Components()) {
    Component* comp = c.get();
    // Dead components are recorded too, so that the sizes and positions compared in Matches line
    // up.
    e.seen.push_back(comp);
    if (!comp->IsAlive()) continue;
    if (auto* g = dynamic_cast<Graphic*>(comp)) {
      e.parts.graphics.push_back(g);
    } else if (auto* r = dynamic_cast<RectTransform*>(comp)) {
      if (!e.parts.rect) e.parts.rect = r;
    } else if (auto* cv = dynamic_cast<Canvas*>(comp)) {
      if (!e.parts.canvas) e.parts.canvas = cv;
    } else if (auto* cg = dynamic_cast<CanvasGroup*>(comp)) {
      e.parts.groups.push_back(cg);
    } else if (auto* gr = dynamic_cast<GraphicRaycaster*>(comp)) {
      e.parts.raycasters.push_back(gr);
    } else if (auto* m = dynamic_cast<RectMask2D*>(comp)) {
      e.parts.masks.push_back(m);
    }
  }
}

void Prune(Cache& cache) {
  // Only the shared life flag is read, never the key, which may point to a destroyed object.
  std::erase_if(cache.entries, [](const auto& kv) { return !kv.second.life || !kv.second.life->alive; });
  // Doubling spaces the full scans out: 5000 survivors put the next one at 10000 entries.
  cache.pruneAt = std::max<std::size_t>(4096, cache.entries.size() * 2);
}

}  // namespace

const UiParts& PartsOf(const GameObject& object) {
  Cache& cache = TheCache();
  auto it = cache.entries.find(&object);
  if (it != cache.entries.end()) {
    if (!Matches(it->second, object)) Build(it->second, object);
    return it->second.parts;
  }
  // Pruning comes before the insertion, so the new entry's reference cannot be erased by it.
  if (cache.entries.size() >= cache.pruneAt) Prune(cache);
  Entry& e = cache.entries[&object];
  Build(e, object);
  return e.parts;
}

}  // namespace mq
