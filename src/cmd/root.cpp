#include "cmd/root.h"

namespace cmd {

const std::string configHome = ".pellorin";
const std::string logsDirectory = "logs";
const std::string hostsDirectory = "hosts";
const std::string configDirectory = "config";

std::string cfgFile;

void Execute() {}

void directoryInit() {}

void createConfigDirectory(const std::string&) {}

}  // namespace cmd
