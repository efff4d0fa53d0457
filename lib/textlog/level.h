// Log levels, from most to least severe, with their names and colours.
#pragma once

#include <string_view>

namespace textlog {

// A logger set to a level writes entries of that level and every one above it.
enum class Level { panic, fatal, error, warning, info, debug, trace };

// The name entries carry: "panic", "fatal", "error", "warning", "info", "debug", "trace".
std::string_view levelName(Level level);

// The terminal tag: the name in capitals cut to four letters ("WARN", "INFO").
std::string_view levelTag(Level level);

// The terminal colour number: 31 for error and above, 33 warning, 36 info, 37 below.
int levelColour(Level level);

}  // namespace textlog
