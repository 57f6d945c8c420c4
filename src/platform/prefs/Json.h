/*
 * Converts C++ values to JSON and back by picking an Adapter specialisation for each type at
 * compile time. Writing runs from ToJsonText through ToJson and Write to the adapter, reading from
 * FromJsonText through Parse, FromJson and Read. Adapters for containers, enumerations and records
 * call the adapters of their parts, so a nested value is handled by recursion. One ReadErrors
 * object travels through a whole read and gathers problems while the rest of the value is still
 * filled. Records take part through the MqJsonVisit functions that the macro at the end generates,
 * so the macro must come before the first conversion of the type.
 */
#pragma once
// The JSON facility: records to and from JSON text.
//
// A record declares its fields once, after its definition and in the same namespace:
//
//   struct PedalLayout { float Size; int Mode; std::string Name; };
//   MQ_JSON_RECORD(PedalLayout, Size, Mode, Name)
//
// and then mq::json::ToJson / FromJson / ToJsonText / FromJsonText work on it. The JSON form:
//   - one key per listed field, named as the field, in the order listed (ordered objects);
//   - floats in their shortest round-trip form (0.1f is written 0.1), non-finite floats as null;
//   - enumerations as their integer values, booleans true/false, strings as strings;
//   - mq::Color as {"r","g","b","a"}, vectors as {"x","y"(,"z"(,"w"))}, quaternions as
//     {"x","y","z","w"}; std::vector and std::array as JSON arrays; nested records as objects.
// Reading fills the record in place: a missing key keeps the field's current value (for a freshly
// constructed record, its zero value); a value of the wrong type also keeps it and is reported.
// Other types join by specialising mq::json::Adapter<T>.
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/Color.h"
#include "platform/core/Math.h"

namespace mq::json {

using Json = nlohmann::ordered_json;

// Collects what did not fit while reading ("Gear1st: expected a number").
class ReadErrors {
 public:
  // An empty path, as for a problem with the outermost value, is shown as "(value)". The readers
  // pass CurrentPath() here, so the text names the place that was being read at the time.
  void Add(std::string_view path, std::string_view problem);
  bool Empty() const { return messages.empty(); }
  std::string Text() const;  // every problem, "; "-separated
  // Field path bookkeeping used by the record reader.
  void Push(std::string_view name);
  // Each reader that descends pairs one Push with one Pop around the child's read. A missed Pop
  // would put a stale name in front of every later problem. On an empty stack it does nothing.
  void Pop();
  std::string CurrentPath() const;
  const std::vector<std::string>& Messages() const { return messages; }

