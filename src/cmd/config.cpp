#include <cstdio>
#include <cstdlib>
#include <string>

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
  sys::Result<std::string> home = sys::homeDirectory();
  if (!home) {
    std::fputs((text::visibleControls(home.error().text) + "\n").c_str(), stdout);
    std::exit(1);
  }
  settings::Registry& reg = settings::global();
  const std::string configDir = *home + "/" + configHome + "/" + configDirectory;
  if (cfgFile.empty()) {
    reg.addConfigPath(configDir + "/");
    reg.setConfigName(".config");
  }
  setDefaults(reg, *home);
  reg.automaticEnv();
  // A file that exists already, or any other failure, leaves the run as it is.
  (void)reg.writeNewFile(configDir + "/config.toml");
  if (!cfgFile.empty()) reg.setConfigFile(cfgFile);
  sys::Status read = reg.readInConfig();
  if (read) {
    std::fputs(("Using config file: " + text::visibleControls(reg.configFileUsed()) + "\n").c_str(),
               stdout);
  } else if (!cfgFile.empty()) {
    configFileFailed(read.error().text);
  }
}

}  // namespace cmd
