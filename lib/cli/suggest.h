// Suggestions for a mistyped command name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "command.h"

namespace cli {

// Insertions, deletions and substitutions of single bytes turning `a` into `b`.
size_t editDistance(std::string_view a, std::string_view b);

// Names of the available subcommands of `cmd`, in attach order, whose
// lower-cased name is within distance 2 of the lower-cased `typed` or starts with it.
std::vector<std::string> suggestionsFor(const Command& cmd, std::string_view typed);

// "unknown command %q for %q" and, when there are suggestions, a block
// "\n\nDid you mean this?\n" with "\t%v\n" per name.
std::string unknownCommandError(const Command& cmd, std::string_view typed);

}  // namespace cli
