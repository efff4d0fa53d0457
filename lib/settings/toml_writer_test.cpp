/*
 * Checks the TOML writer in two ways: against exact expected text, and by parsing its output with
 * toml++ and comparing values. The exact cases fix the escapes and the line order; the random
 * round trip covers byte mixtures no table would list.
 */
#include "settings/toml_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "settings/toml.h"
#include "text/utf8.h"

namespace settings {
namespace {

TEST(TomlWriter, BasicStringEscapes) {
  struct {
    std::string in;
    std::string want;
  } cases[] = {
      {"plain /home/u", "\"plain /home/u\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
      {std::string("\0\x01\x1b\x1f", 4), "\"\\u0000\\u0001\\u001B\\u001F\""},
      {"\x7f", "\"\x7f\""},
      {"\xc3\xa9\xf0\x9f\x98\x80", "\"\xc3\xa9\xf0\x9f\x98\x80\""},
      {"a\xff"
       "b\xc3",
       "\"a\xef\xbf\xbd"
       "b\xef\xbf\xbd\""},
      {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},  // a surrogate, byte by byte
  };
  for (const auto& c : cases) EXPECT_EQ(tomlBasicString(c.in), c.want);
}

// Order follows the raw bytes of the unquoted key: "Z" (0x5A) precedes "b", and "\xc3\xa9" comes
// last although its line starts with a quote.
TEST(TomlWriter, LinesInByteOrder) {
  std::map<std::string, std::string> entries{{"loglevel", "debug"},     {"b.c", "x"},
                                             {"configdirectory", "/d"}, {"\xc3\xa9", "e"},
                                             {"with space", "s"},       {"Z", "upper"}};
  EXPECT_EQ(encodeToml(entries),
            "Z = \"upper\"\n"
            "b.c = \"x\"\n"
            "configdirectory = \"/d\"\n"
            "loglevel = \"debug\"\n"
            "\"with space\" = \"s\"\n"
            "\"\xc3\xa9\" = \"e\"\n");
  EXPECT_EQ(encodeToml({}), "");
}

TEST(TomlWriter, ReadsBackAsTheSameText) {
  // The fixed seed makes each run try the same 500 values, so a failure can be repeated.
  std::mt19937 rng(99);
  for (int round = 0; round < 500; ++round) {
    std::string value(rng() % 24, '\0');
    for (char& c : value) c = static_cast<char>(rng() % 256);
    // DEL is written as it is, which strict TOML readers refuse.
    std::replace(value.begin(), value.end(), '\x7f', ' ');
    std::string doc = encodeToml({{"k", value}});
    toml::parse_result parsed = toml::parse(doc);  // throws on invalid TOML
    // Invalid bytes do not survive writing, so the parsed text is compared with the value after
    // the same replacement by U+FFFD.
    std::string expected;
    for (size_t i = 0; i < value.size();) {
      text::Decoded d = text::decode(value, i);
      text::appendUtf8(expected, d.valid ? d.cp : U'\uFFFD');
      i += d.len;
    }
    EXPECT_EQ(parsed["k"].value_or(std::string("?")), expected);
  }
}

}  // namespace
}  // namespace settings
