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

namespace {

constexpr auto rootDescription = joinText(
    "A longer description that spans multiple lines and likely contains\n"
    "examples and usage of using your application. For example:\n"
    "\n",
    aboutPellorin);

}  // namespace

cli::Command rootCmd("pellorin", "A brief description of your application", rootDescription.view());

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
  if (sys::pathPresence(path) == sys::Presence::missing) createConfigDirectory(path);
}

}  // namespace

void Execute() {
  buildTree();
  sys::Status result = cli::run(rootCmd, cli::processArguments());
  if (!result) exitWithLines(result.error().text);
}

void directoryInit() {
  sys::Result<std::string> home = sys::homeDirectory();
  if (!home) exitWithLines(text::visibleControls(home.error().text));
  // One buffer for the tree and each directory in it, in place of a new
  // string per path.
  std::string path = std::move(*home);
  path.append("/").append(configHome);
  createIfMissing(path);
  const size_t treeEnd = path.size();
  for (const char* name : {logsDirectory, hostsDirectory, configDirectory}) {
    path.resize(treeEnd);
    path.append("/").append(name);
    createIfMissing(path);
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
