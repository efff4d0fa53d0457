// Turns what ncurses reads from a terminal (characters, key codes, mouse
// reports) into Events. The codes are those of ncurses' get_wch and getmouse.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "event.h"

namespace tui {

// Key codes that depend on the terminal description, found at start.
struct ExtraKeyCodes {
  int altLeft = 0;   // 0: none
  int altRight = 0;
};

// Decodes one code at a time. A terminal sends Alt+key as ESC followed by the
// key, so an ESC is held back until the next code or until flush(). An escape
// sequence the terminal description does not know (ESC [ ... final, ESC O x)
// becomes one Key::other instead of text in a field; Alt+Left and Alt+Right
// in their xterm form are recognised.
class KeyDecoder {
 public:
  explicit KeyDecoder(ExtraKeyCodes extra = {}) : extra_(extra) {}

  // `code` is a character, or a key code when `isKeyCode` (get_wch returned
  // KEY_CODE_YES). Returns the finished event, if any.
  std::optional<KeyEvent> feed(bool isKeyCode, int code);

  // No more input is waiting: a held-back ESC is the Escape key.
  std::optional<KeyEvent> flush();

 private:
  KeyEvent decode(bool isKeyCode, int code) const;
  KeyEvent decodeCharacter(int code) const;
  KeyEvent decodeKeyCode(int code) const;

  std::optional<KeyEvent> feedSequence(bool isKeyCode, int code);
  KeyEvent finishSequence(int final) const;

  // What the codes so far have begun: nothing, ESC, ESC [ (with parameter
  // bytes collected in params_), or ESC O.
  enum class Pending { none, escape, csi, ss3 };

  ExtraKeyCodes extra_;
  Pending pending_ = Pending::none;
  std::string params_;
};

// One mouse report (MEVENT x, y and bstate) read at `timeMs`, as presses and
// releases in that order; a click (a press and release read together) gives
// both. Empty for reports that carry nothing the toolkit knows.
std::vector<MouseEvent> decodeMouse(int x, int y, std::uint64_t bstate, std::int64_t timeMs);

}  // namespace tui
