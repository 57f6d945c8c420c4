#pragma once
// MessagePack encoding of Values, shared by the clients and the server.
//
// Plain values map onto MessagePack's own forms (nil, bool, int, float32, float64, str, bin,
// array, map with string keys). Vectors, quaternions and player references are ext values with
// reserved codes; every other ext code belongs to a type registered in a TypeRegistry, whose
// serialiser produces the ext payload. Decoding never trusts its input: depth, counts and sizes
// are bounded and every failure comes back as an error text.
//
// This header holds what the game may use: value lists as bytes, custom types and the helpers
// for their payloads. Encoding into and decoding from MessagePack objects is WireMsgpack.h's,
// internal to the network layer and the server.
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>

#include "platform/net/Value.h"

namespace mq::net {

inline constexpr std::int8_t kExtVector3 = 'V';     // 3 x float32, big-endian
inline constexpr std::int8_t kExtQuaternion = 'Q';  // x, y, z, w as float32, big-endian
inline constexpr std::int8_t kExtPlayer = 'P';      // int32 actor number, big-endian

// A custom parameter type: code, C++ type and the two halves of its byte codec. The decoder
// reports failure by returning false with an error text (or by throwing std::exception).
struct CustomType {
  std::uint8_t code = 0;
  std::type_index type = typeid(void);
  std::string name;
  std::function<bool(const std::any& object, Bytes& out, std::string& error)> serialize;
  std::function<bool(std::span<const std::uint8_t> bytes, std::any& out, std::string& error)> deserialize;
};

class TypeRegistry {
 public:
  // The registry the room client uses unless it is given another.
  static TypeRegistry& Default();

  // Registers (or replaces) a type. Codes 'V', 'Q' and 'P' are reserved; codes above 127 do not
  // fit MessagePack's ext type byte. Returns false for those.
  bool Register(CustomType type);

  template <class T>
  bool Register(std::uint8_t code, std::string name, std::function<Bytes(const T&)> serialize,
                std::function<T(std::span<const std::uint8_t>)> deserialize) {
    CustomType t;
    t.code = code;
    t.type = typeid(T);
    t.name = std::move(name);
    t.serialize = [serialize](const std::any& o, Bytes& out, std::string& error) {
      const T* p = std::any_cast<T>(&o);
      if (!p) {
        error = "value does not hold the registered type";
        return false;
      }
      out = serialize(*p);
      return true;
    };
    t.deserialize = [deserialize](std::span<const std::uint8_t> b, std::any& out, std::string&) {
      out = deserialize(b);
      return true;
    };
    return Register(std::move(t));
  }

  bool Unregister(std::uint8_t code);
  const CustomType* Find(std::uint8_t code) const;
  static bool IsReserved(std::int64_t code);

 private:
  std::map<std::uint8_t, CustomType> types;
};

struct DecodeLimits {
  int maxDepth = 8;
  std::size_t maxItems = 4096;         // elements of all arrays and maps together
  std::size_t maxBytes = 64 * 1024;    // largest str, bin or ext
};

class EncodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Encoding throws EncodeError for a custom value whose code is not registered (or whose
// serialiser fails) and for non-string map keys.
Bytes EncodeList(const ValueList& values, const TypeRegistry& registry);

// Decodes a packed array (as EncodeList produced it) into values. With a null registry, custom
// ext values stay RawExt.
bool DecodeList(std::span<const std::uint8_t> bytes, ValueList& out, const TypeRegistry* registry,
                std::string& error, const DecodeLimits& limits = {});

// True for well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view text);
// Valid UTF-8 without control characters (C0, DEL, C1), direction marks and overrides, or
// invisible joiners: for names that identify something, where such characters make look-alikes.
bool IsPlainText(std::string_view text);

// Big-endian helpers for fixed-layout payloads.
void PutU32BE(Bytes& out, std::uint32_t v);
std::uint32_t GetU32BE(const std::uint8_t* p);
void PutF32BE(Bytes& out, float v);
float GetF32BE(const std::uint8_t* p);

}  // namespace mq::net
