/*
 * Runs withoutEscapeSequences over a table of lines, from complete sequences to ones cut short or
 * broken by a stray byte.
 */
#include "prompt/escape_sequences.h"

#include <gtest/gtest.h>

namespace {

TEST(EscapeSequences, KeySequencesAreLeftOutAndTextKept) {
  // "\x01" and "b" are separate literals because a hex escape would take the "b" as another digit.
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  } cases[] = {
      {"no sequence", "db1 [eu] O~", "db1 [eu] O~"},
      {"arrows (CSI)", "ab\x1b[Dc\x1b[C", "abc"},
      {"Delete and Home with parameters", "a\x1b[3~b\x1b[1;5H", "ab"},
      {"SS3 keys (application mode)", "a\x1bOAb\x1bOH", "ab"},
      {"Alt+key keeps the key", "a\x1bxb", "axb"},
      {"a lone ESC", "a\x1b", "a"},
      {"cut off by the end of the line", "a\x1b[1;", "a"},
      {"a CSI whose next byte is no final keeps that byte",
       "a\x1b[\x01"
       "b",
       "a\x01"
       "b"},
      {"UTF-8 around a sequence", "\xC3\xA9\x1b[D\xC3\xA9", "\xC3\xA9\xC3\xA9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(prompt::withoutEscapeSequences(c.in), c.out) << c.name;
  }
}

}  // namespace
