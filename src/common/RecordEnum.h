#pragma once
// Enumerations of stored and transmitted records. Each is a 32-bit enumeration declared from a
// member list X(name, value) with MQ_DEFINE_RECORD_ENUM; its integer values are what is stored
// and sent, so they are fixed. For every such enumeration E there are:
//   ToString(E)          the member name ("" for a value that names no member),
//   IsDefined(E)         whether the value names a member,
//   kAll<E>              every member in declaration order (std::array),
//   ToInt(E) / FromInt   conversions to and from the stored integer.
#include <array>
#include <cstdint>
#include <string_view>

#define MQ_ENUM_MEMBER_(name, value) name = value,
#define MQ_ENUM_CASE_(name, value) \
  case value:                      \
    return #name;
#define MQ_ENUM_COUNT_(name, value) +1
#define MQ_ENUM_LIST_ITEM_(name, value) name,

// Declares enum class E : int32_t and its helpers from a member list.
#define MQ_DEFINE_RECORD_ENUM(E, MEMBERS)                                             \
  enum class E : std::int32_t { MEMBERS(MQ_ENUM_MEMBER_) };                           \
  constexpr std::string_view ToString(E value) {                                      \
    switch (static_cast<std::int32_t>(value)) {                                       \
      MEMBERS(MQ_ENUM_CASE_)                                                          \
      default:                                                                        \
        return {};                                                                    \
    }                                                                                 \
  }                                                                                   \
  constexpr bool IsDefined(E value) { return !ToString(value).empty(); }              \
  template <>                                                                         \
  struct EnumMembers<E> {                                                             \
    using enum E;                                                                     \
    static constexpr std::array<E, 0 MEMBERS(MQ_ENUM_COUNT_)> all{                    \
        {MEMBERS(MQ_ENUM_LIST_ITEM_)}};                                               \
  };

namespace mirquenta {

template <class E>
struct EnumMembers;

// Every member of E in declaration order.
template <class E>
inline constexpr const auto& kAll = EnumMembers<E>::all;

template <class E>
constexpr std::int32_t ToInt(E value) {
  return static_cast<std::int32_t>(value);
}
template <class E>
constexpr E FromInt(std::int32_t value) {
  return static_cast<E>(value);
}

}  // namespace mirquenta
