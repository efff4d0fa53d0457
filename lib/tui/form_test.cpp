#include "tui/form.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "text/utf8.h"

namespace tui {
namespace {

constexpr int gray = palette::gray, blue = palette::blue, white = palette::white,
              yellow = palette::yellow, plain = defaultColor;

// A sequence of keys: a string types each of its code points, a KeyEvent is itself.
struct Keys {
  std::vector<KeyEvent> events;
  Keys(const char* typed) {  // NOLINT: implicit on purpose, for readable tables
    std::string s = typed;
    for (size_t i = 0; i < s.size();) {
      text::Decoded d = text::decode(s, i);
      events.push_back({Key::rune, d.cp, false});
      i += d.len;
    }
  }
  Keys(KeyEvent e) : events{e} {}         // NOLINT
  Keys(Key k) : events{{k, 0, false}} {}  // NOLINT
};

KeyEvent alt(char32_t r) { return {Key::rune, r, true}; }
KeyEvent alt(Key k) { return {k, 0, true}; }
KeyEvent ctrl(char r) { return {Key::ctrl, static_cast<char32_t>(r), false}; }

// The form of the tool this kit was written for: four fields of 63 cells,
// the last one masked, and two buttons that count their presses.
class FormTest : public testing::Test {
 protected:
  FormTest() {
    form.setTitle("define database");
    form.addTextField("hostname", 63);
    form.addTextField("databaseName", 63);
    form.addTextField("username", 63);
    form.addTextField("password", 63, U'*');
    form.addButton("Save", [this] { ++saves; });
    form.addButton("Quit", [this] { ++quits; });
  }

  void press(std::initializer_list<Keys> keys) {
    for (const Keys& k : keys) {
      for (const KeyEvent& e : k.events) form.handle(e);
    }
  }

  // A draw after every key, as the application does.
  void pressDrawn(Screen& screen, std::initializer_list<Keys> keys) {
    for (const Keys& k : keys) {
      for (const KeyEvent& e : k.events) form.handle(e), form.draw(screen);
    }
  }

  Screen drawn(int w, int h) {
    Screen s(w, h);
    form.draw(s);
    return s;
  }

  // A left click at (x, y) at time t.
  bool click(int x, int y, std::int64_t t) {
    form.handle(MouseEvent{x, y, MouseButton::left, true, t});
    return form.handle(MouseEvent{x, y, MouseButton::left, false, t});
  }

  // The texts of cells [from, to) of a row.
  static std::string cells(const Screen& s, int y, int from, int to) {
    std::string out;
    for (int x = from; x < to; ++x) out += s.text(x, y);
    return out;
  }

  static void expectColors(const Screen& s, int y, int from, int to, int fg, int bg) {
    for (int x = from; x < to; ++x) {
      EXPECT_EQ(s.at(x, y).fg, fg) << "fg at " << x << "," << y;
      EXPECT_EQ(s.at(x, y).bg, bg) << "bg at " << x << "," << y;
    }
  }

