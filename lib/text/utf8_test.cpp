#include "text/utf8.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8, DecodesWellFormedAndRejectsMalformed) {
  struct Case {
    std::string in;
    char32_t cp;
    size_t len;
    bool valid;
    bool cut = false;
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
      {"\xFF", 0xFFFD, 1, false},
      {"\xC1\xBF", 0xFFFD, 1, false},          // overlong two-byte form
      {"\xF0\x8F\xBF\xBF", 0xFFFD, 1, false},  // overlong four-byte form
      {"\xE2\x28\xA1", 0xFFFD, 1, false},      // a continuation byte missing
      // a well-formed start that the text ends inside: cut short
      {"\xE2\x82", 0xFFFD, 1, false, true},
      {"\xC3", 0xFFFD, 1, false, true},
      {"\xF0\x9F\x98", 0xFFFD, 1, false, true},
      {"\xF4\x8F", 0xFFFD, 1, false, true},
      // a start that no more bytes can make well-formed: not cut short
      {"\xE0\x80", 0xFFFD, 1, false},  // overlong from its second byte
      {"\xED\xA0", 0xFFFD, 1, false},  // a surrogate
      {"\xF4\x90", 0xFFFD, 1, false},  // above U+10FFFF
      {"\xF5", 0xFFFD, 1, false},
  };
  for (const Case& c : cases) {
    text::Decoded d = text::decode(c.in, 0);
    EXPECT_EQ(d.cp, c.cp) << testing::PrintToString(c.in);
    EXPECT_EQ(d.len, c.len) << testing::PrintToString(c.in);
    EXPECT_EQ(d.valid, c.valid) << testing::PrintToString(c.in);
    EXPECT_EQ(d.cut, c.cut) << testing::PrintToString(c.in);
  }
  // Every code point decodes to itself from its UTF-8 form, and every one of
  // its proper starts is cut short.
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::string s;
    text::appendUtf8(s, cp);
    text::Decoded d = text::decode(s, 0);
    ASSERT_TRUE(d.valid && d.cp == cp && d.len == s.size()) << static_cast<unsigned>(cp);
    for (size_t n = 1; n < s.size(); ++n)
      ASSERT_TRUE(text::decode(s.substr(0, n), 0).cut) << static_cast<unsigned>(cp);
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
