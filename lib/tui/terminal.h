// The controlling terminal taken over through ncursesw: raw mode, the
// alternate screen, colours, mouse. Input comes out as Events, a Screen is
// copied in. The only place that knows ncurses.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "event.h"
#include "screen.h"
#include "sys/result.h"

namespace tui {

class Terminal {
 public:
  struct Options {
    bool mouse = false;  // report clicks and the wheel where the terminal can
  };

  Terminal();
  ~Terminal();  // close()
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Takes over the controlling terminal "/dev/tty" (opened for reading and
  // for writing; standard input and output stay untouched), described by
  // TERM, with the character set the locale variables name. On error nothing
  // has been drawn or written to the terminal and its mode is unchanged.
  sys::Status open(Options options);

  // Readable when input is waiting; -1 when not open.
  int inputFd() const;

  // The events that can be read now, stamped `nowMs`: up to `limit` of them
  // (one more when a single input gives two). Waits only the short escape
  // delay that tells a lone Escape from Alt+key.
  std::vector<Event> readEvents(std::int64_t nowMs, size_t limit);

  // Takes the window's current size; the next draw() clears the screen first.
  ResizeEvent resize();
  int width() const;
  int height() const;

  // Copies `screen` to the terminal, cursor included; ncurses sends only the
  // cells that changed.
  void draw(const Screen& screen);

  // Puts the terminal back at once: cursor shown, attributes reset, screen
  // cleared, alternate screen left, mouse reporting off, keypad and mode as
  // before. Nothing is written to the terminal afterwards.
  void restore();

  // Restores (if not done) and releases the terminal and everything open() set up.
  void close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tui
