#pragma once
// Text a player typed (names, room names, chat), as it is checked before it goes to the room
// service and as it is shown. Shown texts render colour mark-up, so whatever a player typed is
// escaped first: only the game's own lines carry mark-up.
#include <cstddef>
#include <string>
#include <string_view>

namespace mirquenta {

struct PlayerText {
  PlayerText() = delete;

  // Bytes of UTF-8 a typed name may take: with "_" and the 36-character UUID it fills the room
  // service's 64-byte nick name exactly.
  static constexpr std::size_t MaxNickNameBytes = 27;
  static constexpr std::size_t MaxRoomNameBytes = 48;

  enum class Problem { None, Empty, TooLong, NotUtf8, ControlCharacter, Underscore };

  static Problem CheckNickName(std::string_view name);
  static Problem CheckRoomName(std::string_view name);
  // The words the online screen shows for a refused name.
  static std::string Describe(Problem problem, bool isRoomName);

  // The shown name of a service nick name: the part before the first "_".
  static std::string DisplayName(std::string_view nickName);
  // The UUID of a service nick name: the part after the last "_" (empty without one).
  static std::string Guid(std::string_view nickName);
  // `text` made safe to show in a text that renders mark-up: every "<" becomes a look-alike
  // that opens no tag.
  static std::string EscapeMarkup(std::string_view text);
};

}  // namespace mirquenta
