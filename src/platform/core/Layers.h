#pragma once
// Named layers (0..31) shared by physics, cameras and rendering. Layer 0 is "Default".
#include <cstdint>
#include <string>
#include <string_view>

namespace mq {

class Layers {
 public:
  static constexpr int kCount = 32;
  // Index of a named layer, registering it on first use; -1 when all 32 are taken.
  static int NameToLayer(std::string_view name);
  // Index of a layer already registered, or -1.
  static int Find(std::string_view name);
  static std::string LayerToName(int layer);
  static std::uint32_t Mask(int layer) { return layer >= 0 && layer < kCount ? 1u << layer : 0u; }
  static constexpr std::uint32_t kAll = 0xffffffffu;
};

}  // namespace mq