 private:
  // Problems in the order they were found. FromJson treats a non-empty list as failure, even when
  // the outermost Read returned true.
  std::vector<std::string> messages;
  // Stack of the names from the outermost value down to the one being read. Array positions are
  // pushed as "[0]", "[1]" and so on, and the leading bracket is how CurrentPath tells them from
  // field names.
  std::vector<std::string> path;
};

// Specialise for a type the facility does not know:
//   static void Write(Json& out, const T& value);
//   static bool Read(const Json& in, T& value, ReadErrors& errors);  // false: left unchanged
template <class T, class Enable = void>
struct Adapter;

// The double nearest to the shortest decimal that reads back as `value`, so that the JSON writer
// (which prints doubles in shortest form) prints the float's own shortest form.
double ShortestFloat(float value);

namespace detail {
// Holds when an unqualified MqJsonVisit call compiles for T. Argument-dependent lookup finds that
// function in the namespace of T, which is why the field list has to be declared there. A class
// publicly derived from a record also matches through its base, and then only the base's fields
// are visited.
template <class T>
concept Record = requires(T& value) { MqJsonVisit(value, [](const char*, auto&) {}); };
// Answers false for every type except those picked out by the partial specialisation below. The
// adapters use it in enable_if, because a vector's item type cannot be spelled out in their own T
// parameter.
template <class T>
struct IsStdVector : std::false_type {};
// The allocator is a parameter too, so vectors with a custom allocator match as well.
template <class T, class A>
struct IsStdVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsStdArray : std::false_type {};
// Matches an array of any length. The length is not needed further on, since the adapter asks
// items.size() instead.
template <class T, std::size_t N>
struct IsStdArray<std::array<T, N>> : std::true_type {};
}  // namespace detail

// Deduces T from the argument, so callers need not name the adapter. Whatever out held before is
// replaced by the adapters in this header.
template <class T>
void Write(Json& out, const T& value) {
  Adapter<T>::Write(out, value);
}
// The result speaks only for the value itself: false means it had the wrong form or range and was
// not filled. Problems deeper inside an object or array are recorded in errors while the result
// stays true, so a caller that wants to know whether everything fitted must check both.
template <class T>
bool Read(const Json& in, T& value, ReadErrors& errors) {
  return Adapter<T>::Read(in, value, errors);
}

template <class T>
Json ToJson(const T& value) {
  // Starts as JSON null, which the adapter then turns into a number, object, array or other kind.
  Json out;
  Write(out, value);
  return out;
}

// Reads `in` into `value`; true when everything fitted. `error`, if given, receives the problems.
template <class T>
bool FromJson(const Json& in, T& value, std::string* error = nullptr) {
  // A fresh collector for each call, so the paths start at this value and problems of an earlier
  // read do not count.
  ReadErrors errors;
  // Both tests are needed. Reading {"Size":"big"} into a record with a float Size returns true
  // from the record adapter, because the object itself was fine, but leaves "Size: expected a
  // number" in errors, so the result here is false.
  bool ok = Read(in, value, errors) && errors.Empty();
  // Written on success too, which clears any text left in the caller's string by an earlier
  // failure.
  if (error) *error = errors.Text();
  return ok;
}

// Compact JSON text; invalid UTF-8 in strings is replaced rather than thrown on.
std::string Dump(const Json& value);
// Parses JSON text; false (and a message) when it is not JSON.
bool Parse(std::string_view text, Json& out, std::string* error = nullptr);

// Goes through a complete Json tree in memory before any text is made.
template <class T>
std::string ToJsonText(const T& value) {
  return Dump(ToJson(value));
}

// Parses `text` and reads it into `value`. Text that is not JSON leaves `value` unchanged.
template <class T>
bool FromJsonText(std::string_view text, T& value, std::string* error = nullptr) {
  Json parsed;
  // Parse has already put its message into error at this point, so the early return keeps it. Only
  // after a successful parse does FromJson overwrite error with its own list.
  if (!Parse(text, parsed, error)) return false;
  return FromJson(parsed, value, error);
}

// ---- adapters ----

template <>
struct Adapter<bool> {
  static void Write(Json& out, bool value) { out = value; }
  // Strict about the kind: the numbers 0 and 1 and the string "true" are refused, and the value
  // stays as it was.
  static bool Read(const Json& in, bool& value, ReadErrors& errors) {
    if (!in.is_boolean()) {
      errors.Add(errors.CurrentPath(), "expected true or false");
      return false;
    }
    value = in.get<bool>();
    return true;
  }
};

// Covers the integer types other than bool, which has its own adapter above because its JSON form
// is true or false and not a number.
template <class T>
struct Adapter<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static void Write(Json& out, T value) { out = value; }
  // Takes whole numbers only. A number with a fraction or exponent, such as 3.0, is held by the
  // library as floating point and ends in "expected an integer". Range is checked before the cast,
  // so a value is never wrapped to fit.
  static bool Read(const Json& in, T& value, ReadErrors& errors) {
    // The unsigned test must come first, because is_number_integer() is true for unsigned numbers
    // as well. The parser stores non-negative integers as unsigned, and reading those as int64
    // would misread values above the int64 maximum.
    if (in.is_number_unsigned()) {
      auto v = in.get<std::uint64_t>();
      // For a 32-bit signed T the limit is 2147483647, so 3000000000 fails here and falls through
      // to the range message. The limit is never negative, so casting it to uint64 keeps its
      // value.
      if (v <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
        value = static_cast<T>(v);
        return true;
      }
    } else if (in.is_number_integer()) {
      auto v = in.get<std::int64_t>();
      // std::in_range compares by mathematical value, with no hidden sign conversion. For an
      // unsigned 8-bit T, -1 is out of range and does not turn into 255.
      if (std::in_range<T>(v)) {
        value = static_cast<T>(v);
        return true;
      }
    } else {
      errors.Add(errors.CurrentPath(), "expected an integer");
      return false;
    }
    // Reached from both integer branches when the number did not fit. The wrong-kind case has
    // already returned, so a value gets one message and not two.
    errors.Add(errors.CurrentPath(), "integer out of range");
    return false;
  }
};

