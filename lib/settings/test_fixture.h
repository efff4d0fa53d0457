// For tests: the settings files in tests/fixtures/settings (SETTINGS_FIXTURES).
#pragma once

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace settings::testing {

// The whole content of a fixture file; a file that cannot be read fails the test.
inline std::string fixture(const std::string& name) {
  const std::string path = std::string(SETTINGS_FIXTURES) + "/" + name;
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read the fixture " + path);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace settings::testing
