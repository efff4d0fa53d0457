/*
 * Turns a flat map of dotted keys and text values into TOML lines. encodeToml writes one line per
 * entry, and quoted key parts go through the same tomlBasicString as the values, so both are
 * escaped alike.
 */
#include "toml_writer.h"

#include <cstdio>

#include "settings/value.h"
#include "text/utf8.h"

namespace settings {
namespace {

void appendEscaped(std::string& out, char32_t cp) {
  switch (cp) {
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    default: break;
  }
  if (cp < 0x20) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(cp));
    out += buf;
    return;
  }
  text::appendUtf8(out, cp);
}

bool isBareKey(std::string_view part) {
  if (part.empty()) return false;
  for (char c : part) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::string keyText(const std::string& key) {
  std::string out;
  for (const std::string& part : splitPath(key)) {
    if (!out.empty()) out += '.';
    // An empty part is not a bare key, so "a..b" becomes a."".b and keeps its three parts.
    out += isBareKey(part) ? part : tomlBasicString(part);
  }
  return out;
}

}  // namespace

std::string tomlBasicString(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    text::Decoded d = text::decode(s, i);
    appendEscaped(out, d.valid ? d.cp : U'\uFFFD');
    // The loop relies on decode giving a length of at least one, even for an invalid byte.
    i += d.len;
  }
  out += '"';
  return out;
}

std::string encodeToml(const std::map<std::string, std::string>& entries) {
  std::string out;
  for (const auto& [key, value] : entries) {
    out += keyText(key);
    out += " = ";
    out += tomlBasicString(value);
    out += '\n';
  }
  return out;
}

}  // namespace settings