// Serves float, double and long double. JSON numbers pass through double in both directions, so a
// long double keeps only double precision.
template <class T>
struct Adapter<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static void Write(Json& out, T value) {
    // JSON has no notation for infinity or NaN. The null written in their place is not a number to
    // Read, which then keeps the field's current value and reports it.
    if (!std::isfinite(value)) {
      out = nullptr;
    } else if constexpr (std::is_same_v<T, float>) {
      // Widening 0.1f directly would give a double that prints as 0.10000000149011612. Going
      // through the float's shortest decimal gives the double 0.1 instead.
      out = ShortestFloat(value);
    } else {
      out = static_cast<double>(value);
    }
  }
  static bool Read(const Json& in, T& value, ReadErrors& errors) {
    // Integers count as numbers here, so 2 is as good as 2.0 for a float field.
    if (!in.is_number()) {
      errors.Add(errors.CurrentPath(), "expected a number");
      return false;
    }
    double v = in.get<double>();
    if constexpr (std::is_same_v<T, float>) {
      // Decimals up to half a unit beyond the largest float still round to it.
      constexpr double kMax = std::numeric_limits<float>::max();
      // The largest float is 2^128 - 2^104 and floats just below it are 2^104 apart, so half a
      // step is 2^103. At exactly this limit rounding would go to infinity, hence the strict
      // comparison below.
      constexpr double kLimit = kMax + 0x1p103;
      // Written as a negated "less than" so that NaN, for which every comparison is false, is
      // refused too. 1e39 fails here, while 3.4028235e38 passes although as a double it lies
      // slightly above the largest float.
      if (!(std::abs(v) < kLimit)) {
        errors.Add(errors.CurrentPath(), "number out of range");
        return false;
      }
      // Values between the largest float and the limit are set to the largest float by hand, since
      // the language does not define a cast of a double beyond the float range. This lets the
      // largest float, written as 3.4028235e38, read back as itself.
      value = std::abs(v) > kMax ? static_cast<float>(v < 0 ? -kMax : kMax) : static_cast<float>(v);
    } else {
      value = static_cast<T>(v);
    }
    return true;
  }
};

// Hands the work to the adapter of the underlying type, so the same kind and range checks apply.
// With an unsigned 8-bit underlying type, 300 is refused as out of range.
template <class T>
struct Adapter<T, std::enable_if_t<std::is_enum_v<T>>> {
  using U = std::underlying_type_t<T>;
  static void Write(Json& out, T value) { out = static_cast<U>(value); }
  static bool Read(const Json& in, T& value, ReadErrors& errors) {
    // Read into a temporary first, so that a refused number leaves the enumeration untouched.
    U raw{};
    if (!Adapter<U>::Read(in, raw, errors)) return false;
    // The number is not compared with the declared enumerators, so one without a name is stored as
    // it is. Code that switches on such a field has to allow for that.
    value = static_cast<T>(raw);
    return true;
  }
};

template <>
struct Adapter<std::string> {
  static void Write(Json& out, const std::string& value) { out = value; }
  static bool Read(const Json& in, std::string& value, ReadErrors& errors) {
    // Null counts as an empty string and is no problem, unlike in the number and bool adapters,
    // where null is refused. A missing key is different again: the record reader skips it and the
    // old text stays.
    if (in.is_null()) {
      value.clear();
      return true;
    }
    if (!in.is_string()) {
      errors.Add(errors.CurrentPath(), "expected a string");
      return false;
    }
    value = in.get<std::string>();
    return true;
  }
};

// Lets a record carry a field of free-form JSON. Every kind of value is accepted unchanged,
// including null, so this reader has nothing to report.
template <>
struct Adapter<Json> {
  static void Write(Json& out, const Json& value) { out = value; }
  static bool Read(const Json& in, Json& value, ReadErrors&) {
    value = in;
    return true;
  }
};

namespace detail {
// Objects of named float members (colours, vectors, quaternions).
template <std::size_t N>
struct FloatMembers {
  // Entry i of names belongs to entry i of parts, and the keys come out in that order. The parts
  // are passed by value because writing needs no access to the original members.
  template <class T>
  static void Write(Json& out, const T& value, const std::array<const char*, N>& names,
                    const std::array<float, N>& parts) {
    (void)value;
    // Made an object first, so the value is {} before the members are added and nothing that out
    // held earlier survives.
    out = Json::object();
    for (std::size_t i = 0; i < N; ++i) Adapter<float>::Write(out[names[i]], parts[i]);
  }
  // Takes pointers to the members so that each is filled in place. Reading {"x":1,"y":"a"} into a
  // Vec2 holding (5, 6) gives (1, 6) and one problem that names y. Keys that are not in names are
  // ignored.
  static bool Read(const Json& in, const std::array<const char*, N>& names,
                   const std::array<float*, N>& parts, ReadErrors& errors) {
    if (!in.is_object()) {
      errors.Add(errors.CurrentPath(), "expected an object");
      return false;
    }
    for (std::size_t i = 0; i < N; ++i) {
      auto it = in.find(names[i]);
      // A missing key is not a problem; the member keeps its current value.
      if (it == in.end()) continue;
      errors.Push(names[i]);
      // The returned bool is not needed: on failure the adapter has already recorded the problem
      // and left the member alone, and the other members should still be read.
      Adapter<float>::Read(*it, *parts[i], errors);
      errors.Pop();
    }
    return true;
  }
};
}  // namespace detail

