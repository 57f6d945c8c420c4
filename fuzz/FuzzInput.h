#pragma once
// Reading a fuzz input as a sequence of small decisions and byte chunks.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace mqfuzz {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}
  bool Empty() const { return pos >= size; }
  std::uint8_t Byte() { return pos < size ? data[pos++] : 0; }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Byte() | (Byte() << 8)); }
  // Up to n bytes (fewer at the end of the input).
  std::span<const std::uint8_t> Take(std::size_t n) {
    n = std::min(n, size - std::min(pos, size));
    std::span<const std::uint8_t> s(data + pos, n);
    pos += n;
    return s;
  }

 private:
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos = 0;
};

}  // namespace mqfuzz
