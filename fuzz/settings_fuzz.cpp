// The settings readers on arbitrary text. The first byte picks the format
// (modulo 7) and the rest is the text; except that a start 0xFE 0xFE or
// 0xFF 0xFF makes a grown text: the third byte picks the format, the next
// four the size (see grownSize: every size from 1 byte to one byte over the
// cap, about as many of each power of two), and the rest gives the parts
// repeated to that size (see amplified: one repeated unit after 0xFE, two
// after 0xFF). So short inputs reach the size cap, deep nesting and the
// shapes whose cost grows faster than their size.
//
// What parses is checked: keys are lower case and no value stands deeper than
// maxDepth; every leaf reads back as text through its dotted path; the TOML
// the registry would write of the table reads back to the same texts; a JSON
// text that nlohmann's own parser accepts gives the same values. Each read
// must take CPU time within a bound proportional to the size of its text, so
// a reader whose cost grows with the square of the size stops the run.
#include <nlohmann/json.hpp>
#include <sanitizer/allocator_interface.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "settings/readers.h"
#include "settings/toml_writer.h"
#include "settings/value.h"
#include "text/utf8.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "settings_fuzz: %s\n", what);
    std::abort();
  }
}

// CPU time of this thread: other work on the machine does not count.
double cpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The heap a read may take above what was in use when it began: the 64 MiB
// that a whole run of the program may use, less 4 MiB for the rest of the
// run (the program, its stack, the text read). Each block counts 16 bytes
// more than its size, for the header and rounding of the C library's
// allocator: for a file of many small tables, a tenth more than their sizes.
// The allocation hooks count on the thread that reads while `watching`, and
// stop the run as soon as the read passes the bound, before an alias bomb
// takes the machine's memory.
constexpr long long heapBound = 60LL << 20;
constexpr long long blockOverhead = 16;
thread_local bool watching = false;
thread_local long long heapNow = 0;

void onMalloc(const volatile void*, size_t size) {
  if (!watching) return;
  heapNow += static_cast<long long>(size) + blockOverhead;
  if (heapNow > heapBound) {
    watching = false;
    std::fprintf(stderr, "settings_fuzz: a read took more than %lld MiB of heap\n",
                 heapBound >> 20);
    std::abort();
  }
}

void onFree(const volatile void* p) {
  if (watching)
    heapNow -= static_cast<long long>(__sanitizer_get_allocated_size(const_cast<const void*>(p))) +
               blockOverhead;
}

// The most a read of `size` bytes may cost in this (sanitizer) build. A read
// of 1 MiB costs at most about two seconds of CPU here; the bound leaves four
// times that, so a linear reader never meets it, while one quadratic in its
// size meets it from a few hundred KiB on.
double timeBound(size_t size) {
  constexpr double baseSeconds = 0.5, secondsPerMiB = 8.0;
  return baseSeconds + secondsPerMiB * static_cast<double>(size) / static_cast<double>(1 << 20);
}

// The size of a grown text: `e` (mod 21) picks the power of two, 2^e to
// 2^(e+1) - 1, and the 24-bit `frac` the place in it, so every size up to
// 2 MiB is reachable; sizes past the cap become one byte over it. Each power
// of two is about as likely as another, so most grown texts are small and a
// run does not crawl through texts of 1 MiB.
size_t grownSize(uint8_t e, uint32_t frac) {
  unsigned power = e % 21u;
  size_t size = (size_t{1} << power) + ((uint64_t{frac} << power) >> 24);
  return std::min(size, settings::maxFileSize + 1);
}

