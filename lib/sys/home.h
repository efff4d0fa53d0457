// Home-directory lookup: HOME, then the account database, then a shell.
#pragma once

#include <string>

#include "result.h"

namespace sys {

// The user's home directory. Tried in order: $HOME when set and not empty;
// the sixth field of the account entry of the real user id; the output of
// `sh -c "cd && pwd"`. A non-empty result is remembered for the process.
Result<std::string> homeDirectory();

// Forgets the remembered result; for tests.
void forgetHomeDirectory();

}  // namespace sys
