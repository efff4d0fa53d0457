// The inputs that needed the work-arounds in settings/toml.h. The malformed
// ones are parse errors: without the work-arounds the assertion build aborts
// on the first three, and the undefined-behaviour sanitizer stops on the
// next two; the rest are refused with the white space test made ASCII only,
// as they were before. A value after a line-ending backslash keeps its
// non-ASCII white space.
#include "settings/toml.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

TEST(TomlHeader, InputsThatNeededTheWorkAroundsAreParseErrors) {
  const struct {
    const char* what;
    std::string_view doc;
  } cases[] = {
      {"a table name starting with a character no key starts with", "[=]\n"},
      {"an array of tables named so", "[[\xC3\xA9]]\n"},
      {"an array closed by a brace", "a = [}]\n"},
      {"U+00A1 where white space may stand", "a = 1\n\xC2\xA1 = 2\n"},
      {"U+0499 there", "a =\xD2\x99 1\n"},
      // Non-ASCII white space is no white space outside strings either.
      {"U+00A0 after \"=\"", "a =\xC2\xA0 1\n"},
      {"U+3000 after a value", "a = 1\xE3\x80\x80\n"},
      {"U+2000 after a key", "a\xE2\x80\x80= 1\n"},
      {"U+FEFF in a table header", "[t\xEF\xBB\xBF]\n"},
      {"U+200B in an array", "a = [1,\xE2\x80\x8B 2]\n"},
      {"U+00A0 after a backslash", "a = \"\"\"\\ \xC2\xA0\nx\"\"\"\n"},
  };
  for (const auto& c : cases) {
    EXPECT_THROW((void)toml::parse(c.doc), toml::parse_error) << c.what;
  }
}

// A backslash at the end of a line in a multi-line basic string trims the
// spaces, tabs and line breaks after it, and nothing else.
TEST(TomlHeader, ALineEndingBackslashTrimsOnlySpacesTabsAndLineBreaks) {
  const struct {
    std::string_view doc;
    std::string_view value;
  } cases[] = {
      {"a = \"\"\"\\\n \t\r\n\n  x\"\"\"", "x"},
      {"a = \"\"\"\\\n\xC2\xA0x\"\"\"", "\xC2\xA0x"},            // U+00A0
      {"a = \"\"\"\\\n  \xE2\x80\x80\"\"\"", "\xE2\x80\x80"},    // U+2000
      {"a = \"\"\"\\\n\xE3\x80\x80 x\"\"\"", "\xE3\x80\x80 x"},  // U+3000
      {"a = \"\"\"\\\n\xEF\xBB\xBF\"\"\"", "\xEF\xBB\xBF"},      // U+FEFF
      {"a = \"\"\"\\\n\t\xE2\x80\x8B\"\"\"", "\xE2\x80\x8B"},    // U+200B
  };
  for (const auto& c : cases) {
    toml::table t = toml::parse(c.doc);
    EXPECT_EQ(t["a"].value_or(std::string_view("missing")), c.value) << c.doc;
  }
}

}  // namespace
