// Signal handlers installed for as long as something must be put back when
// the process is ended or crashes (a terminal's mode), and the end itself.
#pragma once

#include <signal.h>

#include <array>
#include <vector>

namespace sys {

// The handlers installed, and the ones they replaced. Keep it in static
// storage: it is set before the handlers run and changed with them blocked.
class SignalHandlers {
 public:
  // Installs `handler` for `sig`, with every signal blocked while it runs,
  // unless the process was told to ignore `sig` (nohup, a background job):
  // that stays ignored. False, with errno set, when sigaction fails.
  bool install(int sig, void (*handler)(int), int flags = 0);

  // Puts back the handler `sig` had before install(); nothing when none was installed.
  void putBack(int sig);

 private:
  struct sigaction previous_[NSIG] = {};
  bool installed_[NSIG] = {};
};

// The signals that end the process with status 128 + the signal.
inline constexpr std::array<int, 3> endingSignals = {SIGINT, SIGTERM, SIGHUP};

// Besides endingSignals, every signal whose default action ends the process,
// the real-time ones included: what was taken over is put back first, then
// the signal takes that action.
std::vector<int> fatalSignals();

// From the handler of `sig`, once what was taken over is put back: ends the
// process with status 128 + sig for an ending signal; any other signal takes
// its default action when the handler returns. Async-signal-safe.
void endAsSignalled(int sig);

}  // namespace sys
