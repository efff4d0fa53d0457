/*
 * Checks from a table which pairs of settings call for line-by-line prompts.
 */
#include "cmd/prompts.h"

#include <gtest/gtest.h>

namespace {

// Pins the edges of the comparison: "0" must match exactly, so " 0" and "00" still ask for
// prompts; "false" matches in any case; "dumb" must be the whole value, in lower case.
TEST(Prompts, WantedForAnAccessibleValueOrADumbTerminal) {
  struct Case {
    const char* accessible;
    const char* term;
    bool wanted;
  } cases[] = {
      {"1", "xterm-256color", true}, {"yes", nullptr, true},       {"true", "xterm", true},
      {" 0", "xterm", true},  // only "0" itself switches it off
      {"00", "xterm", true},         {"0", "xterm", false},        {"false", "xterm", false},
      {"FALSE", "xterm", false},     {"False", "xterm", false},    {"", "xterm", false},
      {nullptr, "xterm", false},     {nullptr, nullptr, false},    {nullptr, "dumb", true},
      {"0", "dumb", true},  // a dumb terminal cannot show the form
      {nullptr, "Dumb", false},      {nullptr, "dumb-ish", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cmd::wantsPrompts(c.accessible, c.term), c.wanted)
        << (c.accessible ? c.accessible : "(unset)") << " " << (c.term ? c.term : "(unset)");
  }
}

}  // namespace