// The order of kNames must match the braces in both functions below. Swapping two entries in one
// place only would exchange colour channels without any message.
template <>
struct Adapter<Color> {
  static constexpr std::array<const char*, 4> kNames{"r", "g", "b", "a"};
  static void Write(Json& out, const Color& c) {
    detail::FloatMembers<4>::Write(out, c, kNames, {c.r, c.g, c.b, c.a});
  }
  static bool Read(const Json& in, Color& c, ReadErrors& errors) {
    return detail::FloatMembers<4>::Read(in, kNames, {&c.r, &c.g, &c.b, &c.a}, errors);
  }
};

// Partial input is fine: {"y":3} changes y and keeps x.
template <>
struct Adapter<Vec2> {
  static constexpr std::array<const char*, 2> kNames{"x", "y"};
  static void Write(Json& out, const Vec2& v) {
    detail::FloatMembers<2>::Write(out, v, kNames, {v.x, v.y});
  }
  static bool Read(const Json& in, Vec2& v, ReadErrors& errors) {
    return detail::FloatMembers<2>::Read(in, kNames, {&v.x, &v.y}, errors);
  }
};

// Expects an object with named members. The array form [1,2,3] is refused with "expected an
// object", and the vector stays as it was.
template <>
struct Adapter<Vec3> {
  static constexpr std::array<const char*, 3> kNames{"x", "y", "z"};
  static void Write(Json& out, const Vec3& v) {
    detail::FloatMembers<3>::Write(out, v, kNames, {v.x, v.y, v.z});
  }
  static bool Read(const Json& in, Vec3& v, ReadErrors& errors) {
    return detail::FloatMembers<3>::Read(in, kNames, {&v.x, &v.y, &v.z}, errors);
  }
};

// Shares its key names with the Quat adapter below, so the JSON form alone does not tell which of
// the two types wrote it.
template <>
struct Adapter<Vec4> {
  static constexpr std::array<const char*, 4> kNames{"x", "y", "z", "w"};
  static void Write(Json& out, const Vec4& v) {
    detail::FloatMembers<4>::Write(out, v, kNames, {v.x, v.y, v.z, v.w});
  }
  static bool Read(const Json& in, Vec4& v, ReadErrors& errors) {
    return detail::FloatMembers<4>::Read(in, kNames, {&v.x, &v.y, &v.z, &v.w}, errors);
  }
};

// The four numbers are stored exactly as read. Nothing here normalises them, so code that needs a
// unit quaternion has to see to that itself.
template <>
struct Adapter<Quat> {
  static constexpr std::array<const char*, 4> kNames{"x", "y", "z", "w"};
  static void Write(Json& out, const Quat& q) {
    detail::FloatMembers<4>::Write(out, q, kNames, {q.x, q.y, q.z, q.w});
  }
  static bool Read(const Json& in, Quat& q, ReadErrors& errors) {
    return detail::FloatMembers<4>::Read(in, kNames, {&q.x, &q.y, &q.z, &q.w}, errors);
  }
};

template <class T>
struct Adapter<T, std::enable_if_t<detail::IsStdVector<T>::value>> {
  using Item = typename T::value_type;
  static void Write(Json& out, const T& items) {
    // Needed for the empty vector, which would otherwise stay null instead of becoming [] and
    // would be refused when read back.
    out = Json::array();
    for (const auto& item : items) {
      // Adds a null slot and lets the item's adapter fill it in place. The reference from back()
      // is used up before the next push_back, which may move the elements.
      out.push_back(Json());
      Adapter<Item>::Write(out.back(), item);
    }
  }
  // Replaces the whole list and does not merge with the old one. An item that does not fit keeps
  // its default value and its position, so later indexes do not shift: [1,"x",3] read into a
  // vector of int gives 1, 0, 3 and the problem "[1]: expected an integer".
  static bool Read(const Json& in, T& items, ReadErrors& errors) {
    if (!in.is_array()) {
      errors.Add(errors.CurrentPath(), "expected an array");
      return false;
    }
    // Built on the side and moved in at the end, so items keeps its old content until every
    // element has been read.
    T result;
    result.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
      // The braces zero plain numbers; without them a refused number would leave an uninitialised
      // value in the list. Using a local also works for std::vector<bool>, whose elements cannot
      // be bound to a bool reference.
      Item item{};
      errors.Push("[" + std::to_string(i) + "]");
      Adapter<Item>::Read(in[i], item, errors);
      errors.Pop();
      result.push_back(std::move(item));
    }
    items = std::move(result);
    return true;
  }
};

