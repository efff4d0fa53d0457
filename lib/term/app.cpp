#include "app.h"

#include <poll.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <cerrno>

#include "guard.h"
#include "sys/errors.h"
#include "terminal.h"

namespace term {

using tui::Key;
using tui::KeyEvent;
namespace {

std::int64_t nowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Events taken from the terminal before they are handled and drawn; the rest
// wait in the terminal until these are done. A burst of input (keys sent
// faster than they are drawn) is drawn once per this many events: a redraw
// costs as much as some hundreds of keys, and the screen still follows a long
// burst within a millisecond or so.
constexpr size_t queuedEvents = 1000;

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
  sys::Status looped = loop();
  terminal.close();
  terminal_ = nullptr;
  if (!looped) return looped.error();
  return ending_;
}

namespace {

// The shorter of two waits, -1 standing for no limit.
int shorter(int a, int b) {
  if (a < 0) return b;
  if (b < 0) return a;
  return std::min(a, b);
}

}  // namespace

sys::Status App::loop() {
  while (!stopped_) {
    pollfd fds[2] = {{terminal_->inputFd(), POLLIN, 0}, {guard::wakeFd(), POLLIN, 0}};
    std::int64_t now = nowMs();
    int inputWait = terminal_->waitMs(now);
    int waitMs = terminal_->eventsWaiting() ? 0 : shorter(timer_.waitMs(now), inputWait);
    int ready = poll(fds, 2, waitMs);
    if (ready < 0 && errno != EINTR) {
      int err = errno;
      return sys::Error("poll: " + sys::errnoText(err), err);
    }
    if (fds[1].revents & POLLIN) {
      guard::Wakes wakes = guard::drainWakes();
      if (wakes.continued)
        continued();
      else if (wakes.resized)
        resized();
    }
    // An unfinished sequence is finished once no more input came in time.
    bool due = ready == 0 && inputWait >= 0;
    if (fds[0].revents || terminal_->eventsWaiting() || due) readInput(fds[0].revents);
    if (!stopped_ && timer_.takeDue(nowMs())) resized();
  }
  return sys::Ok{};
}

void App::readInput(short revents) {
  std::vector<Event> events = terminal_->readEvents(nowMs(), queuedEvents);
  if (events.empty() && (revents & (POLLHUP | POLLERR | POLLNVAL))) hungUp();
  bool again = false;
  for (const Event& event : events) {
    if (stopped_) break;
    dispatch(event, again);
  }
  if (again && !stopped_) redraw();
}

// A terminal that hangs up ends the run as SIGHUP does; with SIGHUP ignored
// nothing more can be read, so the run ends as if interrupted.
void App::hungUp() {
  raise(SIGHUP);
  ending_ = Ending::interrupted;
  stop();
}

// Events read together are handled in turn and drawn once, after the last.
void App::dispatch(const Event& event, bool& redraw) {
  if (isCtrlC(event)) {
    ending_ = Ending::interrupted;
    stop();
  }
  bool changed = handle_(event);
  redraw = redraw || changed || std::holds_alternative<KeyEvent>(event);
}

// Stopped and continued: the terminal is taken over again and drawn whole at its size now.
void App::continued() {
  if (stopped_) return;
  handle_(terminal_->resume());
  if (!stopped_) redraw();
}

void App::resized() {
  timer_.changed(nowMs());
  handle_(terminal_->resize());
  if (!stopped_) redraw();
}

void App::redraw() {
  // One grid for the whole run, made anew only when the size changes.
  if (!screen_ || screen_->width() != terminal_->width() ||
      screen_->height() != terminal_->height()) {
    screen_.emplace(terminal_->width(), terminal_->height());
  }
  draw_(*screen_);
  terminal_->draw(*screen_);
  timer_.redrawn(nowMs());
}

void App::stop() {
  if (!terminal_ || stopped_) return;
  terminal_->restore();
  stopped_ = true;
}

}  // namespace term
