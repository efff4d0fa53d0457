// Input events for widgets, independent of any terminal library.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace tui {

enum class Key {
  rune,  // a character other than a control character, in KeyEvent::rune
  ctrl,  // Ctrl with a letter; KeyEvent::rune holds the lower-case letter ('c' for Ctrl-C)
  enter,
  tab,
  backtab,
  escape,
  backspace,  // either code a terminal sends (Ctrl-H or DEL)
  del,
  left,
  right,
  up,
  down,
  home,
  end,
  insert,
  pageUp,
  pageDown,
  function,  // F1..F63; KeyEvent::rune holds the number
  other,     // any other key a terminal can send
};

struct KeyEvent {
  Key key = Key::rune;
  char32_t rune = 0;
  bool alt =
      false;  // Alt (Meta) was held: Alt+b is {Key::rune, 'b', true}, Alt+Left {Key::left, 0, true}
};

enum class MouseButton { left, middle, right, wheelUp, wheelDown, none };

struct MouseEvent {
  int x = 0;                               // column, from 0
  int y = 0;                               // row, from 0
  MouseButton button = MouseButton::none;  // none: pointer movement
  bool press = true;                       // false: the button was released
  std::int64_t timeMs = 0;                 // a monotonic clock, in milliseconds
};

struct ResizeEvent {
  int width = 0;
  int height = 0;
};

// Text the terminal marked as pasted, with its control characters (line
// breaks and tabs included) taken out; one edit, never a key.
struct PasteEvent {
  std::string text;
};

using Event = std::variant<KeyEvent, MouseEvent, ResizeEvent, PasteEvent>;

}  // namespace tui
