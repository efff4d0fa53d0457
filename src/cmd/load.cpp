/*
 * Defines a command whose action only prints a fixed line; the arguments it receives are ignored.
 */
#include "cmd/load.h"

#include "cli/output.h"
#include "cmd/root.h"

namespace cmd {

cli::Command loadCmd("load", "A brief description of your command", subcommandDescription,
                     [](cli::Command&, const std::vector<std::string>&) {
                       cli::print("load called\n");
                     });

}  // namespace cmd
