/*
 * Filters entries by level, stamps them from two clocks, formats them and hands each line to
 * sys::appendWhole. log drives the private steps in order: format picks the line form, then write
 * sends it. A failed write is reported on a second descriptor, not through the logger itself, so a
 * broken output cannot cause recursion.
 */
#include "logger.h"

#include <termios.h>
#include <unistd.h>

#include "sys/errors.h"
#include "sys/fs.h"
#include "text/visible.h"

namespace textlog {

// The function-local static is set on the first call, so other static initialisers can call this
// before startAtLoad exists.
std::chrono::steady_clock::time_point programStart() {
  static const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  return start;
}

namespace {
// Takes the start time before main runs, not at the first entry.
const std::chrono::steady_clock::time_point startAtLoad = programStart();
}  // namespace

Logger::Logger(int fd, std::string name, Level level)
    : fd_(fd), name_(std::move(name)), level_(level), failureFd_(STDERR_FILENO) {}

void Logger::setOutput(int fd, std::string name) {
  fd_ = fd;
  name_ = std::move(name);
}

void Logger::log(Level level, std::string_view message, const Fields& fields) {
  if (!enabled(level)) return;
  Entry entry;
  entry.level = level;
  entry.message = std::string(message);
  entry.fields = fields;
  auto wall = clock_.wall().time_since_epoch();
  // floor rounds towards the past even for times before 1970, where a plain duration_cast would
  // round up.
  entry.time = static_cast<std::time_t>(std::chrono::floor<std::chrono::seconds>(wall).count());
  entry.sinceStart = std::chrono::floor<std::chrono::seconds>(clock_.monotonic() - start_);
  write(format(entry));
}

std::string Logger::format(const Entry& entry) {
  if (!terminal_) {
    termios attributes;
    terminal_ = tcgetattr(fd_, &attributes) == 0;
  }
  return *terminal_ ? terminalLine(entry) : fileLine(entry);
}

void Logger::write(const std::string& line) {
  int err = sys::appendWhole(fd_, line);
  if (err == 0) return;
  std::string report = "Failed to write to log, ";
  report += name_.empty() ? sys::errnoText(err)
                          : text::visibleControls(sys::pathError(sys::Op::write, name_, err).text);
  report += '\n';
  (void)sys::writeAll(failureFd_, report);
}

}  // namespace textlog
