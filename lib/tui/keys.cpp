#define NCURSES_WIDECHAR 1
#include "keys.h"

#include <curses.h>

#include <array>

#include "text/grapheme.h"

namespace tui {
namespace {

constexpr int escapeCode = 27;
constexpr int deleteCode = 127;

struct KeyCodeName {
  int code;
  Key key;
};

constexpr std::array<KeyCodeName, 17> keyCodes = {{
    {KEY_LEFT, Key::left},
    {KEY_RIGHT, Key::right},
    {KEY_UP, Key::up},
    {KEY_DOWN, Key::down},
    {KEY_HOME, Key::home},
    {KEY_END, Key::end},
    {KEY_BACKSPACE, Key::backspace},
    {KEY_DC, Key::del},
    {KEY_IC, Key::insert},
    {KEY_PPAGE, Key::pageUp},
    {KEY_NPAGE, Key::pageDown},
    {KEY_BTAB, Key::backtab},
    {KEY_ENTER, Key::enter},
    // Keys some terminals send for Home and End: the keypad's, and the
    // Find and Select keys that sit in their place on older keyboards.
    {KEY_A1, Key::home},
    {KEY_C1, Key::end},
    {KEY_FIND, Key::home},
    {KEY_SELECT, Key::end},
}};

// What a report bit stands for: a press, a release, or both (ncurses joins
// a press and a release that it reads together into a click).
struct MouseBit {
  mmask_t bit;
  MouseButton button;
  bool press;
  bool release;
};

constexpr std::array<MouseBit, 11> mouseBits = {{
    {BUTTON1_PRESSED, MouseButton::left, true, false},
    {BUTTON1_RELEASED, MouseButton::left, false, true},
    {BUTTON1_CLICKED, MouseButton::left, true, true},
    {BUTTON2_PRESSED, MouseButton::middle, true, false},
    {BUTTON2_RELEASED, MouseButton::middle, false, true},
    {BUTTON2_CLICKED, MouseButton::middle, true, true},
    {BUTTON3_PRESSED, MouseButton::right, true, false},
    {BUTTON3_RELEASED, MouseButton::right, false, true},
    {BUTTON3_CLICKED, MouseButton::right, true, true},
    {BUTTON4_PRESSED, MouseButton::wheelUp, true, false},
    {BUTTON5_PRESSED, MouseButton::wheelDown, true, false},
}};

}  // namespace

std::optional<KeyEvent> KeyDecoder::feed(bool isKeyCode, int code) {
  if (!isKeyCode && code == escapeCode) {
    if (escapeHeld_) return KeyEvent{Key::escape};
    escapeHeld_ = true;
    return std::nullopt;
  }
  KeyEvent event = decode(isKeyCode, code);
  event.alt = event.alt || escapeHeld_;
  escapeHeld_ = false;
  return event;
}

std::optional<KeyEvent> KeyDecoder::flush() {
  if (!escapeHeld_) return std::nullopt;
  escapeHeld_ = false;
  return KeyEvent{Key::escape};
}

KeyEvent KeyDecoder::decode(bool isKeyCode, int code) const {
  return isKeyCode ? decodeKeyCode(code) : decodeCharacter(code);
}

KeyEvent KeyDecoder::decodeCharacter(int code) const {
  switch (code) {
    case '\r': return {Key::enter};
    case '\t': return {Key::tab};
    case '\b':
    case deleteCode: return {Key::backspace};
    default: break;
  }
  if (code >= 1 && code <= 26) return {Key::ctrl, static_cast<char32_t>('a' + code - 1)};
  char32_t cp = static_cast<char32_t>(code);
  if (code > 0 && text::isPrintable(cp)) return {Key::rune, cp};
  return {Key::other};
}

KeyEvent KeyDecoder::decodeKeyCode(int code) const {
  if (extra_.altLeft && code == extra_.altLeft) return {Key::left, 0, true};
  if (extra_.altRight && code == extra_.altRight) return {Key::right, 0, true};
  for (const KeyCodeName& k : keyCodes) {
    if (k.code == code) return {k.key};
  }
  if (code > KEY_F0 && code <= KEY_F(63)) {
    return {Key::function, static_cast<char32_t>(code - KEY_F0)};
  }
  return {Key::other};
}

std::vector<MouseEvent> decodeMouse(int x, int y, std::uint64_t bstate, std::int64_t timeMs) {
  std::vector<MouseEvent> events;
  for (const MouseBit& b : mouseBits) {
    if (!(bstate & b.bit)) continue;
    if (b.press) events.push_back({x, y, b.button, true, timeMs});
    if (b.release) events.push_back({x, y, b.button, false, timeMs});
  }
  if (events.empty() && (bstate & REPORT_MOUSE_POSITION)) {
    events.push_back({x, y, MouseButton::none, true, timeMs});
  }
  return events;
}

}  // namespace tui
