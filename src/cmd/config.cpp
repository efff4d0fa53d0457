#include "cmd/config.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/output.h"
#include "cmd/root.h"
#include "settings/registry.h"
#include "sys/home.h"
#include "text/visible.h"

namespace cmd {
namespace {

// The one line that ends a run whose --config file cannot be used.
[[noreturn]] void configFileFailed(const std::string& reason) {
  std::string line = reason;
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  std::fflush(stdout);
  std::fputs(("pellorin: config file " + text::visibleControls(line) + "\n").c_str(), stderr);
  std::exit(1);
}

void setDefaults(settings::Registry& reg, const std::string& home) {
  reg.setDefault("configHome", configHome);
  reg.setDefault("hostsDirectory", home + "/" + configHome + "/" + hostsDirectory);
  reg.setDefault("logsDirectory", home + "/" + configHome + "/" + logsDirectory);
  reg.setDefault("configDirectory", home + "/" + configHome + "/" + configDirectory);
  reg.setDefault("logLevel", "debug");
  reg.setDefault("logfile", "log");
}

}  // namespace

void initConfig() {
  directoryInit();
  // directoryInit ended the run unless the lookup succeeded, which it remembers.
  const std::string home = *sys::homeDirectory();
  settings::Registry& reg = settings::global();
  reg.setOutput(cli::print);
  const std::string configDir = home + "/" + configHome + "/" + configDirectory;
  if (cfgFile.empty()) {
    reg.addConfigPath(configDir + "/");
    reg.setConfigName(".config");
  }
  setDefaults(reg, home);
  reg.automaticEnv();
  // A file that exists already, or any other failure, leaves the run as it is.
  (void)reg.writeNewFile(configDir + "/config.toml");
  if (!cfgFile.empty()) reg.setConfigFile(cfgFile);
  sys::Status read = reg.readInConfig();
  if (read) {
    cli::printLine("Using config file: " + text::visibleControls(reg.configFileUsed()));
  } else if (!cfgFile.empty()) {
    configFileFailed(read.error().text);
  }
}

}  // namespace cmd
