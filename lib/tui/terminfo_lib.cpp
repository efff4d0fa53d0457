// What comes from the terminfo library: the standard capability names in
// the order of the compiled format, and the expansion of parameterised
// capabilities. Alone in this file because term.h defines a macro for every
// capability name.
#include <curses.h>
#include <term.h>

#include <string>

namespace tui {

const char* const* standardBoolNames() { return boolnames; }
const char* const* standardNumberNames() { return numnames; }
const char* const* standardStringNames() { return strnames; }

std::string expandCapability(const std::string& capability, int p1, int p2) {
  if (capability.empty()) return {};
  const char* s = tiparm(capability.c_str(), p1, p2);
  return s ? std::string(s) : std::string();
}

}  // namespace tui
