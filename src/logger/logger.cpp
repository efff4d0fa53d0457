#include "logger/logger.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "settings/registry.h"
#include "sys/errors.h"
#include "sys/fs.h"

namespace logger {
namespace {

constexpr mode_t kLogFileMode = 0666;

void printLine(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Creates a missing log file empty. Never truncates: another process may
// have created it and written to it since the status query.
void createIfMissing(const std::string& logPath) {
  if (sys::pathPresence(logPath) != sys::Presence::missing) return;
  int fd = open(logPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kLogFileMode);
  if (fd >= 0) close(fd);
}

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
    printLine("\u00af\\_(\u30c4)_/\u00af");
  }
}

}  // namespace

void setLogLeve(textlog::Logger& lgr) {
  bool debug = settings::global().getString("loglevel") == "debug";
  lgr.setLevel(debug ? textlog::Level::debug : textlog::Level::info);
}

void logToFile(const Log& log, const std::string& logPath, textlog::Logger& lgr) {
  int fd = open(logPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kLogFileMode);
  if (fd < 0) {
    int err = errno;
    printLine(sys::pathError("open", logPath, err).text);
    lgr.log(textlog::Level::info, "Failed to log to file, using default stderr");
    dispatch(log, lgr);
    return;
  }
  lgr.setOutput(fd, logPath);
  dispatch(log, lgr);
  close(fd);
  // The handle served this entry only; leave the logger on a live output.
  lgr.setOutput(STDERR_FILENO, "/dev/stderr");
}

void Lgr(const Log& log) {
  textlog::Logger lgr(STDERR_FILENO, "/dev/stderr");
  setLogLeve(lgr);
  const settings::Registry& registry = settings::global();
  std::string logPath = registry.getString("logsdirectory") + "/" + registry.getString("logfile");
  createIfMissing(logPath);
  logToFile(log, logPath, lgr);
}

}  // namespace logger
