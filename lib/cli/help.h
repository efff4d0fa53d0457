// Help screens and usage texts.
#pragma once

#include <string>
#include <vector>

#include "command.h"

namespace cli {

// One line per option in byte order of the long names: "  -s, --name" or
// "      --name", " string" for a text option, then the usage text, all usage
// texts starting three columns after the longest start. No newline after the last line.
std::string optionList(std::vector<const Option*> options);

// "Usage:" with the use line and/or "PATH [command]", then the sections
// "Available Commands:", "Flags:", "Global Flags:" and the closing line, each
// only when it has content, an empty line between two; ends with a newline.
std::string usageText(const Command& cmd);

// The long description (or the summary) without trailing white space, an
// empty line, and the usage text for a command with an action or subcommands.
std::string helpScreen(const Command& cmd);

}  // namespace cli
