#include "value.h"

#include <charconv>
#include <cmath>

namespace settings {

std::string foldKey(std::string_view key) {
  std::string out(key);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string upperKey(std::string_view key) {
  std::string out(key);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::vector<std::string> splitPath(std::string_view key) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t dot = key.find('.', start);
    parts.emplace_back(key.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

void setPath(Table& table, const std::vector<std::string>& path, Value value) {
  Table* at = &table;
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    Value& step = (*at)[path[i]];
    if (!step.table()) step = Table{};
    at = step.table();
  }
  if (!path.empty()) (*at)[path.back()] = std::move(value);
}

const Value* findPath(const Table& table, std::string_view key) {
  const Table* at = &table;
  const Value* found = nullptr;
  for (const std::string& part : splitPath(key)) {
    if (!at) return nullptr;
    auto it = at->find(part);
    if (it == at->end()) return nullptr;
    found = &it->second;
    at = found->table();
  }
  return found;
}

void collectKeys(const Table& table, const std::string& prefix, std::vector<std::string>& out) {
  for (const auto& [key, value] : table) {
    std::string path = prefix.empty() ? key : prefix + "." + key;
    const Table* inner = value.table();
    if (inner && !inner->empty()) {
      collectKeys(*inner, path, out);
    } else {
      out.push_back(path);
    }
  }
}

std::string floatText(double d) {
  if (std::isnan(d)) return "nan";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  // Fixed notation with no precision asks for the shortest round-trip digits;
  // the longest such text (the smallest subnormal) is about 330 characters.
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
  return std::string(buf, res.ptr);
}

namespace {

struct TextOf {
  std::string operator()(const Null&) const { return ""; }
  std::string operator()(bool b) const { return b ? "true" : "false"; }
  std::string operator()(std::int64_t i) const { return std::to_string(i); }
  std::string operator()(std::uint64_t u) const { return std::to_string(u); }
  std::string operator()(double d) const { return floatText(d); }
  std::string operator()(const std::string& s) const { return s; }
  std::string operator()(const List&) const { return ""; }
  std::string operator()(const Table&) const { return ""; }
};

}  // namespace

std::string toText(const Value& value) { return std::visit(TextOf{}, value.data); }

}  // namespace settings
