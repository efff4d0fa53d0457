// The YAML reader on small files: each row is a file and the whole table it
// gives, or the refusal.
#include <gtest/gtest.h>

#include <string>

#include "settings/readers.h"

namespace settings {
namespace {

std::string shown(const Value& v);

// A table in one line: {key: value, ...}, text in quotes with \n and \t shown.
std::string shown(const Table& t) {
  std::string out = "{";
  for (const auto& [key, value] : t) {
    if (out.size() > 1) out += ", ";
    out += key + ": " + shown(value);
  }
  return out + "}";
}

std::string shown(const Value& v) {
  if (const auto* s = std::get_if<std::string>(&v.data)) {
    std::string out = "\"";
    for (char c : *s) {
      out += c == '\n' ? "\\n" : c == '\t' ? "\\t" : std::string(1, c);
    }
    return out + "\"";
  }
  if (const auto* l = std::get_if<List>(&v.data)) {
    std::string out = "[";
    for (const Value& e : *l) out += (out.size() > 1 ? ", " : "") + shown(e);
    return out + "]";
  }
  if (const Table* t = v.table()) return shown(*t);
  if (v.isNull()) return "null";
  return toText(v);
}

std::string outcome(const std::string& doc) {
  sys::Result<Table> t = readYaml(doc);
  return t.ok() ? shown(*t) : "refused: " + t.error().text;
}

std::string repeat(const std::string& s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

struct Row {
  std::string doc;
  std::string want;
};

void check(const std::vector<Row>& rows) {
  for (const Row& r : rows) EXPECT_EQ(outcome(r.doc), r.want) << r.doc.substr(0, 80);
}

// Where the libfyaml-based reader gave other values than YAML 1.2 does.
TEST(YamlReader, GivesTheValuesOfYaml12) {
  check({
      {"logfile: >-\n ab\n\n  cd\n", "{logfile: \"ab\\n\\n cd\"}"},
      {"logfile: \"ab\\\n\n\n  cd\"\n", "{logfile: \"ab\\n\\ncd\"}"},
      {"logfile: \"ab\\\\\\\n  cd\"\n", "{logfile: \"ab\\cd\"}"},
      {"logfile: \"ab\r\n  \"\r\n", "{logfile: \"ab \"}"},
      {"logfile: |\n  ab", "{logfile: \"ab\"}"},
      {"base: &b {logfile: v}\n<<: *b\n", "{base: {logfile: \"v\"}, logfile: \"v\"}"},
      // Refused by a bound on line breaks in a row in a scalar.
      {"loglevel: |\n  debug" + std::string(120, '\n') + "logfile: x\n",
       "{logfile: \"x\", loglevel: \"debug\\n\"}"},
      // Refused with a message about the wrong line.
      {"? \tkey\n: v\n", "{key: \"v\"}"},
      {"?\tkey\n: v\n", "{key: \"v\"}"},
  });
}

// What bounds in front of the library refused, on their valid side.
TEST(YamlReader, ReadsWhatBoundsInFrontOfTheLibraryRefused) {
  check({
      {"%YAML 1.2 " + std::string(5000, ' ') + "# long\n---\na: 1\n", "{a: 1}"},
      {"a: &x" + std::string(65, ' ') + "v\nb: *x\n", "{a: \"v\", b: \"v\"}"},
      {"a: !t" + std::string(65, '\t') + "1\n", "{a: 1}"},
      {"a: 1\n" + repeat("---\nb: 2\n", 1000), "{a: 1}"},
      {"a: " + repeat("!", 200) + " x\n", "{a: \"x\"}"},
      {"a: !x" + repeat("%41", 100) + " 1\n", "{a: 1}"},
      {"a: [[" + repeat("1,", 200000) + "1]]\n", "{a: [[" + repeat("1, ", 200000) + "1]]}"},
  });
}

TEST(YamlReader, RefusesWhatAStreamMayNotHold) {
  check({
      {"logfile: a\177b\n",
       "refused: line 1, column 11: the control character U+007F is not allowed"},
      {"a: 1\nb: \x01\n", "refused: line 2, column 4: the control character U+0001 is not allowed"},
      {"a: \"\xc2\x80\"\n",
       "refused: line 1, column 5: the control character U+0080 is not allowed"},
      {"a: \xff\n", "refused: not valid UTF-8"},
      {"%YAML 1.2\n", "refused: line 2, column 1: a directive without \"---\" after it"},
      {"%YAML 1.2\na: 1\n", "refused: line 2, column 1: a directive without \"---\" after it"},
      {"a: 1\n%YAML 1.2\n---\n", "refused: line 2, column 1: unexpected '%'"},
      {"%YAML 1.2\n%YAML 1.2\n---\n", "refused: line 2, column 6: a second %YAML directive"},
      {"%YAML 2.0\n---\n", "refused: line 1, column 10: unsupported YAML version \"2.0\""},
      {"a: !e!x 1\n", "refused: line 1, column 4: the tag handle !e! is not declared"},
      {"a: !<x 1\n", "refused: line 1, column 4: an unclosed verbatim tag"},
      {"a: !! 1\n", "refused: line 1, column 4: a tag without a suffix"},
      {"a: \"\\q\"\n", "refused: line 1, column 6: an unknown escape"},
      {"a: \"\\ud800\"\n", "refused: line 1, column 11: an escape that is not a character"},
      {"a: 'x\n", "refused: line 2, column 1: an unterminated quoted scalar"},
      {"a:\n\tb: 1\n", "refused: line 2, column 2: a tab in indentation"},
      {"a: b: c\n", "refused: line 1, column 5: a mapping cannot begin here"},
      {"a: - b\n", "refused: line 1, column 4: a block collection cannot begin here"},
      {"a:\n  b: 1\n c: 2\n", "refused: line 3, column 2: wrong indentation in a block mapping"},
      {"[a]: b\n", "refused: line 1, column 1: a key is not a scalar"},
      {"? [a]\n: b\n", "refused: line 1, column 1: a key is not a scalar"},
      {"{[a]: b}\n", "refused: line 1, column 2: a key is not a scalar"},
      {"a: *x\n", "refused: line 1, column 6: alias *x has no anchor before it"},
      {"a: [1, 2\n", "refused: line 2, column 1: expected ',' or ']' in a flow sequence"},
      {"a: [1,,2]\n", "refused: line 1, column 7: an empty entry in a flow sequence"},
      {"a: [1,\n2]\n",
       "refused: line 2, column 1: a flow collection's line is not indented enough"},
      {"a: 1\n--- x\n... y\n",
       "refused: line 3, column 5: text after the document end marker \"...\""},
      {"a: 1\nb\n", "refused: line 2, column 2: expected ':' after a key"},
      {"<<: 1\n",
       "refused: line 1, column 3: a merge key (<<) takes a mapping or a sequence of mappings"},
      {"- a\n", "refused: the document is not a mapping"},
      {"text\n", "refused: the document is not a mapping"},
  });
}

TEST(YamlReader, ReadsTheConstructsOfTheSubset) {
  check({
      // Documents: the first is used, the others must be valid.
      {"", "{}"},
      {"---\n", "{}"},
      {"~\n", "{}"},
      {"\xEF\xBB\xBF# comment\na: 1\n", "{a: 1}"},
      {"%YAML 1.2\n%TAG !e! tag:example.com,2000:\n--- !e!m\na: !e!n 1\n...\n%YAML 1.1\n---\nb: "
       "2\n",
       "{a: 1}"},
      {"%FOO bar baz\n---\na: 1\n", "{a: 1}"},
      {"a: 1\n...\nb: 2\n", "{a: 1}"},
      {"--- |\n  text\n---\na: 1\n", "refused: the document is not a mapping"},
      {"a: 1\n---\n[bad\n", "refused: line 4, column 1: expected ',' or ']' in a flow sequence"},
      {"a: 1\n---\n[a]: b\n<<: 1\n", "{a: 1}"},  // a later document is only checked
      {"...\na: 1\n", "{a: 1}"},                 // a document end marker with no document before it
      // Keys: folded, the later of two that meet wins, at every level.
      {"logfile: a\nLOGFILE: b\nT:\n  K: 1\n  k: 2\n", "{logfile: \"b\", t: {k: 2}}"},
      // Line ends: LF, CRLF, a lone CR.
      {"a: 1\rb: |\r  x\r  y\rc: 'p\r\r  q'\r", "{a: 1, b: \"x\\ny\\n\", c: \"p\\nq\"}"},
      {"a: 1\r\nb: >\r\n  x\r\n  y\r\n", "{a: 1, b: \"x y\\n\"}"},
      // Block collections, compact ones and a sequence at its key's column.
      {"a:\n- 1\n- - 2\n  - b: 3\n    c: 4\nd: 5\n", "{a: [1, [2, {b: 3, c: 4}]], d: 5}"},
      {"? a\n: 1\n? b\nc:\n", "{a: 1, b: null, c: null}"},
      {"? |\n  k\n: - v\n", "{k\n: [\"v\"]}"},
      // Flow collections, over several lines, with pairs in sequences.
      {"a: {b: [1, {c: d}], e: , f}\n", "{a: {b: [1, {c: \"d\"}], e: null, f: null}}"},
      {"a: [b: 1, ? c : 2, \"d\":3, 'e' :4,]\n", "{a: [{b: 1}, {c: 2}, {d: 3}, {e: 4}]}"},
      {"a: [x\n  y, {z\n  : w}]\n", "{a: [\"x y\", {z: \"w\"}]}"},
      {"{\"a\":1, b:c}\n", "{a: 1, b:c: null}"},
      // Plain scalars over several lines, and comments.
      {"a: x  \n  y\n\n  z # c\nb: u#v\n", "{a: \"x y\\nz\", b: \"u#v\"}"},
      {"a: -x\nb: :y\nc: ?z\nd: x:y\n", "{a: \"-x\", b: \":y\", c: \"?z\", d: \"x:y\"}"},
      // Quoted scalars: every escape, folding.
      {"a: \"\\0\\a\\b\\t\\\t\\n\\v\\f\\r\\e\\ \\\"\\/\\\\\\N\\_\\L\\P\\x41\\u00e9\\U0001F600\"\n",
       "{a: \"" + std::string(1, '\0') +
           "\a\b\\t\\t\\n\v\f\r\x1B \"/\\\xC2\x85\xC2\xA0\xE2\x80\xA8\xE2\x80\xA9"
           "A\xC3\xA9\xF0\x9F\x98\x80\"}"},
      {"a: \"x \\t\n  y\"\nb: 'p''q\n\n  r '\n", "{a: \"x \\t y\", b: \"p'q\\nr \"}"},
      // Block scalars: chomping and indentation indicators, folding.
      {"a: |-\n  x\n\nb: |+\n  x\n\nc: |\n  x\n\n", "{a: \"x\", b: \"x\\n\\n\", c: \"x\\n\"}"},
      {"a: |2\n   x\n  y\nb: >1-\n  x\n y\n", "{a: \" x\\ny\\n\", b: \" x\\ny\"}"},
      {"a: >\n x\n y\n\n z\n  w\n v\n", "{a: \"x y\\nz\\n w\\nv\\n\"}"},
      {"a: |\n\n  x\n", "{a: \"\\nx\\n\"}"},
      // An empty line, then a line no more indented than the key: the scalar is empty.
      {"a:\n  b: |\n\n  c: 1\n", "{a: {b: \"\", c: 1}}"},
      {"a: |\n   \n  x\n",
       "refused: line 3, column 1: an empty line has more spaces than the block scalar's first "
       "line"},
      // Tags: the core ones as before, others typed as if plain.
      {"a: !!str 1\nb: ! 2\nc: !!int '3'\nd: !x 4\ne: !<tag:yaml.org,2002:str> 5\nf: !!str\n",
       "{a: \"1\", b: \"2\", c: 3, d: 4, e: \"5\", f: \"\"}"},
      {"%TAG ! tag:yaml.org,2002:\n---\na: !str 1\nb: !%73tr 2\n", "{a: \"1\", b: \"2\"}"},
      // Anchors and aliases, as values and as keys; properties on their own line.
      {"a: &x 1\n*x : 2\nb: &y\n  c: *x\nd: *y\n", "{1: 2, a: 1, b: {c: 1}, d: {c: 1}}"},
      {"a: &x\n  !!str\n  7\nb: *x\n", "{a: \"7\", b: \"7\"}"},
      {"&a : v\n!!str : w\n", "{: \"w\"}"},
      // Tabs where YAML allows them.
      {"a:\n-\tx: 2\n", "refused: line 2, column 3: a tab in indentation"},
      {"a:\n- \t- x\n", "refused: line 2, column 4: a tab in indentation"},
      {"a:\n-\t-1\n", "{a: [-1]}"},
      {"a:\t1\nb:\n \tc\nd: [\t1,\t2]\n\t\n", "{a: 1, b: \"c\", d: [1, 2]}"},
  });
}

TEST(YamlReader, MergeKeysGiveWayToTheMappingsOwnKeys) {
  check({
      {"a: &a {x: 1, y: 1}\nb:\n  y: 2\n  <<: *a\n", "{a: {x: 1, y: 1}, b: {x: 1, y: 2}}"},
      {"b:\n  <<: [{x: 1}, {x: 2, z: 2}]\n  w: 3\n", "{b: {w: 3, x: 1, z: 2}}"},
      {"b:\n  <<: {X: 1}\n  <<: {x: 2}\n", "{b: {x: 1}}"},
      {"b:\n  \"<<\": {x: 1}\n", "{b: {<<: {x: 1}}}"},
      {"<<: [{a: 1}, 2]\n",
       "refused: line 1, column 3: a merge key (<<) takes a mapping or a sequence of mappings"},
  });
}

TEST(YamlReader, ImplicitKeysHaveAtMost1024Characters) {
  std::string key(1024, 'k');
  EXPECT_EQ(outcome(key + ": 1\n"), "{" + key + ": 1}");
  EXPECT_EQ(outcome("a: [" + key + ": 1]\n"), "{a: [{" + key + ": 1}]}");
  EXPECT_EQ(outcome("'" + std::string(1022, 'k') + "': 1\n"),
            "{" + std::string(1022, 'k') + ": 1}");
  EXPECT_EQ(outcome(key + "k: 1\n"),
            "refused: line 1, column 1: an implicit key longer than 1024 characters");
  EXPECT_EQ(outcome("a: [" + key + "k: 1]\n"),
            "refused: line 1, column 5: an implicit key longer than 1024 characters");
  // An explicit key has no such bound.
  EXPECT_EQ(outcome("? " + key + "k\n: 1\n"), "{" + key + "k: 1}");
}

}  // namespace
}  // namespace settings
