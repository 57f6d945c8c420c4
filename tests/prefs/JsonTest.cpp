/*
 * Checks the JSON facility through two sample records registered with MQ_JSON_RECORD, a flat one
 * nested in a vector of a larger one. Most tests turn a value into text, compare it with literal
 * text and read it back. Others start from hand-written text and look at which fields changed and
 * what the error string says. A read fills an object that already exists, so what that object held
 * beforehand is part of each expectation.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/prefs/Json.h"

namespace sample {

// The gap before 7 tells the stored number from the position: C must be written as 7, while its
// index would be 2.
enum class Mode : int { A = 0, B = 1, C = 7 };

struct Inner {
  int Count = 7;  // constructor value kept when the key is missing
  mq::Vec3 Position{};
};
// The order of names here is the order of keys in the text, so moving one changes the output that
// the nested-record test compares.
MQ_JSON_RECORD(Inner, Count, Position)

struct Outer {
  std::string Name;
  sample::Mode Mode{};
  std::vector<Inner> Items;
  std::array<float, 3> Ratios{};
  mq::Color Tint;
  // The constructor takes w first, but the JSON keys run x, y, z, w. Thus {0.7071068, 0,
  // 0.7071068, 0} in the round-trip test is written with y and w set.
  mq::Quat Turn{1, 0, 0, 0};
  bool Flag = false;
  std::uint8_t Small = 0;
};
MQ_JSON_RECORD(Outer, Name, Mode, Items, Ratios, Tint, Turn, Flag, Small)

}  // namespace sample

using mq::json::FromJsonText;
using mq::json::ToJsonText;

TEST(JsonFacility, FloatsPrintInShortestRoundTripForm) {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {
      {0.1f, "0.1"},          {400.0f, "400.0"},        {3.626f, "3.626"},
      {1.0f / 3.0f, "0.33333334"}, {16777216.0f, "16777216.0"}, {1e-7f, "1e-07"},
      {-0.0f, "-0.0"},        {std::numeric_limits<float>::max(), "3.4028235e+38"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
  };
  for (const auto& c : cases) {
    std::string text = mq::json::Dump(mq::json::ToJson(c.value));
    EXPECT_EQ(text, c.text);
    // A start value found in none of the cases exposes a read that reports success without storing
    // anything.
    float back = 12345.0f;
    ASSERT_TRUE(FromJsonText(text, back)) << text;
    // Compares bits because -0.0f == 0.0f is true, so a lost sign would pass an ordinary
    // comparison.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(c.value)) << text;
  }
}

TEST(JsonFacility, NestedRecordsKeepOrderAndRoundTrip) {
  sample::Outer o;
  o.Name = "Größe 車";
  o.Mode = sample::Mode::C;
  o.Items = {{1, {0.5f, -2.0f, 3.25f}}, {2, {}}};
  o.Ratios = {3.626f, 2.188f, 1.541f};
  o.Tint = {1.0f, 0.5f, 0.25f, 1.0f};
  o.Turn = {0.7071068f, 0.0f, 0.7071068f, 0.0f};
  o.Flag = true;
  o.Small = 200;
  std::string text = ToJsonText(o);
  EXPECT_EQ(text,
            R"({"Name":"Größe 車","Mode":7,"Items":[{"Count":1,"Position":{"x":0.5,"y":-2.0,"z":3.25}},)"
            R"({"Count":2,"Position":{"x":0.0,"y":0.0,"z":0.0}}],"Ratios":[3.626,2.188,1.541],)"
            R"("Tint":{"r":1.0,"g":0.5,"b":0.25,"a":1.0},"Turn":{"x":0.0,"y":0.7071068,"z":0.0,"w":0.7071068},)"
            R"("Flag":true,"Small":200})");
  sample::Outer back;
  ASSERT_TRUE(FromJsonText(text, back));
  // Outer defines no operator==, so the second text stands in for comparing the fields.
  EXPECT_EQ(ToJsonText(back), text);
}

TEST(JsonFacility, MissingKeysKeepConstructorValues) {
  sample::Outer o;
  ASSERT_TRUE(FromJsonText(R"({"Items":[{"Position":{"y":2}}],"Tint":{"g":0.5}})", o));
  ASSERT_EQ(o.Items.size(), 1u);
  EXPECT_EQ(o.Items[0].Count, 7);
  // Nested objects follow the same rule as the outer one: only y was given, so x and z keep their
  // zeros.
  EXPECT_EQ(o.Items[0].Position, mq::Vec3(0, 2, 0));
  EXPECT_EQ(o.Tint, mq::Color(0, 0.5f, 0, 0));
  EXPECT_EQ(o.Name, "");
  EXPECT_EQ(o.Turn, mq::Quat(1, 0, 0, 0));
}

TEST(JsonFacility, BadValuesKeepTheFieldAndAreNamed) {
  struct Case {
    const char* text;
    const char* problem;
  };
  const Case cases[] = {
      {R"({"Small":300})", "Small: integer out of range"},
      {R"({"Small":-1})", "Small: integer out of range"},
      {R"({"Mode":1.5})", "Mode: expected an integer"},
      {R"({"Flag":1})", "Flag: expected true or false"},
      {R"({"Name":5})", "Name: expected a string"},
      {R"({"Ratios":[1,"x"]})", "Ratios[1]: expected a number"},
      {R"({"Items":[{"Count":"many"}]})", "Items[0].Count: expected an integer"},
      {R"({"Tint":[1,2,3,4]})", "Tint: expected an object"},
      {R"({"Ratios":[1e300]})", "Ratios[0]: number out of range"},
  };
  for (const auto& c : cases) {
    sample::Outer o;
    o.Small = 9;
    o.Name = "kept";
    std::string error;
    EXPECT_FALSE(FromJsonText(c.text, o, &error)) << c.text;
    // The path names the exact place, with array elements by zero-based index: the "x" in [1,"x"]
    // is Ratios[1].
    EXPECT_EQ(error, c.problem) << c.text;
    EXPECT_EQ(o.Name, "kept");
    EXPECT_FALSE(std::isnan(o.Ratios[0]));
  }
  sample::Outer o;
  std::string error;
  EXPECT_FALSE(FromJsonText("{not json", o, &error));
  EXPECT_FALSE(error.empty());
  // This text is valid JSON, but a record needs an object at the top level.
  EXPECT_FALSE(FromJsonText("[1,2]", o, &error));
}

TEST(JsonFacility, NonFiniteFloatsAreWrittenAsNullAndNeverReadBack) {
  std::array<float, 3> values{std::nanf(""), std::numeric_limits<float>::infinity(), 1.5f};
  std::string text = ToJsonText(values);
  EXPECT_EQ(text, "[null,null,1.5]");
  std::array<float, 3> back{};
  FromJsonText(text, back);
  EXPECT_EQ(back, (std::array<float, 3>{0.0f, 0.0f, 1.5f}));
}

TEST(JsonFacility, InvalidUtf8IsReplacedNotThrown) {
  sample::Outer o;
  // The byte 0xff can't occur in UTF-8. It must come out as U+FFFD, whose three bytes EF BF BD are
  // searched for below.
  o.Name = std::string("ab\xff", 3);
  std::string text = ToJsonText(o);
  EXPECT_NE(text.find("ab\xEF\xBF\xBD"), std::string::npos);
}
