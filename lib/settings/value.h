// The value tree the readers produce and the registry holds: text, numbers,
// booleans, null, lists and tables with lower-case keys.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace settings {

struct Value;
using List = std::vector<Value>;
using Table = std::map<std::string, Value, std::less<>>;
struct Null {
  bool operator==(const Null&) const = default;
};

struct Value {
  std::variant<Null, bool, std::int64_t, std::uint64_t, double, std::string, List, Table> data;

  Value() = default;
  Value(Null) {}
  Value(bool b) : data(b) {}
  Value(std::int64_t i) : data(i) {}
  Value(std::uint64_t u) : data(u) {}
  Value(double d) : data(d) {}
  Value(std::string s) : data(std::move(s)) {}
  Value(const char* s) : data(std::string(s)) {}
  Value(List l) : data(std::move(l)) {}
  Value(Table t) : data(std::move(t)) {}

  bool isNull() const { return std::holds_alternative<Null>(data); }
  const Table* table() const { return std::get_if<Table>(&data); }
  Table* table() { return std::get_if<Table>(&data); }
};

// ASCII lower case; the fold every key goes through.
std::string foldKey(std::string_view key);

// ASCII upper case.
std::string upperKey(std::string_view key);

// `key` split at each ".": "a.b" -> {"a", "b"}; "" -> {""}.
std::vector<std::string> splitPath(std::string_view key);

// Stores `value` at `path` below `table`, making tables on the way and
// replacing whatever stood in their place. Keys are stored as given.
void setPath(Table& table, const std::vector<std::string>& path, Value value);

// The value at the dotted `key` below `table`, or nothing when a step is
// missing or not a table.
const Value* findPath(const Table& table, std::string_view key);

// Every leaf below `table` as a dotted path; an empty table counts as a leaf.
void collectKeys(const Table& table, const std::string& prefix, std::vector<std::string>& out);

// The value as text: text unchanged; null empty; "true"/"false"; integers in
// decimal; floats in their shortest round-trip form without exponent ("inf",
// "-inf", "nan" for the special values); lists and tables empty.
std::string toText(const Value& value);

// The shortest decimal text of `d` that reads back as `d`, never with an exponent.
std::string floatText(double d);

}  // namespace settings
