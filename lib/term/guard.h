// Putting a taken-over terminal back: on a stop, and from signal handlers
// when the process is ended or crashes while the terminal is taken over.
#pragma once

#include <termios.h>

#include <string>
#include <string_view>

#include "sys/result.h"

namespace term::guard {

// A terminal capability as bytes to write directly, without its padding
// ("$<5>" delays, which only tputs understands).
std::string withoutPadding(std::string_view capability);

// Makes the terminal on `fd` restorable to `mode` and installs the signal
// handlers, for every signal not ignored: SIGTERM, SIGHUP and SIGINT restore
// it and end the process with status 128 + the signal; every other signal
// whose default action ends the process (SIGSEGV, SIGABRT, SIGUSR1, SIGPIPE,
// the real-time signals and the rest) restores it and then takes that
// action; SIGTSTP, SIGTTIN and SIGTTOU restore it and stop the process;
// SIGWINCH and SIGCONT make wakeFd() readable. The handlers found are put
// back by disarm(). Fails when another terminal is armed or a handler cannot
// be set.
sys::Status arm(int fd, const termios& mode);

// The bytes restore() writes before setting the mode (at most 1024).
sys::Status setRestoreBytes(std::string_view bytes);

// Writes the restore bytes to the terminal and sets its saved mode, the first
// time it is called after arm(); later calls do nothing. Async-signal-safe.
void restore();

// After the terminal was taken over again (on SIGCONT): the next restore()
// writes and sets the mode again.
void rearm();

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