template <class T>
struct Adapter<T, std::enable_if_t<detail::IsStdArray<T>::value>> {
  using Item = typename T::value_type;
  // Writes every element, so the JSON array has the same length as the C++ one.
  static void Write(Json& out, const T& items) {
    out = Json::array();
    for (const auto& item : items) {
      out.push_back(Json());
      Adapter<Item>::Write(out.back(), item);
    }
  }
  // Reads as many items as both sides have; the rest keep their values.
  static bool Read(const Json& in, T& items, ReadErrors& errors) {
    if (!in.is_array()) {
      errors.Add(errors.CurrentPath(), "expected an array");
      return false;
    }
    // A difference in length is not reported. Reading [1,2] into an array holding 7, 8, 9 gives 1,
    // 2, 9, and a fourth JSON item would be ignored.
    for (std::size_t i = 0; i < in.size() && i < items.size(); ++i) {
      errors.Push("[" + std::to_string(i) + "]");
      // Reads straight into the existing element, so a refused item keeps its old value, where the
      // vector reader would leave a default one.
      Adapter<Item>::Read(in[i], items[i], errors);
      errors.Pop();
    }
    return true;
  }
};

// Handles any type with a declared field list, by passing a generic lambda to MqJsonVisit. The
// lambda is instantiated once per field type, so each field reaches its own adapter, including
// this one again for a nested record.
template <class T>
struct Adapter<T, std::enable_if_t<detail::Record<T>>> {
  static void Write(Json& out, const T& record) {
    // Gives a record an object even before its first field is written, and drops earlier content
    // of out.
    out = Json::object();
    MqJsonVisit(record, [&](const char* name, const auto& field) {
      using F = std::remove_cvref_t<decltype(field)>;
      // F is the field type without const and reference, since the adapters are specialised on
      // plain types. out[name] adds the key at the end, which is what keeps the declared order.
      Adapter<F>::Write(out[name], field);
    });
  }
  // Driven by the declared fields and not by the keys found, so unknown keys in the JSON are
  // skipped silently. That lets text with additional keys still load.
  static bool Read(const Json& in, T& record, ReadErrors& errors) {
    if (!in.is_object()) {
      errors.Add(errors.CurrentPath(), "expected an object");
      return false;
    }
    MqJsonVisit(record, [&](const char* name, auto& field) {
      auto it = in.find(name);
      // Leaves only the lambda, that is, this one field; the visit goes on with the next.
      if (it == in.end()) return;
      using F = std::remove_cvref_t<decltype(field)>;
      // The name stays on the stack during the field's read, so a problem in a nested record is
      // reported with its full path, such as "Pedals.Size: expected a number".
      errors.Push(name);
      Adapter<F>::Read(*it, field, errors);
      errors.Pop();
    });
    // True even if single fields were refused, because the record itself was read. Their problems
    // are in errors, and FromJson turns them into a false result.
    return true;
  }
};

}  // namespace mq::json

// ---- field lists ----

