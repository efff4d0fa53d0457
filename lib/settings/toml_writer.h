// The TOML text the registry writes: flat `key = "value"` lines.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace settings {

// `s` as a TOML basic string with its quotes: \b \t \n \f \r \" \\; other
// U+0000..U+001F as \u00XX (upper-case hex); each byte that is not part of
// valid UTF-8 as U+FFFD; everything else, DEL included, unchanged.
std::string tomlBasicString(std::string_view s);

// One line `key = "value"\n` per entry, in ascending byte order of the keys
// (a std::map's order). A dotted key stays dotted; a part that is not a bare
// key is written as a basic string.
std::string encodeToml(const std::map<std::string, std::string>& entries);

}  // namespace settings
