/*
 * Keeps what is needed to undo a terminal takeover in one static State, so that normal code and
 * signal handlers can both use it. arm() fills that state before it installs onSignal(), and
 * setRestoreBytes() may then replace the bytes to write. An ending or crash signal goes through
 * restore(), whose atomic flag lets one caller per arm() do the work. SIGWINCH instead puts a byte
 * in a pipe, which turns the signal into something an event loop can poll. disarm() doesn't write
 * to the terminal, so restore() has to come first.
 */
#include "guard.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "sys/errors.h"

namespace tui::guard {
namespace {

constexpr std::array<int, 3> endingSignals = {SIGTERM, SIGHUP, SIGINT};
constexpr std::array<int, 6> crashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};
constexpr size_t kMaxBytes = 1024;

// Everything the handlers read lives in plain static storage, set up before
// the handlers are installed or changed with them blocked.
struct State {
  bool armed = false;
  int fd = -1;
  termios mode{};
  char bytes[kMaxBytes];
  size_t length = 0;
  int wake[2] = {-1, -1};
  // Indexed by signal number; an entry means something only while installed[] is true for it.
  struct sigaction previous[NSIG];
  bool installed[NSIG] = {};
};
State state;
std::atomic<bool> restorePending{false};
// A lock inside the atomic could deadlock a handler that interrupted its holder.
static_assert(std::atomic<bool>::is_always_lock_free);

void writeAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<size_t>(w);
  }
}

bool isEnding(int sig) {
  for (int s : endingSignals) {
    if (s == sig) return true;
  }
  return false;
}

void onSignal(int sig) {
  int savedErrno = errno;
  // If the pipe is full the write fails without blocking, and nothing is lost: the read end is
  // already readable.
  if (sig == SIGWINCH) {
    (void)!write(state.wake[1], "w", 1);
    errno = savedErrno;
    return;
  }
  restore();
  // SIGTERM (15) exits with 143. _exit skips atexit handlers and stdio flushing, which aren't safe
  // here.
  if (isEnding(sig)) _exit(128 + sig);
  signal(sig, SIG_DFL);
  raise(sig);  // delivered when this handler returns, with the default action
  errno = savedErrno;
}

// An ending signal the process was told to ignore (nohup, a background job)
// stays ignored.
template <size_t N>
bool install(const std::array<int, N>& signals, bool keepIgnored) {
  struct sigaction action {};
  action.sa_handler = onSignal;
  action.sa_flags = SA_RESTART;  // interrupted reads inside ncurses carry on
  // With every signal blocked during the handler, a second one can't interrupt a restore halfway.
  sigfillset(&action.sa_mask);
  for (int sig : signals) {
    if (sigaction(sig, nullptr, &state.previous[sig]) != 0) return false;
    if (keepIgnored && state.previous[sig].sa_handler == SIG_IGN) continue;
    if (sigaction(sig, &action, nullptr) != 0) return false;
    state.installed[sig] = true;
  }
  return true;
}

void putBack(int sig) {
  if (state.installed[sig]) sigaction(sig, &state.previous[sig], nullptr);
  state.installed[sig] = false;
}

sigset_t handledSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : endingSignals) sigaddset(&set, sig);
  for (int sig : crashSignals) sigaddset(&set, sig);
  sigaddset(&set, SIGWINCH);
  return set;
}

void closeWake() {
  for (int& fd : state.wake) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

}  // namespace

// "a$<5>b" gives "ab"; a "$<" with no closing ">" is copied as it stands.
std::string withoutPadding(std::string_view capability) {
  std::string out;
  for (size_t i = 0; i < capability.size(); ++i) {
    if (capability.compare(i, 2, "$<") == 0) {
      size_t end = capability.find('>', i);
      if (end != std::string_view::npos) {
        i = end;
        continue;
      }
    }
    out += capability[i];
  }
  return out;
}

sys::Status arm(int fd, const termios& mode) {
  if (state.armed) return sys::Error("the terminal is already taken over");
  // Non-blocking at both ends: the handler can't stall, and drainResize() stops once the pipe is
  // empty.
  if (pipe2(state.wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    int err = errno;
    return sys::Error("pipe: " + sys::errnoText(err), err);
  }
  state.fd = fd;
  state.mode = mode;
  state.length = 0;
  state.armed = true;
  restorePending = true;
  std::array<int, 1> winch = {SIGWINCH};
  // ncurses may install its own SIGTSTP handler; the one before it comes back.
  sigaction(SIGTSTP, nullptr, &state.previous[SIGTSTP]);
  // Marked although no handler is set here, so that putBack() reinstates the saved one.
  state.installed[SIGTSTP] = true;
  if (!install(endingSignals, true) || !install(crashSignals, false) || !install(winch, false)) {
    // Saved first, as the calls in disarm() may change errno.
    int err = errno;
    disarm();
    return sys::Error("sigaction: " + sys::errnoText(err), err);
  }
  return sys::Ok{};
}

sys::Status setRestoreBytes(std::string_view bytes) {
  if (bytes.size() > kMaxBytes) return sys::Error("terminal restore sequence too long");
  sigset_t block = handledSignals(), old;
  // Keeps a handler on this thread from seeing new bytes with the old length.
  pthread_sigmask(SIG_BLOCK, &block, &old);
  std::memcpy(state.bytes, bytes.data(), bytes.size());
  state.length = bytes.size();
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return sys::Ok{};
}

void restore() {
  if (!restorePending.exchange(false)) return;
  writeAll(state.fd, state.bytes, state.length);
  tcsetattr(state.fd, TCSANOW, &state.mode);
}

void disarm() {
  if (!state.armed) return;
  restorePending = false;
  for (int sig : endingSignals) putBack(sig);
  for (int sig : crashSignals) putBack(sig);
  putBack(SIGWINCH);
  putBack(SIGTSTP);
  // Closed only after the SIGWINCH handler is gone, which would otherwise write to a closed or
  // reused descriptor.
  closeWake();
  state.armed = false;
  state.fd = -1;
}

int resizeFd() { return state.wake[0]; }

void drainResize() {
  char buf[64];
  while (read(state.wake[0], buf, sizeof buf) > 0) {
  }
}

}  // namespace tui::guard