#define MQ_JSON_EXPAND_(...) __VA_ARGS__
// Yields its 129th argument and drops the others. It is of use only together with the descending
// numbers that the count macro puts behind the field list.
#define MQ_JSON_NTH_(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16, _17, _18, _19, _20, _21, _22, _23, _24, _25, _26, _27, _28, _29, _30, _31, _32, _33, _34, _35, _36, _37, _38, _39, _40, _41, _42, _43, _44, _45, _46, _47, _48, _49, _50, _51, _52, _53, _54, _55, _56, _57, _58, _59, _60, _61, _62, _63, _64, _65, _66, _67, _68, _69, _70, _71, _72, _73, _74, _75, _76, _77, _78, _79, _80, _81, _82, _83, _84, _85, _86, _87, _88, _89, _90, _91, _92, _93, _94, _95, _96, _97, _98, _99, _100, _101, _102, _103, _104, _105, _106, _107, _108, _109, _110, _111, _112, _113, _114, _115, _116, _117, _118, _119, _120, _121, _122, _123, _124, _125, _126, _127, _128, N, ...) N
// The fields push the number list to the right, so the 129th argument is their count. With three
// fields, positions 1 to 3 are names, 128 sits at position 4 and 3 lands at position 129. The list
// allows at most 128 fields. The outer expand step makes preprocessors that pass __VA_ARGS__ on as
// one argument split it again.
#define MQ_JSON_COUNT_(...) MQ_JSON_EXPAND_(MQ_JSON_NTH_(__VA_ARGS__, 128, 127, 126, 125, 124, 123, 122, 121, 120, 119, 118, 117, 116, 115, 114, 113, 112, 111, 110, 109, 108, 107, 106, 105, 104, 103, 102, 101, 100, 99, 98, 97, 96, 95, 94, 93, 92, 91, 90, 89, 88, 87, 86, 85, 84, 83, 82, 81, 80, 79, 78, 77, 76, 75, 74, 73, 72, 71, 70, 69, 68, 67, 66, 65, 64, 63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1))
// Two steps are needed because ## pastes its operands unexpanded. This outer macro first lets the
// count turn into a number, so the inner one joins MQ_JSON_FE_ and 3 to MQ_JSON_FE_3.
#define MQ_JSON_CAT_(a, b) MQ_JSON_CAT2_(a, b)
#define MQ_JSON_CAT2_(a, b) a##b
// End of the chain: one field is left and nothing follows it.
#define MQ_JSON_FE_1(F, T, x) F(T, x)
// A macro cannot call itself, so each length has its own macro that handles the first field and
// hands the rest to the next shorter one. MQ_JSON_FE_3(F, T, a, b, c) becomes F(T, a) F(T, b) F(T,
// c), which keeps the order of the list.
#define MQ_JSON_FE_2(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_1(F, T, __VA_ARGS__))
#define MQ_JSON_FE_3(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_2(F, T, __VA_ARGS__))
#define MQ_JSON_FE_4(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_3(F, T, __VA_ARGS__))
#define MQ_JSON_FE_5(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_4(F, T, __VA_ARGS__))
#define MQ_JSON_FE_6(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_5(F, T, __VA_ARGS__))
#define MQ_JSON_FE_7(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_6(F, T, __VA_ARGS__))
#define MQ_JSON_FE_8(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_7(F, T, __VA_ARGS__))
#define MQ_JSON_FE_9(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_8(F, T, __VA_ARGS__))
#define MQ_JSON_FE_10(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_9(F, T, __VA_ARGS__))
#define MQ_JSON_FE_11(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_10(F, T, __VA_ARGS__))
#define MQ_JSON_FE_12(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_11(F, T, __VA_ARGS__))
#define MQ_JSON_FE_13(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_12(F, T, __VA_ARGS__))
#define MQ_JSON_FE_14(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_13(F, T, __VA_ARGS__))
#define MQ_JSON_FE_15(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_14(F, T, __VA_ARGS__))
#define MQ_JSON_FE_16(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_15(F, T, __VA_ARGS__))
#define MQ_JSON_FE_17(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_16(F, T, __VA_ARGS__))
#define MQ_JSON_FE_18(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_17(F, T, __VA_ARGS__))
#define MQ_JSON_FE_19(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_18(F, T, __VA_ARGS__))
#define MQ_JSON_FE_20(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_19(F, T, __VA_ARGS__))
#define MQ_JSON_FE_21(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_20(F, T, __VA_ARGS__))
#define MQ_JSON_FE_22(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_21(F, T, __VA_ARGS__))
#define MQ_JSON_FE_23(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_22(F, T, __VA_ARGS__))
#define MQ_JSON_FE_24(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_23(F, T, __VA_ARGS__))
#define MQ_JSON_FE_25(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_24(F, T, __VA_ARGS__))
#define MQ_JSON_FE_26(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_25(F, T, __VA_ARGS__))
#define MQ_JSON_FE_27(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_26(F, T, __VA_ARGS__))
#define MQ_JSON_FE_28(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_27(F, T, __VA_ARGS__))
#define MQ_JSON_FE_29(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_28(F, T, __VA_ARGS__))
#define MQ_JSON_FE_30(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_29(F, T, __VA_ARGS__))
#define MQ_JSON_FE_31(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_30(F, T, __VA_ARGS__))
#define MQ_JSON_FE_32(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_31(F, T, __VA_ARGS__))
#define MQ_JSON_FE_33(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_32(F, T, __VA_ARGS__))
#define MQ_JSON_FE_34(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_33(F, T, __VA_ARGS__))
#define MQ_JSON_FE_35(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_34(F, T, __VA_ARGS__))
#define MQ_JSON_FE_36(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_35(F, T, __VA_ARGS__))
#define MQ_JSON_FE_37(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_36(F, T, __VA_ARGS__))
#define MQ_JSON_FE_38(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_37(F, T, __VA_ARGS__))
#define MQ_JSON_FE_39(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_38(F, T, __VA_ARGS__))
#define MQ_JSON_FE_40(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_39(F, T, __VA_ARGS__))
#define MQ_JSON_FE_41(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_40(F, T, __VA_ARGS__))
#define MQ_JSON_FE_42(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_41(F, T, __VA_ARGS__))
#define MQ_JSON_FE_43(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_42(F, T, __VA_ARGS__))
#define MQ_JSON_FE_44(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_43(F, T, __VA_ARGS__))
#define MQ_JSON_FE_45(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_44(F, T, __VA_ARGS__))
#define MQ_JSON_FE_46(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_45(F, T, __VA_ARGS__))
#define MQ_JSON_FE_47(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_46(F, T, __VA_ARGS__))
#define MQ_JSON_FE_48(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_47(F, T, __VA_ARGS__))
#define MQ_JSON_FE_49(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_48(F, T, __VA_ARGS__))
#define MQ_JSON_FE_50(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_49(F, T, __VA_ARGS__))
#define MQ_JSON_FE_51(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_50(F, T, __VA_ARGS__))
#define MQ_JSON_FE_52(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_51(F, T, __VA_ARGS__))
#define MQ_JSON_FE_53(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_52(F, T, __VA_ARGS__))
#define MQ_JSON_FE_54(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_53(F, T, __VA_ARGS__))
#define MQ_JSON_FE_55(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_54(F, T, __VA_ARGS__))
#define MQ_JSON_FE_56(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_55(F, T, __VA_ARGS__))
#define MQ_JSON_FE_57(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_56(F, T, __VA_ARGS__))
#define MQ_JSON_FE_58(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_57(F, T, __VA_ARGS__))
#define MQ_JSON_FE_59(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_58(F, T, __VA_ARGS__))
#define MQ_JSON_FE_60(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_59(F, T, __VA_ARGS__))
#define MQ_JSON_FE_61(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_60(F, T, __VA_ARGS__))
#define MQ_JSON_FE_62(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_61(F, T, __VA_ARGS__))
#define MQ_JSON_FE_63(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_62(F, T, __VA_ARGS__))
#define MQ_JSON_FE_64(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_63(F, T, __VA_ARGS__))
#define MQ_JSON_FE_65(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_64(F, T, __VA_ARGS__))
#define MQ_JSON_FE_66(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_65(F, T, __VA_ARGS__))
#define MQ_JSON_FE_67(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_66(F, T, __VA_ARGS__))
#define MQ_JSON_FE_68(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_67(F, T, __VA_ARGS__))
#define MQ_JSON_FE_69(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_68(F, T, __VA_ARGS__))
#define MQ_JSON_FE_70(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_69(F, T, __VA_ARGS__))
#define MQ_JSON_FE_71(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_70(F, T, __VA_ARGS__))
#define MQ_JSON_FE_72(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_71(F, T, __VA_ARGS__))
#define MQ_JSON_FE_73(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_72(F, T, __VA_ARGS__))
#define MQ_JSON_FE_74(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_73(F, T, __VA_ARGS__))
#define MQ_JSON_FE_75(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_74(F, T, __VA_ARGS__))
#define MQ_JSON_FE_76(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_75(F, T, __VA_ARGS__))
#define MQ_JSON_FE_77(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_76(F, T, __VA_ARGS__))
#define MQ_JSON_FE_78(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_77(F, T, __VA_ARGS__))
#define MQ_JSON_FE_79(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_78(F, T, __VA_ARGS__))
#define MQ_JSON_FE_80(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_79(F, T, __VA_ARGS__))
#define MQ_JSON_FE_81(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_80(F, T, __VA_ARGS__))
#define MQ_JSON_FE_82(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_81(F, T, __VA_ARGS__))
#define MQ_JSON_FE_83(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_82(F, T, __VA_ARGS__))
#define MQ_JSON_FE_84(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_83(F, T, __VA_ARGS__))
#define MQ_JSON_FE_85(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_84(F, T, __VA_ARGS__))
#define MQ_JSON_FE_86(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_85(F, T, __VA_ARGS__))
#define MQ_JSON_FE_87(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_86(F, T, __VA_ARGS__))
#define MQ_JSON_FE_88(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_87(F, T, __VA_ARGS__))
#define MQ_JSON_FE_89(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_88(F, T, __VA_ARGS__))
#define MQ_JSON_FE_90(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_89(F, T, __VA_ARGS__))
#define MQ_JSON_FE_91(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_90(F, T, __VA_ARGS__))
#define MQ_JSON_FE_92(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_91(F, T, __VA_ARGS__))
#define MQ_JSON_FE_93(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_92(F, T, __VA_ARGS__))
#define MQ_JSON_FE_94(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_93(F, T, __VA_ARGS__))
#define MQ_JSON_FE_95(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_94(F, T, __VA_ARGS__))
#define MQ_JSON_FE_96(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_95(F, T, __VA_ARGS__))
#define MQ_JSON_FE_97(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_96(F, T, __VA_ARGS__))
#define MQ_JSON_FE_98(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_97(F, T, __VA_ARGS__))
#define MQ_JSON_FE_99(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_98(F, T, __VA_ARGS__))
#define MQ_JSON_FE_100(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_99(F, T, __VA_ARGS__))
#define MQ_JSON_FE_101(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_100(F, T, __VA_ARGS__))
#define MQ_JSON_FE_102(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_101(F, T, __VA_ARGS__))
#define MQ_JSON_FE_103(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_102(F, T, __VA_ARGS__))
#define MQ_JSON_FE_104(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_103(F, T, __VA_ARGS__))
#define MQ_JSON_FE_105(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_104(F, T, __VA_ARGS__))
#define MQ_JSON_FE_106(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_105(F, T, __VA_ARGS__))
#define MQ_JSON_FE_107(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_106(F, T, __VA_ARGS__))
#define MQ_JSON_FE_108(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_107(F, T, __VA_ARGS__))
#define MQ_JSON_FE_109(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_108(F, T, __VA_ARGS__))
#define MQ_JSON_FE_110(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_109(F, T, __VA_ARGS__))
#define MQ_JSON_FE_111(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_110(F, T, __VA_ARGS__))
#define MQ_JSON_FE_112(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_111(F, T, __VA_ARGS__))
#define MQ_JSON_FE_113(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_112(F, T, __VA_ARGS__))
#define MQ_JSON_FE_114(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_113(F, T, __VA_ARGS__))
#define MQ_JSON_FE_115(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_114(F, T, __VA_ARGS__))
#define MQ_JSON_FE_116(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_115(F, T, __VA_ARGS__))
#define MQ_JSON_FE_117(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_116(F, T, __VA_ARGS__))
#define MQ_JSON_FE_118(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_117(F, T, __VA_ARGS__))
#define MQ_JSON_FE_119(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_118(F, T, __VA_ARGS__))
#define MQ_JSON_FE_120(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_119(F, T, __VA_ARGS__))
#define MQ_JSON_FE_121(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_120(F, T, __VA_ARGS__))
#define MQ_JSON_FE_122(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_121(F, T, __VA_ARGS__))
#define MQ_JSON_FE_123(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_122(F, T, __VA_ARGS__))
#define MQ_JSON_FE_124(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_123(F, T, __VA_ARGS__))
#define MQ_JSON_FE_125(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_124(F, T, __VA_ARGS__))
#define MQ_JSON_FE_126(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_125(F, T, __VA_ARGS__))
#define MQ_JSON_FE_127(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_126(F, T, __VA_ARGS__))
// Longest list supported. A higher limit needs further macros here, and as many added parameters
// in MQ_JSON_NTH_ and numbers in MQ_JSON_COUNT_; the three have to grow together.
#define MQ_JSON_FE_128(F, T, x, ...) F(T, x) MQ_JSON_EXPAND_(MQ_JSON_FE_127(F, T, __VA_ARGS__))
// Applies F(T, field) to every field name.
#define MQ_JSON_FOR_EACH_(F, T, ...) \
  MQ_JSON_EXPAND_(MQ_JSON_CAT_(MQ_JSON_FE_, MQ_JSON_COUNT_(__VA_ARGS__))(F, T, __VA_ARGS__))

