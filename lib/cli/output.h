// Standard output of a command-line program. Text goes out through stdio's
// stdout; the first failed write is remembered with its reason, and the
// check at exit reports it, so a full disk or a broken descriptor never ends
// the run as a success. A closed pipe still ends the process by SIGPIPE.
#pragma once

#include <string_view>

namespace cli {

// Writes `text` to standard output and flushes it, so that it comes out
// before anything the process writes on other descriptors after it.
void print(std::string_view text);

// print(line) followed by a newline.
void printLine(std::string_view line);

// Registers the check that runs when the process exits: it flushes standard
// output and, when a write to it failed, prints "PROGRAM: write error: REASON"
// on standard error and ends the process with status 1 in place of the
// status it was ending with. Call once, early in main.
void checkOutputAtExit(const char* program);

}  // namespace cli
