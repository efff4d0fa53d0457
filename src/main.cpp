#include "cli/run.h"
#include "cmd/root.h"

int main(int argc, char** argv) {
  cli::setProcessArguments(argc, argv);
  cmd::Execute();
  return 0;
}
