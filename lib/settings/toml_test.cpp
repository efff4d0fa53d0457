// The inputs that needed the work-arounds in settings/toml.h. Each is a parse
// error: without them the assertion build aborts on the first three, and the
// undefined-behaviour sanitizer stops on the others.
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
  };
  for (const auto& c : cases) {
    EXPECT_THROW((void)toml::parse(c.doc), toml::parse_error) << c.what;
  }
}

}  // namespace
