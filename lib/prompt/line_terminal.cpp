#include "line_terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <vector>

#include "sys/errors.h"
#include "sys/signals.h"
#include "sys/wipe.h"

namespace prompt {
namespace {

// Every signal handled: those that end the process (sys::endingSignals with
// their status, the others with their default action once the mode is put
// back), and the stop and continue signals.
const std::vector<int>& handledSignals() {
  static const std::vector<int> list = [] {
    std::vector<int> l(sys::endingSignals.begin(), sys::endingSignals.end());
    std::vector<int> fatal = sys::fatalSignals();
    l.insert(l.end(), fatal.begin(), fatal.end());
    l.insert(l.end(), {SIGTSTP, SIGCONT});
    return l;
  }();
  return list;
}
constexpr size_t kMaxPrompt = 256;

// What the handlers read: set before they are installed, and changed only
// with them blocked or through the atomics. Initialised at compile time: no
// code runs for it at start-up, and its pages stay untouched.
struct State {
  int fd = -1;
  termios found{};               // put back at the end, and while the process is stopped
  termios line{};                // the mode answers are read in
  termios hidden{};              // the same without echo
  char prompt[kMaxPrompt] = {};  // the open prompt, written again after a stop
  size_t promptLength = 0;
  sys::SignalHandlers handlers;
};
constinit State state;
std::atomic<bool> inUse{false};           // a terminal is open
std::atomic<bool> restorePending{false};  // its mode is still to be put back
std::atomic<bool> lineOpen{false};        // a prompt waits for its line to end
std::atomic<bool> hiding{false};          // the hidden mode is in force
static_assert(std::atomic<bool>::is_always_lock_free);

// Async-signal-safe. Gives up on any error but an interruption.
bool writeAll(int fd, const char* p, size_t n, int& err) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      err = w < 0 ? errno : EIO;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

void apply(const termios& mode) {
  while (tcsetattr(state.fd, TCSANOW, &mode) != 0 && errno == EINTR) {
  }
}

// Async-signal-safe; only the first call after arming does anything.
void restore() {
  if (!restorePending.exchange(false)) return;
  int err = 0;
  if (lineOpen.exchange(false)) writeAll(state.fd, "\n", 1, err);
  apply(state.found);
}

// Ctrl-Z: the process stops with the terminal in the mode it was found in;
// on continuing, the answer's mode is set again. The terminal dropped what
// was typed of the line, so an open prompt is written again: on a line of
// its own when the process did not stop at all (an orphaned process group),
// as then no shell has written anything meanwhile.
void stop() {
  apply(state.found);
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  struct sigaction ours {};
  sigaction(SIGTSTP, &byDefault, &ours);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  raise(SIGTSTP);
  sigprocmask(SIG_BLOCK, &tstp, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
  apply(hiding ? state.hidden : state.line);
  if (!lineOpen) return;
  sigset_t pending;
  sigpending(&pending);
  bool stopped = sigismember(&pending, SIGCONT);  // held back by this handler
  int err = 0;
  if (!stopped) writeAll(state.fd, "\n", 1, err);
  writeAll(state.fd, state.prompt, state.promptLength, err);
}

void onSignal(int sig) {
  int savedErrno = errno;
  if (sig == SIGTSTP) {
    stop();
  } else if (sig == SIGCONT) {
    apply(hiding ? state.hidden : state.line);  // the shell may have set its own mode meanwhile
  } else {
    restore();
    sys::endAsSignalled(sig);
  }
  errno = savedErrno;
}

// The handled signals are held back while it lives.
class Blocked {
 public:
  Blocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : handledSignals()) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~Blocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  Blocked(const Blocked&) = delete;
  Blocked& operator=(const Blocked&) = delete;

 private:
  sigset_t old_;
};

bool install(const std::vector<int>& signals) {
  for (int sig : signals) {
    if (!state.handlers.install(sig, onSignal)) return false;
  }
  return true;
}

void putBack(const std::vector<int>& signals) {
  for (int sig : signals) state.handlers.putBack(sig);
}

void rememberPrompt(std::string_view prompt) {
  Blocked blocked;
  state.promptLength = std::min(prompt.size(), kMaxPrompt);
  prompt.copy(state.prompt, state.promptLength);
}

// Appends `more` to `line`; a buffer too small is wiped once its text is copied.
void appendWiping(std::string& line, std::string_view more) {
  if (line.size() + more.size() > line.capacity()) {
    std::string grown;
    grown.reserve(2 * (line.size() + more.size()));
    grown = line;
    sys::wipe(line);
    line.swap(grown);
  }
  line.append(more);
}

sys::Error modeError(const char* what, int err) {
  return sys::Error(std::string("cannot ") + what + " the terminal's mode: " + sys::errnoText(err),
                    err);
}

sys::Status setMode(int fd, const termios& mode) {
  while (tcsetattr(fd, TCSANOW, &mode) != 0) {
    if (errno != EINTR) return modeError("set", errno);
  }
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
    return modeError("read", err);
  }
  fd_ = fd;
  path_ = path;
  state.fd = fd;
  state.found = mode;
  state.line = mode;
  state.line.c_lflag |= ICANON;
  state.hidden = state.line;
  state.hidden.c_lflag &= ~(ECHO | ECHONL);
  state.promptLength = 0;
  lineOpen = false;
  hiding = false;
  restorePending = true;
  if (!install(handledSignals())) {
    int err = errno;
    close();
    return sys::Error("sigaction: " + sys::errnoText(err), err);
  }
  if (state.line.c_lflag != state.found.c_lflag) {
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
    Blocked blocked;
    restore();
    putBack(handledSignals());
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
  lineOpen = text.back() != '\n';
  int err = 0;
  if (!writeAll(fd_, text.data(), text.size(), err) && err != EIO) {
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
// An answer may be a password, so no copy of it is left in memory given back:
// neither the read buffer nor the line's buffer before it grew. What is
// handed over is the caller's to wipe.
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
    appendWiping(line, std::string_view(buf, static_cast<size_t>(n)));
    if (endsLine(line.back())) {
      line.pop_back();
      lineOpen = false;  // the echoed line ending closed it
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
