#include "text/quote.h"

#include <gtest/gtest.h>

namespace {

TEST(Quote, EscapesLikeMessagesNeed) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "\"plain\""},
      {"", "\"\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\a\b\f\n\r\t\v", "\"\\a\\b\\f\\n\\r\\t\\v\""},
      {std::string("\x01\x1b", 2), "\"\\x01\\x1b\""},
      {"\x7f", "\"\\x7f\""},
      {"caf\xC3\xA9 \xE3\x83\x84", "\"caf\xC3\xA9 \xE3\x83\x84\""},
      {"\xE2\x80\x8B", "\"\\u200b\""},          // zero width space: a format character
      {"\xC2\xA0", "\"\\u00a0\""},              // no-break space: a separator
      {"\xEE\x80\x80", "\"\\ue000\""},          // private use
      {"e\xCC\x81 ", "\"e\xCC\x81 \""},         // a combining mark and the space are printable
      {"\xF3\xA0\x80\x81", "\"\\U000e0001\""},  // language tag
      {"a\xFF", "\"a\\xff\""},
  };
  for (const Case& c : cases) EXPECT_EQ(text::quote(c.in), c.out) << c.in;
  EXPECT_EQ(text::quote("\x7f", {'"', true}), "\"\\u007f\"");
}

TEST(Quote, SingleCharacterUsesSingleQuotes) {
  EXPECT_EQ(text::quoteChar("x"), "'x'");
  EXPECT_EQ(text::quoteChar("'"), "'\\''");
  EXPECT_EQ(text::quoteChar("\""), "'\"'");
}

TEST(Quote, ListBackquotesWhereItCan) {
  EXPECT_EQ(text::quoteList({"foo", "bar"}), "[`foo` `bar`]");
  EXPECT_EQ(text::quoteList({}), "[]");
  EXPECT_EQ(text::quoteList({"a b", "t\tab"}), "[`a b` `t\tab`]");
  EXPECT_EQ(text::quoteList({"back`tick", "new\nline", "bad\xFF"}),
            "[\"back`tick\" \"new\\nline\" \"bad\\xff\"]");
  // C1 controls (here CSI, U+009B) are control characters too: a terminal may act on them.
  EXPECT_EQ(text::quoteList({"c\xC2\x9B"
                             "1m",
                             "del\x7F"}),
            "[\"c\\u009b1m\" \"del\\x7f\"]");
}

}  // namespace
