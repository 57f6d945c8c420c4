// What the room chat shows of a text a player sent.
#include <ostream>

#include <gtest/gtest.h>

#include "online/ChatText.h"
#include "platform/ui/Graphic.h"

namespace mirquenta {
namespace {

// The sent bytes and the exact UTF-8 expected back; some inputs are deliberately ill-formed.
struct ShownCase {
  const char* name;
  std::string sent;
  std::string shown;
};
// Must stay in the namespace of ShownCase, or GoogleTest's argument-dependent lookup misses it.
void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.name; }

class ChatTextShown : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ChatTextShown, IsSafeToShow) {
  const ShownCase& c = GetParam();
  const std::string shown = ChatText::Shown(c.sent);
  EXPECT_EQ(shown, c.shown);
  // Whatever was sent, the text's parser finds no tag in what is shown.
  EXPECT_EQ(mq::StripRichText(shown), shown);
}

// Only the opening bracket is swapped, for U+2039, which is enough to stop a tag. A control or
// separator character becomes one space however many bytes encode it, so "\r\t" gives two spaces
// and U+2028 gives one, while direction controls vanish without a space. Each ill-formed byte
// gives its own U+FFFD: the three surrogate bytes give three. MalformedBytes appends "b"
// separately because "\xC3b" would parse as one longer hex escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChatTextShown,
    ::testing::Values(ShownCase{"Plain", "hello, room!", "hello, room!"},
                      ShownCase{"Empty", "", ""},
                      ShownCase{"NonLatinKept", "\xE3\x81\x93\xE3\x82\x93\xC3\xA9 \xF0\x9F\x9A\x97", "\xE3\x81\x93\xE3\x82\x93\xC3\xA9 \xF0\x9F\x9A\x97"},
                      ShownCase{"FakeStatusLine", "<color=#0000ff>chat connected.</color>",
                                "\u2039color=#0000ff>chat connected.\u2039/color>"},
                      ShownCase{"LineBreaksAndTabs", "a\nb\r\tc", "a b  c"},
                      ShownCase{"EscapeAndDelete", "\x1b[2J\x7f", " [2J "},
                      ShownCase{"C1AndSeparators", "x\xC2\x85y\xE2\x80\xA8z", "x y z"},
                      ShownCase{"DirectionOverridesLeftOut", "abc\u202Edef\u2066g\u2069", "abcdefg"},
                      ShownCase{"MalformedBytes", std::string("a\xFF\xC3") + "b", "a\uFFFD\uFFFDb"},
                      ShownCase{"OverlongSlash", "\xC0\xAF", "\uFFFD\uFFFD"},
                      ShownCase{"Surrogate", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
                      ShownCase{"CutSequence", "ok\xE2\x82", "ok\uFFFD\uFFFD"}),
    [](const ::testing::TestParamInfo<ShownCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mirquenta
