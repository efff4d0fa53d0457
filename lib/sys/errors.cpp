#include "errors.h"

#include <cstring>

namespace sys {

std::string errnoText(int err) {
  const char* desc = strerrordesc_np(err);
  std::string text = desc ? desc : "errno " + std::to_string(err);
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

Error pathError(std::string_view op, std::string_view path, int err) {
  std::string text;
  text.append(op).append(" ").append(path).append(": ").append(errnoText(err));
  return Error{std::move(text), err, std::string(op)};
}

}  // namespace sys
