// TOML through toml++. Dates and times become RFC 3339 text.

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "readers.h"
#include "settings/toml.h"

namespace settings {
namespace {

std::string dateText(const toml::date& d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", unsigned{d.year}, unsigned{d.month},
                unsigned{d.day});
  return buf;
}

// HH:MM:SS with the fraction of a second, trailing zeros dropped.
std::string timeText(const toml::time& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", unsigned{t.hour}, unsigned{t.minute},
                unsigned{t.second});
  std::string out = buf;
  if (t.nanosecond != 0) {
    std::snprintf(buf, sizeof buf, ".%09u", unsigned{t.nanosecond});
    std::string frac = buf;
    while (frac.back() == '0') frac.pop_back();
    out += frac;
  }
  return out;
}

std::string offsetText(const toml::time_offset& o) {
  if (o.minutes == 0) return "Z";
  int m = o.minutes < 0 ? -o.minutes : o.minutes;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%c%02d:%02d", o.minutes < 0 ? '-' : '+', m / 60, m % 60);
  return buf;
}

std::string dateTimeText(const toml::date_time& dt) {
  std::string out = dateText(dt.date) + "T" + timeText(dt.time);
  if (dt.offset) out += offsetText(*dt.offset);
  return out;
}

struct TooDeep {};

// The end of the string that starts at s[i] (a quote), past its closing quote
// or at the end of its line when unterminated; s.size() at the end.
size_t stringEnd(std::string_view s, size_t i) {
  const char q = s[i];
  const bool basic = q == '"';
  if (s.substr(i, 3) == std::string(3, q)) {
    for (size_t j = i + 3; j < s.size(); ++j) {
      if (basic && s[j] == '\\') {
        ++j;
      } else if (s.substr(j, 3) == std::string(3, q)) {
        j += 3;
        for (int extra = 0; extra < 2 && j < s.size() && s[j] == q; ++extra) ++j;
        return j;
      }
    }
    return s.size();
  }
  for (size_t j = i + 1; j < s.size(); ++j) {
    if (basic && s[j] == '\\') {
      ++j;
    } else if (s[j] == q) {
      return j + 1;
    } else if (s[j] == '\n') {
      return j;
    }
  }
  return s.size();
}

// toml++ keeps a node of some 150 bytes for each value, array and table, so
// a file of half a million short array elements would take some 75 MiB. And
// it finds each table that a dotted key or a header passes through, when the
// table exists already, by a search through every such table made so far:
// n dotted parts make n/2 tables and pass n/2 times through them at worst,
// (n/2)^2 steps, 25 million at 10,000 parts (some 20 ms; 0.3 s in a
// sanitizer build). maxValues bounds both, counted here as the "=", ",",
// ".", "[" and "{" outside strings and comments: no fewer than there are
// values, tables and parts.
constexpr size_t maxValues = 10000;

// What the text would make, counted without parsing: whether it nests deeper
// than maxDepth, by the dots of each dotted key or table header and the
// brackets and braces open, and how many values it holds at most. toml++
// recurses on each level (a dotted key of 180,000 parts overflows the stack)
// before convert could count them.
struct Shape {
  bool tooDeep = false;
  size_t values = 0;
};

Shape shapeOf(std::string_view s) {
  Shape shape;
  int open = 0;
  int dots = 0;  // since the last place where a key may start
  for (size_t i = 0; i < s.size() && !shape.tooDeep; ++i) {
    switch (s[i]) {
      case '#': i = std::min(s.find('\n', i), s.size()) - 1; break;
      case '"':
      case '\'': i = stringEnd(s, i) - 1; break;
      case '.':
        shape.tooDeep = ++dots > maxDepth;
        ++shape.values;
        break;
      case '[':
      case '{':
        shape.tooDeep = ++open > maxDepth;
        ++shape.values;
        dots = 0;
        break;
      case ']':
      case '}':
        if (open > 0) --open;
        dots = 0;
        break;
      case '=':
      case ',':
        ++shape.values;
        dots = 0;
        break;
      case '\n': dots = 0; break;
      default: break;
    }
  }
  return shape;
}

Value convert(const toml::node& node, int depth);

Table convertTable(const toml::table& t, int depth) {
  if (depth > maxDepth) throw TooDeep{};
  // In file order, so that of two keys that fold to the same text the later
  // wins, as in the other formats; toml++ keeps them in byte order.
  std::vector<std::pair<const toml::key*, const toml::node*>> entries;
  for (const auto& [key, node] : t) entries.emplace_back(&key, &node);
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return a.second->source().begin < b.second->source().begin;
  });
  Table out;
  for (const auto& [key, node] : entries) out[foldKey(key->str())] = convert(*node, depth + 1);
  return out;
}

Value convert(const toml::node& node, int depth) {
  if (auto* t = node.as_table()) return convertTable(*t, depth);
  if (auto* a = node.as_array()) {
    if (depth > maxDepth) throw TooDeep{};
    List out;
    for (const toml::node& item : *a) out.push_back(convert(item, depth + 1));
    return out;
  }
  if (auto* s = node.as_string()) return s->get();
  if (auto* i = node.as_integer()) return i->get();
  if (auto* f = node.as_floating_point()) return f->get();
  if (auto* b = node.as_boolean()) return b->get();
  if (auto* d = node.as_date()) return dateText(d->get());
  if (auto* tm = node.as_time()) return timeText(tm->get());
  if (auto* dt = node.as_date_time()) return dateTimeText(dt->get());
  return Null{};
}

}  // namespace

sys::Result<Table> readToml(std::string_view content) {
  Shape shape = shapeOf(content);
  if (shape.tooDeep) return sys::Error{"nesting too deep"};
  if (shape.values > maxValues) {
    return sys::Error{"more than " + std::to_string(maxValues) + " values"};
  }
  try {
    toml::table parsed = toml::parse(content);
    return convertTable(parsed, 0);
  } catch (const TooDeep&) {
    return sys::Error{"nesting too deep"};
  } catch (const toml::parse_error& e) {
    std::ostringstream msg;
    msg << "line " << e.source().begin.line << ", column " << e.source().begin.column << ": "
        << e.description();
    return sys::Error{msg.str()};
  } catch (const std::exception& e) {
    return sys::Error{e.what()};
  }
}

}  // namespace settings
