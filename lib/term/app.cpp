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
  dirty_ = false;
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
    // Input that has been handled is drawn once no more is waiting.
    int ready = poll(fds, 2, dirty_ ? 0 : shorter(timer_.waitMs(now), inputWait));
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
    if (fds[0].revents || due) readInput(fds[0].revents);
    if (!fds[0].revents && dirty_ && !stopped_) redraw();
    if (!stopped_ && timer_.takeDue(nowMs())) resized();
  }
  return sys::Ok{};
}

void App::readInput(short revents) {
  std::vector<Event> events = terminal_->readEvents(nowMs());
  if (events.empty() && (revents & (POLLHUP | POLLERR | POLLNVAL))) hungUp();
  for (const Event& event : events) {
    if (stopped_) break;
    dispatch(event);
  }
}

// A terminal that hangs up ends the run as SIGHUP does; with SIGHUP ignored
// nothing more can be read, so the run ends as if interrupted.
void App::hungUp() {
  raise(SIGHUP);
  ending_ = Ending::interrupted;
  stop();
}

void App::dispatch(const Event& event) {
  if (isCtrlC(event)) {
    ending_ = Ending::interrupted;
    stop();
  }
  bool changed = handle_(event);
  dirty_ = dirty_ || changed || std::holds_alternative<KeyEvent>(event);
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
  Screen screen(terminal_->width(), terminal_->height());
  draw_(screen);
  terminal_->draw(screen);
  dirty_ = false;
  timer_.redrawn(nowMs());
}

void App::stop() {
  if (!terminal_ || stopped_) return;
  terminal_->restore();
  stopped_ = true;
}

}  // namespace term
