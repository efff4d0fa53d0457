// The logger: one log request becomes one line appended to the log file.
#pragma once

#include <map>
#include <string>

namespace logger {

// A log request: Type "info", "warn" or "error"; key/value pairs; the message.
struct Log {
  std::string Type;
  std::map<std::string, std::string> Fields;
  std::string LogDetail;
};

// Appends one entry for `log` to the log file named by the settings; never fails.
void Lgr(const Log& log);

}  // namespace logger