// The grown text of `size` bytes: of `content` split at NUL bytes, the parts
// "UNIT", "UNIT\0TAIL" or "PREFIX\0UNIT\0TAIL" give a unit repeated between a
// prefix and a tail. With `twoUnits`, "PREFIX\0UNIT\0MIDDLE\0UNIT2\0TAIL"
// gives two units sharing the room, so the text can hold the product of two
// lengths (a long name used by many lines). Whatever is left is padded with
// spaces.
std::string amplified(std::string_view content, size_t size, bool twoUnits) {
  std::vector<std::string_view> parts;
  size_t most = twoUnits ? 5 : 3;
  while (parts.size() + 1 < most && content.find('\0') != std::string_view::npos) {
    size_t cut = content.find('\0');
    parts.push_back(content.substr(0, cut));
    content.remove_prefix(cut + 1);
  }
  parts.push_back(content);
  // Units stand at the odd places of PREFIX UNIT MIDDLE UNIT2 TAIL; one or two
  // parts have no prefix.
  if (parts.size() <= 2) parts.insert(parts.begin(), std::string_view());
  size_t fixed = 0, units = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i % 2) {
      ++units;
    } else {
      fixed += parts[i].size();
    }
  }
  size_t share = (size > fixed ? size - fixed : 0) / units;
  std::string out;
  out.reserve(size);
  for (size_t i = 0; i < parts.size() && out.size() < size; ++i) {
    if (i % 2 == 0) {
      out += parts[i].substr(0, size - out.size());
    } else if (!parts[i].empty()) {
      for (size_t n = share / parts[i].size(); n > 0; --n) out += parts[i];
    }
  }
  out.resize(size, ' ');
  return out;
}

// `s` with each byte that is not part of valid UTF-8 as U+FFFD, as the TOML
// writer stores it.
std::string replaced(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    text::Decoded d = text::decode(s, i);
    text::appendUtf8(out, d.valid ? d.cp : U'\uFFFD');
    i += d.len;
  }
  return out;
}

bool lowerCase(std::string_view key) {
  for (char c : key) {
    if (c >= 'A' && c <= 'Z') return false;
  }
  return true;
}

struct Leaf {
  std::vector<std::string> path;
  const settings::Value* value;
};

// Checks the keys and depth below `v` (at `depth`, the root at 0) and collects
// its leaves: values that are not tables, and empty tables below the root.
void walk(const settings::Value& v, int depth, std::vector<std::string>& path,
          std::vector<Leaf>* leaves) {
  check(depth <= settings::maxDepth, "a value deeper than maxDepth");
  if (const settings::Table* t = v.table()) {
    if (t->empty() && !path.empty() && leaves) leaves->push_back({path, &v});
    for (const auto& [key, child] : *t) {
      check(lowerCase(key), "a key not in lower case");
      path.push_back(key);
      walk(child, depth + 1, path, leaves);
      path.pop_back();
    }
    return;
  }
  if (leaves) leaves->push_back({path, &v});
  if (const auto* list = std::get_if<settings::List>(&v.data)) {
    for (const settings::Value& item : *list) walk(item, depth + 1, path, nullptr);
  }
}

std::string joined(const std::vector<std::string>& path) {
  std::string out;
  for (size_t i = 0; i < path.size(); ++i) out += (i ? "." : "") + path[i];
  return out;
}

// Every leaf reads back through its dotted path, which collectKeys lists;
// unless a key on the way is empty or holds a "." (such a leaf has no path of
// its own: collectKeys drops an empty key before its first part).
void checkPaths(const settings::Table& table, const std::vector<Leaf>& leaves) {
  std::vector<std::string> keys;
  settings::collectKeys(table, "", keys);
  check(keys.size() == leaves.size(), "collectKeys lists every leaf once");
  for (size_t i = 0; i < leaves.size(); ++i) {
    bool plain = true;
    for (const std::string& key : leaves[i].path) {
      plain = plain && !key.empty() && key.find('.') == std::string::npos;
    }
    if (!plain) continue;
    check(keys[i] == joined(leaves[i].path), "collectKeys gives the path of each leaf");
    const settings::Value* found = settings::findPath(table, keys[i]);
    check(found == leaves[i].value, "findPath finds each leaf");
    (void)settings::toText(*found);
  }
}

