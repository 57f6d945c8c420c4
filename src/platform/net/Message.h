/*
 * Lets the message code read decoded MessagePack arrays by position and build outgoing ones.
 * Fields is a non-owning view: each typed getter goes through At(), returns false on a missing
 * element, a wrong type or an exceeded limit, and writes its output only on success. The strings,
 * byte spans and nested views it hands out point into the decoded message, so they end with it.
 * MessageWriter appends to one growing buffer, through the packer or as raw bytes that are encoded
 * already, until Take() or Clear() empties it.
 */
#pragma once
// Reading and writing the array-shaped messages of Protocol.h.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <msgpack.hpp>

#include "platform/net/WireMsgpack.h"

namespace mq::net {

// Typed, bounds-checked access to the elements of one message array.
class Fields {
 public:
  // An object that is no array gives the same state as Empty(): IsArray() false, size 0, and At()
  // null for every index.
  explicit Fields(const msgpack::object& o) {
    if (o.type == msgpack::type::ARRAY) {
      valid = true;
      items = o.via.array.ptr;
      count = o.via.array.size;
    }
  }
  bool IsArray() const { return valid; }
  std::uint32_t Size() const { return count; }
  const msgpack::object* At(std::uint32_t i) const { return i < count ? &items[i] : nullptr; }

  bool Int(std::uint32_t i, std::int64_t& out) const {
    const msgpack::object* o = At(i);
    if (!o) return false;
    // MessagePack stores positive values unsigned, so one above INT64_MAX has no signed
    // counterpart and is refused instead of wrapping negative.
    if (o->type == msgpack::type::POSITIVE_INTEGER && o->via.u64 <= static_cast<std::uint64_t>(INT64_MAX)) {
      out = static_cast<std::int64_t>(o->via.u64);
      return true;
    }
    if (o->type == msgpack::type::NEGATIVE_INTEGER) {
      out = o->via.i64;
      return true;
    }
    return false;
  }
  // Both bounds are inclusive. They must lie within int, because the cast after the check would
  // otherwise cut the value.
  bool Int(std::uint32_t i, int& out, std::int64_t lo, std::int64_t hi) const {
    std::int64_t v;
    if (!Int(i, v) || v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
  }
  bool Bool(std::uint32_t i, bool& out) const {
    const msgpack::object* o = At(i);
    if (!o || o->type != msgpack::type::BOOLEAN) return false;
    out = o->via.boolean;
    return true;
  }
  // A missing element is not nil: past the end this returns false, as it does for a value of
  // another type.
  bool IsNil(std::uint32_t i) const {
    const msgpack::object* o = At(i);
    return o && o->type == msgpack::type::NIL;
  }
  bool Str(std::uint32_t i, std::string_view& out, std::size_t maxBytes) const {
    const msgpack::object* o = At(i);
    if (!o || o->type != msgpack::type::STR || o->via.str.size > maxBytes) return false;
    out = std::string_view(o->via.str.ptr, o->via.str.size);
    return true;
  }
  bool Bin(std::uint32_t i, std::span<const std::uint8_t>& out, std::size_t maxBytes) const {
    const msgpack::object* o = At(i);
    if (!o || o->type != msgpack::type::BIN || o->via.bin.size > maxBytes) return false;
    out = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(o->via.bin.ptr), o->via.bin.size);
    return true;
  }
  bool Array(std::uint32_t i, Fields& out) const {
    const msgpack::object* o = At(i);
    if (!o || o->type != msgpack::type::ARRAY) return false;
    out = Fields(*o);
    return true;
  }
  bool Map(std::uint32_t i, const msgpack::object*& out) const {
    const msgpack::object* o = At(i);
    if (!o || o->type != msgpack::type::MAP) return false;
    out = o;
    return true;
  }

 private:
  Fields() = default;
  bool valid = false;
  const msgpack::object* items = nullptr;
  std::uint32_t count = 0;

 public:
  static Fields Empty() { return Fields(); }
};

// The bytes the packer writes for a non-negative number and for an array's header, for code
// that lays out a message by hand; each returns how many it wrote (at most 5).
inline std::size_t PutPackedUint(std::uint8_t* out, std::uint32_t v) {
  // The shortest form is chosen: 100 takes the single byte 0x64, while 300 becomes cd 01 2c, high
  // byte first.
  if (v < 128) {
    out[0] = static_cast<std::uint8_t>(v);
    return 1;
  }
  if (v < 256) {
    out[0] = 0xcc;
    out[1] = static_cast<std::uint8_t>(v);
    return 2;
  }
  if (v < 65536) {
    out[0] = 0xcd;
    out[1] = static_cast<std::uint8_t>(v >> 8);
    out[2] = static_cast<std::uint8_t>(v);
    return 3;
  }
  out[0] = 0xce;
  for (int i = 0; i < 4; ++i) out[1 + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
  return 5;
}
inline std::size_t PutPackedArrayHeader(std::uint8_t* out, std::uint32_t size) {
  // Up to 15 elements fit in the low four bits of one byte, so 3 gives 0x93.
  if (size < 16) {
    out[0] = static_cast<std::uint8_t>(0x90 | size);
    return 1;
  }
  if (size < 65536) {
    out[0] = 0xdc;
    out[1] = static_cast<std::uint8_t>(size >> 8);
    out[2] = static_cast<std::uint8_t>(size);
    return 3;
  }
  out[0] = 0xdd;
  for (int i = 0; i < 4; ++i) out[1 + i] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
  return 5;
}

// Collects messages for one packet.
class MessageWriter {
 public:
  MessageWriter() : packer(buffer) {}
  Packer& P() { return packer; }
  void Str(std::string_view s) {
    packer.pack_str(static_cast<std::uint32_t>(s.size()));
    packer.pack_str_body(s.data(), static_cast<std::uint32_t>(s.size()));
  }
  void Bin(std::span<const std::uint8_t> b) {
    packer.pack_bin(static_cast<std::uint32_t>(b.size()));
    packer.pack_bin_body(reinterpret_cast<const char*>(b.data()), static_cast<std::uint32_t>(b.size()));
  }
  void Raw(const void* data, std::size_t size) { buffer.write(static_cast<const char*>(data), size); }
  void Raw(std::string_view s) { buffer.write(s.data(), s.size()); }
  const char* Data() const { return buffer.data(); }
  std::size_t Size() const { return buffer.size(); }
  bool Empty() const { return buffer.size() == 0; }
  void Clear() { buffer.clear(); }
  // Copies the bytes out before the clear, so the writer can be filled again while the result
  // stands on its own.
  std::string Take() {
    std::string s(buffer.data(), buffer.size());
    buffer.clear();
    return s;
  }

 private:
  // Declared before packer, which is constructed on it; members are initialised in declaration
  // order.
  msgpack::sbuffer buffer;
  Packer packer;
};

}  // namespace mq::net
