// Putting a taken-over terminal back: on a stop, and from signal handlers
// when the process is stopped, ended or crashes while the terminal is taken
// over. One for the form and the line-by-line prompts.
#pragma once

#include <signal.h>
#include <termios.h>

#include <string>
#include <string_view>

#include "sys/result.h"

namespace term::guard {

// "cannot WHAT the terminal's mode: reason".
sys::Error modeError(const char* what, int err);

// Sets `mode` on the terminal `fd` at once, again when a signal cut the call
// short; 0 or the errno of the failure. Async-signal-safe.
int setMode(int fd, const termios& mode);

// Called from the signal handler when the process goes on after a stop
// (`afterStop`), or was continued by SIGCONT. Async-signal-safe, and it must
// call rearm() once it has taken the terminal over again.
using Continued = void (*)(bool afterStop);

// Makes the terminal on `fd` restorable to `mode` and installs the signal
// handlers, for every signal not ignored: SIGTERM, SIGHUP and SIGINT restore
// it and end the process with status 128 + the signal; every other signal
// whose default action ends the process (SIGSEGV, SIGABRT, SIGUSR1, SIGPIPE,
// the real-time signals and the rest) restores it and then takes that
// action; SIGTSTP, SIGTTIN and SIGTTOU restore it and stop the process;
// on continuing, `continued` runs, or without it wakeFd() becomes readable,
// as it does for SIGWINCH. The handlers found are put back by disarm().
// Fails when another terminal is armed or a handler cannot be set.
sys::Status arm(int fd, const termios& mode, Continued continued = nullptr);

// The bytes written before the mode is set, on a stop and at the end (at
// most 1024 each); the end bytes come first and only at the end.
sys::Status setRestoreBytes(std::string_view bytes);
sys::Status setEndBytes(std::string_view bytes);

// Writes the end and restore bytes to the terminal and sets its saved mode,
// the first time it is called after arm() or rearm(); later calls do
// nothing. Async-signal-safe.
void restore();

// After the terminal was taken over again (on continuing): the next
// restore() writes and sets the mode again. Async-signal-safe.
void rearm();

// Holds back the signals the guard handles while it lives, so that what the
// handlers read can be changed.
class Blocked {
 public:
  Blocked();
  ~Blocked();
  Blocked(const Blocked&) = delete;
  Blocked& operator=(const Blocked&) = delete;

 private:
  sigset_t old_;
};

// Puts the previous signal handlers back and forgets the terminal.
void disarm();

// Readable after a SIGWINCH or a SIGCONT, until drainWakes().
int wakeFd();
struct Wakes {
  bool resized = false;
  bool continued = false;
};
Wakes drainWakes();

}  // namespace term::guard
