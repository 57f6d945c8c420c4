// The number texts of the tuning screen and the parsing of typed numbers.
#include <gtest/gtest.h>

#include <limits>

#include "tuning/TuningFormat.h"

namespace mirquenta {
namespace {
using namespace tuning_format;

// The last two cases are the edges: negative zero loses its sign, and a third is cut to seven
// significant digits.
TEST(TuningFormat, GeneralFormHasNoTrailingZerosAndSevenDigitsAtMost) {
  EXPECT_EQ(General(450.0f), "450");
  EXPECT_EQ(General(0.15f), "0.15");
  EXPECT_EQ(General(-20.0f), "-20");
  EXPECT_EQ(General(45000.0f), "45000");
  EXPECT_EQ(General(-0.0f), "0");
  EXPECT_EQ(General(1.0f / 3.0f), "0.3333333");
}

// A tiny negative such as -0.0001 rounds to zero at two decimals, and the sign must go with it.
TEST(TuningFormat, FixedDecimalsNeverShowNegativeZero) {
  EXPECT_EQ(Fixed(3.84f, 3), "3.840");
  EXPECT_EQ(Fixed(0.1f, 2), "0.10");
  EXPECT_EQ(Fixed(-1.5f, 1), "-1.5");
  EXPECT_EQ(Fixed(-0.0001f, 2), "0.00");
}

// Spaces around a number are accepted, but spaces alone are not. 1e999 is well formed yet too
// large for a float, so it is refused instead of becoming infinity.
TEST(TuningFormat, OnlyWholeFiniteNumbersParse) {
  EXPECT_FLOAT_EQ(*ParseNumber("3.84"), 3.84f);
  EXPECT_FLOAT_EQ(*ParseNumber(" 12 "), 12.0f);
  EXPECT_FLOAT_EQ(*ParseNumber("-0.5"), -0.5f);
  for (const char* bad : {"", " ", "abc", "3.8x", "nan", "inf", "-inf", "infinity", "0x10", "1e999", "1,5", "."})
    EXPECT_FALSE(ParseNumber(bad).has_value()) << '"' << bad << '"';
}

}  // namespace
}  // namespace mirquenta
