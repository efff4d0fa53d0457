/* The floor for start-up: a statically linked program that prints one line.
   Built with cc -O2 -static by scripts/bench. */
#include <unistd.h>

int main(void) {
  static const char line[] = "load called\n";
  return write(STDOUT_FILENO, line, sizeof line - 1) == (ssize_t)(sizeof line - 1) ? 0 : 1;
}
