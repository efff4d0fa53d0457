/*
 * Checks how settings values turn into text and how dotted paths address nested tables. The first
 * three tests compare toText and floatText with expected strings and parse floatText's output back
 * to the same double. The other two build a table through setPath, read it with findPath and
 * collectKeys, and try the key helpers alone. Each test makes its own data.
 */
#include "settings/value.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

namespace settings {
namespace {

// The largest unsigned value would come out as 18446744073709551616 if it passed through a double,
// so integers need their own route to text. Null, lists and tables all give empty text.
TEST(Value, TextForms) {
  struct {
    Value v;
    const char* want;
  } cases[] = {
      {Value("info"), "info"},
      {Value(Null{}), ""},
      {Value(true), "true"},
      {Value(false), "false"},
      {Value(std::int64_t{3}), "3"},
      {Value(std::int64_t{-42}), "-42"},
      {Value(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {Value(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
      {Value(0.1), "0.1"},
      {Value(1e21), "1000000000000000000000"},
      {Value(1e-7), "0.0000001"},
      {Value(-2.5), "-2.5"},
      {Value(3.0), "3"},
      {Value(-0.0), "-0"},
      {Value(123456.789), "123456.789"},
      {Value(std::numeric_limits<double>::infinity()), "inf"},
      {Value(-std::numeric_limits<double>::infinity()), "-inf"},
      {Value(std::numeric_limits<double>::quiet_NaN()), "nan"},
      {Value(List{Value("a")}), ""},
      {Value(Table{{"a", Value("b")}}), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(toText(c.v), c.want);
}

// `digits` followed by `zeros` zeros.
std::string withZeros(const char* digits, size_t zeros) {
  std::string s(digits);
  s.append(zeros, '0');
  return s;
}

// The largest double has 17 shortest digits and 292 zeros, 309 digits in all; the smallest puts
// its 5 in decimal place 324. 9007199254740993 is 2^53 + 1, which no double holds, so the literal
// is already 9007199254740992.
TEST(Value, FloatTextIsTheShortestDigitsWrittenOut) {
  // The shortest digits that read back, then written without an exponent:
  // 1e23 is 99999999999999991611392 exactly, yet "1" and 23 zeros reads back.
  struct {
    double d;
    std::string want;
  } cases[] = {
      {1e23, withZeros("1", 23)},
      {3e25, withZeros("3", 25)},
      {1e100, withZeros("1", 100)},
      {-1e23, withZeros("-1", 23)},
      {1.7976931348623157e308, withZeros("17976931348623157", 292)},
      {6.02214076e23, withZeros("602214076", 15)},
      {1e22, withZeros("1", 22)},
      {1e21, withZeros("1", 21)},
      {9007199254740993.0, "9007199254740992"},
      {123456.789, "123456.789"},
      {0.1, "0.1"},
      {1e-7, "0.0000001"},
      {1.5e-10, "0.00000000015"},
      {5e-324, withZeros("0.", 323) + "5"},
      {3.0, "3"},
      {0.0, "0"},
      {-0.0, "-0"},
  };
  for (const auto& c : cases) EXPECT_EQ(floatText(c.d), c.want) << c.want;
}

TEST(Value, FloatTextReadsBackWithoutExponent) {
  for (double d : {5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, 1.0 / 3, 0.3,
                   6.02214076e23, -1e-10}) {
    std::string s = floatText(d);
    EXPECT_EQ(s.find_first_of("eE"), std::string::npos) << s;
    // Exact equality, with no tolerance: the text must carry enough digits to name this very
    // double.
    EXPECT_EQ(std::strtod(s.c_str(), nullptr), d) << s;
  }
}

TEST(Value, PathsStepThroughNestedTables) {
  Table t;
  setPath(t, {"a", "b"}, Value("x"));
  setPath(t, {"a", "c"}, Value("y"));
  setPath(t, {"top"}, Value(true));
  EXPECT_EQ(toText(*findPath(t, "a.b")), "x");
  EXPECT_EQ(toText(*findPath(t, "a.c")), "y");
  EXPECT_NE(findPath(t, "a")->table(), nullptr);
  EXPECT_EQ(findPath(t, "a.missing"), nullptr);
  EXPECT_EQ(findPath(t, "top.below"), nullptr);  // a leaf has nothing below it
  setPath(t, {"top", "below"}, Value("z"));      // ...until a table replaces it
  EXPECT_EQ(toText(*findPath(t, "top.below")), "z");

  std::vector<std::string> keys;
  collectKeys(t, "", keys);
  // Only leaves are listed, under their full dotted names: "a" is absent, and so is "top", which
  // became a table above.
  EXPECT_EQ(keys, (std::vector<std::string>{"a.b", "a.c", "top.below"}));
}

TEST(Value, KeyCase) {
  EXPECT_EQ(foldKey("LogLevel.Inner_X"), "loglevel.inner_x");
  EXPECT_EQ(upperKey("loglevel"), "LOGLEVEL");
  EXPECT_EQ(foldKey("\xc3\x89t\xc3\xa9"), "\xc3\x89t\xc3\xa9");  // only ASCII folds
  // An empty step between two dots is kept, so "a..b" differs from "a.b".
  EXPECT_EQ(splitPath("a..b"), (std::vector<std::string>{"a", "", "b"}));
}

}  // namespace
}  // namespace settings
