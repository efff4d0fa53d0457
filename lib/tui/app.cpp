/*
 * Runs one widget full screen, given as an event handler and a painter, until it is stopped or
 * polling fails. After a first draw, the loop waits for input, a resize notice or the resize timer
 * and passes events to the handler. stop() restores the terminal and sets stopped_, which the loop
 * checks before it draws again.
 */
#include "app.h"

#include <poll.h>
#include <signal.h>
#include <time.h>

#include <cerrno>

#include "guard.h"
#include "sys/errors.h"
#include "terminal.h"

namespace tui {
namespace {

std::int64_t nowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Seconds are widened before the multiplication, so a 32-bit time_t cannot overflow; 2 s and
  // 345678901 ns give 2345.
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool isCtrlC(const Event& event) {
  const KeyEvent* key = std::get_if<KeyEvent>(&event);
  return key && key->key == Key::ctrl && key->rune == 'c';
}

}  // namespace

void App::setRoot(Handler handle, Painter draw) {
  handle_ = std::move(handle);
  draw_ = std::move(draw);
}

sys::Result<Ending> App::run() {
  if (!handle_ || !draw_) return sys::Error("no widget to run");
  Terminal terminal;
  if (sys::Status opened = terminal.open({mouse_}); !opened) return opened.error();
  terminal_ = &terminal;
  stopped_ = false;
  ending_ = Ending::stopped;
  timer_ = ResizeTimer();
  redraw();
  sys::Error failure("");
  while (!stopped_) {
    pollfd fds[2] = {{terminal.inputFd(), POLLIN, 0}, {guard::resizeFd(), POLLIN, 0}};
    if (poll(fds, 2, timer_.waitMs(nowMs())) < 0 && errno != EINTR) {
      // errno is saved first, since building the message may change it.
      int err = errno;
      failure = sys::Error("poll: " + sys::errnoText(err), err, "poll");
      break;
    }
    if (fds[1].revents & POLLIN) {
      guard::drainResize();
      resized();
    }
    if (fds[0].revents) {
      bool again = false;
      std::vector<Event> events = terminal.readEvents(nowMs());
      // A terminal that hangs up without a SIGHUP ends the run the same way.
      if (events.empty() && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) raise(SIGHUP);
      for (const Event& event : events) {
        dispatch(event, again);
        if (stopped_) break;
      }
      if (again && !stopped_) redraw();
    }
    if (!stopped_ && timer_.takeDue(nowMs())) resized();
  }
  terminal.close();
  terminal_ = nullptr;
  if (!failure.text.empty()) return failure;
  return ending_;
}

// Events read together are handled in turn and drawn once, after the last.
void App::dispatch(const Event& event, bool& redraw) {
  if (isCtrlC(event)) {
    ending_ = Ending::interrupted;
    stop();
  }
  bool changed = handle_(event);
  // A key asks for a redraw even when the handler reports no change; other events need its true.
  redraw = redraw || changed || std::holds_alternative<KeyEvent>(event);
}

void App::resized() {
  timer_.changed(nowMs());
  handle_(terminal_->resize());
  // The handler may have called stop(), after which the terminal is already restored.
  if (!stopped_) redraw();
}

void App::redraw() {
  Screen screen(terminal_->width(), terminal_->height());
  draw_(screen);
  terminal_->draw(screen);
  timer_.redrawn(nowMs());
}

void App::stop() {
  // Outside run() terminal_ is null, so a call then does nothing, as does a second call.
  if (!terminal_ || stopped_) return;
  terminal_->restore();
  stopped_ = true;
}

}  // namespace tui
