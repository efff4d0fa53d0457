#include "cmd/load.h"

#include <cstdio>

#include "cmd/root.h"

namespace cmd {

cli::Command loadCmd("load", "A brief description of your command",
                     std::string(commandDescriptionStart) + aboutPellorin,
                     [](cli::Command&, const std::vector<std::string>&) {
                       std::fputs("load called\n", stdout);
                     });

}  // namespace cmd
