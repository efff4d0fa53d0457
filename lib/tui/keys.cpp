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
  bool escape = !isKeyCode && code == escapeCode;
  switch (pending_) {
    case Pending::none:
      if (escape) {
        pending_ = Pending::escape;
        return std::nullopt;
      }
      return decode(isKeyCode, code);
    case Pending::escape:
      if (escape) return KeyEvent{Key::escape};  // the second ESC is held in turn
      if (!isKeyCode && (code == '[' || code == 'O')) {
        pending_ = code == '[' ? Pending::csi : Pending::ss3;
        params_.clear();
        return std::nullopt;
      }
      pending_ = Pending::none;
      {
        KeyEvent event = decode(isKeyCode, code);
        event.alt = true;
        return event;
      }
    case Pending::csi:
    case Pending::ss3:
      return feedSequence(isKeyCode, code);
  }
  return std::nullopt;
}

// Inside ESC [ or ESC O: parameter and intermediate bytes collect, a final
// byte ends the sequence; anything else ends it unfinished and stands alone.
std::optional<KeyEvent> KeyDecoder::feedSequence(bool isKeyCode, int code) {
  if (pending_ == Pending::csi && !isKeyCode && code >= 0x20 && code <= 0x3F) {
    params_ += static_cast<char>(code);
    return std::nullopt;
  }
  pending_ = Pending::none;
  if (!isKeyCode && code >= 0x40 && code <= 0x7E) return finishSequence(code);
  return feed(isKeyCode, code);
}

// The common xterm and VT forms of the keys, for terminals whose description
// lacks them (a "vt100" inside a modern emulator); anything else is dropped.
struct SequenceKey {
  const char* params;
  int final;
  KeyEvent key;
};
const SequenceKey sequenceKeys[] = {
    {"", 'A', {Key::up}},          {"", 'B', {Key::down}},         {"", 'C', {Key::right}},
    {"", 'D', {Key::left}},        {"", 'H', {Key::home}},         {"", 'F', {Key::end}},
    {"", 'Z', {Key::backtab}},     {"1~", '~', {Key::home}},        {"7~", '~', {Key::home}},
    {"4~", '~', {Key::end}},       {"8~", '~', {Key::end}},         {"2~", '~', {Key::insert}},
    {"3~", '~', {Key::del}},       {"5~", '~', {Key::pageUp}},      {"6~", '~', {Key::pageDown}},
    {"1;3", 'D', {Key::left, 0, true}},  {"1;9", 'D', {Key::left, 0, true}},
    {"1;3", 'C', {Key::right, 0, true}}, {"1;9", 'C', {Key::right, 0, true}},
};

KeyEvent KeyDecoder::finishSequence(int final) const {
  std::string params = final == '~' ? params_ + "~" : params_;
  for (const SequenceKey& k : sequenceKeys) {
    if (k.final == final && params == k.params) return k.key;
  }
  return {Key::other};
}

std::optional<KeyEvent> KeyDecoder::flush() {
  Pending was = pending_;
  pending_ = Pending::none;
  switch (was) {
    case Pending::none: return std::nullopt;
    case Pending::escape: return KeyEvent{Key::escape};
    // Nothing followed: it was Alt with "[" or "O" after all.
    case Pending::csi:
      if (params_.empty()) return KeyEvent{Key::rune, U'[', true};
      return KeyEvent{Key::other};
    case Pending::ss3: return KeyEvent{Key::rune, U'O', true};
  }
  return std::nullopt;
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
