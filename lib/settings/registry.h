// The settings registry: case-insensitive keys read as text from three layers,
// highest first: the environment, a configuration file, the defaults.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "sys/result.h"

namespace settings {

class Registry {
 public:
  // Stores a text default under `key` (folded to lower case).
  void setDefault(std::string_view key, std::string value);

  // Turns on the lookup of the environment variable named by the upper-cased key.
  void automaticEnv();

  // The value of `key` as text; the empty text when there is none.
  std::string getString(std::string_view key) const;

 private:
  bool automaticEnv_ = false;
  std::map<std::string, std::string> defaults_;
};

// The process-wide registry.
Registry& global();

}  // namespace settings