// The texts of the leaves below `table`, by path.
std::map<std::vector<std::string>, std::string> texts(const settings::Table& table) {
  settings::Value root(table);
  std::vector<std::string> path;
  std::vector<Leaf> leaves;
  walk(root, 0, path, &leaves);
  std::map<std::vector<std::string>, std::string> out;
  for (const Leaf& leaf : leaves) out[leaf.path] = settings::toText(*leaf.value);
  return out;
}

// At most 16 KiB, which holds fewer than the TOML reader's 10,000 values:
// each "=" and "." it counts takes two bytes at least.
constexpr size_t maxRoundTrip = 16 << 10;

// The TOML the registry writes of `table` (each leaf's dotted path with its
// text) reads back as the same texts at the same paths. The writer splits
// dotted keys, so the check applies when the split paths still name
// distinct leaves, none below another, within the depth bound; and when no
// key or text holds DEL, which the writer keeps as it is and TOML refuses;
// and when the written text is at most maxRoundTrip bytes.
void checkTomlRoundTrip(const std::vector<Leaf>& leaves) {
  std::map<std::string, std::string> entries;
  std::map<std::vector<std::string>, std::string> expected;
  for (const Leaf& leaf : leaves) {
    std::string key = joined(leaf.path);
    std::vector<std::string> parts;
    for (const std::string& part : settings::splitPath(key)) parts.push_back(replaced(part));
    if (parts.size() >= static_cast<size_t>(settings::maxDepth)) return;
    std::string text = settings::toText(*leaf.value);
    if ((key + text).find('\x7f') != std::string::npos) return;
    entries[key] = text;
    if (!expected.emplace(parts, replaced(text)).second) return;
  }
  for (auto it = expected.begin(); it != expected.end(); ++it) {
    auto next = std::next(it);
    if (next == expected.end()) break;
    const auto& a = it->first;
    const auto& b = next->first;
    if (b.size() > a.size() && std::equal(a.begin(), a.end(), b.begin())) return;
  }
  std::string toml = settings::encodeToml(entries);
  // Reading back a large table costs seconds in this build (a table of 1 MiB
  // of short keys: more than libFuzzer's time-out with the other checks), so
  // the large ones, which add nothing the small ones do not show, are left out.
  if (toml.size() > maxRoundTrip) return;
  sys::Result<settings::Table> back = settings::readToml(toml);
  if (!back) std::fprintf(stderr, "settings_fuzz: %s\n", back.error().text.c_str());
  check(back.ok(), "the written TOML reads back");
  check(texts(*back) == expected, "the written TOML reads back to the same texts");
}

bool sameValue(const nlohmann::json& j, const settings::Value& v, int depth);

bool sameTable(const nlohmann::json& j, const settings::Table& t, int depth) {
  // Keys that fold to the same text keep the last in file order, which the
  // parsed object no longer shows: those are left out of the comparison.
  std::map<std::string, int> folds;
  for (const auto& [key, _] : j.items()) ++folds[settings::foldKey(key)];
  if (folds.size() != t.size()) return false;
  for (const auto& [key, value] : j.items()) {
    std::string folded = settings::foldKey(key);
    if (folds[folded] > 1) continue;
    auto it = t.find(folded);
    if (it == t.end() || !sameValue(value, it->second, depth + 1)) return false;
  }
  return true;
}

