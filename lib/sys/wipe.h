// Overwriting text that held a secret before its memory is given back.
#pragma once

#include <string.h>

#include <string>

namespace sys {

// Zeroes every byte `s` owns, its unused capacity included, and empties it.
inline void wipe(std::string& s) {
  s.resize(s.capacity());
  explicit_bzero(s.data(), s.size());
  s.clear();
}

}  // namespace sys
