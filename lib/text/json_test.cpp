/*
 * Checks the JSON escapes against a table of exact outputs, then checks on long repeated inputs
 * that appending leaves earlier text in place and agrees with the function that returns a new
 * string.
 */
#include "text/json.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(JsonString, EscapesForSafeEmbedding) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"orders-db", "\"orders-db\""},
      {"", "\"\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\n\r\t", "\"\\n\\r\\t\""},
      {std::string("\x00\x08\x0c\x1b\x1f", 5), "\"\\u0000\\u0008\\u000c\\u001b\\u001f\""},
      {"<a>&", "\"\\u003ca\\u003e\\u0026\""},
      {"\xE2\x80\xA8\xE2\x80\xA9", "\"\\u2028\\u2029\""},
      {"\x7f", "\"\x7f\""},
      {"K\xC3\xB6ln \xE6\x9D\xB1", "\"K\xC3\xB6ln \xE6\x9D\xB1\""},
      {"a\xFF\xC3", "\"a\\ufffd\\ufffd\""},
  };
  for (const Case& c : cases) EXPECT_EQ(text::jsonString(c.in), c.out) << c.in;
}

// The inputs that grow most, each escape at its longest for its bytes.
TEST(JsonString, AppendKeysWhatWasThereAndAddsTheString) {
  // Growth per unit differs: "<" goes from 1 byte to 6, U+2028 from 3 to 6, the quote from 1 to 2,
  // and "a" stays at 1. A thousand "<" thus give 6002 bytes with the quotes.
  const std::string runs[] = {"<", "\x01", "\xFF", "\xE2\x80\xA8", "\"", "a"};
  for (const std::string& unit : runs) {
    std::string in;
    for (int i = 0; i < 1000; ++i) in += unit;
    std::string out = "key: ";
    text::appendJsonString(out, in);
    EXPECT_EQ(out, "key: " + text::jsonString(in)) << unit;
  }
}

}  // namespace
