// The root command, the entry point, the options and the directory bootstrap.
#pragma once

#include <string>
#include <string_view>

#include "cli/command.h"

namespace cmd {

// The root of the command tree; Execute links the subcommands to it.
extern cli::Command rootCmd;

// The long description of add and load. Its last three lines close the
// root's description too.
inline constexpr char subcommandDescription[] =
    "A longer description that spans multiple lines and likely contains examples\n"
    "and usage of using your command. For example:\n"
    "\n"
    "pellorin records the connection details of your database hosts\n"
    "in one file per host under the .pellorin directory in your home,\n"
    "so that each host is defined once and can be found again later.";

// Plain directory names of the tree under the home directory. They build the
// tree, the search directory and the path of config.toml; settings never move
// them.
inline constexpr char configHome[] = ".pellorin";
inline constexpr char logsDirectory[] = "logs";
inline constexpr char hostsDirectory[] = "hosts";
inline constexpr char configDirectory[] = "config";

// The value of --config.
extern std::string cfgFile;

// Runs the command tree on the process arguments; on a command-line error
// prints it on standard output and exits with status 1.
void Execute();

// Looks up the home directory and creates what is missing of the tree.
// Returns only when the tree is usable; otherwise prints and exits 1.
void directoryInit();

// Creates directory `i` with every missing parent, or prints and exits 1.
void createConfigDirectory(const std::string& i);

}  // namespace cmd
