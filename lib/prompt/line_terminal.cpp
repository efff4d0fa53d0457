#include "line_terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>

#include "sys/errors.h"

namespace prompt {
namespace {

// Signals that end the process after the mode is put back, those that then
// take their default action (a core dump, for most), and the stop and
// continue signals.
constexpr std::array<int, 3> endingSignals = {SIGINT, SIGTERM, SIGHUP};
constexpr std::array<int, 6> defaultSignals = {SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::array<int, 2> jobSignals = {SIGTSTP, SIGCONT};
constexpr size_t kMaxPrompt = 256;

// What the handlers read: set before they are installed, and changed only
// with them blocked or through the atomics.
struct State {
  int fd = -1;
  termios found{};   // put back at the end, and while the process is stopped
  termios line{};    // the mode answers are read in
  termios hidden{};  // the same without echo
  char prompt[kMaxPrompt];  // the open prompt, written again after a stop
  size_t promptLength = 0;
  struct sigaction previous[NSIG];
  bool installed[NSIG] = {};
};
State state;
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

bool isEnding(int sig) {
  for (int s : endingSignals) {
    if (s == sig) return true;
  }
  return false;
}

void onSignal(int sig);

struct sigaction handlerAction() {
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigfillset(&action.sa_mask);
  return action;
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
  sigaction(SIGTSTP, &byDefault, nullptr);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  raise(SIGTSTP);
  sigprocmask(SIG_BLOCK, &tstp, nullptr);
  struct sigaction action = handlerAction();
  sigaction(SIGTSTP, &action, nullptr);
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
    if (isEnding(sig)) _exit(128 + sig);
    signal(sig, SIG_DFL);
    raise(sig);  // delivered with the default action when this handler returns
  }
  errno = savedErrno;
}

// The handled signals are held back while it lives.
class Blocked {
 public:
  Blocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : endingSignals) sigaddset(&set, sig);
    for (int sig : defaultSignals) sigaddset(&set, sig);
    for (int sig : jobSignals) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~Blocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  Blocked(const Blocked&) = delete;
  Blocked& operator=(const Blocked&) = delete;

 private:
  sigset_t old_;
};

// A signal the process was told to ignore (nohup, a background job) stays ignored.
template <size_t N>
bool install(const std::array<int, N>& signals) {
  struct sigaction action = handlerAction();
  for (int sig : signals) {
    if (sigaction(sig, nullptr, &state.previous[sig]) != 0) return false;
    if (state.previous[sig].sa_handler == SIG_IGN) continue;
    if (sigaction(sig, &action, nullptr) != 0) return false;
    state.installed[sig] = true;
  }
  return true;
}

template <size_t N>
void putBack(const std::array<int, N>& signals) {
  for (int sig : signals) {
    if (state.installed[sig]) sigaction(sig, &state.previous[sig], nullptr);
    state.installed[sig] = false;
  }
}

void rememberPrompt(std::string_view prompt) {
  Blocked blocked;
  state.promptLength = std::min(prompt.size(), kMaxPrompt);
  prompt.copy(state.prompt, state.promptLength);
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
  if (!install(endingSignals) || !install(defaultSignals) || !install(jobSignals)) {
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
    putBack(endingSignals);
    putBack(defaultSignals);
    putBack(jobSignals);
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
sys::Result<Line> LineTerminal::readLine() {
  std::string line;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (n < 0 && errno == EIO)) return Line{};
    if (n < 0) return sys::pathError(sys::Op::read, path_, errno);
    line.append(buf, static_cast<size_t>(n));
    if (endsLine(line.back())) {
      line.pop_back();
      lineOpen = false;  // the echoed line ending closed it
      return Line{std::move(line)};
    }
  }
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
