// The load command, which prints "load called".
#pragma once

#include "cli/command.h"

namespace cmd {

extern cli::Command loadCmd;

}  // namespace cmd
