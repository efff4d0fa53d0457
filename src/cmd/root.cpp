/*
 * Builds the command tree on the first Execute, runs it on the process arguments, and creates the
 * directories kept under the home directory. Failures handled here end the same way: exitWithLines
 * prints one or two lines and exits with status 1. A new subcommand is linked in buildTree, which
 * has to run before cli::run.
 */
#include "cmd/root.h"

#include <cstdlib>

#include "cli/output.h"
#include "cli/run.h"
#include "cmd/add.h"
#include "cmd/config.h"
#include "cmd/load.h"
#include "sys/fs.h"
#include "sys/home.h"
#include "text/visible.h"

namespace cmd {

std::string cfgFile;

cli::Command rootCmd("pellorin", "A brief description of your application",
                     "A longer description that spans multiple lines and likely contains\n"
                     "examples and usage of using your application. For example:\n"
                     "\n"
                     "pellorin records the connection details of your database hosts\n"
                     "in one file per host under the .pellorin directory in your home,\n"
                     "so that each host is defined once and can be found again later.");

namespace {

bool toggle = false;  // accepted on the root, read by nothing

[[noreturn]] void exitWithLines(const std::string& first, const std::string& second = {}) {
  cli::printLine(first);
  if (!second.empty()) cli::printLine(second);
  std::exit(1);
}

// Links the tree and declares its options, in a fixed order, once.
void buildTree() {
  static bool built = false;
  // A second Execute would otherwise add the same commands and options to rootCmd again.
  if (built) return;
  built = true;
  rootCmd.addCommand(addCmd);
  rootCmd.addCommand(loadCmd);
  rootCmd.addInitializer(initConfig);
  rootCmd.addText(true, "config", "", "", "config file (default is $HOME/.pellorin.toml)",
                  &cfgFile);
  rootCmd.addBool(false, "toggle", "t", false, "Help message for toggle", &toggle);
}

void createIfMissing(const std::string& path) {
  // Asks first, so a directory that is already there is left untouched.
  if (sys::pathPresence(path) == sys::Presence::missing) createConfigDirectory(path);
}

}  // namespace

void Execute() {
  buildTree();
  sys::Status result = cli::run(rootCmd, cli::processArguments());
  if (!result) exitWithLines(result.error().text);
}

// Works from the top down, .pellorin first and then the three directories inside it. The first one
// that cannot be made ends the process, because createConfigDirectory does not return on failure.
void directoryInit() {
  sys::Result<std::string> home = sys::homeDirectory();
  if (!home) exitWithLines(text::visibleControls(home.error().text));
  const std::string tree = *home + "/" + configHome;
  createIfMissing(tree);
  for (const char* name : {logsDirectory, hostsDirectory, configDirectory}) {
    createIfMissing(tree + "/" + name);
  }
}

void createConfigDirectory(const std::string& i) {
  sys::Status made = sys::mkdirAll(i, 0755);
  if (!made) {
    exitWithLines("error occurred writing config files, may not have correct permissions",
                  text::visibleControls(made.error().text));
  }
}

}  // namespace cmd
