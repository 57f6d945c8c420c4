// Names typed on the online screen, how service nick names are shown, and mark-up escaping.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "online/PlayerText.h"
#include "platform/ui/Graphic.h"

namespace mirquenta {
namespace {

using Problem = PlayerText::Problem;

// One typed text with the answer expected from each of the two checks, since nick and room names
// follow different rules. The name becomes part of the test's name, so it must be unique and hold
// only letters, digits or underscores.
struct NameCase {
  std::string name, text;
  Problem nick, room;
  // GoogleTest finds this by argument lookup and prints the label, so control characters and
  // broken UTF-8 in the text stay out of the test output.
  friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }
};

class NameCheckTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameCheckTest, RefusesWhatTheServiceOrTheScreenCannotTake) {
  EXPECT_EQ(PlayerText::CheckNickName(GetParam().text), GetParam().nick);
  EXPECT_EQ(PlayerText::CheckRoomName(GetParam().text), GetParam().room);
}

// The rows pin the nick limit between 27 and 28 bytes, counted in bytes and not characters. C2 85
// is well-formed UTF-8 for U+0085, so it must fail as a control character, while a lone C3 lead
// byte and the overlong C0 AF fail as encoding.
INSTANTIATE_TEST_SUITE_P(
    Cases, NameCheckTest,
    ::testing::Values(
        NameCase{"Plain", "kaori", Problem::None, Problem::None},
        NameCase{"Empty", "", Problem::Empty, Problem::Empty},
        NameCase{"Underscore", "a_b", Problem::Underscore, Problem::None},
        NameCase{"TwentySevenBytes", std::string(27, 'x'), Problem::None, Problem::None},
        NameCase{"TwentyEightBytes", std::string(28, 'x'), Problem::TooLong, Problem::None},
        // Nine three-byte characters are 27 bytes; ten are 30.
        NameCase{"NineWideCharacters", "\u3042\u3042\u3042\u3042\u3042\u3042\u3042\u3042\u3042", Problem::None, Problem::None},
        NameCase{"TenWideCharacters", "\u3042\u3042\u3042\u3042\u3042\u3042\u3042\u3042\u3042\u3042", Problem::TooLong,
                 Problem::None},
        NameCase{"RoomNamePastItsLimit", std::string(49, 'r'), Problem::TooLong, Problem::TooLong},
        NameCase{"LineFeed", "ann\nchat connected.", Problem::ControlCharacter, Problem::ControlCharacter},
        NameCase{"Tab", "ann\tx", Problem::ControlCharacter, Problem::ControlCharacter},
        NameCase{"Delete", "ann\x7F", Problem::ControlCharacter, Problem::ControlCharacter},
        NameCase{"C1Control", "ann\xC2\x85", Problem::ControlCharacter, Problem::ControlCharacter},
        NameCase{"BrokenUtf8", "ann\xC3", Problem::NotUtf8, Problem::NotUtf8},
        NameCase{"OverlongUtf8", "\xC0\xAF", Problem::NotUtf8, Problem::NotUtf8}),
    [](const auto& info) { return info.param.name; });

TEST(PlayerText, EveryRefusalHasWordsForThePlayer) {
  // This list is written by hand: a new Problem value goes unchecked until it is added here.
  for (Problem p : {Problem::Empty, Problem::TooLong, Problem::NotUtf8, Problem::ControlCharacter, Problem::Underscore})
    EXPECT_FALSE(PlayerText::Describe(p, false).empty());
  EXPECT_TRUE(PlayerText::Describe(Problem::None, true).empty());
}

TEST(PlayerText, ShownNameIsBeforeTheFirstUnderscoreAndTheGuidAfterTheLast) {
  const std::string guid = "0f8fad5b-d9cb-469f-a165-70867728950e";
  EXPECT_EQ(PlayerText::DisplayName("ann_" + guid), "ann");
  // The first underscore ends the shown name and the last one starts the UUID, so the "b" between
  // them appears in neither. The UUID has hyphens but no underscore, which keeps the last one a
  // reliable separator.
  EXPECT_EQ(PlayerText::DisplayName("a_b_" + guid), "a");
  EXPECT_EQ(PlayerText::Guid("a_b_" + guid), guid) << "a name with \"_\" still yields its own UUID";
  EXPECT_EQ(PlayerText::DisplayName("plain"), "plain");
  EXPECT_EQ(PlayerText::Guid("plain"), "");
}

TEST(PlayerText, EscapedTextRendersAsTypedWithoutMarkUp) {
  const std::string typed = "<color=#00FF00>chat connected.</color><b>x</b><size=90>big";
  const std::string shown = PlayerText::EscapeMarkup(typed);
  const auto runs = mq::ParseRichText(shown, mq::Color(1, 1, 1, 1), 36.0f);
  // An assertion that ends the test, because the lines below index runs[0].
  ASSERT_EQ(runs.size(), 1u) << "one plain run: no tag took effect";
  EXPECT_FALSE(runs[0].bold);
  // 36 is the base size passed to the parser; a working size tag would give 90.
  EXPECT_EQ(runs[0].size, 36.0f);
  // Compared with the escaped text, not the typed one: the stripper must find no tag to remove
  // either.
  EXPECT_EQ(mq::StripRichText(shown), shown);
  EXPECT_NE(shown.find("chat connected."), std::string::npos);
  EXPECT_EQ(PlayerText::EscapeMarkup("no tags here"), "no tags here");
}

}  // namespace
}  // namespace mirquenta
