// Option parsing for a selected command.
#pragma once

#include <string>
#include <vector>

#include "command.h"
#include "sys/result.h"

namespace cli {

// Sets the options of `cmd` named in `words` and returns the positional words
// in order. "--" ends the options; options and positional words may mix; the
// last of repeated options counts. The first error stops parsing; its text is
// the message the user sees ("unknown flag: --x", ...).
sys::Result<std::vector<std::string>> parseOptions(const Command& cmd,
                                                   const std::vector<std::string>& words);

}  // namespace cli
