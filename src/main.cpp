#include <csignal>

#include "cli/output.h"
#include "cmd/root.h"

int main() {
  cli::checkOutputAtExit("pellorin");
  // A file size limit then makes a write fail with "file too large", which
  // every writer reports in its own way, instead of killing the process.
  std::signal(SIGXFSZ, SIG_IGN);
  cmd::Execute();
  return 0;
}
