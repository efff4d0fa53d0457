// JSON string encoding for files other programs read.
#pragma once

#include <string>
#include <string_view>

namespace text {

// `s` as a JSON string in double quotes: \" \\ \n \r \t; other characters
// below U+0020 as \u00hh; <, >, & as \u003c, \u003e, \u0026; U+2028 and
// U+2029 escaped; each invalid UTF-8 byte as \ufffd; all else unchanged.
std::string jsonString(std::string_view s);

// Appends jsonString(s) to `out`.
void appendJsonString(std::string& out, std::string_view s);

}  // namespace text
