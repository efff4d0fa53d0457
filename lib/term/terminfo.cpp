/*
 * Finds a compiled terminal description on disk or in the program and turns it into maps of
 * capabilities by name. loadTermInfo() refuses names that could leave a directory, tries the
 * directories from searchDirectories() in order, then the built-in table; either way the bytes go
 * through parseTermInfo(). Parsing is one forward pass with a Reader whose position carries over
 * from the standard part into parseExtended(), so the fields must be read in file order. Standard
 * capabilities get their names from the terminfo library by index, extended ones from the
 * description itself. Absent capabilities are left out of the maps.
 */
#include "terminfo.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "terminfo_lib.h"
#include "text/quote.h"

namespace term {

namespace {

// Octal: 0432 is 0x011A, so a legacy description starts with the bytes 1A 01.
constexpr int legacyMagic = 0432;
constexpr int wideMagic = 01036;  // numbers in 32 bits
constexpr size_t maxFile = 1 << 20;

struct Builtin {
  const char* name;
  const unsigned char* data;
  size_t size;
};

#include "builtin_terminfo.inc"

// Reads little-endian fields with bounds checks.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool ok() const { return ok_; }
  size_t pos() const { return pos_; }
  bool atEnd() const { return pos_ >= bytes_.size(); }
  // Numbers start at an even offset from the start of the description, so an odd total of names
  // and flags is followed by one filler byte.
  void align() {
    if (pos_ % 2) skip(1);
  }
  void skip(size_t n) {
    // pos_ never passes the end, so the subtraction cannot wrap, while pos_ + n could overflow.
    if (n > bytes_.size() - pos_)
      ok_ = false;
    else
      pos_ += n;
  }
  int u8() {
    if (pos_ >= bytes_.size()) return fail();
    return static_cast<unsigned char>(bytes_[pos_++]);
  }
  int s16() {
    if (bytes_.size() - pos_ < 2) return fail();
    // The signed 16-bit cast turns FF FF into -1, the mark of an absent entry, instead of 65535.
    auto v = static_cast<std::int16_t>(static_cast<unsigned char>(bytes_[pos_]) |
                                       static_cast<unsigned char>(bytes_[pos_ + 1]) << 8);
    pos_ += 2;
    return v;
  }
  int s32() {
    if (bytes_.size() - pos_ < 4) return fail();
    std::uint32_t v = 0;
    // From the highest byte down: 00 01 00 00 gives 256.
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes_[pos_ + i]);
    pos_ += 4;
    return static_cast<std::int32_t>(v);
  }
  std::string_view take(size_t n) {
    if (n > bytes_.size() - pos_) {
      fail();
      return {};
    }
    std::string_view s = bytes_.substr(pos_, n);
    pos_ += n;
    return s;
  }

