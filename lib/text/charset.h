// The character set a terminal is assumed to use, taken from the locale
// variables: the one rule for the form and the line-by-line prompts.
#pragma once

#include "sys/result.h"

namespace text {

enum class Charset { utf8, ascii };

// The character set named by the first of lcAll, lcCtype and lang that is set
// (not null) and not empty: "C" and "POSIX" are ASCII; otherwise the part after
// the first "." of the value cut at its first "@" ("utf-8", "utf8"; "us-ascii",
// "ascii", "iso646", in any case); no "." (or no value) is UTF-8. Any other
// name is the error "character set not supported".
sys::Result<Charset> charsetOf(const char* lcAll, const char* lcCtype, const char* lang);

// charsetOf() of the process's LC_ALL, LC_CTYPE and LANG.
sys::Result<Charset> charsetFromEnvironment();

}  // namespace text
