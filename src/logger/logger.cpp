#include "logger/logger.h"

#include <unistd.h>

#include <cstdio>

#include "cli/output.h"
#include "settings/registry.h"
#include "sys/fs.h"
#include "text/visible.h"

namespace logger {
namespace {

constexpr mode_t logFileMode = 0666;

void dispatch(const Log& log, textlog::Logger& lgr) {
  // Whatever went to stdio's stdout must come out before the line.
  std::fflush(stdout);
  if (log.Type == "info") {
    lgr.log(textlog::Level::info, log.LogDetail, log.Fields);
  } else if (log.Type == "warn") {
    lgr.log(textlog::Level::warning, log.LogDetail, log.Fields);
  } else if (log.Type == "error") {
    lgr.log(textlog::Level::error, log.LogDetail, log.Fields);
  } else {
    cli::printLine("\u00af\\_(\u30c4)_/\u00af");
  }
}

}  // namespace

void setLogLeve(textlog::Logger& lgr) {
  bool debug = settings::global().getString("loglevel") == "debug";
  lgr.setLevel(debug ? textlog::Level::debug : textlog::Level::info);
}

// A missing log file is created by the open itself, so nothing is created
// twice and an existing file is never truncated.
void logToFile(const Log& log, const std::string& directory, const std::string& name,
               textlog::Logger& lgr) {
  const std::string logPath = directory + "/" + name;
  sys::Result<sys::Fd> file = sys::openForAppend(directory, name, logFileMode);
  if (!file) {
    cli::printLine(text::visibleControls(file.error().text));
    lgr.log(textlog::Level::info, "Failed to log to file, using default stderr");
    dispatch(log, lgr);
    return;
  }
  lgr.setOutput(file->get(), logPath);
  dispatch(log, lgr);
  // The handle served this entry only; leave the logger on a live output.
  lgr.setOutput(STDERR_FILENO, "/dev/stderr");
}

void Lgr(const Log& log) {
  textlog::Logger lgr(STDERR_FILENO, "/dev/stderr");
  setLogLeve(lgr);
  const settings::Registry& registry = settings::global();
  logToFile(log, registry.getString("logsdirectory"), registry.getString("logfile"), lgr);
}

}  // namespace logger
