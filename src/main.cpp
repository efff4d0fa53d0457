#include <csignal>

#include "cli/output.h"
#include "cli/run.h"
#include "cmd/root.h"

int main(int argc, char** argv) {
  cli::checkOutputAtExit("pellorin");
  // A file size limit then makes a write fail with "file too large", which
  // every writer reports in its own way, instead of killing the process.
  std::signal(SIGXFSZ, SIG_IGN);
  cli::setProcessArguments(argc, argv);
  cmd::Execute();
  return 0;
}
