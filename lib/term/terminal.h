// The controlling terminal taken over: raw mode, the alternate screen,
// colours, mouse, bracketed paste. Input comes out as Events, a Screen is
// copied in. The only place that writes escape sequences or sets the mode.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sys/result.h"
#include "tui/event.h"
#include "tui/screen.h"

namespace term {

using tui::Event;
using tui::ResizeEvent;
using tui::Screen;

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

  // Reads what the terminal has sent (in one large read) and returns the
  // events it completes, stamped `nowMs`.
  std::vector<Event> readEvents(std::int64_t nowMs);
  // -1, or how long from `nowMs` to wait for more input before readEvents()
  // must be called anyway to finish an unfinished sequence.
  int waitMs(std::int64_t nowMs) const;

  // Takes the window's current size; the next draw() clears the screen first.
  ResizeEvent resize();
  int width() const;
  int height() const;

  // After the process was stopped and continued: puts the terminal back into
  // the form's mode and modes (the shell owned it meanwhile) and takes its size.
  ResizeEvent resume();

  // Copies `screen` to the terminal, cursor included: only the cells that
  // differ from the last copy, in one write.
  void draw(const Screen& screen);

  // Puts the terminal back at once: cursor shown, attributes reset, screen
  // cleared, alternate screen left, mouse reporting and bracketed paste off,
  // keypad and mode as before. Nothing is written to the terminal afterwards.
  void restore();

  // Restores (if not done) and releases the terminal and everything open() set up.
  void close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace term
