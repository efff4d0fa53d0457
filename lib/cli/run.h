// Running a command tree on a command line.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "sys/result.h"

namespace cli {

// Where a run writes: help screens to `out`; error reports, usage after an
// error and unknown help topics to `err`.
struct Streams {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
};

// Runs the tree under `root` on `args` (the words after the program name):
// attaches the help command, selects a command, declares its help option,
// parses its options, then shows its help (asked for, or nothing to run) or
// calls the root's initializers and the action. A selection or option error
// is reported on `streams.err` and returned; nothing else is an error.
sys::Status run(Command& root, const std::vector<std::string>& args, Streams streams = {});

// Keeps the words the process was started with, after the program's own
// name (argv[0]), for processArguments(). main hands them over first.
void setProcessArguments(int argc, const char* const* argv);

// The words kept by setProcessArguments; empty before it.
const std::vector<std::string>& processArguments();

}  // namespace cli
