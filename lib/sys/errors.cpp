/*
 * Turns errno values and operation codes into the program's error texts; pathError joins both into
 * one Error.
 */
#include "errors.h"

#include <cstring>

namespace sys {

std::string errnoText(int err) {
  // Null for a number the C library does not know, which then prints as "errno 9999".
  const char* desc = strerrordesc_np(err);
  std::string text = desc ? desc : "errno " + std::to_string(err);
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string_view opName(Op op) {
  switch (op) {
    case Op::none: return "";
    case Op::open: return "open";
    case Op::read: return "read";
    case Op::write: return "write";
    case Op::sync: return "sync";
    case Op::link: return "link";
    case Op::mkdir: return "mkdir";
    case Op::getcwd: return "getcwd";
  }
  // Reached only by a value outside the listed operations.
  return "";
}

Error pathError(Op op, std::string_view path, int err) {
  std::string text;
  text.append(opName(op)).append(" ").append(path).append(": ").append(errnoText(err));
  return Error{std::move(text), err, op};
}

}  // namespace sys
