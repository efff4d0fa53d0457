/*
 * Installs and puts back signal handlers through one table slot per signal number, lists signals
 * that end a process, and ends the process from inside a handler.
 */
#include "signals.h"

#include <unistd.h>

namespace sys {

bool SignalHandlers::install(int sig, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigfillset(&action.sa_mask);
  // The current action is read before anything changes, so an ignored signal is left untouched:
  // true is returned with installed_ still false, and putBack() then skips it.
  if (sigaction(sig, nullptr, &previous_[sig]) != 0) return false;
  if (previous_[sig].sa_handler == SIG_IGN) return true;
  if (sigaction(sig, &action, nullptr) != 0) return false;
  installed_[sig] = true;
  return true;
}

void SignalHandlers::putBack(int sig) {
  if (installed_[sig]) sigaction(sig, &previous_[sig], nullptr);
  installed_[sig] = false;
}

std::vector<int> fatalSignals() {
  std::vector<int> list = {SIGSEGV,   SIGBUS,  SIGFPE,    SIGILL,  SIGABRT, SIGQUIT, SIGTRAP,
                           SIGSYS,    SIGUSR1, SIGUSR2,   SIGALRM, SIGPIPE, SIGXCPU, SIGXFSZ,
                           SIGVTALRM, SIGPROF, SIGSTKFLT, SIGIO,   SIGPWR};
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) list.push_back(sig);
  return list;
}

void endAsSignalled(int sig) {
  for (int ending : endingSignals) {
    // _exit runs no exit handlers, which need not be async-signal-safe; SIGTERM, 15, gives status
    // 143.
    if (sig == ending) _exit(128 + sig);
  }
  signal(sig, SIG_DFL);
  raise(sig);  // held back until the handler returns, as the handler blocks every signal
}

}  // namespace sys
