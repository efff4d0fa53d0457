// System error texts in the lower-case form the program prints.
#pragma once

#include <string>
#include <string_view>

#include "result.h"

namespace sys {

// The system's description of errno value `err`, in lower case
// ("permission denied", "no such file or directory"), independent of the locale.
std::string errnoText(int err);

// The word an error text starts with: "open", "write", "mkdir"...; empty for none.
std::string_view opName(Op op);

// "OP PATH: REASON", the form of every file-operation error.
Error pathError(Op op, std::string_view path, int err);

}  // namespace sys