// Relies on the names self and visit from the functions generated below. The JSON key is the
// spelling of the member, so renaming a member also renames its key, and older text then no longer
// fills it. The semicolon belongs here because the chain puts nothing between the fields.
#define MQ_JSON_VISIT_FIELD_(T, field) visit(#field, self.field);
// The comma after the last name is allowed inside the braces of the array initialiser.
#define MQ_JSON_NAME_FIELD_(T, field) #field,

// Declares the JSON fields of a record type, in order. Use at namespace scope, in the record's
// namespace, after its definition. Defines MqJsonVisit (found by argument-dependent lookup) and
// MqJsonFieldNames.
#define MQ_JSON_RECORD(Type, ...)                                                       \
  template <class MqVisitor>                                                            \
  inline void MqJsonVisit(Type& self, MqVisitor&& visit) {                              \
    MQ_JSON_FOR_EACH_(MQ_JSON_VISIT_FIELD_, Type, __VA_ARGS__)                          \
  }                                                                                     \
  template <class MqVisitor>                                                            \
  inline void MqJsonVisit(const Type& self, MqVisitor&& visit) {                        \
    MQ_JSON_FOR_EACH_(MQ_JSON_VISIT_FIELD_, Type, __VA_ARGS__)                          \
  }                                                                                     \
  inline constexpr auto MqJsonFieldNames(const Type*) {                                 \
    return std::array<const char*, MQ_JSON_COUNT_(__VA_ARGS__)>{                        \
        {MQ_JSON_FOR_EACH_(MQ_JSON_NAME_FIELD_, Type, __VA_ARGS__)}};                   \
  }

namespace mq::json {
// The field names a record declared, in order.
template <class T>
constexpr auto FieldNames() {
  // The null pointer is never followed. Its type alone selects the right overload, so no object of
  // T has to exist and the names are available at compile time.
  return MqJsonFieldNames(static_cast<const T*>(nullptr));
}
}  // namespace mq::json
