/*
 * Turns values into MessagePack bytes and back, and holds the registry, text checks and big-endian
 * helpers this needs. Encoding visits a value recursively, writes into a packer and throws when a
 * custom value cannot be written. Decoding runs in two stages: msgpack-c parses the bytes into an
 * object tree under size limits, then a recursive walk converts the tree and counts items across
 * all of it. Decoding failures come back as false with a text. Both directions consult the
 * registry for custom ext codes, so the two ends need matching registrations to exchange typed
 * objects.
 */
#include "platform/net/WireMsgpack.h"

#include <bit>
#include <cstring>
#include <limits>

namespace mq::net {

// The function-local static is built on the first call, and the language makes that construction
// thread-safe. Later changes to the registry take no lock here.
TypeRegistry& TypeRegistry::Default() {
  static TypeRegistry registry;
  return registry;
}

// The wide parameter lets signed ext codes and unsigned registry codes be tested without wrapping.
bool TypeRegistry::IsReserved(std::int64_t code) {
  return code == kExtVector3 || code == kExtQuaternion || code == kExtPlayer;
}

bool TypeRegistry::Register(CustomType type) {
  // Refusing empty functions here lets the encoder and decoder call both halves without checking
  // them.
  if (type.code > 127 || IsReserved(type.code) || !type.serialize || !type.deserialize) return false;
  // The key is copied out first because the same call below moves from type.
  const std::uint8_t code = type.code;
  types.insert_or_assign(code, std::move(type));
  return true;
}

bool TypeRegistry::Unregister(std::uint8_t code) { return types.erase(code) > 0; }

// The pointer refers to the map's own entry. Registering other codes leaves it valid;
// unregistering this code invalidates it, and registering it again changes what it points to.
const CustomType* TypeRegistry::Find(std::uint8_t code) const {
  auto it = types.find(code);
  return it == types.end() ? nullptr : &it->second;
}

// Decodes each sequence to its code point, since the byte patterns alone do not reveal overlong
// forms or surrogates. For E2 82 AC the lead gives length 3 and cp 2, then the two continuation
// bytes make it 0x82 and 0x20AC. Empty text is valid.
bool IsValidUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    std::uint32_t cp;
    if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
    else return false;
    // Must come before the continuation bytes are read, or a sequence cut off at the end would be
    // read past the text.
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Rejects code points that would fit a shorter form: C0 AF decodes to 0x2F, which needs only
    // one byte.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000)) return false;
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

bool IsPlainText(std::string_view text) {
  // The loop below reads continuation bytes without bounds or pattern checks, so it depends on
  // this validation having passed.
  if (!IsValidUtf8(text)) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    const unsigned c = p[i];
    if (c < 0x20 || c == 0x7F) return false;
    if (c < 0x80) {
      ++i;
      continue;
    }
    const std::size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
    std::uint32_t cp = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (p[i + k] & 0x3F);
    // C1 controls take two bytes in UTF-8, so the single-byte test above misses them: C2 85
    // decodes to 0x85 and is caught here.
    const bool c1 = cp >= 0x80 && cp <= 0x9F;
    const bool direction = cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
                           (cp >= 0x2066 && cp <= 0x2069);
    const bool invisible = cp == 0x200B || cp == 0x200C || cp == 0x200D || cp == 0x2060 || cp == 0xFEFF;
    if (c1 || direction || invisible) return false;
    i += len;
  }
  return true;
}

