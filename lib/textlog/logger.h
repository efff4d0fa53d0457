// A structured text logger: entries with a level, a message and key/value
// fields, each written to a file descriptor as one line in one write.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "level.h"
#include "line.h"

namespace textlog {

// Where a logger reads the time: the wall clock stamps entries, the monotonic
// clock counts the seconds since start shown on terminals.
struct Clock {
  std::function<std::chrono::system_clock::time_point()> wall = std::chrono::system_clock::now;
  std::function<std::chrono::steady_clock::time_point()> monotonic = std::chrono::steady_clock::now;
};

// The moment the program started, taken once during static initialisation.
std::chrono::steady_clock::time_point programStart();

class Logger {
 public:
  // Writes to `fd` (not owned, not closed); `name` labels write errors
  // ("write NAME: reason"), left out when empty.
  explicit Logger(int fd, std::string name = {}, Level level = Level::info);

  // Later entries go to `fd`. The terminal decision already made stays.
  void setOutput(int fd, std::string name = {});

  void setLevel(Level level) { level_ = level; }
  Level level() const { return level_; }
  // True when entries at `level` are written.
  bool enabled(Level level) const { return level <= level_; }

  // Writes one entry when `level` is enabled: the terminal line if the output
  // was a terminal (tcgetattr succeeded) when the first entry was formatted,
  // else the plain line. The whole line goes out in one write, and a line
  // that does not fit is cut off again (sys::appendWhole); the line is then
  // lost and "Failed to write to log, ERROR\n" goes to the failure output
  // (standard error unless changed), control characters of the name made
  // visible. Never throws or exits, fatal and panic included.
  void log(Level level, std::string_view message, const Fields& fields = {});

  // Test seams: the clocks, the start the seconds count from, the failure output.
  void setClock(Clock clock) { clock_ = std::move(clock); }
  void setStart(std::chrono::steady_clock::time_point start) { start_ = start; }
  void setFailureOutput(int fd) { failureFd_ = fd; }

 private:
  std::string format(const Entry& entry);
  void write(const std::string& line);

  int fd_;
  std::string name_;
  Level level_;
  std::optional<bool> terminal_;
  Clock clock_;
  std::chrono::steady_clock::time_point start_ = programStart();
  int failureFd_;
};

}  // namespace textlog
