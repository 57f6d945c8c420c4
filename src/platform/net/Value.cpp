/*
 * Reads, compares and prints values whose type is known only at run time. A typed read asks the
 * variant for one alternative and takes a fallback path when another is stored, so a wrong type is
 * never an error. Text, byte, list and map reads return references, either into the value itself
 * or to the shared empty constants below. Comparison and printing recurse through nested lists and
 * maps.
 */
#include "platform/net/Value.h"

#include <cmath>
#include <limits>
#include <sstream>

namespace mq::net {

namespace {
// Reads that return a reference need an object that outlives the call when the type does not
// match. These constants live until the program ends, so such a reference does not dangle.
const std::string kEmptyString;
const Bytes kEmptyBytes;
const ValueList kEmptyList;
const Properties kEmptyMap;
}  // namespace

bool Value::AsBool(bool fallback) const {
  if (auto p = std::get_if<bool>(&data)) return *p;
  return fallback;
}

std::int64_t Value::AsInt(std::int64_t fallback) const {
  if (auto p = std::get_if<std::int64_t>(&data)) return *p;
  return fallback;
}

// Range-checks before narrowing, so 2147483648 gives the fallback rather than a wrapped negative
// number. Floats are not converted: a stored 3.0 also gives the fallback.
std::int32_t Value::AsInt32(std::int32_t fallback) const {
  if (auto p = std::get_if<std::int64_t>(&data)) {
    if (*p >= std::numeric_limits<std::int32_t>::min() && *p <= std::numeric_limits<std::int32_t>::max())
      return static_cast<std::int32_t>(*p);
  }
  return fallback;
}

// Integers beyond 2^53 in magnitude may be rounded, because a double has 53 bits of precision.
double Value::AsDouble(double fallback) const {
  if (auto p = std::get_if<double>(&data)) return *p;
  if (auto p = std::get_if<float>(&data)) return *p;
  if (auto p = std::get_if<std::int64_t>(&data)) return static_cast<double>(*p);
  return fallback;
}

// Goes through AsDouble, so stored integers and doubles are accepted too and lose what a float
// cannot hold. The fallback survives the trip through double unchanged.
float Value::AsFloat(float fallback) const { return static_cast<float>(AsDouble(fallback)); }

const std::string& Value::AsString() const {
  if (auto p = std::get_if<std::string>(&data)) return *p;
  return kEmptyString;
}

const Bytes& Value::AsBytes() const {
  if (auto p = std::get_if<Bytes>(&data)) return *p;
  return kEmptyBytes;
}

glm::vec3 Value::AsVector3(glm::vec3 fallback) const {
  if (auto p = std::get_if<glm::vec3>(&data)) return *p;
  return fallback;
}

glm::quat Value::AsQuaternion(glm::quat fallback) const {
  if (auto p = std::get_if<glm::quat>(&data)) return *p;
  return fallback;
}

PlayerRef Value::AsPlayer() const {
  if (auto p = std::get_if<PlayerRef>(&data)) return *p;
  return {};
}

// The first dereference reaches the shared pointer, the second the list it owns. The reference
// holds only while some Value still shares that list.
const ValueList& Value::AsList() const {
  if (auto p = std::get_if<std::shared_ptr<const ValueList>>(&data)) return **p;
  return kEmptyList;
}

const Properties& Value::AsMap() const {
  if (auto p = std::get_if<std::shared_ptr<const Properties>>(&data)) return **p;
  return kEmptyMap;
}

bool Value::operator==(const Value& other) const {
  // Types must match exactly, so the integer 2, the float 2.0f and the double 2.0 are three
  // unequal values.
  if (data.index() != other.data.index()) return false;
  // Lists and maps are held by shared pointer, and the variant's own comparison would compare
  // addresses. Comparing the contents makes two separately built lists with equal elements equal.
  if (IsList()) return AsList() == other.AsList();
  if (IsMap()) return AsMap() == other.AsMap();
  return data == other.data;
}

// Codes are cast to int before printing because a stream writes an 8-bit integer as a character:
// code 71 would appear as G instead of 71.
std::string Value::Describe() const {
  std::ostringstream s;
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) s << "nil";
        else if constexpr (std::is_same_v<T, bool>) s << (v ? "true" : "false");
        else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, float> || std::is_same_v<T, double>) s << v;
        else if constexpr (std::is_same_v<T, std::string>) s << '"' << v << '"';
        else if constexpr (std::is_same_v<T, Bytes>) s << "bytes[" << v.size() << "]";
        else if constexpr (std::is_same_v<T, glm::vec3>) s << "(" << v.x << ", " << v.y << ", " << v.z << ")";
        else if constexpr (std::is_same_v<T, glm::quat>) s << "q(" << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ")";
        else if constexpr (std::is_same_v<T, PlayerRef>) s << "player#" << v.actorNumber;
        else if constexpr (std::is_same_v<T, std::shared_ptr<const ValueList>>) {
          s << "[";
          // The separator goes before each element but the first, so an empty list prints as []
          // and two integers as [1, 2].
          for (std::size_t i = 0; i < v->size(); ++i) s << (i ? ", " : "") << (*v)[i].Describe();
          s << "]";
        } else if constexpr (std::is_same_v<T, std::shared_ptr<const Properties>>) {
          s << "{";
          bool first = true;
          for (const auto& [k, val] : *v) {
            s << (first ? "" : ", ") << k << ": " << val.Describe();
            first = false;
          }
          s << "}";
        } else if constexpr (std::is_same_v<T, CustomValue>) s << "custom#" << int(v.code);
        else if constexpr (std::is_same_v<T, RawExt>) s << "ext#" << int(v.code) << "[" << v.data.size() << "]";
      },
      data);
  return s.str();
}

}  // namespace mq::net
