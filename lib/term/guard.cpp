#include "guard.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "sys/errors.h"
#include "sys/fs.h"
#include "sys/signals.h"

namespace term::guard {
namespace {

constexpr size_t maxBytes = 1024;
constexpr char resizedMark = 'w';
constexpr char continuedMark = 'c';

// Everything the handlers read lives in plain static storage, set up before
// the handlers are installed or changed with them blocked.
struct Bytes {
  char data[maxBytes] = {};
  size_t length = 0;
};
struct State {
  bool armed = false;
  int fd = -1;
  termios mode{};
  Bytes restore;  // on a stop and at the end
  Bytes end;      // at the end only, first
  Continued continued = nullptr;
  int wake[2] = {-1, -1};
  sys::SignalHandlers handlers;
};
constinit State state;
std::atomic<bool> restorePending{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void wake(char what) { (void)!write(state.wake[1], &what, 1); }

void writeBytes(const Bytes& bytes) {
  (void)sys::writeAll(state.fd, std::string_view(bytes.data, bytes.length));
}

// The first call after arming: the bytes, then the mode.
void putBack(bool ending) {
  if (!restorePending.exchange(false)) return;
  if (ending) writeBytes(state.end);
  writeBytes(state.restore);
  (void)setMode(state.fd, state.mode);
}

// The process goes on after a stop, or was continued.
void goOn(bool afterStop) {
  if (state.continued)
    state.continued(afterStop);
  else
    wake(continuedMark);
}

// Stops as the default action of SIGTSTP, SIGTTIN or SIGTTOU would, with
// the terminal put back for the shell first; then the terminal is taken over
// again.
void onStop(int sig) {
  int savedErrno = errno;
  putBack(false);
  struct sigaction ours {};
  sigaction(sig, nullptr, &ours);
  signal(sig, SIG_DFL);
  raise(sig);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, sig);
  pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);  // stopped here until continued
  sigaction(sig, &ours, nullptr);
  // Continued, or never stopped (the kernel drops the stop for a process
  // group without a shell to continue it).
  goOn(true);
  errno = savedErrno;
}

void onSignal(int sig) {
  int savedErrno = errno;
  if (sig == SIGWINCH) {
    wake(resizedMark);
  } else if (sig == SIGCONT) {
    goOn(false);
  } else {
    putBack(true);
    sys::endAsSignalled(sig);
  }
  errno = savedErrno;
}

// Every signal the guard handles, real-time ones included.
std::vector<int> handledList() {
  std::vector<int> list(sys::endingSignals.begin(), sys::endingSignals.end());
  std::vector<int> fatal = sys::fatalSignals();
  list.insert(list.end(), fatal.begin(), fatal.end());
  list.insert(list.end(), {SIGWINCH, SIGCONT, SIGTSTP, SIGTTIN, SIGTTOU});
  return list;
}

void closeWake() {
  for (int& fd : state.wake) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

sys::Status copy(Bytes& to, std::string_view bytes) {
  if (bytes.size() > maxBytes) return sys::Error("terminal restore sequence too long");
  Blocked blocked;
  std::memcpy(to.data, bytes.data(), bytes.size());
  to.length = bytes.size();
  return sys::Ok{};
}

}  // namespace

sys::Error modeError(const char* what, int err) {
  return sys::Error(std::string("cannot ") + what + " the terminal's mode: " + sys::errnoText(err),
                    err);
}

int setMode(int fd, const termios& mode) {
  while (tcsetattr(fd, TCSANOW, &mode) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

Blocked::Blocked() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : handledList()) sigaddset(&set, sig);
  pthread_sigmask(SIG_BLOCK, &set, &old_);
}

Blocked::~Blocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

sys::Status arm(int fd, const termios& mode, Continued continued) {
  if (state.armed) return sys::Error("the terminal is already taken over");
  if (pipe2(state.wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    int err = errno;
    return sys::Error("pipe: " + sys::errnoText(err), err);
  }
  state.fd = fd;
  state.mode = mode;
  state.restore.length = 0;
  state.end.length = 0;
  state.continued = continued;
  state.armed = true;
  restorePending = true;
  for (int sig : handledList()) {
    bool stops = sig == SIGTSTP || sig == SIGTTIN || sig == SIGTTOU;
    if (!state.handlers.install(sig, stops ? onStop : onSignal, SA_RESTART)) {
      int err = errno;
      disarm();
      return sys::Error("sigaction: " + sys::errnoText(err), err);
    }
  }
  return sys::Ok{};
}

sys::Status setRestoreBytes(std::string_view bytes) { return copy(state.restore, bytes); }

sys::Status setEndBytes(std::string_view bytes) { return copy(state.end, bytes); }

void restore() { putBack(true); }

void disarm() {
  if (!state.armed) return;
  restorePending = false;
  for (int sig : handledList()) state.handlers.putBack(sig);
  closeWake();
  state.armed = false;
  state.fd = -1;
}

void rearm() {
  if (state.armed) restorePending = true;
}

int wakeFd() { return state.wake[0]; }

Wakes drainWakes() {
  Wakes wakes;
  char buf[64];
  ssize_t n;
  while ((n = read(state.wake[0], buf, sizeof buf)) > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      if (buf[i] == resizedMark) wakes.resized = true;
      if (buf[i] == continuedMark) wakes.continued = true;
    }
  }
  return wakes;
}

}  // namespace term::guard
