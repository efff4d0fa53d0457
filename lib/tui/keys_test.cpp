#define NCURSES_WIDECHAR 1
#include "keys.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <vector>

namespace tui {
namespace {

constexpr int kAltLeft = KEY_MAX + 7;
constexpr int kAltRight = KEY_MAX + 8;

struct Code {
  bool isKeyCode;
  int code;
};

struct KeyCase {
  const char* name;
  std::vector<Code> codes;  // fed in turn, then flush()
  std::vector<KeyEvent> want;
};

bool same(const KeyEvent& a, const KeyEvent& b) {
  return a.key == b.key && a.rune == b.rune && a.alt == b.alt;
}

std::vector<KeyEvent> decodeAll(const std::vector<Code>& codes) {
  KeyDecoder decoder({kAltLeft, kAltRight});
  std::vector<KeyEvent> out;
  for (const Code& c : codes) {
    if (auto e = decoder.feed(c.isKeyCode, c.code)) out.push_back(*e);
  }
  if (auto e = decoder.flush()) out.push_back(*e);
  return out;
}

TEST(KeyDecoder, TurnsCodesIntoKeys) {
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
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<KeyEvent> got = decodeAll(c.codes);
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_TRUE(same(got[i], c.want[i])) << "event " << i << ": key "
                                           << static_cast<int>(got[i].key) << " rune "
                                           << static_cast<unsigned>(got[i].rune) << " alt "
                                           << got[i].alt;
    }
  }
}

TEST(DecodeMouse, PressesReleasesAndWheel) {
  auto left = decodeMouse(3, 10, BUTTON1_PRESSED, 1234);
  ASSERT_TRUE(left);
  EXPECT_EQ(left->x, 3);
  EXPECT_EQ(left->y, 10);
  EXPECT_EQ(left->button, MouseButton::left);
  EXPECT_TRUE(left->press);
  EXPECT_EQ(left->timeMs, 1234);

  auto up = decodeMouse(0, 0, BUTTON1_RELEASED, 0);
  ASSERT_TRUE(up);
  EXPECT_EQ(up->button, MouseButton::left);
  EXPECT_FALSE(up->press);

  EXPECT_EQ(decodeMouse(0, 0, BUTTON3_PRESSED, 0)->button, MouseButton::right);
  EXPECT_EQ(decodeMouse(0, 0, BUTTON2_RELEASED, 0)->button, MouseButton::middle);
  EXPECT_EQ(decodeMouse(0, 0, BUTTON4_PRESSED, 0)->button, MouseButton::wheelUp);
  EXPECT_EQ(decodeMouse(0, 0, BUTTON5_PRESSED, 0)->button, MouseButton::wheelDown);
  EXPECT_FALSE(decodeMouse(0, 0, 0, 0));
}

}  // namespace
}  // namespace tui
