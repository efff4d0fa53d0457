/*
 * Runs styleFor over a table of colour pairs at palette sizes on both sides of its limits at 16
 * and 8, and compares the resulting look member by member.
 */
#include "colors.h"

#include <gtest/gtest.h>

#include "screen.h"

namespace tui {
namespace {

using namespace palette;

// want is filled in the order fg, bg, bold, reverse, underline. Flags left out are false, so
// {silver, navy} also requires that no attribute is set.
struct StyleCase {
  int fg, bg, colors;
  TermStyle want;
};

TEST(Colors, FallBackOnSmallerPalettes) {
  const StyleCase cases[] = {
      // 16 colours and more: as given.
      {yellow, gray, 16, {yellow, gray}},
      {white, defaultColor, 256, {white, defaultColor}},
      // 8 colours: dark twin, bright foregrounds bold.
      {yellow, gray, 8, {olive, black, true}},
      {white, blue, 8, {silver, navy, true}},
      {blue, white, 8, {navy, silver, true}},
      {white, defaultColor, 8, {silver, defaultColor, true}},
      {silver, navy, 8, {silver, navy}},
      {defaultColor, defaultColor, 8, {defaultColor, defaultColor}},
      // No colours: coloured backgrounds in reverse video, white ones underlined too.
      {white, blue, 0, {defaultColor, defaultColor, false, true}},
      {blue, white, 0, {defaultColor, defaultColor, false, true, true}},
      {yellow, gray, 0, {defaultColor, defaultColor}},
      {white, defaultColor, 2, {defaultColor, defaultColor}},
  };
  for (const StyleCase& c : cases) {
    // Names the colours and palette size of the row in a failure message, as all rows share the
    // same checks.
    SCOPED_TRACE(std::to_string(c.fg) + " on " + std::to_string(c.bg) + " with " +
                 std::to_string(c.colors));
    TermStyle got = styleFor(c.fg, c.bg, c.colors);
    EXPECT_EQ(got.fg, c.want.fg);
    EXPECT_EQ(got.bg, c.want.bg);
    EXPECT_EQ(got.bold, c.want.bold);
    EXPECT_EQ(got.reverse, c.want.reverse);
    EXPECT_EQ(got.underline, c.want.underline);
  }
}

}  // namespace
}  // namespace tui
