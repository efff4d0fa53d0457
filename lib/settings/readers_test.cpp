/*
 * Checks what parseConfig and the readers behind it give for fixture files, short literals and
 * generated texts of up to a mebibyte and beyond. In the table-driven tests a row holds a text and
 * the expected string: the text is parsed, findPath picks a value by its folded, dotted key, and
 * describe turns that value into a string to compare. A refusal is compared by its exact text
 * where place and wording matter, and elsewhere just for being a failure. The helpers cat, repeat
 * and numbered build the large texts whose size, depth or number of aliases meets a bound. The
 * tests share constant tables and no changing state, so they can run in any order.
 */
#include "settings/readers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "settings/test_fixture.h"

namespace settings {
namespace {

using settings::testing::fixture;

// The kind and text of a value, so one string checks both.
std::string describe(const Value* v) {
  // A null pointer stands for a key that findPath did not find. It gets a word of its own so that
  // an absent key and a key holding null, which gives "null", cannot be taken for each other.
  if (!v) return "missing";
  // One overload for each kind a Value can hold. The prefix keeps apart values with the same text:
  // the number 3 gives "int:3" and the quoted "3" gives "text:3".
  struct Kind {
    std::string operator()(const Null&) const { return "null"; }
    std::string operator()(bool) const { return "bool:"; }
    std::string operator()(std::int64_t) const { return "int:"; }
    std::string operator()(std::uint64_t) const { return "uint:"; }
    std::string operator()(double) const { return "float:"; }
    std::string operator()(const std::string&) const { return "text:"; }
    std::string operator()(const List& l) const { return "list" + std::to_string(l.size()); }
    std::string operator()(const Table&) const { return "table"; }
  };
  // The kind comes first, then the text from toText. For null, lists and tables the expected
  // strings are the bare "null", "list3" and so on, so these tests also rely on toText adding
  // nothing for them.
  return std::visit(Kind{}, v->data) + toText(*v);
}

// Takes what follows the last dot, so "good.properties" gives "properties". The optional is
// dereferenced unchecked: the name must end in a supported extension, in lower case, since
// extensions are matched exactly.
Format formatOf(const std::string& file) {
  return *formatForExtension(file.substr(file.rfind('.') + 1));
}

// One expectation: the value under `key` in the fixture `file`, described as `want`. The key is
// written as the reader stores it, in lower case and with dots between levels.
struct Case {
  const char* file;
  const char* key;
  const char* want;
};

// The same settings recur across the formats, which shows where they differ: count is "int:3" in
// JSON, TOML, YAML and HCL but "text:3" in properties and dotenv, which have no types. The value
// of big is 2^64 - 1, the largest that still fits uint64. A changed fixture needs its rows here
// changed with it.
const Case cases[] = {
    // JSON: every kind, keys folded at every level.
    {"good.json", "loglevel", "text:info"},
    {"good.json", "count", "int:3"},
    {"good.json", "negative", "int:-42"},
    {"good.json", "big", "uint:18446744073709551615"},
    {"good.json", "ratio", "float:0.1"},
    {"good.json", "huge", "float:1000000000000000000000"},
    {"good.json", "tiny", "float:0.0000001"},
    {"good.json", "enabled", "bool:true"},
    {"good.json", "nothing", "null"},
    {"good.json", "list", "list3"},
    {"good.json", "nested.inner.deep", "text:yes"},
    {"good.json", "escaped", "text:tab\there \xc3\xa9"},
    // TOML, dates as RFC 3339 text.
    {"good.toml", "loglevel", "text:info"},
    {"good.toml", "count", "int:3"},
    {"good.toml", "negative", "int:-42"},
    {"good.toml", "ratio", "float:0.1"},
    {"good.toml", "huge", "float:1000000000000000000000"},
    {"good.toml", "tiny", "float:0.0000001"},
    {"good.toml", "enabled", "bool:true"},
    {"good.toml", "list", "list3"},
    {"good.toml", "escaped", "text:tab\there \xc3\xa9"},
    {"good.toml", "when", "text:1979-05-27T07:32:00Z"},
    {"good.toml", "offset", "text:1979-05-27T00:32:00.999999-07:00"},
    {"good.toml", "local", "text:1979-05-27T07:32:00"},
    {"good.toml", "day", "text:1979-05-27"},
    {"good.toml", "clock", "text:07:32:00.5"},
    {"good.toml", "nested.inner.deep", "text:yes"},
    // YAML: plain scalars typed, quoted ones text, timestamps as written.
    {"good.yaml", "loglevel", "text:info"},
    {"good.yaml", "count", "int:3"},
    {"good.yaml", "negative", "int:-42"},
    {"good.yaml", "big", "uint:18446744073709551615"},
    {"good.yaml", "ratio", "float:0.1"},
    {"good.yaml", "huge", "float:1000000000000000000000"},
    {"good.yaml", "tiny", "float:0.0000001"},
    {"good.yaml", "enabled", "bool:true"},
    {"good.yaml", "nothing", "null"},
    {"good.yaml", "quoted", "text:3"},
    {"good.yaml", "hex", "int:31"},
    {"good.yaml", "list", "list3"},
    {"good.yaml", "nested.inner.deep", "text:yes"},
    {"good.yaml", "escaped", "text:tab\there \xc3\xa9"},
    {"good.yaml", "when", "text:2001-12-14t21:59:43.10-05:00"},
    // Properties: all text; separators, continuation, escapes, dotted keys.
    {"good.properties", "loglevel", "text:info"},
    {"good.properties", "count", "text:3"},
    {"good.properties", "spaced", "text:value with spaces"},
    {"good.properties", "nested.inner.deep", "text:yes"},
    {"good.properties", "multi", "text:first second"},
    {"good.properties", "escaped", "text:tab\there \xc3\xa9 \\ = done"},
    {"good.properties", "key with space", "text:ok"},
    {"good.properties", "empty", "text:"},
    // HCL: attributes, labelled and repeated blocks, heredocs.
    {"good.hcl", "loglevel", "text:info"},
    {"good.hcl", "count", "int:3"},
    {"good.hcl", "negative", "int:-42"},
    {"good.hcl", "ratio", "float:0.1"},
    {"good.hcl", "huge", "float:1000000000000000000000"},
    {"good.hcl", "tiny", "float:0.0000001"},
    {"good.hcl", "enabled", "bool:true"},
    {"good.hcl", "nothing", "null"},
    {"good.hcl", "list", "list3"},
    {"good.hcl", "escaped", "text:tab\there \xc3\xa9 ${kept}"},
    {"good.hcl", "object.a", "int:1"},
    {"good.hcl", "object.b", "text:two"},
    {"good.hcl", "nested.inner.deep", "text:yes"},
    {"good.hcl", "block.x", "text:1"},
    {"good.hcl", "block.y", "text:2"},
    {"good.hcl", "text", "text:line one\nline two\n"},
    {"good.hcl", "indented", "text:first\n  second\n"},
    // dotenv: flat text, quoting rules.
    {"good.env", "loglevel", "text:info"},
    {"good.env", "count", "text:3"},
    {"good.env", "spaced", "text:padded value"},
    {"good.env", "single", "text:literal \\n $HOME"},
    {"good.env", "double", "text:line\nbreak \"quoted\""},
    {"good.env", "hash", "text:a#b"},
    {"good.env", "empty", "text:"},
    {"good.env", "multi", "text:one\ntwo"},
    // INI: section "." key; keys before any header under "default".
    {"good.ini", "loglevel", "missing"},
    {"good.ini", "default.loglevel", "text:info"},
    {"good.ini", "server.host", "text:example"},
    {"good.ini", "server.port", "text:8080"},
    {"good.ini", "server.quoted", "text:  spaced  "},
    {"good.ini", "server.semi", "text:a ; b"},
    {"good.ini", "a.b.c", "text:deep"},
};

TEST(Readers, FixturesGiveTypedValuesUnderFoldedKeys) {
  for (const Case& c : cases) {
    sys::Result<Table> t = parseConfig(formatOf(c.file), fixture(c.file));
    // A failed ASSERT leaves the test, which the dereference of t below depends on. The streamed
    // message is evaluated just on failure, so error() is not asked of a good result.
    ASSERT_TRUE(t.ok()) << c.file << ": " << t.error().text;
    EXPECT_EQ(describe(findPath(*t, c.key)), c.want) << c.file << " " << c.key;
  }
}

TEST(Readers, BrokenFixturesFail) {
  for (const char* file : {"broken.json", "broken.toml", "broken.yaml", "broken.properties",
                           "broken.hcl", "broken.env", "broken.ini"}) {
    std::string content = fixture(file);
    // An empty text would prove nothing about the broken syntax: JSON refuses it anyway, and the
    // other formats read it as no settings.
    ASSERT_FALSE(content.empty()) << file;
    sys::Result<Table> t = parseConfig(formatOf(file), content);
    EXPECT_FALSE(t.ok()) << file;
    // EXPECT_FALSE carries on after a failure, so error() needs this guard when a broken file was
    // read after all.
    if (!t.ok()) {
      EXPECT_FALSE(t.error().text.empty()) << file;
    }
  }
}

// A broken JSON file is told as the other readers tell theirs: the line and
// column where the parser stopped, then what is wrong there.
TEST(Readers, BrokenJsonSaysWhereAndWhat) {
  // Lines and columns count from 1, and the column is that of the character the parser stopped at,
  // or one past the last at the end of the text. In the first row the second line is "info" with
  // its quotes, 6 characters, so the end is column 7. In the last row the control character is the
  // ninth character.
  struct {
    const char* json;
    const char* want;
  } cases[] = {
      {"{\"loglevel\": \n\"info\"", "line 2, column 7: unexpected end of input; expected '}'"},
      {"{\"a\": x}", "line 1, column 7: invalid literal"},
      {"{\"a\": 1,\n}", "line 2, column 1: unexpected '}'; expected string literal"},
      {"", "line 1, column 1: unexpected end of input; expected '[', '{', or a literal"},
      {"{\"a\": \"b\x01\"}",
       "line 1, column 9: invalid string: control character U+0001 (SOH) must be escaped to "
       "\\u0001"},
  };
  for (const auto& c : cases) {
    sys::Result<Table> t = readJson(c.json);
    ASSERT_FALSE(t.ok()) << c.json;
    // The whole text is compared, so a change in the wording of the JSON parser's own messages
    // fails here too.
    EXPECT_EQ(t.error().text, c.want) << c.json;
  }
}

TEST(Readers, EmptyDocuments) {
  // Every format but JSON reads an empty file as no settings.
  EXPECT_FALSE(readJson("").ok());
  // A top-level null counts as no settings, although the next test has other values that are not
  // objects refused.
  EXPECT_TRUE(readJson("null").ok());
  for (Format f :
       {Format::toml, Format::yaml, Format::properties, Format::hcl, Format::dotenv, Format::ini}) {
    sys::Result<Table> t = parseConfig(f, "");
    ASSERT_TRUE(t.ok());
    EXPECT_TRUE(t->empty());
  }
}

// These texts are valid JSON or YAML, so the refusal comes from the shape of the result and not
// from the syntax: a list or a scalar has no keys to look settings up by.
TEST(Readers, TopLevelMustBeATable) {
  EXPECT_FALSE(readJson("[1, 2]").ok());
  EXPECT_FALSE(readJson("\"text\"").ok());
  EXPECT_FALSE(readYaml("- a\n- b\n").ok());
  EXPECT_FALSE(readYaml("just text\n").ok());
}

// Both spellings fold to loglevel, so they are one key, and the order in the file decides between
// them, as it does for a key repeated in the same case.
TEST(Readers, KeysDifferingInCaseMeetAndTheLaterWins) {
  // The parsed result is a temporary and findPath returns a pointer into it. That pointer is good
  // until the end of the full expression, and describe has made a string of its own before then.
  // Keeping the pointer in a variable would leave it dangling.
  EXPECT_EQ(describe(findPath(*readJson(R"({"LogLevel": "a", "loglevel": "b"})"), "loglevel")),
            "text:b");
  EXPECT_EQ(describe(findPath(*readYaml("LogLevel: a\nLOGLEVEL: b\n"), "loglevel")), "text:b");
  EXPECT_EQ(describe(findPath(*readDotenv("LogLevel=a\nLOGLEVEL=b\n"), "loglevel")), "text:b");
}

TEST(Readers, NumbersAtTheEdges) {
  // An integer goes to the first type that holds it: int64 up to 2^63 - 1, then uint64 up to 2^64
  // - 1, then float. A negative number below -2^63 goes straight to float, since uint64 cannot
  // hold it. A float beyond the range of double becomes infinity, and one too small becomes 0.
  // Words and digits outside the core schema, such as yes and 1_000, stay text.
  struct {
    const char* yaml;
    const char* want;
  } cases[] = {
      {"v: 9223372036854775807", "int:9223372036854775807"},
      {"v: -9223372036854775808", "int:-9223372036854775808"},
      {"v: 9223372036854775808", "uint:9223372036854775808"},
      {"v: 18446744073709551616", "float:18446744073709552000"},  // 2^64, shortest digits
      {"v: -9223372036854775809", "float:-9223372036854776000"},
      {"v: 1e400", "float:inf"},
      {"v: -.inf", "float:-inf"},
      {"v: .nan", "float:nan"},
      {"v: 1e-400", "float:0"},
      {"v: 0o17", "int:15"},
      {"v: 1.", "float:1"},
      {"v: +.5", "float:0.5"},
      {"v: 1_000", "text:1_000"},
      {"v: yes", "text:yes"},
  };
  for (const auto& c : cases) {
    sys::Result<Table> t = readYaml(c.yaml);
    ASSERT_TRUE(t.ok()) << c.yaml;
    // Comparing described text also works for .nan, which as a double is not equal even to itself.
    EXPECT_EQ(describe(findPath(*t, "v")), c.want) << c.yaml;
  }
}

TEST(Readers, HclRejectsWhatItDoesNotKnow) {
  for (const char* bad :
       {"a = b", "a = 1 b = 2", "a = \"x", "a = <<EOF\nno end\n", "a = [1 2]", "a = \"\\q\"", "= 1",
        "a {", "}", "a = 1e", "/* open", "a = \"\\uD800\""}) {
    EXPECT_FALSE(readHcl(bad).ok()) << bad;
  }
}

TEST(Readers, DotenvAndIniRejectGarbage) {
  // A line needs a name, an equals sign and a value that ends cleanly: a quote left open is
  // refused, and so is text after the closing quote.
  for (const char* bad : {"no equals sign", "export", "=value", "A='open", "A=\"x\" trailing"}) {
    EXPECT_FALSE(readDotenv(bad).ok()) << bad;
  }
  // An INI header needs a name and its closing bracket, and an entry needs both a separator and a
  // key before it.
  for (const char* bad : {"no separator", "[]", "= value", "[open"}) {
    EXPECT_FALSE(readIni(bad).ok()) << bad;
  }
}

TEST(Readers, PropertiesEdgeForms) {
  sys::Result<Table> t = readProperties(
      "a=1\na.b=2\n# comment ending in a backslash \\\nc=3\n\\uD83D\\uDE00=smile\n"
      "crlf=v\r\nnext=w\ntrail=x\\");
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(describe(findPath(*t, "a.b")), "text:2");  // the later dotted key replaces a leaf
  // Were the comment joined to the next line by its trailing backslash, c=3 would become part of
  // the comment and c would be missing.
  EXPECT_EQ(describe(findPath(*t, "c")), "text:3");
  // At the end of the text there is no line to join, so logicalLine keeps the backslash and
  // unescape then drops it.
  EXPECT_EQ(describe(findPath(*t, "trail")), "text:x");
  EXPECT_EQ(describe(findPath(*t, "\xf0\x9f\x98\x80")), "text:smile");
  // logicalLine ends a line at the carriage return and steps over both characters, so no "\r" is
  // left in the value.
  EXPECT_EQ(describe(findPath(*t, "crlf")), "text:v");
  EXPECT_EQ(describe(findPath(*t, "next")), "text:w");
}

TEST(Readers, FormatsByExtension) {
  const char* order[] = {"json", "toml", "yaml",   "yml", "properties", "props",
                         "prop", "hcl",  "dotenv", "env", "ini"};
  // The sizes must agree before the loop uses one index for both lists. The order matters because
  // the search tries the extensions in this order.
  ASSERT_EQ(supportedExtensions().size(), std::size(order));
  for (size_t i = 0; i < std::size(order); ++i) {
    EXPECT_EQ(supportedExtensions()[i], order[i]);
    EXPECT_TRUE(formatForExtension(order[i]).has_value());
  }
  // Comparing the optional itself covers both cases, as an empty one is not equal to any format.
  EXPECT_EQ(formatForExtension("yml"), Format::yaml);
  EXPECT_EQ(formatForExtension("env"), Format::dotenv);
  EXPECT_FALSE(formatForExtension("JSON").has_value());
  EXPECT_FALSE(formatForExtension("xml").has_value());
  EXPECT_FALSE(formatForExtension("").has_value());
}

// Bytes above 0x7F are negative where char is signed, which makes the places where a parser looks
// for white space worth testing with them. The last document is run just to see that the call
// returns; its result is left open.
TEST(Readers, TomlNonAsciiWhereWhiteSpaceMayStand) {
  // Latin, Greek and Cyrillic letters outside strings are a parse error, not
  // a fault; inside strings they are text.
  for (const char* doc : {"\xC6\xBE", "a = 1\n\xC3\xA9 = 2\n", "a =\xD0\x96 1\n"}) {
    EXPECT_FALSE(readToml(doc).ok()) << doc;
  }
  sys::Result<Table> t = readToml("name = \"K\xC3\xB6ln\"\n");
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(toText(t->at("name")), "K\xC3\xB6ln");
  (void)readToml(
      "a =\xE3\x80\x80"
      "1\n");  // U+3000, a real non-ASCII space: no fault
}

// The parts one after the other.
template <typename... Parts>
std::string cat(const Parts&... parts) {
  // The fold appends from left to right. Each part is seen as a string_view, so literals and
  // strings mix freely, but a literal ends at its first NUL; a NUL has to come in as a
  // std::string.
  std::string s;
  (s.append(std::string_view(parts)), ...);
  return s;
}

// `unit` written `n` times.
std::string repeat(std::string_view unit, size_t n) {
  std::string s;
  // One allocation up front, as the texts built here run to a megabyte.
  s.reserve(unit.size() * n);
  for (size_t i = 0; i < n; ++i) s += unit;
  return s;
}

// Lines of the given unit after their number, as many as fit in size bytes:
// distinct keys of the same shape.
std::string numbered(std::string_view unit, size_t size) {
  // The number stands first so that the keys differ in their first part and share no tables. A
  // line is added whole or not at all, so the result may fall short of `size` but does not pass
  // it: with ".b=\n" and 12 bytes, "0.b=\n" and "1.b=\n" make 10, and the third line would make
  // 15.
  std::string out;
  for (size_t n = 0;; ++n) {
    std::string line = std::to_string(n) + std::string(unit);
    if (out.size() + line.size() > size) return out;
    out += line;
  }
}

TEST(Readers, KeyAndTableNestingIsBoundedInEveryFormat) {
  // Keys and headers that nest deeper than the readers allow are refused
  // before a library recurses into them; the same shapes a little shallower
  // are read.
  struct {
    Format format;
    // Far deeper than maxDepth, 200, yet below the size cap, so size is no ground for refusing it:
    // the longest rows repeat "a." 300000 times, about 600,000 bytes.
    std::string deep;
    // The same shape inside the bound: 150 times "a." and then b is a key of 151 parts.
    std::string shallow;
  } cases[] = {
      {Format::toml, cat(repeat("a.", 180000), "b = 1\n"), cat(repeat("a.", 150), "b = 1\n")},
      {Format::toml, cat("[", repeat("a.", 300000), "b]\n"), cat("[", repeat("a.", 150), "b]\n")},
      {Format::toml, cat("[[", repeat("a.", 300000), "b]]\n"),
       cat("[[", repeat("a.", 150), "b]]\n")},
      {Format::toml, cat(repeat("'a'.", 100000), "b = 1\n"), cat(repeat("'a'.", 150), "b = 1\n")},
      {Format::toml, cat(repeat("\",\".", 100000), "b = 1\n"),
       cat(repeat("\",\".", 150), "b = 1\n")},
      {Format::toml, cat("x = {", repeat("a.", 100000), "b = 1}\n"),
       cat("x = {", repeat("a.", 150), "b = 1}\n")},
      {Format::toml, cat("x = ", repeat("{a = ", 100000)),
       cat("x = ", repeat("{a = ", 150), "1", repeat("}", 150), "\n")},
      {Format::json, repeat("{\"a\": ", 100000),
       cat(repeat("{\"a\": ", 150), "1", repeat("}", 150))},
      {Format::yaml, repeat("{a: ", 100000), cat(repeat("{a: ", 150), "1", repeat("}", 150))},
      {Format::yaml, cat("a:\n", repeat("- ", 100000), "x\n"),
       cat("a:\n", repeat("- ", 150), "x\n")},
      {Format::properties, cat(repeat("a.", 100000), "b=1\n"), cat(repeat("a.", 150), "b=1\n")},
      {Format::ini, cat("[", repeat("a.", 100000), "b]\nc=1\n"),
       cat("[", repeat("a.", 150), "b]\nc=1\n")},
      {Format::hcl, repeat("a {\n", 100000), cat(repeat("a {\n", 150), repeat("}\n", 150))},
      // Labels count as levels: 150 blocks of 150 labels each are 22,500 tables deep.
      {Format::hcl, repeat(cat("a", repeat(" l", 150), " {\n"), 150),
       cat("a", repeat(" l", 150), " {\n}\n")},
  };
  for (const auto& c : cases) {
    sys::Result<Table> t = parseConfig(c.format, c.deep);
    // The inputs are huge, so the message shows their first 40 characters, enough to tell the rows
    // apart.
    EXPECT_FALSE(t.ok()) << c.deep.substr(0, 40);
    if (!t.ok()) {
      // Several of the deep texts are also left unclosed and would fail as bad syntax. The word
      // "deep" in the reason shows that it was the depth bound that refused them.
      EXPECT_NE(t.error().text.find("deep"), std::string::npos) << t.error().text;
    }
    sys::Result<Table> ok = parseConfig(c.format, c.shallow);
    EXPECT_TRUE(ok.ok()) << c.shallow.substr(0, 40) << ": " << (ok ? "" : ok.error().text);
  }
}

TEST(Readers, AFileOverOneMebibyteIsRefusedInEveryFormat) {
  // Written out rather than taken from maxFileSize, so a change of that constant makes this test
  // fail.
  const size_t cap = size_t{1} << 20;
  struct {
    Format format;
    std::string line;  // one entry; the file is padded with comment lines
    // The character that starts a comment line in this format. JSON has no comments, so it is
    // padded inside a string further down.
    char comment;
  } cases[] = {
      {Format::toml, "a = 1\n", '#'},     {Format::yaml, "a: 1\n", '#'},
      {Format::properties, "a=1\n", '#'}, {Format::hcl, "a = 1\n", '#'},
      {Format::dotenv, "A=1\n", '#'},     {Format::ini, "a=1\n", ';'},
  };
  for (const auto& c : cases) {
    // The padding is the cap less the entry, the comment character and the last line break. For "a
    // = 1\n" that is 6 + 1 + 1,048,568 + 1 = 1,048,576 bytes, exactly the cap.
    std::string full =
        cat(c.line, std::string(1, c.comment), std::string(cap - c.line.size() - 2, 'x'), "\n");
    ASSERT_EQ(full.size(), cap);
    EXPECT_TRUE(parseConfig(c.format, full).ok()) << c.line;
    // One more line break changes nothing in the content, so size is all that separates this text
    // from the accepted one.
    sys::Result<Table> over = parseConfig(c.format, full + "\n");
    ASSERT_FALSE(over.ok()) << c.line;
    EXPECT_EQ(over.error().text, "larger than 1 MiB") << c.line;
  }
  // The 9 bytes taken off are the 7 of the opening up to the value's first quote and the 2 that
  // close the string and the object.
  std::string json = cat("{\"a\": \"", std::string(cap - 9, 'x'), "\"}");
  ASSERT_EQ(json.size(), cap);
  EXPECT_TRUE(readJson(json).ok());
  // Asked through parseConfig, which is where the cap is applied; the space added after the object
  // is valid JSON.
  EXPECT_EQ(parseConfig(Format::json, json + " ").error().text, "larger than 1 MiB");
}

TEST(Readers, YamlAliasGuardCountsOnlyWhatAliasesAdd) {
  // Many plain nodes are no reason to refuse: only the size cap bounds them.
  std::string flow = cat("a: [", repeat("1,", 300000), "1]\n");
  sys::Result<Table> t = readYaml(flow);
  ASSERT_TRUE(t.ok()) << t.error().text;
  EXPECT_EQ(describe(findPath(*t, "a")), "list300001");
  std::string keys;
  char key[16];
  // Hexadecimal keeps the keys short: the longest line, for 100000, is "186a0: 1\n", 9 bytes, so
  // 100001 keys stay below the cap. snprintf returns the length without the final NUL, and append
  // takes just that many characters.
  for (int i = 0; i <= 100000; ++i) keys.append(key, std::snprintf(key, sizeof key, "%x: 1\n", i));
  ASSERT_LT(keys.size(), size_t{1} << 20);
  EXPECT_TRUE(readYaml(keys).ok());
  // A plain file past the cap is refused for its size, not for aliases.
  std::string big;
  // Every line has at least 6 bytes, so the text passes 2,400,000 bytes, more than twice the cap.
  for (int i = 0; i < 400000; ++i) big += cat("k", std::to_string(i), ": 1\n");
  EXPECT_EQ(parseConfig(Format::yaml, big).error().text, "larger than 1 MiB");

  // Aliases are expanded; their copies count against the guard.
  t = readYaml("a: &x [1, 2]\nb: *x\nc: &s text\nd: *s\n");
  ASSERT_TRUE(t.ok()) << t.error().text;
  EXPECT_EQ(describe(findPath(*t, "b")), "list2");
  EXPECT_EQ(describe(findPath(*t, "d")), "text:text");
  // The list a has 1001 items and b repeats it 201 times, so about 2.6 KB of text would expand to
  // 201,201 copied items. That is why the copies are counted and not the bytes of the file.
  std::string wide = cat("a: &a [", repeat("x,", 1000), "x]\nb: [", repeat("*a,", 200), "*a]\n");
  ASSERT_FALSE(readYaml(wide).ok());
  EXPECT_EQ(readYaml(wide).error().text, "document too large once aliases are expanded");
  // An alias may not carry a deep anchor deeper than the bound.
  std::string deep = cat("a: &d ", repeat("[", 150), repeat("]", 150), "\nb: ", repeat("[", 100),
                         "*d", repeat("]", 100), "\n");
  // The anchored list is 150 levels deep and is allowed on its own. Used inside another 100 lists
  // it would reach 250, past the bound of 200, so depth has to be counted where the alias is used.
  ASSERT_FALSE(readYaml(deep).ok());
  EXPECT_EQ(readYaml(deep).error().text, "nesting too deep");
}

TEST(Readers, YamlAnchorsUsedSensiblyGiveTheirValues) {
  // The 20,000 characters of motd are copied three times through the merge keys and once more
  // through *motd. The aliases thus add some 80,000 characters to a text of about 20,000, and the
  // guard must let this ordinary use through.
  std::string doc =
      "defaults: &defaults\n  adapter: postgres\n  host: localhost\n  motd: &motd \"" +
      std::string(20000, 'm') +
      "\"\ndevelopment:\n  <<: *defaults\n  database: dev\ntest:\n  <<: *defaults\n"
      "production:\n  <<: *defaults\n  banner: *motd\nnames: [&n one, *n, *n]\n*n : key\n";
  sys::Result<Table> t = readYaml(doc);
  ASSERT_TRUE(t.ok()) << t.error().text;
  EXPECT_EQ(describe(findPath(*t, "test.host")), "text:localhost");
  EXPECT_EQ(describe(findPath(*t, "development.database")), "text:dev");
  EXPECT_EQ(describe(findPath(*t, "production.banner")), "text:" + std::string(20000, 'm'));
  EXPECT_EQ(describe(findPath(*t, "names")), "list3");
  // An alias can serve as a key and gives the text it stands for. The space in "*n :" is needed,
  // since a colon may be part of an alias name.
  EXPECT_EQ(describe(findPath(*t, "one")), "text:key");
  // Anchors alone copy no more than the file holds: a file of them is read.
  std::string anchors;
  // A line here has at most 18 bytes, so stopping 20 short of the limit keeps the last one
  // appended inside it.
  for (int i = 0; anchors.size() < maxFileSize - 20; ++i) {
    anchors += cat("k", std::to_string(i), ": &a", std::to_string(i), " v\n");
  }
  EXPECT_TRUE(readYaml(anchors).ok());
}

// A long run of line breaks in a plain scalar folds as a short one does: the
// same value with the run made longer.
TEST(Readers, YamlPlainScalarsWithLongRunsOfBreaksFoldAsShortRunsDo) {
  // A document is `head`, then `unit` repeated, then `tail`; the rows vary the blanks and line
  // endings around the breaks and the place of the scalar.
  struct {
    const char* head;
    const char* unit;  // one line break, with what stands around it
    const char* tail;
  } cases[] = {
      {"a: x", "\n", " y\n"},      {"\xc3\xa9: x  \t", "\n  ", "y z\n"},
      {"a: x", "\r\n", "  y\r\n"}, {"a: x", " \t\n", " \ty\n"},
      {"a: {b: x", "\n", " y}\n"}, {"a:\n- x", "\n", "  y\n- z\n"},
  };
  // Finds the scalar wherever a row puts it: directly under a, as the first item of a list, under
  // b in an inner mapping, or under the non-ASCII key when there is no a. A refusal gives its
  // reason, which holds no run of breaks and so fails the search below.
  auto value = [](const std::string& doc) {
    sys::Result<Table> t = readYaml(doc);
    if (!t.ok()) return t.error().text;
    const Value* v = findPath(*t, "a");
    if (const List* l = v ? std::get_if<List>(&v->data) : nullptr) v = &l->front();
    if (const Table* m = v ? v->table() : nullptr) v = findPath(*m, "b");
    return v ? describe(v) : describe(findPath(*t, "\xc3\xa9"));
  };
  for (const auto& c : cases) {
    std::string shortRun = value(cat(c.head, repeat(c.unit, 100), c.tail));
    std::string longRun = value(cat(c.head, repeat(c.unit, 150), c.tail));
    // Folding drops the first of several breaks and keeps the rest, so 100 breaks give 99 line
    // feeds.
    size_t run = shortRun.find(std::string(99, '\n'));
    ASSERT_NE(run, std::string::npos) << c.head << ": " << shortRun;
    // The long run has 50 breaks more, so 50 line feeds put into the short result must give the
    // long one exactly; everything around the run has to match as well.
    EXPECT_EQ(longRun, shortRun.insert(run, 50, '\n')) << c.head;
  }
}

// Shapes of at most 1 MiB that took time quadratic in their size, in our code
// or in libfyaml's; each is read, or refused before the slow part.
TEST(Readers, ShapesThatWereQuadraticAreReadOrRefusedAtOneMebibyte) {
  const size_t cap = maxFileSize;
  struct {
    const char* name;
    Format format;
    // Repeat counts are worked out from the cap less the fixed parts. The first row is 4 bytes of
    // "a: !", 1,048,571 times "!" and one "%", which is 1,048,576 in all.
    std::string text;
    std::string outcome;  // "accepted", or the refusal
  } cases[] = {
      {"a tag ending in a bad % escape", Format::yaml, cat("a: !", repeat("!", cap - 5), "%"),
       "line 1, column 4: a bad % escape in a tag"},
      {"a valid tag of many % escapes", Format::yaml,
       cat("a: !", repeat("x%41", (cap - 8) / 4), " b\n"), "accepted"},
      {"the longest tags with % escapes, many times", Format::yaml,
       cat("a:\n", repeat(cat("- !", repeat("%41", 42), " b\n"), cap / 133)), "accepted"},
      {"4096 blanks after tags, many times", Format::yaml,
       cat("a:\n", repeat(cat("- !t", repeat(" ", 4096), "x\n"), cap / 4103)), "accepted"},
      {"64 blanks after tags and anchors, many times", Format::yaml,
       cat("a:\n",
           repeat(cat("- !t", repeat(" ", 64), "x\n- &a", repeat("\t", 64), "x\n"), cap / 142)),
       "accepted"},
      {"a long run of line breaks in a plain scalar", Format::yaml,
       cat("a: x", repeat("\n", cap - 6), " y"), "accepted"},
      {"a directive line after a byte order mark", Format::yaml,
       cat("\xEF\xBB\xBF%", repeat("{\"\xEF\xBB\xBF<<E<Fe", cap / 12)),
       "line 1, column 786431: a directive without \"---\" after it"},
      {"a long run of carriage returns in a plain scalar", Format::yaml,
       cat("a: x", repeat("\r", cap - 6), " y"), "accepted"},
      {"a long run of carriage returns in a scalar that is not a mapping", Format::yaml,
       cat("x\"l", repeat("\r", cap - 6), "\\"), "the document is not a mapping"},
      {"a block literal followed by empty lines", Format::yaml,
       cat("a: |\n  x\n", repeat("\n", cap - 10)), "accepted"},
      {"blank lines in a double-quoted scalar", Format::yaml,
       cat("a: \"x", repeat(" \n", (cap - 8) / 2), " y\""), "accepted"},
      {"100 line breaks in a scalar, many times", Format::yaml,
       cat("a:\n", repeat(cat("- x", repeat("\n", 100), "  y\n"), cap / 108)), "accepted"},
      {"many documents", Format::yaml, cat("a: 1\n", repeat("---\n", cap / 4 - 2)), "accepted"},
      {"1000 documents", Format::yaml, cat("a: 1\n", repeat("---\nb: 2\n", 999)), "accepted"},
      {"deep flow nesting", Format::yaml, repeat("{a: ", cap / 4), "nesting too deep"},
      {"deep flow nesting, closed", Format::yaml,
       cat("a: ", repeat("[", 200), "1", repeat("]", 200), "\nb: '", repeat("[", cap / 2), "'\n# ",
           repeat("{", 1000), "\nc: x", repeat("[", 1000), "\n"),
       "accepted"},
      {"empty lines between keys", Format::yaml, cat("a: 1", repeat("\n", cap - 10), "b: 2\n"),
       "accepted"},
      {"a long alias used many times as a key", Format::yaml,
       cat("a: &k ", repeat("x", 200000), "\n", repeat("*k : 1\n", (cap - 200008) / 7)),
       "document too large once aliases are expanded"},
      {"a tag with a % escape across [, ] and , (fuzz)", Format::yaml,
       cat(repeat("!", cap - 40), "hhhhhhhh[hhhhhhhh%h[[hhhhhh-hhhhhhSE"),
       "line 1, column 1048545: unexpected text after a property"},
      {"tags of a run across ] and : up to a % (fuzz)", Format::yaml,
       cat(repeat(cat("!", repeat("h", 19), "]h:hh"), (cap - 8) / 25), "%hhhh`SE"),
       "line 1, column 21: unexpected ']'"},
      {"the same in a flow sequence, after a comma", Format::yaml,
       cat("a: [b, ", repeat("!h,", (cap - 12) / 3), "%hh]\n"),
       "line 1, column 1048571: expected ',' or ']' in a flow sequence"},
      {"an unclosed verbatim tag", Format::yaml, cat("a: !<", repeat("h", cap - 5)),
       "line 1, column 4: an unclosed verbatim tag"},
      {"sensible tags, many times", Format::yaml,
       cat("a:\n", repeat("- !!str a\n- !local b\n- !<tag:x.org,2026:c%41> d\n- [!e%41 f, !g h]\n",
                          cap / 70)),
       "accepted"},
      {"a long section header and many keys", Format::ini,
       cat("[", repeat("a", 100000), "]\n", repeat("k=\n", (cap - 100003) / 3)), "accepted"},
      {"a 199-part dotted section and short keys", Format::ini,
       cat("[", repeat("a.", 198), "a]\n", repeat("k=\n", (cap - 400) / 3)), "accepted"},
      {"distinct keys of 26 parts", Format::properties,
       numbered(".b.c.d.e.f.g.h.i.j.k.l.m.n.o.p.q.r.s.t.u.v.w.x.y.z\n", cap),
       "more than 200000 nested tables"},
      {"distinct keys of 200 parts", Format::ini,
       cat("[s]\n", numbered(cat(repeat(".b", 198), "=\n"), cap - 4)),
       "line 1012: more than 200000 nested tables"},
      {"distinct 2-part keys", Format::ini, numbered(".b=\n", cap), "accepted"},
      {"numbers in a flow sequence in a flow sequence", Format::yaml,
       cat("a: [[", repeat("1,", (cap - 9) / 2), "1]]\n"), "accepted"},
      {"numbers in a flow sequence on a line of its own", Format::yaml,
       cat("a:\n  [", repeat("1,", (cap - 9) / 2), "1]\n"), "accepted"},
      {"a flow mapping at the top", Format::yaml,
       cat("{", numbered(": {b: {c: {}}},", cap - 2), "}"), "accepted"},
      {"numbers in flow sequences that are values", Format::yaml,
       cat("a: !t [", repeat("1,", (cap - 30) / 2), "1]\nb: {c: [1, 2]}\n"), "accepted"},
      {"70000 numbers in a flow sequence at the top", Format::yaml,
       cat("- [", repeat("1,", 69999), "1]\n"), "the document is not a mapping"},
      // toml++ keeps a node of some 150 bytes for each value.
      {"half a million numbers in a TOML array", Format::toml,
       cat("a = [", repeat("1,", (cap - 8) / 2), "1]\n"), "more than 100000 values"},
      {"empty inline tables in a TOML array", Format::toml,
       cat("a = [", repeat("{},", (cap - 8) / 3), "{}]\n"), "more than 100000 values"},
      {"90000 values in a TOML array", Format::toml, cat("a = [", repeat("1,", 89999), "1]\n"),
       "accepted"},
      {"commas and brackets in TOML strings and comments", Format::toml,
       cat("a = '", repeat(",", cap / 2), "'\n# ", repeat("[", cap / 2 - 20), "\n"), "accepted"},
  };
  for (const auto& c : cases) {
    // A row that grew past the cap would be refused for its size and no longer reach the code it
    // is there for.
    ASSERT_LE(c.text.size(), cap) << c.name;
    sys::Result<Table> t = parseConfig(c.format, c.text);
    // No time is measured here, just the outcome; a shape that turns quadratic again shows as a
    // run that takes far longer.
    EXPECT_EQ(t.ok() ? std::string("accepted") : t.error().text, c.outcome) << c.name;
  }
}

// Long directive lines and long runs of blanks after tags and anchors are read.
TEST(Readers, YamlLongDirectivesAndBlankRunsAreRead) {
  auto refusal = [](const std::string& doc) {
    sys::Result<Table> t = readYaml(doc);
    return t.ok() ? std::string("accepted") : t.error().text;
  };
  EXPECT_EQ(refusal(cat("%YAML 1.2", std::string(5000, ' '), "\n---\na: 1\n")), "accepted");
  // The unit has 10 characters, so the NUL after 100000 of them stands in column 1,000,001. It is
  // reported ahead of the directive line that has no "---" after it.
  EXPECT_EQ(refusal(repeat("%%%%%%%%ll", 100000) + std::string(1, '\0')),
            "line 1, column 1000001: the control character U+0000 is not allowed");
  // The "..." line ends the first document, which is what allows directives to stand before the
  // second.
  EXPECT_EQ(refusal(cat("a: 1\n...\n", repeat("%FOO bar\n", 600), "---\nb: 2\n")), "accepted");
  // A line that begins with "%" inside a document is no directive, nor a scalar.
  EXPECT_EQ(refusal(cat("{\n%", std::string(8000, ' '), "\n}\n")),
            "line 2, column 1: expected ',' or '}' in a flow mapping");
  EXPECT_EQ(refusal(cat("a: ", std::string(100000, 'b'), "\n")), "accepted");
  EXPECT_EQ(refusal(cat("a: !t", std::string(80000, ' '), "x\n")), "accepted");
  EXPECT_EQ(refusal(cat("a: &t", std::string(4000, ' '), std::string(97, '\t'), "x\n")),
            "accepted");
  EXPECT_EQ(refusal("%TAG !e! tag:example.com,2000:\n---\na: 1\n"), "accepted");
}

TEST(Readers, YamlReadAsTheLanguageDefinesIt) {
  // Documents without content, "---" and "~", are read as no settings, so a key in them is missing
  // and not an error. The byte order mark is a literal of its own because the "a" after it would
  // otherwise be taken as another digit of the hex escape.
  struct {
    const char* doc;
    const char* key;  // nullptr: the document is refused
    const char* want;
  } cases[] = {
      // Typos that must not read as if they were valid.
      {"foo:\n  bar\ninvalid\n", nullptr, nullptr},
      {"top1:\n  key1: val1\ntop2\n", nullptr, nullptr},
      {"---\nkey: value\n... invalid\n", nullptr, nullptr},
      {"---\nseq:\n&anchor\n- a\n- b\n", nullptr, nullptr},
      {"key: \"unterminated\n", nullptr, nullptr},
      {"a: 1\n---\n[bad\n", nullptr, nullptr},  // a broken later document
      // Plain documents that must be read.
      {"foo: 1\n\t\nbar: 2\n", "bar", "int:2"},
      {"{\"foo\"\n: \"bar\"}\n", "foo", "text:bar"},
      {"seq: &anchor\n- a\n- b\n", "seq", "list2"},
      // Kept as before: the first document, later keys win, tags, nulls.
      {"a: 1\n---\nb: 2\n", "a", "int:1"},
      {"a: 1\n---\nb: 2\n", "b", "missing"},
      {"a: 1\na: 2\n", "a", "int:2"},
      {"a: !!int \"3\"\n", "a", "int:3"},
      {"a: !!str 3\n", "a", "text:3"},
      {"a: ! 3\n", "a", "text:3"},
      {"a: !custom 4\n", "a", "int:4"},
      {"a: |\n  x\n  y\n", "a", "text:x\ny\n"},
      {"a: >\n  x\n  y\n", "a", "text:x y\n"},
      {"a: 'it''s'\n", "a", "text:it's"},
      {"a: 'x''''''''y'\n", "a", "text:x''''y"},  // libfyaml 0.7 alone gives "x'''''"
      {"a:\n", "a", "null"},
      {"a: [1, {B: 2}]\n", "a", "list2"},
      {"\xef\xbb\xbf"
       "a: 1\n",
       "a", "int:1"},
      {"%YAML 1.2\n---\na: 1\n", "a", "int:1"},
      {"a: 1\r\nb: 2\r\n", "b", "int:2"},
      {"&k key: v\nother: *k\n", "other", "text:key"},
      {"a: &x foo\n*x : bar\n", "foo", "text:bar"},
      {"base: &b {x: 1}\nc:\n  <<: *b\n", "c.x", "int:1"},
      {"? [a, b]\n: c\n", nullptr, nullptr},  // keys are scalars
      {"a: *nope\n", nullptr, nullptr},
      {"a: &a [*a]\n", nullptr, nullptr},
      {"---\n", "a", "missing"},
      {"~\n", "a", "missing"},
  };
  for (const auto& c : cases) {
    sys::Result<Table> t = readYaml(c.doc);
    // A row without a key expects a refusal, so there is no table to look into and the loop must
    // go on before t is dereferenced.
    if (!c.key) {
      EXPECT_FALSE(t.ok()) << c.doc;
      continue;
    }
    ASSERT_TRUE(t.ok()) << c.doc << ": " << t.error().text;
    EXPECT_EQ(describe(findPath(*t, c.key)), c.want) << c.doc;
  }
}

}  // namespace
}  // namespace settings
