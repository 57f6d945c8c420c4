/*
 * Keeps one process-wide table of layer names that fills on demand: registering an unknown name
 * claims the lowest free slot, and no slot is released again, so an index stays valid once handed
 * out.
 */
#include "platform/core/Layers.h"

#include <array>

namespace mq {
namespace {
std::array<std::string, Layers::kCount>& Names() {
  static std::array<std::string, Layers::kCount> names{"Default"};
  return names;
}
}  // namespace

int Layers::Find(std::string_view name) {
  auto& names = Names();
  for (int i = 0; i < kCount; ++i)
    if (!names[i].empty() && names[i] == name) return i;
  return -1;
}

int Layers::NameToLayer(std::string_view name) {
  if (name.empty()) return -1;
  if (int found = Find(name); found >= 0) return found;
  auto& names = Names();
  // Slot 0 already holds Default.
  for (int i = 1; i < kCount; ++i)
    if (names[i].empty()) {
      names[i] = std::string(name);
      return i;
    }
  return -1;
}

std::string Layers::LayerToName(int layer) {
  return layer >= 0 && layer < kCount ? Names()[layer] : std::string();
}

}  // namespace mq
