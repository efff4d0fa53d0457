#include <csignal>

#include "cmd/root.h"

int main() {
  // A file size limit then makes a write fail with "file too large", which
  // every writer reports in its own way, instead of killing the process.
  std::signal(SIGXFSZ, SIG_IGN);
  cmd::Execute();
  return 0;
}
