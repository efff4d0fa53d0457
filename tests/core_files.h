// Crashes while a password is held: whether their core files can be looked
// for here, and which files hold the password.
#pragma once

#include <string>

#include "harness.h"

namespace e2e {

// Why a crash's core file would not land in the working directory of the
// crashed process here, even with `ulimit -c unlimited`; empty when it would.
inline std::string whyNoCoreFiles() {
  std::string pattern = readFile("/proc/sys/kernel/core_pattern");
  if (pattern.empty() || pattern[0] == '|' || pattern.find('/') != std::string::npos) {
    return "core files do not go to the working directory here: " + pattern;
  }
  Run shell;
  shell.program = "/bin/sh";
  shell.args = {"-c", "ulimit -c unlimited && echo yes"};
  if (run(shell, "").out != "yes\n") return "core files cannot be enabled here (ulimit -c)";
  return "";
}

// The files below `dir` that hold `text`, one a line.
inline std::string filesHolding(const std::string& dir, const std::string& text) {
  Run grep;
  grep.program = "/bin/sh";
  grep.args = {"-c", R"(grep -rl -- "$1" "$2")", "sh", text, dir};
  return run(grep, "").out;
}

}  // namespace e2e
