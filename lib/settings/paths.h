// Lexical path operations for the search directories and the configuration
// file path. Nothing here touches the file system except the working
// directory lookup.
#pragma once

#include <string>
#include <string_view>

#include "sys/result.h"

namespace settings {

// The shortest equivalent path by lexical processing: repeated separators,
// "." elements and ".." elements with a parent are removed, as is a trailing
// separator; "" gives ".".
std::string cleanPath(std::string_view path);

// `a` and `b` joined with one "/" and cleaned; an empty part is left out.
std::string joinPath(std::string_view a, std::string_view b);

// `path` with a leading "$NAME" (up to the first "/") replaced by that
// environment variable's value, empty when unset.
std::string expandLeadingVariable(std::string_view path);

// `path` cleaned and, when relative, joined to the working directory first.
// Fails when the working directory cannot be determined.
sys::Result<std::string> absolutePath(std::string_view path);

// The text after the last "." of the last element of `path`; empty when it has none.
std::string extensionOf(std::string_view path);

}  // namespace settings
