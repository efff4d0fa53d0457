// Command selection: which command of a tree a command line names.
#pragma once

#include <string>
#include <vector>

#include "command.h"

namespace cli {

// The words of `words` that may name a subcommand of `cmd`, left to right:
// "--" ends the search; an option word is passed over, together with the word
// after it when it is "--name" or "-x" without "=" and not a boolean option
// `cmd` knows; empty words and other words starting with "-" are passed over.
std::vector<std::string> candidateWords(const Command& cmd, const std::vector<std::string>& words);

struct Selection {
  Command* command = nullptr;      // where selection stopped; never null
  std::vector<std::string> words;  // the words left for it, with the names used removed
  std::string error;               // the unknown-command error, or empty
};

// Walks down from `root` while the first candidate word names a subcommand
// exactly. Fails when it stops at a root that has subcommands with a candidate left.
Selection selectCommand(Command& root, std::vector<std::string> words);

}  // namespace cli
