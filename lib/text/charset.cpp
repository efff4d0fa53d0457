/*
 * Picks one of three locale values, cuts it down to the character set name and matches that name
 * against two short lists; a name in neither list becomes an error.
 */
#include "charset.h"

#include <strings.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace text {
namespace {

bool equalsIgnoringCase(std::string_view a, const char* b) {
  // strcasecmp needs a terminating null byte, which a view need not have: in "en_US.UTF-8@euro" it
  // would read on and compare "UTF-8@euro".
  std::string copy(a);
  return strcasecmp(copy.c_str(), b) == 0;
}

const char* firstSet(const char* lcAll, const char* lcCtype, const char* lang) {
  for (const char* value : {lcAll, lcCtype, lang}) {
    if (value && *value) return value;
  }
  return nullptr;
}

}  // namespace

sys::Result<Charset> charsetOf(const char* lcAll, const char* lcCtype, const char* lang) {
  const char* chosen = firstSet(lcAll, lcCtype, lang);
  if (!chosen) return Charset::utf8;
  std::string_view value = chosen;
  if (value == "C" || value == "POSIX") return Charset::ascii;
  value = value.substr(0, value.find('@'));
  size_t dot = value.find('.');
  if (dot == std::string_view::npos) return Charset::utf8;
  std::string_view name = value.substr(dot + 1);
  if (equalsIgnoringCase(name, "utf-8") || equalsIgnoringCase(name, "utf8")) return Charset::utf8;
  for (const char* ascii : {"us-ascii", "ascii", "iso646"}) {
    if (equalsIgnoringCase(name, ascii)) return Charset::ascii;
  }
  return sys::Error("character set not supported");
}

sys::Result<Charset> charsetFromEnvironment() {
  return charsetOf(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
}

}  // namespace text