// Appends without clearing, so successive calls build a payload field by field. 0x01020304 becomes
// 01 02 03 04.
void PutU32BE(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

// The caller must guarantee four readable bytes. Each byte is widened to unsigned before shifting,
// because it would otherwise promote to a signed int and a top byte of 0x80 or more would reach
// the sign bit.
std::uint32_t GetU32BE(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

// Moves the bit pattern, not the numeric value: 1.0f is written as 3F 80 00 00, and GetF32BE
// restores the same bits.
void PutF32BE(Bytes& out, float v) { PutU32BE(out, std::bit_cast<std::uint32_t>(v)); }
float GetF32BE(const std::uint8_t* p) { return std::bit_cast<float>(GetU32BE(p)); }

namespace {

// The header carries the payload length and code, so it must come first and its length must match
// the body exactly.
void PackExt(Packer& packer, std::int8_t code, const Bytes& payload) {
  packer.pack_ext(payload.size(), code);
  packer.pack_ext_body(reinterpret_cast<const char*>(payload.data()), payload.size());
}

// msgpack-c's pack_float and pack_double write a float that holds a whole number as an integer,
// so 2.0f would arrive as the integer 2 (and 2^63 as an integer no decoder accepts). A float
// stays a float on the wire: its format byte and big-endian bits are written as they are.
void PackFloat32(Packer& packer, float v) {
  // For 2.0f the bits are 0x40000000, giving CA 40 00 00 00.
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
  const char raw[5] = {static_cast<char>(0xca), static_cast<char>(bits >> 24), static_cast<char>(bits >> 16),
                       static_cast<char>(bits >> 8), static_cast<char>(bits)};
  packer.pack_str_body(raw, sizeof raw);  // appends raw bytes, no header
}

void PackFloat64(Packer& packer, double v) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
  char raw[9];
  raw[0] = static_cast<char>(0xcb);
  // The shift runs from 56 down to 0, so the most significant byte follows the format byte.
  for (int i = 0; i < 8; ++i) raw[1 + i] = static_cast<char>(bits >> (56 - 8 * i));
  packer.pack_str_body(raw, sizeof raw);
}

}  // namespace

// Writes directly into the packer as it recurses, so an EncodeError can leave a partial message
// there. The caller must then discard the buffer.
void EncodeValue(Packer& packer, const Value& value, const TypeRegistry& registry) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          packer.pack_nil();
        } else if constexpr (std::is_same_v<T, bool>) {
          v ? packer.pack_true() : packer.pack_false();
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          packer.pack_int64(v);
        } else if constexpr (std::is_same_v<T, float>) {
          PackFloat32(packer, v);
        } else if constexpr (std::is_same_v<T, double>) {
          PackFloat64(packer, v);
        } else if constexpr (std::is_same_v<T, std::string>) {
          packer.pack_str(static_cast<std::uint32_t>(v.size()));
          packer.pack_str_body(v.data(), static_cast<std::uint32_t>(v.size()));
        } else if constexpr (std::is_same_v<T, Bytes>) {
          packer.pack_bin(static_cast<std::uint32_t>(v.size()));
          packer.pack_bin_body(reinterpret_cast<const char*>(v.data()), static_cast<std::uint32_t>(v.size()));
        } else if constexpr (std::is_same_v<T, glm::vec3>) {
          Bytes b;
          PutF32BE(b, v.x);
          PutF32BE(b, v.y);
          PutF32BE(b, v.z);
          PackExt(packer, kExtVector3, b);
        } else if constexpr (std::is_same_v<T, glm::quat>) {
          // Components are written by name as x, y, z, w. The glm constructor used for the default
          // in Value.h takes w first, so its argument order must not be copied here.
          Bytes b;
          PutF32BE(b, v.x);
          PutF32BE(b, v.y);
          PutF32BE(b, v.z);
          PutF32BE(b, v.w);
          PackExt(packer, kExtQuaternion, b);
        } else if constexpr (std::is_same_v<T, PlayerRef>) {
          Bytes b;
          // The cast keeps the bit pattern of negative numbers: -1 travels as FF FF FF FF and the
          // decoder casts it back to -1.
          PutU32BE(b, static_cast<std::uint32_t>(v.actorNumber));
          PackExt(packer, kExtPlayer, b);
        } else if constexpr (std::is_same_v<T, std::shared_ptr<const ValueList>>) {
          packer.pack_array(static_cast<std::uint32_t>(v->size()));
          for (const Value& item : *v) EncodeValue(packer, item, registry);
        } else if constexpr (std::is_same_v<T, std::shared_ptr<const Properties>>) {
          packer.pack_map(static_cast<std::uint32_t>(v->size()));
          // Properties iterates in key order, so the order in which keys were inserted does not
          // affect the bytes.
          for (const auto& [key, item] : *v) {
            packer.pack_str(static_cast<std::uint32_t>(key.size()));
            packer.pack_str_body(key.data(), static_cast<std::uint32_t>(key.size()));
            EncodeValue(packer, item, registry);
          }
        } else if constexpr (std::is_same_v<T, CustomValue>) {
          const CustomType* type = registry.Find(v.code);
          if (!type) throw EncodeError("custom type code " + std::to_string(v.code) + " is not registered");
          Bytes payload;
          std::string error;
          bool ok = false;
          // A std::exception from the serialiser joins the false-return path, so both reach the
          // caller as EncodeError with the type's name. The payload is built separately, and
          // nothing of this ext value is packed until it succeeds.
          try {
            ok = type->serialize(v.value, payload, error);
          } catch (const std::exception& e) {
            error = e.what();
          }
          if (!ok) throw EncodeError("custom type " + type->name + ": " + error);
          PackExt(packer, static_cast<std::int8_t>(v.code), payload);
        } else if constexpr (std::is_same_v<T, RawExt>) {
          PackExt(packer, v.code, v.data);
        }
      },
      value.Raw());
}

