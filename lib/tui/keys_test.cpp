// Checks the two decoders for ncurses input: KeyDecoder, fed one code at a time, and
// decodeMouse(), given one report's bit mask. Both tests walk a table of named cases and compare
// the resulting events field by field. A key case ends with flush(), so a sequence left open still
// shows up as an event. The define has to stand before curses.h is included, since that header
// reads it when choosing its wide-character declarations.
#define NCURSES_WIDECHAR 1
#include "keys.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <vector>

namespace tui {
namespace {

// Codes above KEY_MAX cannot equal a predefined key code, so these two are recognised only through
// the ExtraKeyCodes handed to the decoder.
constexpr int kAltLeft = KEY_MAX + 7;
constexpr int kAltRight = KEY_MAX + 8;

// The flag is needed because characters and key codes overlap in number: ncurses' KEY_LEFT is 260,
// which is also the character U+0104.
struct Code {
  bool isKeyCode;
  int code;
};

struct KeyCase {
  const char* name;
  std::vector<Code> codes;  // fed in turn, then flush()
  std::vector<KeyEvent> want;
};

// A case that names only the key also demands the default rune and alt, so a stray Alt flag makes
// it fail.
bool same(const KeyEvent& a, const KeyEvent& b) {
  return a.key == b.key && a.rune == b.rune && a.alt == b.alt;
}

std::vector<KeyEvent> decodeAll(const std::vector<Code>& codes) {
  // A new decoder for each case keeps a held ESC or collected parameters from leaking into the
  // next one.
  KeyDecoder decoder({kAltLeft, kAltRight});
  std::vector<KeyEvent> out;
  for (const Code& c : codes) {
    // feed() returns nothing while a sequence is still open, so there can be fewer events than
    // codes.
    if (auto e = decoder.feed(c.isKeyCode, c.code)) out.push_back(*e);
  }
  // Adds at most one event: the Escape, Alt+[, Alt+O or Key::other for what was still pending.
  if (auto e = decoder.flush()) out.push_back(*e);
  return out;
}

TEST(KeyDecoder, TurnsCodesIntoKeys) {
  // Control codes 1 to 26 map to 'a' + code - 1, so 10 is Ctrl-J, but 8, 9 and 13 are picked out
  // earlier as Backspace, Tab and Enter. For Delete, ESC and '[' open a sequence, '3' is
  // collected, and '~' ends it with "3~", which the table knows. With two escapes the second
  // releases the first and is itself released by flush(). A key code inside ESC [ 3 discards what
  // was collected and stands alone as Left.
  const KeyCase cases[] = {
      // Characters.
      {"letter", {{false, 'a'}}, {{Key::rune, 'a'}}},
      {"space", {{false, ' '}}, {{Key::rune, ' '}}},
      {"bracket", {{false, '['}}, {{Key::rune, '['}}},
      {"non-ASCII", {{false, 0xe9}}, {{Key::rune, 0xe9}}},
      {"wide", {{false, 0x5b57}}, {{Key::rune, 0x5b57}}},
      {"enter", {{false, '\r'}}, {{Key::enter}}},
      {"tab", {{false, '\t'}}, {{Key::tab}}},
      {"ctrl-h is backspace", {{false, 8}}, {{Key::backspace}}},
      {"DEL is backspace", {{false, 127}}, {{Key::backspace}}},
      {"ctrl-c", {{false, 3}}, {{Key::ctrl, 'c'}}},
      {"ctrl-a", {{false, 1}}, {{Key::ctrl, 'a'}}},
      {"ctrl-w", {{false, 23}}, {{Key::ctrl, 'w'}}},
      {"ctrl-z", {{false, 26}}, {{Key::ctrl, 'z'}}},
      {"line feed is ctrl-j", {{false, '\n'}}, {{Key::ctrl, 'j'}}},
      {"ctrl-backslash", {{false, 28}}, {{Key::other}}},
      {"NUL", {{false, 0}}, {{Key::other}}},
      {"C1 control", {{false, 0x9b}}, {{Key::other}}},
      // Key codes.
      {"left", {{true, KEY_LEFT}}, {{Key::left}}},
      {"right", {{true, KEY_RIGHT}}, {{Key::right}}},
      {"up", {{true, KEY_UP}}, {{Key::up}}},
      {"home", {{true, KEY_HOME}}, {{Key::home}}},
      {"find as home", {{true, KEY_FIND}}, {{Key::home}}},
      {"end", {{true, KEY_END}}, {{Key::end}}},
      {"backspace key", {{true, KEY_BACKSPACE}}, {{Key::backspace}}},
      {"delete", {{true, KEY_DC}}, {{Key::del}}},
      {"backtab", {{true, KEY_BTAB}}, {{Key::backtab}}},
      {"keypad enter", {{true, KEY_ENTER}}, {{Key::enter}}},
      {"page down", {{true, KEY_NPAGE}}, {{Key::pageDown}}},
      {"F5", {{true, KEY_F(5)}}, {{Key::function, 5}}},
      {"alt-left code", {{true, kAltLeft}}, {{Key::left, 0, true}}},
      {"alt-right code", {{true, kAltRight}}, {{Key::right, 0, true}}},
      {"unknown code", {{true, KEY_MAX + 99}}, {{Key::other}}},
      // ESC: Escape alone, Alt with what follows it.
      {"lone escape", {{false, 27}}, {{Key::escape}}},
      {"alt-b", {{false, 27}, {false, 'b'}}, {{Key::rune, 'b', true}}},
      {"alt-ctrl-c", {{false, 27}, {false, 3}}, {{Key::ctrl, 'c', true}}},
      {"ESC then left", {{false, 27}, {true, KEY_LEFT}}, {{Key::left, 0, true}}},
      {"two escapes", {{false, 27}, {false, 27}}, {{Key::escape}, {Key::escape}}},
      {"alt ends with its key", {{false, 27}, {false, 'x'}, {false, 'y'}},
       {{Key::rune, 'x', true}, {Key::rune, 'y'}}},
      // Sequences the terminal description does not know never become text.
      {"delete the description lacks", {{false, 27}, {false, '['}, {false, '3'}, {false, '~'}},
       {{Key::del}}},
      {"backtab the description lacks, then a letter",
       {{false, 27}, {false, '['}, {false, 'Z'}, {false, 'a'}}, {{Key::backtab}, {Key::rune, 'a'}}},
      {"SS3 home", {{false, 27}, {false, 'O'}, {false, 'H'}}, {{Key::home}}},
      {"unknown CSI", {{false, 27}, {false, '['}, {false, '1'}, {false, '5'}, {false, '~'}},
       {{Key::other}}},
      {"unknown SS3", {{false, 27}, {false, 'O'}, {false, 'P'}}, {{Key::other}}},
      {"xterm alt-left", {{false, 27}, {false, '['}, {false, '1'}, {false, ';'}, {false, '3'},
        {false, 'D'}}, {{Key::left, 0, true}}},
      {"xterm alt-right", {{false, 27}, {false, '['}, {false, '1'}, {false, ';'}, {false, '3'},
        {false, 'C'}}, {{Key::right, 0, true}}},
      {"alt-[ alone", {{false, 27}, {false, '['}}, {{Key::rune, '[', true}}},
      {"alt-O alone", {{false, 27}, {false, 'O'}}, {{Key::rune, 'O', true}}},
      {"cut-off CSI", {{false, 27}, {false, '['}, {false, '3'}}, {{Key::other}}},
      {"CSI broken by a key code", {{false, 27}, {false, '['}, {false, '3'}, {true, KEY_LEFT}},
       {{Key::left}}},
  };
  for (const KeyCase& c : cases) {
    // Attaches the case's name to each failure reported in this pass, including those from the
    // inner loop.
    SCOPED_TRACE(c.name);
    std::vector<KeyEvent> got = decodeAll(c.codes);
    // Has to be an ASSERT: the loop below indexes want by got's size, so a longer result would
    // read past its end. A mismatch here ends the whole test, and later cases do not run.
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      // same() yields only true or false, so the fields are printed by hand to show what differed.
      EXPECT_TRUE(same(got[i], c.want[i])) << "event " << i << ": key "
                                           << static_cast<int>(got[i].key) << " rune "
                                           << static_cast<unsigned>(got[i].rune) << " alt "
                                           << got[i].alt;
    }
  }
}

// A click bit stands for a press and a release that ncurses joined, so it must come back as two
// events, press first. The wheel directions arrive as buttons 4 and 5 and give a press alone. A
// mask of 0 gives an empty list.
TEST(DecodeMouse, PressesReleasesClicksAndWheel) {
  struct MouseCase {
    const char* name;
    mmask_t bstate;
    std::vector<std::pair<MouseButton, bool>> want;  // button, press
  };
  const MouseCase cases[] = {
      {"left press", BUTTON1_PRESSED, {{MouseButton::left, true}}},
      {"left release", BUTTON1_RELEASED, {{MouseButton::left, false}}},
      {"left click", BUTTON1_CLICKED, {{MouseButton::left, true}, {MouseButton::left, false}}},
      {"middle release", BUTTON2_RELEASED, {{MouseButton::middle, false}}},
      {"right click", BUTTON3_CLICKED, {{MouseButton::right, true}, {MouseButton::right, false}}},
      {"wheel up", BUTTON4_PRESSED, {{MouseButton::wheelUp, true}}},
      {"wheel down", BUTTON5_PRESSED, {{MouseButton::wheelDown, true}}},
      {"nothing", 0, {}},
  };
  for (const MouseCase& c : cases) {
    SCOPED_TRACE(c.name);
    // x, y and the time are all different, so a mix-up between them would show in the checks
    // below.
    std::vector<MouseEvent> got = decodeMouse(3, 10, c.bstate, 1234);
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].button, c.want[i].first);
      EXPECT_EQ(got[i].press, c.want[i].second);
      EXPECT_EQ(got[i].x, 3);
      EXPECT_EQ(got[i].y, 10);
      EXPECT_EQ(got[i].timeMs, 1234);
    }
  }
}

}  // namespace
}  // namespace tui