 private:
  // -1 is also a legal field value, so only ok() tells a failed read from an absent entry. ok_ is
  // never set back, so one check after a run of reads covers them all.
  int fail() {
    ok_ = false;
    return -1;
  }
  std::string_view bytes_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// The NUL-terminated string at `offset` of `table`; nullopt when out of bounds.
std::optional<std::string> stringAt(std::string_view table, int offset) {
  // Absent entries have negative offsets and end here. An offset that points straight at a NUL is
  // different: it yields an empty string, not nullopt.
  if (offset < 0 || static_cast<size_t>(offset) >= table.size()) return std::nullopt;
  size_t end = table.find('\0', static_cast<size_t>(offset));
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(table.substr(static_cast<size_t>(offset), end - static_cast<size_t>(offset)));
}

size_t countNames(const char* const* names) {
  size_t n = 0;
  while (names[n]) ++n;
  return n;
}

sys::Error invalid() { return sys::Error("invalid terminal description"); }

// The extended capabilities that follow the standard ones.
bool parseExtended(Reader& r, bool wide, TermInfo& info) {
  r.align();
  int boolCount = r.s16(), numCount = r.s16(), strCount = r.s16();
  r.s16();  // items in the string table
  int tableSize = r.s16();
  // Checked before use: a negative table size would become a huge size_t in take().
  if (!r.ok() || boolCount < 0 || numCount < 0 || strCount < 0 || tableSize < 0) return false;
  std::vector<bool> bools;
  for (int i = 0; i < boolCount; ++i) bools.push_back(r.u8() == 1);
  r.align();
  std::vector<int> nums;
  for (int i = 0; i < numCount; ++i) nums.push_back(wide ? r.s32() : r.s16());
  std::vector<int> strOffsets;
  for (int i = 0; i < strCount; ++i) strOffsets.push_back(r.s16());
  std::vector<int> nameOffsets;
  // One list of name offsets serves all three kinds: flags first, then numbers, then strings. That
  // is why the lookups below add boolCount, and then numCount, to the index.
  for (int i = 0; i < boolCount + numCount + strCount; ++i) nameOffsets.push_back(r.s16());
  std::string_view table = r.take(static_cast<size_t>(tableSize));
  if (!r.ok()) return false;
  // The names follow the last string value in the table.
  std::vector<std::optional<std::string>> values;
  // Name offsets count from the end of the values, not from the start of the table. With a single
  // 6-byte value at offset 0, its NUL is byte 6 and the names begin at 7, so name offset 0 means
  // table byte 7. With no values the names begin at 0.
  size_t namesBase = 0;
  for (int offset : strOffsets) {
    values.push_back(stringAt(table, offset));
    if (values.back()) namesBase = std::max(namesBase, offset + values.back()->size() + 1);
  }
  std::string_view names = table.substr(std::min(namesBase, table.size()));
  auto name = [&](int i) { return stringAt(names, nameOffsets[static_cast<size_t>(i)]); };
  for (int i = 0; i < boolCount; ++i) {
    if (auto n = name(i); n && bools[static_cast<size_t>(i)]) info.flags.insert(*n);
  }
  for (int i = 0; i < numCount; ++i) {
    if (auto n = name(boolCount + i); n && nums[static_cast<size_t>(i)] >= 0) {
      info.numbers[*n] = nums[static_cast<size_t>(i)];
    }
  }
  for (int i = 0; i < strCount; ++i) {
    if (auto n = name(boolCount + numCount + i); n && values[static_cast<size_t>(i)]) {
      info.strings[*n] = *values[static_cast<size_t>(i)];
    }
  }
  return true;
}

std::optional<std::string> readSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes;
  char buf[4096];
  // The last, partial block makes read() fail although it delivered bytes; gcount() keeps them
  // from being lost.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    bytes.append(buf, static_cast<size_t>(in.gcount()));
    if (bytes.size() > maxFile) return std::nullopt;
  }
  return bytes;
}

