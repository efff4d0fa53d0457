#include "tui/text_field.h"

#include <gtest/gtest.h>

#include <string>

#include "text/grapheme.h"
#include "text/utf8.h"

namespace tui {
namespace {

bool onBoundary(const std::string& s, size_t pos) {
  return pos <= s.size() && text::clusterStart(s, pos) == std::min(pos, s.size());
}

// The view start as the rule reads: 0 when the text and the cursor fit, else
// the cursor when it lies before the view start, else moved right one cluster
// at a time until the cursor stands within the cells.
size_t expectedView(const TextField& f, size_t previous, int cells) {
  const std::string& s = f.text();
  if (f.shownWidth() <= cells && f.shownWidth(0, f.cursor()) < cells) return 0;
  if (f.cursor() < previous) return f.cursor();
  size_t view = text::clusterStart(s, previous);
  while (f.shownWidth(view, f.cursor()) > cells - 1) view = text::nextCluster(s, view);
  return view;
}

// Random edits with characters that join, split and pair up: the cached
// width matches a fresh measurement, the cursor and the view start stay on
// cluster boundaries, and the view follows the cursor as the rule says.
TEST(TextField, EditsKeepCachesAndBoundaries) {
  const char* pieces[] = {
      "a",
      " ",
      "\xCC\x81",          // combining acute
      "\xE2\x80\x8D",      // ZWJ
      "\xF0\x9F\x91\xA9",  // woman (wide)
      "\xF0\x9F\x87\xA9",  // regional indicator
      "\xD8\x80",          // prepended concatenation mark
      "\xE1\x84\x80",
      "\xE1\x85\xA1",  // Hangul L and V jamo
      "\xE4\xBD\xA0",  // wide CJK
  };
  unsigned seed = 7;
  auto rnd = [&seed](unsigned n) { return (seed = seed * 1103515245 + 12345) / 65536 % n; };
  for (char32_t mask : {U'\0', U'*'}) {
    TextField f("label", 8, mask);
    size_t view = 0;
    for (int step = 0; step < 20000; ++step) {
      switch (rnd(12)) {
        case 0:
        case 1:
        case 2:
        case 3: f.insert(pieces[rnd(sizeof pieces / sizeof *pieces)]); break;
        case 4: f.backspace(); break;
        case 5: f.deleteForward(); break;
        case 6: f.moveLeft(); break;
        case 7: f.moveRight(); break;
        case 8: rnd(2) ? f.moveWordLeft() : f.moveWordRight(); break;
        case 9: rnd(2) ? f.moveHome() : f.moveEnd(); break;
        case 10: rnd(4) ? f.deleteWordBefore() : f.deleteToEnd(); break;
        case 11:
          if (rnd(20) == 0) f.deleteAll();
          break;
      }
      const std::string& s = f.text();
      long long width =
          mask ? static_cast<long long>(text::codePointCount(s)) : text::displayWidth(s);
      ASSERT_EQ(f.shownWidth(), width) << testing::PrintToString(s);
      ASSERT_TRUE(onBoundary(s, f.cursor())) << testing::PrintToString(s) << " " << f.cursor();
      int cells = 1 + static_cast<int>(rnd(8));
      size_t expected = expectedView(f, view, cells);
      view = f.viewStart(view, cells);
      ASSERT_EQ(view, expected) << testing::PrintToString(s);
      ASSERT_TRUE(onBoundary(s, view)) << testing::PrintToString(s) << " " << view;
      ASSERT_LT(f.cursorColumn(view), cells);  // never right of the last cell
    }
  }
}

// The same edits on a plain string, segmented as a whole each time: wherever
// the field keeps the gap of its buffer, the text and the cursor come out as
// they would without one. Long clusters, runs of regional indicators, CR LF
// and the two halves of a code point typed apart all straddle the gap.
TEST(TextField, GapBufferMatchesEditsOnAPlainString) {
  std::string longMark;
  for (int i = 0; i < 30; ++i) longMark += "\xCC\x81";
  const std::string pieces[] = {
      "a",
      "bc d",
      " ",
      "\xCC\x81",
      longMark,
      "\xF0\x9F\x87\xA9",
      "\xF0\x9F\x87\xA9\xF0\x9F\x87\xA9\xF0\x9F\x87\xA9",
      "\r",
      "\n",
      "\xE2\x80\x8D",
      "\xF0\x9F\x91\xA9",
      "\xC3",
      "\xA9",
      "\xD8\x80",
      "\xE4\xBD\xA0",
  };
  unsigned seed = 11;
  auto rnd = [&seed](unsigned n) { return (seed = seed * 1103515245 + 12345) / 65536 % n; };
  TextField f("label", 8);
  std::string s;
  size_t c = 0;
  for (int step = 0; step < 30000; ++step) {
    unsigned op = rnd(14);
    if (op < 5) {
      const std::string& piece = pieces[rnd(sizeof pieces / sizeof *pieces)];
      f.insert(piece);
      s.insert(c, piece);
      size_t end = c + piece.size();
      size_t start = text::clusterStart(s, end);
      c = start == end ? end : text::nextCluster(s, start);
    } else if (op == 5 && c > 0) {
      f.backspace();
      size_t from = text::prevCluster(s, c);
      s.erase(from, c - from);
      c = text::clusterStart(s, from);
    } else if (op == 6 && c < s.size()) {
      f.deleteForward();
      s.erase(c, text::nextCluster(s, c) - c);
      c = text::clusterStart(s, c);
    } else if (op == 7 || op == 8) {
      f.moveLeft();
      c = text::prevCluster(s, c);
    } else if (op == 9 || op == 10) {
      f.moveRight();
      c = text::nextCluster(s, c);
    } else if (op == 11) {
      rnd(2) ? f.moveHome() : f.moveEnd();
      c = f.cursor() == 0 ? 0 : s.size();
    } else if (op == 12) {
      rnd(2) ? f.moveWordLeft() : f.moveWordRight();
      c = f.cursor();
      ASSERT_TRUE(onBoundary(s, c));
    } else if (op == 13 && rnd(50) == 0) {
      f.deleteToEnd();
      s.erase(c);
    }
    if (s.size() > 4000) {
      f.deleteAll();
      s.clear();
      c = 0;
    }
    ASSERT_EQ(f.text(), s) << step;
    ASSERT_EQ(f.cursor(), c) << step << " " << testing::PrintToString(s);
  }
}

TEST(TextField, WideMaskTakesItsWidthPerCodePoint) {
  TextField f("p", 10, U'\u25CF');  // a narrow mask
  f.insert("ab");
  EXPECT_EQ(f.shownWidth(), 2);
  TextField wide("p", 10, U'\u4E00');  // a wide one
  wide.insert("ab");
  EXPECT_EQ(wide.shownWidth(), 4);
  EXPECT_EQ(wide.cursorColumn(0), 4);
  Screen s(10, 1);
  wide.draw(s, 0, 0, 0, 3, 15, 12);  // only one fits in three cells
  EXPECT_EQ(s.row(0),
            "\u4E00"
            "        ");
}

}  // namespace
}  // namespace tui
