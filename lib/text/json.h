// JSON string encoding for files other programs read.
#pragma once

#include <string>
#include <string_view>

namespace text {

// `s` as a JSON string in double quotes: \" \\ \n \r \t; other characters
// below U+0020 as \u00hh; <, >, & as \u003c, \u003e, \u0026; U+2028 and
// U+2029 escaped; each invalid UTF-8 byte as \ufffd; all else unchanged.
std::string jsonString(std::string_view s);

// The most bytes jsonString makes of `size` bytes: six for each (\u003c for
// one byte, \u2028 for three), and the quotes.
constexpr size_t jsonStringBound(size_t size) { return 6 * size + 2; }

// Appends jsonString(s) to `out`. With room for jsonStringBound(s.size())
// more bytes reserved, `out` never moves to a new buffer, so a secret in it
// leaves no copy behind in freed memory.
void appendJsonString(std::string& out, std::string_view s);

}  // namespace text
