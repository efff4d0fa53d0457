// The INI format: [section] headers, key=value or key: value lines, ; and #
// comment lines. Keys before the first header belong to "default". A value
// wrapped in one pair of matching quotes loses them; there are no inline
// comments, so ";" and "#" inside a value are kept.

#include "readers.h"

namespace settings {
namespace {

std::string_view trim(std::string_view s) {
  const char* ws = " \t\r\f\v";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

std::string unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    v = v.substr(1, v.size() - 2);
  }
  return std::string(v);
}

// The section that keys go to. Its table is found (and made) once, at the
// first key under its header, so a key line costs only its own length.
struct Section {
  std::vector<std::string> path{"default"};
  Table* table = nullptr;  // null until the first key
  size_t tables = 0;       // that the file's keys and sections so far may have made
};

// Applies one non-blank, non-comment line; returns an error text or "".
std::string applyLine(std::string_view line, Section& section, Table& out) {
  if (line.front() == '[') {
    if (line.back() != ']') return "unterminated section header";
    std::string_view name = trim(line.substr(1, line.size() - 2));
    if (name.empty()) return "empty section name";
    section.path = splitPath(foldKey(name));
    section.table = nullptr;
    return "";
  }
  size_t sep = line.find_first_of("=:");
  if (sep == std::string_view::npos) return "expected \"=\" or \":\"";
  std::string_view key = trim(line.substr(0, sep));
  if (key.empty()) return "empty key";
  std::vector<std::string> path = splitPath(foldKey(key));
  if (section.path.size() + path.size() > static_cast<size_t>(maxDepth)) {
    return "key nested too deep";
  }
  section.tables += path.size() - 1 + (section.table ? 0 : section.path.size());
  if (section.tables > maxTables) {
    return "more than " + std::to_string(maxTables) + " nested tables";
  }
  if (!section.table) {
    // The section's own table: a key of another section may have held a value there.
    Table* at = &out;
    for (const std::string& part : section.path) {
      Value& step = (*at)[part];
      if (!step.table()) step = Table{};
      at = step.table();
    }
    section.table = at;
  }
  setPath(*section.table, path, unquote(trim(line.substr(sep + 1))));
  return "";
}

}  // namespace

sys::Result<Table> readIni(std::string_view content) {
  Table out;
  Section section;
  size_t number = 0, pos = 0;
  while (pos < content.size()) {
    size_t end = content.find('\n', pos);
    if (end == std::string_view::npos) end = content.size();
    std::string_view line = trim(content.substr(pos, end - pos));
    pos = end + 1;
    ++number;
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    std::string error = applyLine(line, section, out);
    if (!error.empty()) return sys::Error{"line " + std::to_string(number) + ": " + error};
  }
  return out;
}

}  // namespace settings
