#pragma once
// An RGBA colour with float channels in 0..1. A default colour is (0, 0, 0, 0).
#include <cstdint>

namespace mq {

struct Color {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;

  constexpr Color() = default;
  constexpr Color(float red, float green, float blue, float alpha = 1.0f)
      : r(red), g(green), b(blue), a(alpha) {}
  // From 8-bit channels (n / 255).
  static constexpr Color FromBytes(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                   std::uint8_t alpha = 255) {
    return {red / 255.0f, green / 255.0f, blue / 255.0f, alpha / 255.0f};
  }
  friend constexpr bool operator==(const Color&, const Color&) = default;
};

}  // namespace mq
