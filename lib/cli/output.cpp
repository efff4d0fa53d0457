#include "output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sys/errors.h"
#include "sys/fs.h"

namespace cli {
namespace {

const char* programName = "";
int firstError = 0;  // the errno of the first failed write to stdout

void remember(int err) {
  if (firstError == 0) firstError = err;
}

void checkOutput() {
  if (std::fflush(stdout) != 0) remember(errno);
  if (firstError == 0 && !std::ferror(stdout)) return;
  std::string line = programName;
  line += ": write error";
  // stdio keeps no reason for a failure in a write it made on its own.
  if (firstError != 0) line += ": " + sys::errnoText(firstError);
  line += '\n';
  (void)sys::writeAll(STDERR_FILENO, line);
  // The other exit handlers are skipped: nothing of theirs is owed to the
  // user once the output is lost, and a handler may not call exit again.
  _exit(1);
}

}  // namespace

void print(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) remember(errno);
  if (std::fflush(stdout) != 0) remember(errno);
}

void printLine(std::string_view line) {
  std::string text(line);
  text += '\n';
  print(text);
}

void checkOutputAtExit(const char* program) {
  programName = program;
  std::atexit(checkOutput);
}

}  // namespace cli
