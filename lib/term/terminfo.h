// Terminal descriptions in the compiled terminfo format: read from the
// system's database, or from the copies built into the program for the
// common types, so that those work where no database is installed.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "sys/result.h"

namespace term {

struct TermInfo {
  std::string names;  // "xterm-256color|xterm with 256 colors"
  std::set<std::string> flags;
  std::map<std::string, int> numbers;
  std::map<std::string, std::string> strings;  // standard and extended capabilities by name

  bool flag(const std::string& name) const { return flags.count(name) > 0; }
  int number(const std::string& name, int fallback = -1) const;
  std::string string(const std::string& name) const;  // empty when absent
};

// Parses one compiled description (the legacy and the 32-bit number formats,
// with or without extended capabilities).
sys::Result<TermInfo> parseTermInfo(std::string_view bytes);

// The description of `name`: from the first database directory that has it
// ($TERMINFO, ~/.terminfo, $TERMINFO_DIRS, /etc/terminfo, /lib/terminfo,
// /usr/share/terminfo), else the built-in copy; xterm-kitty, xterm-ghostty,
// wezterm and contour, where no directory has them, get the built-in
// xterm-256color. Error: "unknown terminal type \"NAME\"".
sys::Result<TermInfo> loadTermInfo(const std::string& name);

// A capability as bytes to write directly, without its padding ("$<5>"
// delays, which only a terminal library's output routine understands).
std::string withoutPadding(std::string_view capability);

// The built-in compiled description of `name`; empty when there is none.
std::string_view builtinTermInfo(std::string_view name);

}  // namespace term
