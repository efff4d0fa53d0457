#include "line_terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string_view>

#include "sys/errors.h"
#include "sys/fs.h"
#include "sys/wipe.h"
#include "term/guard.h"

namespace prompt {
namespace {

using term::guard::Blocked;

constexpr size_t maxPrompt = 256;

// What the continue handler reads besides the guard's own state: set before
// the guard is armed, and changed only with its signals blocked or through
// the atomics.
struct State {
  int fd = -1;
  termios line{};               // the mode answers are read in
  termios hidden{};             // the same without echo
  char prompt[maxPrompt] = {};  // the open prompt, written again after a stop
  size_t promptLength = 0;
};
constinit State state;
std::atomic<bool> inUse{false};     // a terminal is open
std::atomic<bool> lineOpen{false};  // a prompt waits for its line to end
std::atomic<bool> hiding{false};    // the hidden mode is in force
static_assert(std::atomic<bool>::is_always_lock_free);

// From the guard's handler, after a stop (which showed the terminal in the
// mode found) or on SIGCONT: the answer's mode is set again. After a stop the
// terminal has dropped what was typed of the line, so an open prompt is
// written again: on a line of its own when the process did not stop at all
// (an orphaned process group), as then no shell has written anything.
void continued(bool afterStop) {
  (void)term::guard::setMode(state.fd, hiding ? state.hidden : state.line);
  term::guard::rearm();
  if (!afterStop || !lineOpen) return;
  sigset_t pending;
  sigpending(&pending);
  bool stopped = sigismember(&pending, SIGCONT);  // held back by the handler
  if (!stopped) (void)sys::writeAll(state.fd, "\n");
  (void)sys::writeAll(state.fd, std::string_view(state.prompt, state.promptLength));
}

// A line left open by a prompt is ended when the process ends.
void setLineOpen(bool open) {
  lineOpen = open;
  (void)term::guard::setEndBytes(open ? "\n" : "");
}

void rememberPrompt(std::string_view prompt) {
  Blocked blocked;
  state.promptLength = std::min(prompt.size(), maxPrompt);
  prompt.copy(state.prompt, state.promptLength);
}

sys::Status setMode(int fd, const termios& mode) {
  if (int err = term::guard::setMode(fd, mode)) return term::guard::modeError("set", err);
  return sys::Ok{};
}

}  // namespace

sys::Status LineTerminal::open(const std::string& path) {
  if (inUse.exchange(true)) return sys::Error("a terminal is already open");
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    inUse = false;
    return sys::pathError(sys::Op::open, path, err);
  }
  termios mode;
  if (tcgetattr(fd, &mode) != 0) {
    int err = errno;
    ::close(fd);
    inUse = false;
    return term::guard::modeError("read", err);
  }
  fd_ = fd;
  path_ = path;
  state.fd = fd;
  state.line = mode;
  state.line.c_lflag |= ICANON;
  state.hidden = state.line;
  state.hidden.c_lflag &= ~(ECHO | ECHONL);
  state.promptLength = 0;
  lineOpen = false;
  hiding = false;
  if (sys::Status armed = term::guard::arm(fd, mode, continued); !armed) {
    ::close(fd_);
    fd_ = -1;
    state.fd = -1;
    inUse = false;
    return armed;
  }
  if (state.line.c_lflag != mode.c_lflag) {
    if (sys::Status set = setMode(fd_, state.line); !set) {
      close();
      return set;
    }
  }
  return sys::Ok{};
}

void LineTerminal::close() {
  if (fd_ < 0) return;
  {
    Blocked blocked;  // no continue handler may set the answer's mode again in between
    term::guard::restore();
    term::guard::disarm();
  }
  ::close(fd_);
  fd_ = -1;
  state.fd = -1;
  inUse = false;
}

sys::Status LineTerminal::write(std::string_view text) {
  rememberPrompt({});
  return show(text);
}

// A terminal that has hung up takes no more output: that is no error here,
// as the next read ends the input.
sys::Status LineTerminal::show(std::string_view text) {
  if (text.empty()) return sys::Ok{};
  setLineOpen(text.back() != '\n');
  int err = sys::writeAll(fd_, text);
  if (err != 0 && err != EIO) {
    return sys::pathError(sys::Op::write, path_, err);
  }
  return sys::Ok{};
}

bool LineTerminal::endsLine(char c) const {
  if (c == '\n') return true;
  for (int i : {VEOL, VEOL2}) {
    cc_t end = state.line.c_cc[i];
    if (end != _POSIX_VDISABLE && c == static_cast<char>(end)) return true;
  }
  return false;
}

// The terminal hands over a line at its end, or what was typed so far at an
// end-of-file key in the middle of a line: that part is kept and reading goes
// on. End of file with nothing after it ends the input, whatever came before.
// An answer may be a password: the read buffer and the line are wiped before
// they are given back. What is handed over is the caller's to wipe.
sys::Result<Line> LineTerminal::readLine() {
  std::string line;
  char buf[4096];
  sys::Result<Line> answer = Line{};
  for (;;) {
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (n < 0 && errno == EIO)) break;
    if (n < 0) {
      answer = sys::pathError(sys::Op::read, path_, errno);
      break;
    }
    line.append(buf, static_cast<size_t>(n));
    if (endsLine(line.back())) {
      line.pop_back();
      setLineOpen(false);  // the echoed line ending closed it
      answer = Line{line};
      break;
    }
  }
  explicit_bzero(buf, sizeof buf);
  sys::wipe(line);
  return answer;
}

sys::Result<Line> LineTerminal::ask(std::string_view prompt) {
  rememberPrompt(prompt);
  if (sys::Status shown = show(prompt); !shown) return shown.error();
  return readLine();
}

sys::Result<Line> LineTerminal::askSecret(std::string_view prompt) {
  hiding = true;
  sys::Status hidden = setMode(fd_, state.hidden);
  sys::Result<Line> answer = hidden ? ask(prompt) : sys::Result<Line>(hidden.error());
  if (answer && *answer) {
    if (sys::Status shown = show("\n"); !shown) answer = shown.error();
  }
  hiding = false;
  if (sys::Status set = setMode(fd_, state.line); !set) return set.error();
  return answer;
}

}  // namespace prompt
