// Quoting of texts for messages and log lines, with backslash escapes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace text {

struct QuoteStyle {
  char quote = '"';           // the quote character, escaped inside
  bool delAsUnicode = false;  // DEL as \u007f instead of \x7f
};

// `s` in quotes: the quote character and backslash get a backslash; \a \b \f
// \n \r \t \v; other control characters as \xhh; other unprintable characters
// as \uhhhh or \Uhhhhhhhh; each invalid UTF-8 byte as \xhh; all else unchanged.
std::string quote(std::string_view s, QuoteStyle style = {});

// Appends quote(s, style) to `out`.
void appendQuoted(std::string& out, std::string_view s, QuoteStyle style = {});

// One character in single quotes, escaped as by quote().
std::string quoteChar(std::string_view character);

// Words in square brackets separated by spaces, each in backquotes; a word
// holding a backquote, a control character other than tab, U+FEFF or invalid
// UTF-8 is written with quote() instead.
std::string quoteList(const std::vector<std::string>& words);

}  // namespace text
