// The fatal report: one time-stamped line on standard error, then exit status 1.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace sys {

// "YYYY/MM/DD HH:MM:SS message\n" in local time.
std::string fatalLine(std::time_t when, std::string_view message);

// Writes fatalLine(now, message) to standard error and ends the process with status 1.
[[noreturn]] void fatal(std::string_view message);

}  // namespace sys
