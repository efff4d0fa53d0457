#include "cli/output.h"
#include "cmd/root.h"

int main() {
  cli::checkOutputAtExit("pellorin");
  cmd::Execute();
  return 0;
}
