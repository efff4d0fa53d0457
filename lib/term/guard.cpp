#include "guard.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "sys/errors.h"
#include "sys/signals.h"

namespace term::guard {
namespace {

constexpr size_t kMaxBytes = 1024;
constexpr char kResized = 'w';
constexpr char kContinued = 'c';

// Everything the handlers read lives in plain static storage, set up before
// the handlers are installed or changed with them blocked. Initialised at
// compile time: no code runs for it at start-up, and its pages stay untouched.
struct State {
  bool armed = false;
  int fd = -1;
  termios mode{};
  char bytes[kMaxBytes] = {};
  size_t length = 0;
  int wake[2] = {-1, -1};
  sys::SignalHandlers handlers;
};
constinit State state;
std::atomic<bool> restorePending{false};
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

void wake(char what) { (void)!write(state.wake[1], &what, 1); }

// Stops as the default action of SIGTSTP, SIGTTIN or SIGTTOU would, with the terminal put back for
// the shell first; SIGCONT then asks the loop to take it over again.
void onStop(int sig) {
  int savedErrno = errno;
  restore();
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
  // group without a shell to continue it): take the terminal over again.
  wake(kContinued);
  errno = savedErrno;
}

void onSignal(int sig) {
  int savedErrno = errno;
  if (sig == SIGWINCH || sig == SIGCONT) {
    wake(sig == SIGWINCH ? kResized : kContinued);
    errno = savedErrno;
    return;
  }
  restore();
  sys::endAsSignalled(sig);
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

sigset_t handledSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : handledList()) sigaddset(&set, sig);
  return set;
}

void closeWake() {
  for (int& fd : state.wake) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

}  // namespace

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
  if (pipe2(state.wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    int err = errno;
    return sys::Error("pipe: " + sys::errnoText(err), err);
  }
  state.fd = fd;
  state.mode = mode;
  state.length = 0;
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

sys::Status setRestoreBytes(std::string_view bytes) {
  if (bytes.size() > kMaxBytes) return sys::Error("terminal restore sequence too long");
  sigset_t block = handledSignals(), old;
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
      if (buf[i] == kResized) wakes.resized = true;
      if (buf[i] == kContinued) wakes.continued = true;
    }
  }
  return wakes;
}

}  // namespace term::guard
