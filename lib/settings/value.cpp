/*
 * Provides the key handling, tree walks and text forms behind the value tree. Dotted keys are
 * split by splitPath, and findPath follows the parts down through nested tables. Neither setPath
 * nor findPath folds case, so callers must pass keys already folded to match the lower-case
 * tables.
 */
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
    // A trailing dot leaves `start` at the end of the key, so "a." still yields a last, empty
    // part.
    start = dot + 1;
  }
}

void setPath(Table& table, const std::vector<std::string>& path, Value value) {
  Table* at = &table;
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    Value& step = (*at)[path[i]];
    // With "a" holding 3, storing at {"a", "b"} discards the 3 and puts a table there.
    if (!step.table()) step = Table{};
    at = step.table();
  }
  if (!path.empty()) (*at)[path.back()] = std::move(value);
}

const Value* findPath(const Table& table, std::string_view key) {
  const Table* at = &table;
  const Value* found = nullptr;
  for (const std::string& part : splitPath(key)) {
    // `at` is null once a step has led to something other than a table, so "a.b" finds nothing
    // when "a" is text.
    if (!at) return nullptr;
    auto it = at->find(part);
    if (it == at->end()) return nullptr;
    found = &it->second;
    at = found->table();
  }
  return found;
}

// Order is by key within each table, not by whole path: a table "a" holding "b" gives "a.b" before
// a sibling "a-x", although '-' sorts below '.'.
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
  // The shortest round-trip digits come in scientific form ("-d.ddde+XX");
  // they are then written out in full. Fixed form straight from to_chars is
  // the shortest text, which for 1e23 is the exact 99999999999999991611392.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
  size_t e = sci.find('e');
  int exponent = 0;
  // from_chars refuses a leading '+', so it is skipped, while a '-' is left in place for it to
  // read.
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
  std::string out, digits;
  for (char c : sci.substr(0, e)) {
    if (c == '-') out += c;
    if (c >= '0' && c <= '9') digits += c;
  }
  const int n = static_cast<int>(digits.size());
  // 2.5e-04 has digits "25" and exponent -4: three zeros follow "0.", giving 0.00025.
  if (exponent < 0) {
    out += "0.";
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out += digits;
  } else if (exponent + 1 >= n) {
    // The point falls at or after the last digit: 1e+23 has one digit, so 23 zeros are added. Zero
    // also comes here and gives "0".
    out += digits;
    out.append(static_cast<size_t>(exponent + 1 - n), '0');
  } else {
    // The point falls among the digits: 1.25e+01 splits "125" after two, giving 12.5.
    out.append(digits, 0, static_cast<size_t>(exponent + 1));
    out += '.';
    out.append(digits, static_cast<size_t>(exponent + 1));
  }
  return out;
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