bool sameValue(const nlohmann::json& j, const settings::Value& v, int depth) {
  if (depth > settings::maxDepth) return false;
  const auto& d = v.data;
  switch (j.type()) {
    case nlohmann::json::value_t::null: return v.isNull();
    case nlohmann::json::value_t::boolean:
      return std::holds_alternative<bool>(d) && std::get<bool>(d) == j.get<bool>();
    case nlohmann::json::value_t::number_integer:
      return std::holds_alternative<std::int64_t>(d) &&
             std::get<std::int64_t>(d) == j.get<std::int64_t>();
    case nlohmann::json::value_t::number_unsigned: {
      auto u = j.get<std::uint64_t>();
      if (u <= static_cast<std::uint64_t>(INT64_MAX)) {
        return std::holds_alternative<std::int64_t>(d) &&
               std::get<std::int64_t>(d) == static_cast<std::int64_t>(u);
      }
      return std::holds_alternative<std::uint64_t>(d) && std::get<std::uint64_t>(d) == u;
    }
    case nlohmann::json::value_t::number_float: {
      double x = j.get<double>();
      return std::holds_alternative<double>(d) && std::get<double>(d) == x &&
             std::signbit(std::get<double>(d)) == std::signbit(x);
    }
    case nlohmann::json::value_t::string:
      return std::holds_alternative<std::string>(d) &&
             std::get<std::string>(d) == j.get_ref<const std::string&>();
    case nlohmann::json::value_t::array: {
      const auto* list = std::get_if<settings::List>(&d);
      if (!list || list->size() != j.size()) return false;
      for (size_t i = 0; i < list->size(); ++i) {
        if (!sameValue(j[i], (*list)[i], depth + 1)) return false;
      }
      return true;
    }
    case nlohmann::json::value_t::object: return v.table() && sameTable(j, *v.table(), depth);
    default: return false;
  }
}

// Nesting of `j`, the root at 0, counted up to `limit`.
int jsonDepth(const nlohmann::json& j, int limit) {
  if (limit < 0 || !j.is_structured()) return 0;
  int deepest = 0;
  for (const auto& item : j) deepest = std::max(deepest, 1 + jsonDepth(item, limit - 1));
  return deepest;
}

// A JSON text nlohmann accepts as an object (or null) within the depth bound
// reads through the registry's reader to the same values; one it refuses,
// or that is neither, is refused.
void checkJson(std::string_view content, const sys::Result<settings::Table>& table) {
  nlohmann::json j = nlohmann::json::parse(content, nullptr, false);
  if (j.is_discarded()) {
    check(!table.ok(), "readJson refuses what nlohmann refuses");
    return;
  }
  if (!j.is_object() && !j.is_null()) {
    check(!table.ok(), "readJson refuses a document that is not an object");
    return;
  }
  if (jsonDepth(j, settings::maxDepth + 1) > settings::maxDepth) {
    check(!table.ok(), "readJson refuses nesting deeper than maxDepth");
    return;
  }
  check(table.ok(), "readJson reads what nlohmann reads");
  if (j.is_null()) {
    check(table->empty(), "a null document holds no settings");
    return;
  }
  check(sameTable(j, *table, 0), "readJson gives nlohmann's values");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const settings::Format formats[] = {settings::Format::json, settings::Format::toml,
                                             settings::Format::yaml, settings::Format::properties,
                                             settings::Format::hcl,  settings::Format::dotenv,
                                             settings::Format::ini};
  const bool large = size >= 7 && data[0] >= 0xFE && data[1] == data[0];
  const uint8_t* text = data + (large ? 7 : 1);
  settings::Format format = formats[(large ? data[2] : data[0]) % 7];
  std::string_view content(reinterpret_cast<const char*>(text), size - (text - data));
  std::string grown;
  if (large) {
    uint32_t frac = uint32_t{data[4]} << 16 | uint32_t{data[5]} << 8 | data[6];
    grown = amplified(content, grownSize(data[3], frac), data[0] == 0xFF);
    content = grown;
  }

  heapNow = 0;
  watching = true;
  double start = cpuSeconds();
  sys::Result<settings::Table> table = settings::parseConfig(format, content);
  double spent = cpuSeconds() - start;
  watching = false;
  if (spent > timeBound(content.size())) {
    std::fprintf(stderr,
                 "settings_fuzz: %zu bytes read in %.2f s of CPU, over the bound of %.2f s\n",
                 content.size(), spent, timeBound(content.size()));
    std::abort();
  }

  if (format == settings::Format::json && content.size() <= settings::maxFileSize) {
    checkJson(content, table);
  }
  if (!table) return 0;
  settings::Value root(std::move(*table));
  std::vector<std::string> path;
  std::vector<Leaf> leaves;
  walk(root, 0, path, &leaves);
  checkPaths(*root.table(), leaves);
  checkTomlRoundTrip(leaves);
  return 0;
}
