// Putting a taken-over terminal back: on a stop, and from signal handlers
// when the process is ended or crashes while the terminal is taken over.
#pragma once

#include <termios.h>

#include <string>
#include <string_view>

#include "sys/result.h"

namespace tui::guard {

// A terminal capability as bytes to write directly, without its padding
// ("$<5>" delays, which only tputs understands).
std::string withoutPadding(std::string_view capability);

// Makes the terminal on `fd` restorable to `mode` and installs the signal
// handlers: SIGTERM, SIGHUP and SIGINT (unless ignored) restore it and end the
// process with status 128 + the signal; SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT and SIGQUIT
// restore it and then take their default action; SIGWINCH makes resizeFd()
// readable. The handlers found for these and for SIGTSTP are put back by
// disarm(). Fails when another terminal is armed or a handler cannot be set.
sys::Status arm(int fd, const termios& mode);

// The bytes restore() writes before setting the mode (at most 1024).
sys::Status setRestoreBytes(std::string_view bytes);

// Writes the restore bytes to the terminal and sets its saved mode, the first
// time it is called after arm(); later calls do nothing. Async-signal-safe.
void restore();

// Puts the previous signal handlers back and forgets the terminal.
void disarm();

// Readable after a SIGWINCH, until drainResize().
int resizeFd();
void drainResize();

}  // namespace tui::guard