  Form form;
  int saves = 0;
  int quits = 0;
};

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// --- layout --------------------------------------------------------------

TEST_F(FormTest, LaysOutEightyByTwentyFour) {
  Screen s = drawn(80, 24);
  EXPECT_EQ(s.row(0), "╔define database" + repeat("═", 63) + "╗");
  expectColors(s, 0, 0, 1, white, plain);
  expectColors(s, 0, 1, 16, yellow, plain);
  expectColors(s, 0, 16, 80, white, plain);

  const char* labels[] = {"hostname", "databaseName", "username", "password"};
  for (int k = 0; k < 4; ++k) {
    int row = 2 + 2 * k;
    std::string label = labels[k];
    EXPECT_EQ(cells(s, row, 2, 15), label + std::string(13 - label.size(), ' ')) << row;
    expectColors(s, row, 2, 2 + static_cast<int>(label.size()), yellow, gray);
    expectColors(s, row, 1, 2, plain, gray);
    expectColors(s, row, 14, 15, plain, gray);
    EXPECT_EQ(cells(s, row, 15, 78), std::string(63, ' '));
    expectColors(s, row, 15, 78, white, blue);
    expectColors(s, row, 78, 79, plain, gray);
    EXPECT_EQ(s.text(0, row), "║");
    EXPECT_EQ(s.text(79, row), "║");
  }
  for (int row : {1, 3, 5, 7, 9}) EXPECT_EQ(s.row(row), "║" + std::string(78, ' ') + "║") << row;

  EXPECT_EQ(cells(s, 10, 0, 20), "║   Save     Quit   ");
  expectColors(s, 10, 2, 10, white, blue);  // Save, without the focus
  expectColors(s, 10, 10, 11, plain, gray);
  expectColors(s, 10, 11, 19, white, blue);  // Quit
  expectColors(s, 10, 19, 79, plain, gray);
  for (int row = 11; row <= 22; ++row) {
    EXPECT_EQ(s.row(row), "║" + std::string(78, ' ') + "║") << row;
    expectColors(s, row, 1, 79, plain, gray);
  }
  EXPECT_EQ(s.row(23), "╚" + repeat("═", 78) + "╝");
  expectColors(s, 23, 0, 80, white, plain);

  EXPECT_TRUE(s.cursorVisible());
  EXPECT_EQ(s.cursorX(), 15);
  EXPECT_EQ(s.cursorY(), 2);
}

TEST_F(FormTest, FieldCellsAndTitleFollowTheWidth) {
  struct Case {
    int width;
    int firstGray;      // first column after the field cells that is gray again
    std::string title;  // row 0 without the corners
  };
  const Case cases[] = {
      {60, 58, "define database" + repeat("═", 43)},
      {19, 17, "define database══"},
      {18, 16, "define database═"},  // one field cell
      {17, 15, "define database"},   // no field cells; the title just fits
      {16, 15, "define databa…"},
      {6, 15, "def…"},
      {5, 15, "de…"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    Screen s = drawn(c.width, 24);
    std::string top = s.row(0);
    EXPECT_EQ(top, "╔" + c.title + "╗");
    int cells = c.firstGray - 15;
    for (int x = 15; x < c.width - 1; ++x) {
      EXPECT_EQ(s.at(x, 2).bg, x < 15 + cells ? blue : gray) << x;
    }
    EXPECT_EQ(s.cursorVisible(), cells > 0);
  }
  // The title's last column holds the ellipsis, in the title's colours.
  Screen s = drawn(16, 24);
  EXPECT_EQ(s.text(14, 0), "…");
  EXPECT_EQ(s.at(14, 0).fg, yellow);
  EXPECT_EQ(s.at(14, 0).bg, plain);
}

TEST_F(FormTest, NarrowScreensCutLabelsAndButtons) {
  Screen s = drawn(12, 24);  // content columns 2 to 9
  EXPECT_EQ(cells(s, 4, 0, 12), "║ database ║");
  expectColors(s, 10, 2, 10, white, blue);
  s = drawn(9, 24);  // content columns 2 to 6: Save narrowed to 5
  expectColors(s, 10, 2, 7, white, blue);
  expectColors(s, 10, 7, 8, plain, gray);
  s = drawn(15, 24);  // Quit narrowed to columns 11 and 12
  expectColors(s, 10, 11, 13, white, blue);
  expectColors(s, 10, 13, 14, plain, gray);

  // A narrowed button keeps its label centred; a label wider than the
  // button loses columns on both sides, the odd one on the right.
  struct Case {
    int width;
    std::string row;
  };
  const Case cases[] = {
      {20, "║   Save    Quit   ║"},
      {16, "║   Save   Qui ║"},
      {15, "║   Save   ui ║"},
      {14, "║   Save   u ║"},
      {12, "║   Save   ║"},  // Save fills the content width, Quit is gone
      {9, "║ Save  ║"},
      {7, "║ Sav ║"},
      {6, "║ av ║"},
      {5, "║ a ║"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(drawn(c.width, 24).row(10), c.row) << c.width;
  }
}

TEST_F(FormTest, TinyScreensDrawOnlyWhatFits) {
  struct Case {
    int w, h;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {0, 0, {}},
      {1, 1, {" "}},
      {5, 1, {" de… "}},  // no frame on a single row; the title still shows
      {2, 2, {"╔╗", "╚╝"}},
      {3, 3, {"╔═╗", "║ ║", "╚═╝"}},
      {4, 4, {"╔d…╗", "║  ║", "║  ║", "╚══╝"}},
      {5, 5, {"╔de…╗", "║   ║", "║ h ║", "║   ║", "╚═══╝"}},  // one content cell
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    Screen s = drawn(c.w, c.h);
    std::vector<std::string> rows;
    for (int y = 0; y < c.h; ++y) rows.push_back(s.row(y));
    EXPECT_EQ(rows, c.rows);
    EXPECT_FALSE(s.cursorVisible());
    // Keys and clicks on a tiny screen change texts but never draw outside it.
    Form f = form;
    for (const KeyEvent& e : Keys("ab").events) f.handle(e), f.draw(s);
    f.handle(KeyEvent{Key::tab, 0, false});
    f.handle(MouseEvent{0, 0, MouseButton::left, true, 0});
    f.handle(MouseEvent{0, 0, MouseButton::left, false, 0});
    f.draw(s);
  }
}

TEST_F(FormTest, ShortScreensScrollToTheFocusedRow) {
  Screen s = drawn(80, 12);  // content rows 2 to 9
  EXPECT_EQ(cells(s, 2, 2, 10), "hostname");
  EXPECT_EQ(cells(s, 8, 2, 10), "password");
  EXPECT_EQ(s.row(10), "║" + std::string(78, ' ') + "║");  // no buttons
  EXPECT_EQ(s.row(9), "║" + std::string(78, ' ') + "║");

  press({Key::backtab, Key::backtab});  // Save
  ASSERT_EQ(form.focus(), 4);
  form.draw(s);
  EXPECT_EQ(cells(s, 9, 0, 20), "║   Save     Quit   ");
  expectColors(s, 9, 2, 10, blue, white);  // the focused button swaps its colours
  expectColors(s, 9, 11, 19, white, blue);
  EXPECT_EQ(s.row(1), "║" + std::string(78, ' ') + "║");  // hostname moved out of view
  EXPECT_EQ(cells(s, 3, 2, 14), "databaseName");
  EXPECT_EQ(cells(s, 7, 2, 10), "password");
  EXPECT_FALSE(s.cursorVisible());

  press({Key::tab, Key::tab});  // Quit, then hostname
  form.draw(s);
  EXPECT_EQ(cells(s, 2, 2, 10), "hostname");
  EXPECT_EQ(s.row(9), "║" + std::string(78, ' ') + "║");
  EXPECT_TRUE(s.cursorVisible());
  EXPECT_EQ(s.cursorY(), 2);

  // Four rows leave no content row: nothing but the frame is drawn.
  s = Screen(80, 4);
  form.draw(s);
  for (int y = 1; y < 3; ++y) EXPECT_EQ(s.row(y), "║" + std::string(78, ' ') + "║");
}

// --- keys ----------------------------------------------------------------

TEST_F(FormTest, EditingKeys) {
  struct Case {
    const char* name;
    std::initializer_list<Keys> keys;
    std::string text;
    size_t cursor;
  };
  const Case cases[] = {
      {"typing", {"ab c"}, "ab c", 4},
      {"alt types other letters", {alt('x'), alt('B'), alt(' ')}, "xB ", 3},
      {"left and right", {"abc", Key::left, Key::left, "X", Key::right}, "aXbc", 3},
      {"left stops at the start", {"a", Key::left, Key::left}, "a", 0},
      {"right stops at the end", {"a", Key::right}, "a", 1},
      {"home and end", {"abc", Key::home, "X", Key::end, "Y"}, "XabcY", 5},
      {"ctrl-a, ctrl-e", {"abc", ctrl('a'), "X", ctrl('e'), "Y"}, "XabcY", 5},
      {"alt-a, alt-e", {"abc", alt('a'), "X", alt('e'), "Y"}, "XabcY", 5},
      {"word left", {"one two  three", alt(Key::left)}, "one two  three", 9},
      {"word left over spaces", {"one two  ", alt('b')}, "one two  ", 4},
      {"word left twice", {"one two", alt('b'), alt('b')}, "one two", 0},
      {"word left with only spaces before", {"   ", alt('b')}, "   ", 3},
      {"word right", {"one two  three", Key::home, alt(Key::right)}, "one two  three", 4},
      {"word right skips spaces first", {"  one  two", Key::home, alt('f')}, "  one  two", 7},
      {"word right to the end", {"one two", Key::home, alt('f'), alt('f')}, "one two", 7},
      {"word right with only spaces after",
       {"ab   ", Key::home, Key::right, Key::right, alt('f')},
       "ab   ",
       2},
      {"backspace", {"abc", Key::backspace}, "ab", 2},
      {"backspace in the middle", {"abc", Key::left, Key::backspace}, "ac", 1},
      {"backspace at the start", {"abc", Key::home, Key::backspace}, "abc", 0},
      {"ctrl-h is backspace", {"abc", ctrl('h')}, "ab", 2},
      {"delete", {"abc", Key::home, Key::del}, "bc", 0},
      {"delete at the end", {"abc", Key::del}, "abc", 3},
      {"ctrl-k", {"abcd", Key::left, Key::left, ctrl('k')}, "ab", 2},
      {"ctrl-u", {"abcd", Key::left, ctrl('u')}, "", 0},
      {"ctrl-w", {"one two", ctrl('w')}, "one ", 4},
      {"ctrl-w takes the spaces after the word", {"one two  ", ctrl('w')}, "one ", 4},
      {"ctrl-w in a word", {"one two", Key::left, ctrl('w')}, "one o", 4},
      {"ctrl-w with only spaces before", {"  ", ctrl('w')}, "  ", 2},
      {"ctrl-w at the start", {"ab", Key::home, ctrl('w')}, "ab", 0},
      {"keys that do nothing",
       {"ab", Key::up, Key::down, Key::insert, Key::pageUp, Key::pageDown,
        KeyEvent{Key::function, 1, false}, Key::other, ctrl('c'), ctrl('z'), ctrl('x')},
       "ab",
       2},
      {"control characters are not typed",
       {KeyEvent{Key::rune, 0x07, false}, KeyEvent{Key::rune, 0x7F, false},
        KeyEvent{Key::rune, 0x85, false}},
       "",
       0},
      // No-break and ideographic spaces, zero-width joiner and non-joiner, soft hyphen.
      {"every other character is typed",
       {"a\u00A0b\u3000c\u200Dd\u200Ce\u00AD"},
       "a\u00A0b\u3000c\u200Dd\u200Ce\u00AD",
       18},
      {"literal brackets", {"[red]x[-]"}, "[red]x[-]", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Form f;
    f.addTextField("f", 10);
    for (const Keys& k : c.keys) {
      for (const KeyEvent& e : k.events) f.handle(e);
    }
    EXPECT_EQ(f.text(0), c.text);
    EXPECT_EQ(f.cursor(0), c.cursor);
  }
}

// Typed text holds no control characters, but a text given to the field may.
TEST_F(FormTest, WordsEndAtEveryKindOfWhiteSpace) {
  Form f;
  f.addTextField("f", 10);
  f.setText(0, "a\tb\nc\fd\re f");
  std::vector<size_t> stops;
  for (int i = 0; i < 6; ++i) f.handle(alt('b')), stops.push_back(f.cursor(0));
  EXPECT_EQ(stops, (std::vector<size_t>{10, 8, 6, 4, 2, 0}));
  f.handle(alt('f'));
  EXPECT_EQ(f.cursor(0), 2u);
  f.handle(KeyEvent{Key::end, 0, false});
  f.handle(ctrl('w'));
  EXPECT_EQ(f.text(0), "a\tb\nc\fd\re ");
}

TEST_F(FormTest, ClustersMoveAndDeleteAsOne) {
  struct Case {
    const char* name;
    std::initializer_list<Keys> keys;
    std::string text;
    size_t cursor;
  };
  const std::string acute = "e\xCC\x81";  // e + combining acute accent
  const Case cases[] = {
      {"left over a combined character", {"xe\xCC\x81", Key::left}, "x" + acute, 1},
      {"right over it", {"e\xCC\x81x", Key::home, Key::right}, acute + "x", 3},
      {"backspace deletes it whole", {"xe\xCC\x81", Key::backspace}, "x", 1},
      {"delete deletes it whole", {"e\xCC\x81x", Key::home, Key::del}, "x", 0},
      {"a mark typed after a letter joins it", {"e", "\xCC\x81", Key::left}, acute, 0},
      {"a letter typed before a lone mark takes it in", {"\xCC\x81", Key::home, "e"}, acute, 3},
      {"wide characters", {"\xE4\xBD\xA0\xE5\xA5\xBD", Key::left}, "\xE4\xBD\xA0\xE5\xA5\xBD", 3},
      {"a flag is one character",
       {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", Key::left},
       "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA",
       0},
      // A third regional indicator pairs with the one after the cursor.
      {"regional indicators pair from the left",
       {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB", Key::left, "\xF0\x9F\x87\xAC"},
       "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAC\xF0\x9F\x87\xAB",
       16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Form f;
    f.addTextField("f", 10);
    for (const Keys& k : c.keys) {
      for (const KeyEvent& e : k.events) f.handle(e);
    }
    EXPECT_EQ(f.text(0), c.text);
    EXPECT_EQ(f.cursor(0), c.cursor);
  }
}

TEST_F(FormTest, FocusMoves) {
  struct Case {
    const char* name;
    std::initializer_list<Keys> keys;
    int focus;
  };
  const Case cases[] = {
      {"tab", {Key::tab}, 1},
      {"enter in a field", {Key::enter, Key::enter}, 2},
      {"tab wraps from the last button", {Key::backtab, Key::tab}, 0},
      {"backtab wraps from the first field", {Key::backtab}, 5},
      {"backtab", {Key::tab, Key::tab, Key::backtab}, 1},
      {"escape from a field", {Key::tab, Key::tab, Key::escape}, 0},
      {"escape from a button", {Key::backtab, Key::escape}, 0},
      {"enter in the password field goes to the first button",
       {Key::backtab, Key::backtab, Key::backtab, Key::enter},
       4},
      {"up and down do nothing", {Key::tab, Key::up, Key::down}, 1},
      {"space and letters on a button do nothing", {Key::backtab, " ", "x", Key::up}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Form f;
    for (const char* label : {"a", "b", "c", "d"}) f.addTextField(label, 10);
    f.addButton("S", nullptr);
    f.addButton("Q", nullptr);
    for (const Keys& k : c.keys) {
      for (const KeyEvent& e : k.events) f.handle(e);
    }
    EXPECT_EQ(f.focus(), c.focus);
  }
}

TEST_F(FormTest, FieldsKeepTheirStateWithoutTheFocus) {
  press({"host", Key::left, Key::tab, "db", Key::tab, Key::tab, "secret", Key::escape});
  EXPECT_EQ(form.focus(), 0);
  EXPECT_EQ(form.fieldTexts(), (std::vector<std::string>{"host", "db", "", "secret"}));
  EXPECT_EQ(form.cursor(0), 3u);
  EXPECT_EQ(form.cursor(1), 2u);
  press({"X"});
  EXPECT_EQ(form.text(0), "hosXt");
}

TEST_F(FormTest, EnterOnAButtonRunsItsAction) {
  press({Key::backtab, Key::backtab, Key::backtab, Key::enter});  // Enter in password
  EXPECT_EQ(form.focus(), 4);
  EXPECT_EQ(saves, 0);
  EXPECT_TRUE(form.handle(KeyEvent{Key::enter, 0, false}));
  EXPECT_EQ(saves, 1);
  press({Key::tab, Key::enter});
  EXPECT_EQ(quits, 1);
  // Ctrl-C is the application's: the form neither stops nor changes.
  EXPECT_FALSE(form.handle(ctrl('c')));
  EXPECT_EQ(saves + quits, 2);
}

TEST_F(FormTest, HandleReportsWhetherARedrawIsNeeded) {
  EXPECT_TRUE(form.handle(Keys("a").events[0]));
  EXPECT_FALSE(form.handle(KeyEvent{Key::up, 0, false}));
  EXPECT_FALSE(form.handle(KeyEvent{Key::right, 0, false}));  // already at the end
  EXPECT_TRUE(form.handle(KeyEvent{Key::left, 0, false}));
  EXPECT_FALSE(form.handle(KeyEvent{Key::escape, 0, false}));  // already on the first field
  EXPECT_TRUE(form.handle(ResizeEvent{80, 24}));
}

// --- what a field shows --------------------------------------------------

TEST_F(FormTest, PasswordShowsOneMaskPerCodePoint) {
  Screen s(80, 24);
  pressDrawn(s, {Key::backtab, Key::backtab, Key::backtab, "abcde"});
  EXPECT_EQ(cells(s, 8, 15, 21), "***** ");
  EXPECT_EQ(s.cursorX(), 20);
  EXPECT_EQ(form.fieldTexts()[3], "abcde");
  // A combined character is one character to edit but two code points to show.
  pressDrawn(s, {Key::home, "e\xCC\x81", "\xE4\xBD\xA0"});
  EXPECT_EQ(cells(s, 8, 15, 24), "******** ");
  EXPECT_EQ(s.cursorX(), 18);
  pressDrawn(s, {Key::left});
  EXPECT_EQ(s.cursorX(), 17);
  pressDrawn(s, {Key::left});
  EXPECT_EQ(s.cursorX(), 15);
  EXPECT_EQ(form.text(3),
            "e\xCC\x81\xE4\xBD\xA0"
            "abcde");
}

TEST_F(FormTest, LongTextScrollsWithTheCursor) {
  Screen s(80, 24);
  std::string typed;
  for (int i = 0; i < 70; ++i) typed += static_cast<char>('0' + i % 10);
  pressDrawn(s, {typed.c_str()});
  EXPECT_EQ(s.cursorX(), 77);  // the field's last column
  EXPECT_EQ(form.viewStart(0), 8u);
  EXPECT_EQ(cells(s, 2, 15, 78), typed.substr(8) + " ");

  pressDrawn(s, {Key::home});
  EXPECT_EQ(form.viewStart(0), 0u);
  EXPECT_EQ(s.cursorX(), 15);
  EXPECT_EQ(cells(s, 2, 15, 78), typed.substr(0, 63));

  // Moving right past the last column shifts the view by one character.
  for (int i = 0; i < 63; ++i) form.handle(KeyEvent{Key::right, 0, false}), form.draw(s);
  EXPECT_EQ(s.cursorX(), 77);
  EXPECT_EQ(form.viewStart(0), 1u);

  // Backspace with the cursor at the view start puts the view back to 0.
  pressDrawn(s, {Key::end});
  for (int i = 0; i < 62; ++i) form.handle(KeyEvent{Key::left, 0, false}), form.draw(s);
  ASSERT_EQ(form.cursor(0), form.viewStart(0));
  form.handle(KeyEvent{Key::backspace, 0, false});
  EXPECT_EQ(form.viewStart(0), 0u);
  form.draw(s);
  EXPECT_EQ(form.viewStart(0), 0u);
  EXPECT_EQ(s.cursorX(), 22);
}

// Text as wide as the field is shown whole while the cursor stands inside the
// cells; with the cursor at its end the view moves on by one character, so
// that the cursor stands on the field's last cell and never in the margin.
TEST_F(FormTest, TextAsWideAsTheFieldKeepsTheCursorInIt) {
  Screen s(80, 24);
  pressDrawn(s, {repeat("x", 62).c_str()});
  EXPECT_EQ(form.viewStart(0), 0u);
  EXPECT_EQ(s.cursorX(), 77);
  pressDrawn(s, {"x"});
  EXPECT_EQ(form.viewStart(0), 1u);
  EXPECT_EQ(cells(s, 2, 15, 78), repeat("x", 62) + " ");
  EXPECT_EQ(s.cursorX(), 77);
  pressDrawn(s, {Key::left});
  EXPECT_EQ(form.viewStart(0), 0u);
  EXPECT_EQ(cells(s, 2, 15, 78), repeat("x", 63));
  EXPECT_EQ(s.cursorX(), 77);
  pressDrawn(s, {Key::end, "y"});
  EXPECT_EQ(form.viewStart(0), 2u);
  EXPECT_EQ(s.cursorX(), 77);

  pressDrawn(s, {Key::tab, Key::tab, Key::tab, repeat("p", 63).c_str()});  // "password"
  ASSERT_EQ(form.focus(), 3);
  EXPECT_EQ(cells(s, 8, 15, 78), repeat("*", 62) + " ");
  EXPECT_EQ(s.cursorX(), 77);
}

TEST_F(FormTest, WideCharactersTakeTwoCells) {
  Form f;
  f.addTextField("f", 3);
  Screen s(9, 5);  // field cells at columns 4 to 6
  for (const KeyEvent& e : Keys("\xE4\xBD\xA0\xE5\xA5\xBD").events) f.handle(e), f.draw(s);
  EXPECT_EQ(f.viewStart(0), 3u);
  EXPECT_EQ(cells(s, 2, 4, 7), "\xE5\xA5\xBD ");  // the second character, then the cursor cell
  EXPECT_EQ(s.cursorX(), 6);
  f.handle(KeyEvent{Key::home, 0, false});
  f.draw(s);
  // The second wide character does not fit in the last cell, which stays blank.
  EXPECT_EQ(cells(s, 2, 4, 7), "\xE4\xBD\xA0 ");
  EXPECT_EQ(s.text(5, 2), "");
  EXPECT_EQ(s.at(6, 2).bg, blue);
  EXPECT_EQ(s.cursorX(), 4);
}

TEST_F(FormTest, BracketsAreShownAsTyped) {
  Screen s(80, 24);
  pressDrawn(s, {"[red]x[-]"});
  EXPECT_EQ(cells(s, 2, 15, 25), "[red]x[-] ");
  expectColors(s, 2, 15, 25, white, blue);
  EXPECT_EQ(s.cursorX(), 24);
  EXPECT_EQ(form.fieldTexts()[0], "[red]x[-]");
}

TEST_F(FormTest, CursorSkipsCombinedCharactersOnScreen) {
  Screen s(80, 24);
  pressDrawn(s, {"ae\xCC\x81z", Key::left});
  EXPECT_EQ(cells(s, 2, 15, 19), "ae\xCC\x81z ");
  EXPECT_EQ(s.cursorX(), 17);
  pressDrawn(s, {Key::left});
  EXPECT_EQ(s.cursorX(), 16);
  EXPECT_EQ(form.cursor(0), 1u);
}

// Drawing onto the screen of the last draw leaves the same cells and cursor
// as drawing onto a new screen: nothing of an earlier draw shows through.
TEST_F(FormTest, RedrawingOntoTheLastScreenMatchesAFreshOne) {
  const KeyEvent keys[] = {
      {Key::rune, U'x', false},
      {Key::rune, 0x4F60, false},
      {Key::rune, 0x301, false},
      {Key::rune, U' ', false},
      {Key::backspace, 0, false},
      {Key::del, 0, false},
      {Key::left, 0, false},
      {Key::right, 0, false},
      {Key::home, 0, false},
      {Key::end, 0, false},
      {Key::tab, 0, false},
      {Key::backtab, 0, false},
      {Key::left, 0, true},
      ctrl('w'),
      ctrl('k'),
  };
  const int sizes[][2] = {{80, 24}, {80, 12}, {30, 14}, {17, 8}, {10, 3}};
  unsigned seed = 99;
  auto rnd = [&seed](unsigned n) { return (seed = seed * 1103515245 + 12345) / 65536 % n; };
  Screen screen(80, 24);
  std::int64_t t = 0;
  for (int step = 0; step < 3000; ++step) {
    unsigned what = rnd(40);
    if (what == 0) {
      const int* size = sizes[rnd(5)];
      screen = Screen(size[0], size[1]);
      form.handle(ResizeEvent{size[0], size[1]});
    } else if (what == 1) {
      click(static_cast<int>(rnd(80)), static_cast<int>(rnd(12)), t += 600);
    } else if (what < 8) {
      for (int i = 0; i < 30; ++i) form.handle(keys[0]);  // a burst, to make the field scroll
    } else {
      form.handle(keys[rnd(sizeof keys / sizeof *keys)]);
    }
    if (form.focus() >= 4)
      form.handle(KeyEvent{Key::escape, 0, false});  // keep the buttons unpressed
    for (int k = 0; k < 4; ++k) ASSERT_LE(form.viewStart(k), form.cursor(k)) << step;
    form.draw(screen);
    Form copy = form;
    Screen fresh(screen.width(), screen.height());
    copy.draw(fresh);
    const Screen& kept = screen;
    for (int y = 0; y < kept.height(); ++y) ASSERT_EQ(kept.row(y), fresh.row(y)) << step;
    for (int y = 0; y < kept.height(); ++y) {
      for (int x = 0; x < kept.width(); ++x) {
        ASSERT_EQ(kept.at(x, y).fg, fresh.at(x, y).fg) << step;
        ASSERT_EQ(kept.at(x, y).bg, fresh.at(x, y).bg) << step;
      }
    }
    ASSERT_EQ(kept.cursorVisible(), fresh.cursorVisible());
    ASSERT_EQ(kept.cursorX(), fresh.cursorX());
    ASSERT_EQ(kept.cursorY(), fresh.cursorY());
  }
}

// --- mouse ---------------------------------------------------------------

TEST_F(FormTest, ClicksFocusAndPlaceTheCursor) {
  Screen s(80, 24);
  form.draw(s);
  press({Key::tab, "hello", Key::backtab});
  form.draw(s);
  EXPECT_TRUE(click(3, 4, 1000));  // databaseName's label
  EXPECT_EQ(form.focus(), 1);
  EXPECT_EQ(form.cursor(1), 5u);
  EXPECT_TRUE(click(16, 4, 2000));  // on the "e"
  EXPECT_EQ(form.cursor(1), 1u);
  EXPECT_TRUE(click(40, 4, 3000));  // right of the text
  EXPECT_EQ(form.cursor(1), 5u);
  EXPECT_FALSE(click(78, 2, 4000));  // the right margin, just after hostname's cells
  EXPECT_TRUE(click(2, 2, 4600));
  EXPECT_EQ(form.focus(), 0);
  EXPECT_FALSE(click(1, 6, 5000));    // the margin
  EXPECT_FALSE(click(30, 3, 6000));   // between two rows
  EXPECT_FALSE(click(10, 10, 7000));  // the gap between the buttons
  EXPECT_EQ(form.focus(), 0);
  EXPECT_TRUE(click(12, 10, 8000));  // Quit
  EXPECT_EQ(form.focus(), 5);
  EXPECT_EQ(quits, 1);
}

TEST_F(FormTest, ClickCoversWideCharactersFromTheViewStart) {
  Screen s(80, 24);
  pressDrawn(s, {"a\xE4\xBD\xA0z"});
  click(17, 2, 1000);  // the right half of the wide character
  EXPECT_EQ(form.cursor(0), 1u);
  click(18, 2, 2000);
  EXPECT_EQ(form.cursor(0), 4u);
  // Scrolled: columns count from the view start.
  pressDrawn(s, {Key::end, repeat("b", 70).c_str()});
  size_t view = form.viewStart(0);
  click(15, 2, 3000);
  EXPECT_EQ(form.cursor(0), view);
}

TEST_F(FormTest, DoubleClicksAreIgnored) {
  Screen s(80, 24);
  form.draw(s);
  EXPECT_TRUE(click(20, 4, 1000));
  EXPECT_EQ(form.focus(), 1);
  EXPECT_FALSE(click(3, 10, 1499));  // Save, 499 ms later: a double click
  EXPECT_EQ(saves, 0);
  EXPECT_EQ(form.focus(), 1);
  EXPECT_TRUE(click(3, 10, 1600));  // the click after a double click counts
  EXPECT_EQ(saves, 1);
  EXPECT_FALSE(click(20, 6, 2100));  // 500 ms after the last counted click: still double
  EXPECT_EQ(form.focus(), 4);
  EXPECT_TRUE(click(20, 6, 2200));
  EXPECT_TRUE(click(20, 4, 2701));  // 501 ms later: a click of its own
  EXPECT_EQ(form.focus(), 1);

  // A right click counts for the timing, though it does nothing itself.
  form.handle(MouseEvent{20, 8, MouseButton::right, true, 5000});
  EXPECT_FALSE(form.handle(MouseEvent{20, 8, MouseButton::right, false, 5000}));
  EXPECT_FALSE(click(20, 8, 5100));
  EXPECT_EQ(form.focus(), 1);
}

TEST_F(FormTest, OnlyAPressAndReleaseOnOneCellIsAClick) {
  Screen s(80, 24);
  form.draw(s);
  form.handle(MouseEvent{3, 10, MouseButton::left, true, 0});
  EXPECT_FALSE(form.handle(MouseEvent{4, 4, MouseButton::left, false, 0}));  // moved away
  form.handle(MouseEvent{3, 10, MouseButton::left, true, 1000});
  form.handle(MouseEvent{5, 10, MouseButton::left, true, 1000});  // dragged, still held
  EXPECT_FALSE(form.handle(MouseEvent{5, 10, MouseButton::left, false, 1000}));
  EXPECT_FALSE(form.handle(MouseEvent{3, 10, MouseButton::wheelDown, true, 2000}));
  EXPECT_FALSE(form.handle(MouseEvent{3, 10, MouseButton::none, true, 2000}));  // movement
  form.handle(MouseEvent{3, 10, MouseButton::left, true, 3000});
  EXPECT_TRUE(form.handle(MouseEvent{3, 10, MouseButton::none, false, 3000}));  // unnamed release
  EXPECT_EQ(saves, 1);
}

TEST_F(FormTest, ClicksUseTheLastDrawnLayout) {
  Screen s(80, 12);
  press({Key::backtab});  // Quit: every row moves up by one
  form.draw(s);
  EXPECT_TRUE(click(3, 3, 1000));  // databaseName, drawn on row 3
  EXPECT_EQ(form.focus(), 1);
  form.draw(s);  // back to the unscrolled layout
  EXPECT_TRUE(click(3, 2, 2000));
  EXPECT_EQ(form.focus(), 0);
  // A resize alone moves the hit areas too.
  form.handle(ResizeEvent{20, 12});
  EXPECT_FALSE(click(3, 10, 3000));  // no buttons on 12 rows while a field has the focus
  form.handle(ResizeEvent{20, 24});
  EXPECT_TRUE(click(3, 10, 4000));
  EXPECT_EQ(saves, 1);
}

}  // namespace
}  // namespace tui
