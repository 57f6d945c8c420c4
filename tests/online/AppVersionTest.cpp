// The latest-version check: versions compared by rank, and answers that are not versions.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "online/AppVersionUtility.h"

namespace mirquenta {
namespace {

// A row pairs a reported latest version with a running one. The expected value is true when
// running ranks equal or higher, false when it ranks lower, and nullopt when latest does not read
// as a version.
struct VersionCase {
  std::string name, latest, running;
  std::optional<bool> expected;
  // GoogleTest finds this friend through its argument type and prints the case name in place of
  // the raw bytes.
  friend void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }
};

class AppVersionTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(AppVersionTest, ComparesByRank) {
  EXPECT_EQ(AppVersionUtility::IsLatestVersion(GetParam().latest, GetParam().running), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppVersionTest,
    ::testing::Values(VersionCase{"Same", "1.2.3", "1.2.3", true},
                      VersionCase{"NewerMajorWithSmallerMinor", "1.5.3", "2.0.0", true},
                      VersionCase{"NewerMinorWithSmallerPatch", "1.2.9", "1.3.0", true},
                      VersionCase{"NewerPatchPastNine", "1.2.9", "1.2.10", true},
                      VersionCase{"OlderPatch", "1.2.4", "1.2.3", false},
                      VersionCase{"OlderMajor", "2.0.0", "1.9.9", false},
                      VersionCase{"TrailingLineEndAndSpaces", " 1.2.3 \r\n", "1.2.3", true},
                      VersionCase{"LeadingPlusSign", "+1.2.3", "1.2.3", true},
                      VersionCase{"PiecesAfterTheThirdIgnored", "1.2.3.99", "1.2.3", true},
                      VersionCase{"TwoPiecesIsNoVersion", "1.2", "1.2.3", std::nullopt},
                      VersionCase{"HtmlPageIsNoVersion", "<html>not found</html>", "1.2.3", std::nullopt},
                      VersionCase{"EmptyIsNoVersion", "", "1.2.3", std::nullopt},
                      VersionCase{"LettersInAPiece", "1.2a.3", "1.2.3", std::nullopt},
                      VersionCase{"HugeNumberIsNoVersion", "1.99999999999999999999999.0", "1.2.3", std::nullopt}),
    [](const auto& info) { return info.param.name; });

// The running version is not passed here, so both bounds hold for any build from 0.0.0 up to below
// 999.0.0.
TEST(AppVersion, TheRunningBuildIsLatestAgainstItsOwnVersion) {
  EXPECT_EQ(AppVersionUtility::IsLatestVersion("0.0.0"), std::optional<bool>(true));
  EXPECT_EQ(AppVersionUtility::IsLatestVersion("999.0.0"), std::optional<bool>(false));
}

}  // namespace
}  // namespace mirquenta
