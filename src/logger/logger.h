// The logger: one log request becomes one line appended to the log file.
#pragma once

#include <map>
#include <string>

#include "textlog/logger.h"

namespace logger {

// A log request: Type "info", "warn" or "error"; key/value pairs; the message.
struct Log {
  std::string Type;
  std::map<std::string, std::string> Fields;
  std::string LogDetail;
};

// Appends one entry for `log` to the log file named by the settings
// (logsdirectory + "/" + logfile), creating the file if it is missing;
// falls back to standard error when it cannot be opened. Never fails.
void Lgr(const Log& log);

// Sets `lgr` to debug when the setting loglevel is exactly "debug", else to info.
void setLogLeve(textlog::Logger& lgr);

// Opens `directory` + "/" + `name` for appending (creating it, never
// blocking, a regular file only, no symbolic link followed below `directory`
// in a directory others can write to) and emits `log` through `lgr` there;
// when the open fails, prints the error on standard output, says so on
// standard error and emits `log` on standard error instead.
void logToFile(const Log& log, const std::string& directory, const std::string& name,
               textlog::Logger& lgr);

}  // namespace logger
