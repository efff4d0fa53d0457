// The add command, which shows the host definition form, or asks line by
// line where a form cannot be used.
#pragma once

#include "cli/command.h"

namespace cmd {

extern cli::Command addCmd;

}  // namespace cmd
