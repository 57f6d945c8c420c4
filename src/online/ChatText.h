#pragma once
// What the room chat shows of a text that came from a player (a message, a sender's name): the
// chat's texts render colour mark-up and lay out on one line per entry, so nothing a player sent
// may carry tags, break lines, turn the writing direction round or hold bytes that are not text.
#include <string>
#include <string_view>

namespace mirquenta {

struct ChatText {
  ChatText() = delete;

  // `text` ready to be shown: control characters (C0, DEL, C1, the line and paragraph
  // separators) become spaces, direction overrides, embeddings and isolates are left out,
  // malformed UTF-8 becomes U+FFFD, and mark-up is escaped (PlayerText::EscapeMarkup).
  static std::string Shown(std::string_view text);
};

}  // namespace mirquenta
