#include "registry.h"

#include <cstdlib>

namespace settings {
namespace {

std::string fold(std::string_view key) {
  std::string out(key);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string upper(std::string_view key) {
  std::string out(key);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

void Registry::setDefault(std::string_view key, std::string value) {
  defaults_[fold(key)] = std::move(value);
}

void Registry::automaticEnv() { automaticEnv_ = true; }

std::string Registry::getString(std::string_view key) const {
  std::string k = fold(key);
  if (automaticEnv_) {
    if (const char* env = std::getenv(upper(k).c_str()); env && *env) return env;
  }
  auto it = defaults_.find(k);
  return it == defaults_.end() ? std::string() : it->second;
}

Registry& global() {
  static Registry registry;
  return registry;
}

}  // namespace settings
