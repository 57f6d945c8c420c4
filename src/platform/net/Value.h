#pragma once
// A dynamically typed value as carried by remote calls, properties and state streams.
// Every alternative maps onto one MessagePack form (see Wire.h).
#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace mq::net {

class Value;
using ValueList = std::vector<Value>;
using Properties = std::map<std::string, Value>;  // ordered by key
using Bytes = std::vector<std::uint8_t>;

// A reference to a player of the current room, by actor number.
struct PlayerRef {
  int actorNumber = 0;
  bool operator==(const PlayerRef&) const = default;
};

// A value of a type registered by code in a TypeRegistry (for example the tuning record, code 71).
struct CustomValue {
  std::uint8_t code = 0;
  std::any value;
  // Objects of arbitrary type cannot be compared here: equal only when both are empty.
  bool operator==(const CustomValue& o) const { return code == o.code && !value.has_value() && !o.value.has_value(); }
};

// An ext value of a code nobody registered here: kept as it came.
struct RawExt {
  std::int8_t code = 0;
  Bytes data;
  bool operator==(const RawExt&) const = default;
};

class Value {
 public:
  using Storage = std::variant<std::monostate, bool, std::int64_t, float, double, std::string, Bytes,
                               glm::vec3, glm::quat, PlayerRef, std::shared_ptr<const ValueList>,
                               std::shared_ptr<const Properties>, CustomValue, RawExt>;

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool v) : data(v) {}
  Value(int v) : data(static_cast<std::int64_t>(v)) {}
  Value(unsigned v) : data(static_cast<std::int64_t>(v)) {}
  Value(std::int64_t v) : data(v) {}
  Value(float v) : data(v) {}
  Value(double v) : data(v) {}
  Value(const char* v) : data(std::string(v)) {}
  Value(std::string v) : data(std::move(v)) {}
  Value(std::string_view v) : data(std::string(v)) {}
  Value(Bytes v) : data(std::move(v)) {}
  Value(glm::vec3 v) : data(v) {}
  Value(glm::quat v) : data(v) {}
  Value(PlayerRef v) : data(v) {}
  Value(ValueList v) : data(std::make_shared<const ValueList>(std::move(v))) {}
  Value(Properties v) : data(std::make_shared<const Properties>(std::move(v))) {}
  Value(CustomValue v) : data(std::move(v)) {}
  Value(RawExt v) : data(std::move(v)) {}

  // A value of a registered custom type; the code is looked up when the value is encoded.
  template <class T>
  static Value Custom(std::uint8_t code, T object) {
    return Value(CustomValue{code, std::any(std::move(object))});
  }

  bool IsNil() const { return std::holds_alternative<std::monostate>(data); }
  bool IsBool() const { return std::holds_alternative<bool>(data); }
  bool IsInt() const { return std::holds_alternative<std::int64_t>(data); }
  bool IsFloat() const { return std::holds_alternative<float>(data) || std::holds_alternative<double>(data); }
  bool IsString() const { return std::holds_alternative<std::string>(data); }
  bool IsBytes() const { return std::holds_alternative<Bytes>(data); }
  bool IsVector3() const { return std::holds_alternative<glm::vec3>(data); }
  bool IsQuaternion() const { return std::holds_alternative<glm::quat>(data); }
  bool IsPlayer() const { return std::holds_alternative<PlayerRef>(data); }
  bool IsList() const { return std::holds_alternative<std::shared_ptr<const ValueList>>(data); }
  bool IsMap() const { return std::holds_alternative<std::shared_ptr<const Properties>>(data); }
  bool IsCustom() const { return std::holds_alternative<CustomValue>(data); }

  // Typed reads: the fallback comes back when the value has another type (or does not fit).
  bool AsBool(bool fallback = false) const;
  std::int64_t AsInt(std::int64_t fallback = 0) const;
  std::int32_t AsInt32(std::int32_t fallback = 0) const;
  double AsDouble(double fallback = 0.0) const;  // ints and floats
  float AsFloat(float fallback = 0.0f) const;
  const std::string& AsString() const;  // empty when not a string
  const Bytes& AsBytes() const;
  glm::vec3 AsVector3(glm::vec3 fallback = glm::vec3(0.0f)) const;
  glm::quat AsQuaternion(glm::quat fallback = glm::quat(1.0f, 0.0f, 0.0f, 0.0f)) const;
  PlayerRef AsPlayer() const;
  const ValueList& AsList() const;
  const Properties& AsMap() const;
  const CustomValue* AsCustomValue() const { return std::get_if<CustomValue>(&data); }
  const RawExt* AsRawExt() const { return std::get_if<RawExt>(&data); }

  // The object of a custom value when it holds a T; null otherwise.
  template <class T>
  const T* As() const {
    const CustomValue* c = AsCustomValue();
    return c ? std::any_cast<T>(&c->value) : nullptr;
  }

  const Storage& Raw() const { return data; }

  // Structural equality; custom values compare by code only when both hold no comparable data,
  // so tests compare them through their typed objects instead.
  bool operator==(const Value& other) const;

  std::string Describe() const;  // short human-readable form for logs and test output

 private:
  Storage data;
};

}  // namespace mq::net
