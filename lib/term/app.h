// Runs one full-screen widget on the controlling terminal until it is stopped.
#pragma once

#include <functional>

#include "sys/result.h"
#include "tui/event.h"
#include "tui/resize_timer.h"
#include "tui/screen.h"

namespace term {

using tui::Event;
using tui::ResizeTimer;
using tui::Screen;

class Terminal;

// How a run ended: stop() was called, or Ctrl-C was pressed.
enum class Ending { stopped, interrupted };

class App {
 public:
  using Handler = std::function<bool(const Event&)>;
  using Painter = std::function<void(Screen&)>;

  // The widget to run: `handle` takes every event (keys, mouse, window-size
  // changes) and returns true when it must be redrawn; `draw` paints the whole
  // screen at its current size. Keys always lead to a redraw.
  void setRoot(Handler handle, Painter draw);
  // The same for a widget with handle(const Event&) and draw(Screen&); it
  // must outlive run().
  template <class Widget>
  void setRoot(Widget& widget) {
    setRoot([&widget](const Event& e) { return widget.handle(e); },
            [&widget](Screen& s) { widget.draw(s); });
  }

  // Report mouse clicks and the wheel, where the terminal can.
  void enableMouse() { mouse_ = true; }

  // Takes over the terminal (see Terminal::open), draws the root and feeds it
  // events until stop() or Ctrl-C; Ctrl-C ends the run whatever the root does
  // with it, and is then offered to the root. The terminal is restored when
  // run() returns. An error means the terminal could not be taken over and
  // nothing was drawn or written to it.
  // While it runs, SIGTERM, SIGHUP and SIGINT (and a hang-up of the terminal)
  // restore the terminal and end the process with status 128 + the signal,
  // unless the signal is ignored; every other signal whose default action
  // ends the process (a crash among them) restores it before that action.
  // SIGTSTP restores it before the process stops; on SIGCONT it is taken
  // over again and the root redrawn at the window's size.
  sys::Result<Ending> run();

  // Called while the root handles an event: restores the terminal at once;
  // run() returns when that event is done. Does nothing when not running.
  void stop();

 private:
  sys::Status loop();
  void readInput(short revents);
  void hungUp();
  void dispatch(const Event& event);
  void resized();
  void continued();
  void redraw();

  Handler handle_;
  Painter draw_;
  bool mouse_ = false;
  Terminal* terminal_ = nullptr;
  bool stopped_ = false;
  bool dirty_ = false;  // handled events wait for a redraw
  Ending ending_ = Ending::stopped;
  ResizeTimer timer_;
};

}  // namespace term
