#include "tui/screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tui {
namespace {

// Many draws onto one screen without a fill in between, as a widget that
// draws only what changed would make, checked against a grid of strings:
// every cell keeps its own text and colours (drawn alone, in rows or in
// columns), wide clusters claim the cells to their right, a text is laid out
// cluster by cluster within its bounds, and a text taken from the screen
// itself can be drawn again.
TEST(Screen, CellsKeepTheirTextsOverManyDrawsWithoutAFill) {
  const int w = 7, h = 3;
  std::string longMarks = "a";
  for (int i = 0; i < 300; ++i) longMarks += "\xCC\x81";
  const std::string clusters[] = {"x", "\xE2\x95\x90", "\xE4\xBD\xA0", longMarks, " "};
  const int widths[] = {1, 1, 2, 1, 1};
  Screen screen(w, h);
  struct Model {
    std::string text = " ";
    int fg = defaultColor, bg = defaultColor;
  };
  std::vector<Model> model(w * h);
  unsigned seed = 5;
  auto rnd = [&seed](unsigned n) { return (seed = seed * 1103515245 + 12345) / 65536 % n; };
  for (int step = 0; step < 20000; ++step) {
    int x = static_cast<int>(rnd(w)), y = static_cast<int>(rnd(h));
    int fg = static_cast<int>(rnd(16)), bg = static_cast<int>(rnd(16));
    unsigned what = rnd(13);
    if (what == 0) {
      int cells = static_cast<int>(rnd(w + 2)) - 1;
      screen.putRun(x, y, cells, "\xE2\x95\x91", fg, bg);
      for (int i = x; i < std::min(w, x + cells); ++i) model[y * w + i] = {"\xE2\x95\x91", fg, bg};
    } else if (what == 1) {
      int cells = static_cast<int>(rnd(h + 2)) - 1;
      screen.putColumn(x, y, cells, "\xE2\x95\x90", fg, bg);
      for (int i = y; i < std::min(h, y + cells); ++i) model[i * w + x] = {"\xE2\x95\x90", fg, bg};
    } else if (what == 2) {
      // A copy of another cell's text, read from the screen while it is drawn.
      int from = static_cast<int>(rnd(w * h));
      std::string_view text = screen.text(from % w, from / w);
      std::string copy(text);
      if (screen.put(x, y, text, 1, fg, bg)) model[y * w + x] = {copy, fg, bg};
    } else if (what == 3) {
      // A text of three clusters, clipped on the left at `begin` and on the
      // right at `end`.
      unsigned ks[3] = {rnd(5), rnd(5), rnd(5)};
      std::string s = clusters[ks[0]] + clusters[ks[1]] + clusters[ks[2]];
      int begin = x + static_cast<int>(rnd(3)), end = x + static_cast<int>(rnd(w + 1));
      int at = x;
      for (unsigned k : ks) {
        if (at + widths[k] > end) break;
        if (at >= begin && at + widths[k] <= w) {
          model[y * w + at] = {clusters[k], fg, bg};
          for (int i = 1; i < widths[k]; ++i) model[y * w + at + i] = {"", fg, bg};
        }
        at += widths[k];
      }
      ASSERT_EQ(screen.putText(x, y, s, begin, end, fg, bg), at);
    } else {
      unsigned k = rnd(5);
      bool drawn = screen.put(x, y, clusters[k], widths[k], fg, bg);
      ASSERT_EQ(drawn, x + widths[k] <= w);
      if (drawn) {
        model[y * w + x] = {clusters[k], fg, bg};
        for (int i = 1; i < widths[k]; ++i) model[y * w + x + i] = {"", fg, bg};
      }
    }
    if (step % 97 == 0 || step > 19900) {
      for (int i = 0; i < w * h; ++i) {
        ASSERT_EQ(screen.text(i % w, i / w), model[i].text) << step << " " << i;
        ASSERT_EQ(screen.at(i % w, i / w).fg, model[i].fg) << step;
        ASSERT_EQ(screen.at(i % w, i / w).bg, model[i].bg) << step;
      }
      Screen copy = screen;
      for (int i = 0; i < w * h; ++i) ASSERT_TRUE(copy.sameCell(screen, i % w, i / w));
    }
  }
  screen.fill(" ", 1, 2);
  EXPECT_EQ(screen.row(0), std::string(w, ' '));
  EXPECT_EQ(screen.at(w - 1, h - 1).bg, 2);
}

TEST(Screen, SameCellComparesTextAndColours) {
  Screen a(3, 1), b(3, 1);
  a.put(0, 0, "x", 1, 1, 2);
  b.put(0, 0, "x", 1, 1, 2);
  EXPECT_TRUE(a.sameCell(b, 0, 0));
  b.put(0, 0, "y", 1, 1, 2);
  EXPECT_FALSE(a.sameCell(b, 0, 0));
  b.put(0, 0, "x", 1, 1, 3);
  EXPECT_FALSE(a.sameCell(b, 0, 0));
  EXPECT_TRUE(a.sameCell(b, 2, 0));  // both blank
}

}  // namespace
}  // namespace tui
