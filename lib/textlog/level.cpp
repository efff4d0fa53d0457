/*
 * Maps each level to its entry name, its terminal tag and its colour number through three separate
 * switches, so a new level needs a case in each.
 */
#include "level.h"

namespace textlog {

std::string_view levelName(Level level) {
  switch (level) {
    case Level::panic: return "panic";
    case Level::fatal: return "fatal";
    case Level::error: return "error";
    case Level::warning: return "warning";
    case Level::info: return "info";
    case Level::debug: return "debug";
    case Level::trace: return "trace";
  }
  // Reached only by a value outside the enumerators, such as a cast integer; with no default in
  // the switch, compilers can warn about a missing level.
  return "unknown";
}

std::string_view levelTag(Level level) {
  switch (level) {
    case Level::panic: return "PANI";
    case Level::fatal: return "FATA";
    case Level::error: return "ERRO";
    case Level::warning: return "WARN";
    case Level::info: return "INFO";
    case Level::debug: return "DEBU";
    case Level::trace: return "TRAC";
  }
  return "UNKN";
}

int levelColour(Level level) {
  switch (level) {
    case Level::panic:
    case Level::fatal:
    case Level::error: return 31;
    case Level::warning: return 33;
    case Level::info: return 36;
    case Level::debug:
    case Level::trace: return 37;
  }
  return 37;
}

}  // namespace textlog
