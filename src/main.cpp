#include "cmd/root.h"

int main() {
  cmd::Execute();
  return 0;
}
