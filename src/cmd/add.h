// The add command, which shows the host definition form.
#pragma once

#include "cli/command.h"

namespace cmd {

extern cli::Command addCmd;

}  // namespace cmd
