// The two text forms of a log entry: the plain line (files, pipes) and the
// coloured terminal line.
#pragma once

#include <chrono>
#include <ctime>
#include <map>
#include <string>
#include <string_view>

#include "level.h"

namespace textlog {

// Key/value pairs of an entry; a std::map keeps them in byte order of the keys.
using Fields = std::map<std::string, std::string>;

struct Entry {
  Level level = Level::info;
  std::string message;
  Fields fields;
  std::time_t time = 0;                // wall-clock stamp, whole seconds
  std::chrono::seconds sinceStart{0};  // elapsed since program start (terminal form)
};

// RFC 3339 local date and time to the second: "2024-05-01T10:00:00+01:00",
// with "Z" for a zero offset. Reads the process's time zone (TZ).
std::string formatTime(std::time_t when);

// Appends `value` bare when it is empty or made only of ASCII letters, digits
// and "-._/@^+"; otherwise double-quoted with backslash escapes.
void appendValue(std::string& out, std::string_view value);

// time="..." level=NAME msg=... then the fields sorted by key, keys raw; the
// keys "time", "msg" and "level" become "fields.KEY". msg is left out when
// empty. Ends in "\n".
std::string fileLine(const Entry& entry);

// Colour-tagged level, [SSSS] seconds since start, the message padded to 44
// code points, then the fields (same order and renaming) with coloured keys.
// Ends in "\n".
std::string terminalLine(const Entry& entry);

}  // namespace textlog
