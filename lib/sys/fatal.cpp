/*
 * Builds the time-stamped line and ends the process after writing it.
 */
#include "fatal.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "fs.h"

namespace sys {

std::string fatalLine(std::time_t when, std::string_view message) {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &local);
  std::string line = stamp;
  line.append(message).append("\n");
  return line;
}

void fatal(std::string_view message) {
  // The report bypasses stdio, so pending output must go out first to keep its place before it.
  std::fflush(stdout);
  (void)writeAll(STDERR_FILENO, fatalLine(std::time(nullptr), message));
  std::exit(1);
}

}  // namespace sys
