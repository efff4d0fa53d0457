/*
 * Checks visibleControls against a table of inputs and exact expected outputs, covering escaped
 * controls as well as text that must come through unchanged.
 */
#include "text/visible.h"

#include <gtest/gtest.h>

namespace {

TEST(VisibleControls, EscapesControlsAndKeepsEverythingElse) {
  struct Case {
    const char* name;
    // These are std::string so that the nul row can give its length and keep the byte after the
    // nul. The \x9b row splits its literal before "b", which would otherwise be read as a further
    // hex digit.
    std::string in, out;
  } cases[] = {
      {"plain path", "/home/u/.pellorin/hosts", "/home/u/.pellorin/hosts"},
      {"empty", "", ""},
      {"backslash, quotes, space stay", "a\\b \"c\" 'd'", "a\\b \"c\" 'd'"},
      {"non-ASCII stays", "Zürich 東京 😀", "Zürich 東京 😀"},
      {"retitle and clear screen", "\x1b]0;owned\a\x1b[2J", "\\x1b]0;owned\\x07\\x1b[2J"},
      {"line feed, tab, return", "a\nb\tc\r", "a\\x0ab\\x09c\\x0d"},
      {"nul", std::string("a\0b", 3), "a\\x00b"},
      {"unit separator, delete", "\x1f\x7f", "\\x1f\\x7f"},
      {"C1 controls", "\xc2\x80\xc2\x9b\xc2\x9f", "\\u0080\\u009b\\u009f"},
      {"U+00A0 is no control", "\xc2\xa0", "\xc2\xa0"},
      {"lone C1 bytes",
       "a\x9b"
       "b\x80",
       "a\\x9bb\\x80"},
      {"other invalid bytes stay", "caf\xe9 \xff", "caf\xe9 \xff"},
  };
  for (const Case& c : cases) EXPECT_EQ(text::visibleControls(c.in), c.out) << c.name;
}

}  // namespace
