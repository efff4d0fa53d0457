// What comes from the terminfo library. Its own namespace, because term.h
// declares a `struct term`.
#pragma once

#include <string>

namespace terminfo_lib {

// The standard capability names in the order of the compiled format; each
// list ends with a null pointer.
const char* const* boolNames();
const char* const* numberNames();
const char* const* stringNames();

// `capability` with its parameters filled in; empty when it is empty.
std::string expand(const std::string& capability, int p1, int p2);

}  // namespace terminfo_lib