std::vector<std::string> searchDirectories() {
  const std::vector<std::string> system = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
  std::vector<std::string> dirs;
  if (const char* t = std::getenv("TERMINFO"); t && *t) dirs.push_back(t);
  if (const char* home = std::getenv("HOME"); home && *home) {
    dirs.push_back(std::string(home) + "/.terminfo");
  }
  // An empty entry stands for the system directories: "/a::/b" gives /a, the three system ones,
  // then /b. The system directories are appended again at the end, which only repeats a lookup
  // that has already failed.
  if (const char* list = std::getenv("TERMINFO_DIRS"); list && *list) {
    std::string_view rest = list;
    while (true) {
      size_t colon = rest.find(':');
      std::string_view dir = rest.substr(0, colon);
      if (dir.empty())
        dirs.insert(dirs.end(), system.begin(), system.end());
      else
        dirs.emplace_back(dir);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  dirs.insert(dirs.end(), system.begin(), system.end());
  return dirs;
}

// Terminals whose own documentation tells users to set xterm-256color where a
// server lacks their description: their type works there as it is. The
// system's description, where it has one, comes first.
std::string_view standIn(std::string_view name) {
  for (std::string_view type : {"xterm-kitty", "xterm-ghostty", "wezterm", "contour"}) {
    if (name == type) return "xterm-256color";
  }
  return name;
}

// A type name that could leave its directory is never looked up.
bool plainName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

}  // namespace

int TermInfo::number(const std::string& name, int fallback) const {
  auto it = numbers.find(name);
  return it == numbers.end() ? fallback : it->second;
}

std::string TermInfo::string(const std::string& name) const {
  auto it = strings.find(name);
  return it == strings.end() ? std::string() : it->second;
}

sys::Result<TermInfo> parseTermInfo(std::string_view bytes) {
  Reader r(bytes);
  int magic = r.s16();
  int nameSize = r.s16(), boolCount = r.s16(), numCount = r.s16(), strCount = r.s16(),
      tableSize = r.s16();
  if (!r.ok() || (magic != legacyMagic && magic != wideMagic) || nameSize < 0 || boolCount < 0 ||
      numCount < 0 || strCount < 0 || tableSize < 0) {
    return invalid();
  }
  bool wide = magic == wideMagic;
  TermInfo info;
  std::string_view names = r.take(static_cast<size_t>(nameSize));
  info.names = std::string(names.substr(0, names.find('\0')));
  const char* const* boolNames = terminfo_lib::boolNames();
  const char* const* numNames = terminfo_lib::numberNames();
  const char* const* strNames = terminfo_lib::stringNames();
  // The library's lists may be shorter than the counts in the description; these sizes keep the
  // indexes below inside them.
  size_t knownBools = countNames(boolNames), knownNums = countNames(numNames),
         knownStrs = countNames(strNames);
  for (int i = 0; i < boolCount; ++i) {
    // The byte is read even when its index has no known name, because the fields after it depend
    // on the position.
    if (r.u8() == 1 && static_cast<size_t>(i) < knownBools) info.flags.insert(boolNames[i]);
  }
  r.align();
  for (int i = 0; i < numCount; ++i) {
    int v = wide ? r.s32() : r.s16();
    if (v >= 0 && static_cast<size_t>(i) < knownNums) info.numbers[numNames[i]] = v;
  }
  std::vector<int> offsets;
  for (int i = 0; i < strCount; ++i) offsets.push_back(r.s16());
  std::string_view table = r.take(static_cast<size_t>(tableSize));
  if (!r.ok()) return invalid();
  // A string with a bad offset or no closing NUL is treated as absent; it does not make the whole
  // description invalid.
  for (int i = 0; i < strCount && static_cast<size_t>(i) < knownStrs; ++i) {
    if (auto s = stringAt(table, offsets[static_cast<size_t>(i)])) info.strings[strNames[i]] = *s;
  }
  // Bytes left after the standard string table can only be the extended part; a description
  // without one ends exactly here.
  if (!r.atEnd() && !parseExtended(r, wide, info)) return invalid();
  return info;
}

std::string_view builtinTermInfo(std::string_view name) {
  for (const Builtin& b : builtins) {
    // The size is stored beside the data because compiled descriptions contain NUL bytes. The view
    // points into the table; nothing is copied.
    if (name == b.name) return {reinterpret_cast<const char*>(b.data), b.size};
  }
  return {};
}

sys::Result<TermInfo> loadTermInfo(const std::string& name) {
  sys::Error unknown("unknown terminal type " + text::quote(name));
  if (!plainName(name)) return unknown;
  static const char digits[] = "0123456789abcdef";
  // Unsigned, so that a byte above 127 cannot give a negative index into digits.
  auto first = static_cast<unsigned char>(name[0]);
  std::string hex = {digits[first >> 4], digits[first & 15]};
  for (const std::string& dir : searchDirectories()) {
    // Databases name the subdirectory either by the first letter or by its hex code: "xterm" is
    // looked up as x/xterm, then as 78/xterm.
    for (const std::string& sub : {std::string(1, name[0]), hex}) {
      std::optional<std::string> bytes = readSmallFile(dir + "/" + sub + "/" + name);
      if (!bytes) continue;
      // A damaged file does not end the search; the next directory or the built-in copy may still
      // serve.
      if (sys::Result<TermInfo> info = parseTermInfo(*bytes)) return info;
    }
  }
  if (std::string_view bytes = builtinTermInfo(standIn(name)); !bytes.empty()) {
    if (sys::Result<TermInfo> info = parseTermInfo(bytes)) return info;
  }
  return unknown;
}

std::string withoutPadding(std::string_view capability) {
  std::string out;
  for (size_t i = 0; i < capability.size(); ++i) {
    if (capability.compare(i, 2, "$<") == 0) {
      size_t end = capability.find('>', i);
      if (end != std::string_view::npos) {
        // The loop's ++i then steps past the '>'. A "$<" that is never closed is ordinary text and
        // is copied.
        i = end;
        continue;
      }
    }
    out += capability[i];
  }
  return out;
}

}  // namespace term
