#include "text/utf8.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8, DecodesWellFormedAndRejectsMalformed) {
  struct Case {
    std::string in;
    char32_t cp;
    size_t len;
    bool valid;
  } cases[] = {
      {"A", U'A', 1, true},
      {"\xC3\xA9", 0xE9, 2, true},
      {"\xE2\x82\xAC", 0x20AC, 3, true},
      {"\xF0\x9F\x98\x80", 0x1F600, 4, true},
      // malformed: each gives one invalid byte
      {"\x80", 0xFFFD, 1, false},              // lone continuation
      {"\xC0\xAF", 0xFFFD, 1, false},          // overlong
      {"\xE0\x80\xAF", 0xFFFD, 1, false},      // overlong
      {"\xED\xA0\x80", 0xFFFD, 1, false},      // surrogate
      {"\xF4\x90\x80\x80", 0xFFFD, 1, false},  // above U+10FFFF
      {"\xE2\x82", 0xFFFD, 1, false},          // truncated
      {"\xFF", 0xFFFD, 1, false},
  };
  for (const Case& c : cases) {
    text::Decoded d = text::decode(c.in, 0);
    EXPECT_EQ(d.cp, c.cp) << c.in;
    EXPECT_EQ(d.len, c.len) << c.in;
    EXPECT_EQ(d.valid, c.valid) << c.in;
  }
}

TEST(Utf8, EncodeRoundTripsAndCounts) {
  std::string s;
  for (char32_t cp : {U'a', char32_t(0xE9), char32_t(0x20AC), char32_t(0x1F600)})
    text::appendUtf8(s, cp);
  EXPECT_EQ(s, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_TRUE(text::isValidUtf8(s));
  EXPECT_EQ(text::codePointCount(s), 4u);
  EXPECT_FALSE(text::isValidUtf8("ok\xFF"));
  EXPECT_EQ(text::codePointCount("ok\xFF\xFE"), 4u);
}

TEST(Utf8, TypedTextReplacesInvalidBytesAndLeavesOutControls) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  } cases[] = {
      {"plain", "db1.example", "db1.example"},
      {"spaces are kept, not trimmed", "  a b  ", "  a b  "},
      {"non-ASCII",
       "Gr\xC3\xBC\xC3\x9F"
       "e \xE6\x97\xA5\xF0\x9F\x98\x80",
       "Gr\xC3\xBC\xC3\x9F"
       "e \xE6\x97\xA5\xF0\x9F\x98\x80"},
      // no-break space, soft hyphen, zero-width joiner: not controls
      {"format characters and other spaces",
       "a\xC2\xA0"
       "b\xC2\xAD"
       "c\xE2\x80\x8D"
       "d",
       "a\xC2\xA0"
       "b\xC2\xAD"
       "c\xE2\x80\x8D"
       "d"},
      {"C0 and DEL",
       std::string("a\0b\tc\x1b"
                   "d\x7f"
                   "e\x01",
                   10),
       "abcde"},
      {"C1 (U+0080 to U+009F)",
       "a\xC2\x80"
       "b\xC2\x9F"
       "c",
       "abc"},
      {"each invalid byte is one U+FFFD",
       "a\xFF"
       "b\xC3",
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD"},
      {"the byte after an invalid one is kept",
       "\xE2\x82"
       "c",
       "\xEF\xBF\xBD\xEF\xBF\xBD"
       "c"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text::typedText(c.in), c.out) << c.name;
  }
}

}  // namespace
