// Alone in this file because term.h defines a macro for every capability name.
#include "terminfo_lib.h"

#include <curses.h>
#include <term.h>

namespace terminfo_lib {

const char* const* boolNames() { return boolnames; }
const char* const* numberNames() { return numnames; }
const char* const* stringNames() { return strnames; }

std::string expand(const std::string& capability, int p1, int p2) {
  if (capability.empty()) return {};
  const char* s = tiparm(capability.c_str(), p1, p2);
  return s ? std::string(s) : std::string();
}

}  // namespace terminfo_lib