// Packs into a local buffer, so a throw leaves the caller with no partial bytes. A list of true
// and "a" becomes 92 C3 A1 61: array of two, true, one-byte string, the letter.
Bytes EncodeList(const ValueList& values, const TypeRegistry& registry) {
  msgpack::sbuffer buffer;
  Packer packer(buffer);
  packer.pack_array(static_cast<std::uint32_t>(values.size()));
  for (const Value& v : values) EncodeValue(packer, v, registry);
  return Bytes(reinterpret_cast<const std::uint8_t*>(buffer.data()),
               reinterpret_cast<const std::uint8_t*>(buffer.data()) + buffer.size());
}

namespace {

// One state serves a whole DecodeValue call, so items adds up over all nested containers instead
// of restarting in each.
struct DecodeState {
  const TypeRegistry* registry;
  const DecodeLimits& limits;
  std::size_t items = 0;
  std::string& error;
};

bool Fail(DecodeState& s, std::string text) {
  s.error = std::move(text);
  return false;
}

// The root has depth 0 and each container adds one, so a maxDepth of 8 accepts values eight levels
// below the root and refuses the ninth. The result is assigned only on success; a failed call
// leaves out as it was.
bool DecodeInner(const msgpack::object& o, Value& out, DecodeState& s, int depth) {
  if (depth > s.limits.maxDepth) return Fail(s, "nesting too deep");
  switch (o.type) {
    case msgpack::type::NIL:
      out = Value();
      return true;
    case msgpack::type::BOOLEAN:
      out = Value(o.via.boolean);
      return true;
    case msgpack::type::POSITIVE_INTEGER:
      // MessagePack carries unsigned values up to 2^64 - 1, but Value stores a signed 64-bit
      // integer. 2^63 is the first one refused, since the cast would make it negative.
      if (o.via.u64 > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return Fail(s, "integer out of range");
      out = Value(static_cast<std::int64_t>(o.via.u64));
      return true;
    case msgpack::type::NEGATIVE_INTEGER:
      out = Value(o.via.i64);
      return true;
    case msgpack::type::FLOAT32:
      // msgpack-c keeps both float widths in one double field. Narrowing restores the float
      // alternative, so a float does not come back as a double and compare unequal.
      out = Value(static_cast<float>(o.via.f64));
      return true;
    case msgpack::type::FLOAT64:
      out = Value(o.via.f64);
      return true;
    case msgpack::type::STR:
      if (o.via.str.size > s.limits.maxBytes) return Fail(s, "string too long");
      out = Value(std::string(o.via.str.ptr, o.via.str.size));
      return true;
    case msgpack::type::BIN: {
      if (o.via.bin.size > s.limits.maxBytes) return Fail(s, "byte array too long");
      const auto* p = reinterpret_cast<const std::uint8_t*>(o.via.bin.ptr);
      out = Value(Bytes(p, p + o.via.bin.size));
      return true;
    }
    case msgpack::type::ARRAY: {
      // Counted before the list is allocated, so a large claimed size fails first. A list of three
      // lists with four elements each counts 3 + 12 = 15 items.
      s.items += o.via.array.size;
      if (s.items > s.limits.maxItems) return Fail(s, "too many items");
      ValueList list;
      list.resize(o.via.array.size);
      for (std::uint32_t i = 0; i < o.via.array.size; ++i)
        if (!DecodeInner(o.via.array.ptr[i], list[i], s, depth + 1)) return false;
      out = Value(std::move(list));
      return true;
    }
    case msgpack::type::MAP: {
      // A key and its value count as one item.
      s.items += o.via.map.size;
      if (s.items > s.limits.maxItems) return Fail(s, "too many items");
      Properties map;
      for (std::uint32_t i = 0; i < o.via.map.size; ++i) {
        const msgpack::object_kv& kv = o.via.map.ptr[i];
        if (kv.key.type != msgpack::type::STR) return Fail(s, "map key is not a string");
        Value item;
        if (!DecodeInner(kv.val, item, s, depth + 1)) return false;
        // If a key occurs twice, the later value wins.
        map.insert_or_assign(std::string(kv.key.via.str.ptr, kv.key.via.str.size), std::move(item));
      }
      out = Value(std::move(map));
      return true;
    }
    case msgpack::type::EXT: {
      const std::int8_t code = o.via.ext.type();
      const auto* p = reinterpret_cast<const std::uint8_t*>(o.via.ext.data());
      const std::uint32_t n = o.via.ext.size;
      if (n > s.limits.maxBytes) return Fail(s, "ext value too long");
      if (code == kExtVector3) {
        // The exact length is checked before the fixed offsets are read, because GetF32BE does no
        // bounds check.
        if (n != 12) return Fail(s, "vector ext must hold 12 bytes");
        glm::vec3 v(GetF32BE(p), GetF32BE(p + 4), GetF32BE(p + 8));
        out = Value(v);
        return true;
      }
      if (code == kExtQuaternion) {
        if (n != 16) return Fail(s, "quaternion ext must hold 16 bytes");
        glm::quat q;
        q.x = GetF32BE(p);
        q.y = GetF32BE(p + 4);
        q.z = GetF32BE(p + 8);
        q.w = GetF32BE(p + 12);
        out = Value(q);
        return true;
      }
      if (code == kExtPlayer) {
        if (n != 4) return Fail(s, "player ext must hold 4 bytes");
        out = Value(PlayerRef{static_cast<std::int32_t>(GetU32BE(p))});
        return true;
      }
      // Registered codes lie between 0 and 127. A negative code skips the lookup, as the cast
      // would turn -1 into 255, and is kept as a raw ext.
      const CustomType* type = (s.registry && code >= 0) ? s.registry->Find(static_cast<std::uint8_t>(code)) : nullptr;
      if (!type) {
        // Keeping the code and bytes lets EncodeValue write the same ext value out again without
        // knowing its type.
        out = Value(RawExt{code, Bytes(p, p + n)});
        return true;
      }
      std::any object;
      std::string error;
      bool ok = false;
      try {
        // The span views memory owned by the parsed object, so a deserialiser must copy whatever
        // it wants to keep.
        ok = type->deserialize(std::span<const std::uint8_t>(p, n), object, error);
      } catch (const std::exception& e) {
        error = e.what();
      }
      if (!ok) return Fail(s, type->name + ": " + error);
      out = Value(CustomValue{static_cast<std::uint8_t>(code), std::move(object)});
      return true;
    }
  }
  return Fail(s, "unknown MessagePack type");
}

}  // namespace

// Each call starts with a fresh item count, so the limits apply per object, not across several
// decoded from one buffer.
bool DecodeValue(const msgpack::object& object, Value& out, const TypeRegistry* registry, std::string& error,
                 const DecodeLimits& limits) {
  DecodeState s{registry, limits, 0, error};
  return DecodeInner(object, out, s, 0);
}

// Parses one object starting at offset and moves offset past it, leaving the caller to decide
// whether more bytes may follow. The array and map limits here apply to each container; the total
// over all of them is enforced later by DecodeInner.
bool UnpackBounded(const char* data, std::size_t size, std::size_t& offset, msgpack::object_handle& out,
                   std::string& error, const DecodeLimits& limits) {
  try {
    msgpack::unpack_limit limit(limits.maxItems, limits.maxItems, limits.maxBytes, limits.maxBytes,
                                limits.maxBytes, static_cast<std::size_t>(limits.maxDepth) + 4);
    // msgpack-c reports malformed or truncated input and exceeded limits by throwing, which is
    // turned into an error text here.
    out = msgpack::unpack(data, size, offset, nullptr, nullptr, limit);
    return true;
  } catch (const std::exception& e) {
    error = std::string("malformed MessagePack: ") + e.what();
    return false;
  }
}

bool DecodeList(std::span<const std::uint8_t> bytes, ValueList& out, const TypeRegistry* registry,
                std::string& error, const DecodeLimits& limits) {
  msgpack::object_handle handle;
  std::size_t offset = 0;
  if (!UnpackBounded(reinterpret_cast<const char*>(bytes.data()), bytes.size(), offset, handle, error, limits))
    return false;
  // The list must fill the input exactly; bytes left over mean failure even when the array itself
  // parsed well.
  if (offset != bytes.size()) {
    error = "trailing bytes after the value list";
    return false;
  }
  // Checked before decoding because AsList gives an empty list for any other type, which would
  // pass off a lone integer as a valid empty result.
  if (handle.get().type != msgpack::type::ARRAY) {
    error = "value list is not an array";
    return false;
  }
  Value v;
  if (!DecodeValue(handle.get(), v, registry, error, limits)) return false;
  // Reached only after every check, so out keeps its old contents on failure. The copy shares
  // nested lists and maps through their pointers.
  out = v.AsList();
  return true;
}

}  // namespace mq::net
