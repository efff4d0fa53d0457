// Random, mutated and truncated inputs for every reader: each must return,
// the same result when read again, and a refusal has a reason. A valid file
// cut after a whole line reads as a part of what the whole file reads as.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>

#include "settings/readers.h"
#include "settings/test_fixture.h"
#include "settings/value.h"

namespace settings {
namespace {

const Format allFormats[] = {Format::json, Format::toml,   Format::yaml, Format::properties,
                             Format::hcl,  Format::dotenv, Format::ini};
const char* fixtureNames[] = {"good.json", "good.toml", "good.yaml", "good.properties",
                              "good.hcl",  "good.env",  "good.ini"};

using settings::testing::fixture;

// Every leaf below `table` (an empty table counts as one) by its path, the
// keys joined by "/"; keys may hold ".", so findPath cannot walk them.
void leaves(const Table& table, const std::string& prefix,
            std::map<std::string, const Value*>& out) {
  if (table.empty() && !prefix.empty()) out[prefix] = nullptr;
  for (const auto& [key, value] : table) {
    const std::string path = prefix + "/" + key;
    if (const Table* inner = value.table()) {
      leaves(*inner, path, out);
    } else {
      out[path] = &value;
    }
  }
}

std::map<std::string, const Value*> leaves(const Table& table) {
  std::map<std::string, const Value*> out;
  leaves(table, "", out);
  return out;
}

// The text of a leaf; an empty table reads as the empty text.
std::string leafText(const Value* v) { return v ? toText(*v) : std::string(); }

// The whole of a result as one text: each leaf's path, kind and text, or the
// reason of a refusal.
std::string describe(const sys::Result<Table>& r) {
  if (!r.ok()) return "refused: " + r.error().text;
  std::string out;
  for (const auto& [path, v] : leaves(*r)) {
    out += path + "=" + (v ? std::to_string(v->data.index()) : "table") + ":" + leafText(v) + "\n";
  }
  return out;
}

void feed(Format f, const std::string& input) {
  sys::Result<Table> first = parseConfig(f, input);
  if (!first.ok()) {
    EXPECT_FALSE(first.error().text.empty());
  }
  EXPECT_EQ(describe(first), describe(parseConfig(f, input))) << "read twice:\n" << input;
}

void feedAll(const std::string& input) {
  for (Format f : allFormats) feed(f, input);
}

TEST(ReadersFuzz, TruncatedFixtures) {
  for (size_t i = 0; i < std::size(fixtureNames); ++i) {
    const std::string content = fixture(fixtureNames[i]);
    for (size_t n = 0; n <= content.size(); ++n) feed(allFormats[i], content.substr(0, n));
  }
}

// Cut after a whole line, a valid file is refused, or each key it gives is a
// key of the whole file, with a text that begins the whole file's text (a
// value continued on the lines cut off is shorter, a table cut before its
// entries reads as empty or null).
TEST(ReadersFuzz, FixturesCutAfterALineReadAsAPartOfTheWhole) {
  for (size_t i = 0; i < std::size(fixtureNames); ++i) {
    const std::string content = fixture(fixtureNames[i]);
    sys::Result<Table> whole = parseConfig(allFormats[i], content);
    ASSERT_TRUE(whole.ok()) << fixtureNames[i];
    for (size_t end = content.find('\n'); end != std::string::npos;
         end = content.find('\n', end + 1)) {
      const std::string cut = content.substr(0, end + 1);
      sys::Result<Table> part = parseConfig(allFormats[i], cut);
      if (!part.ok()) continue;
      const std::map<std::string, const Value*> wholeLeaves = leaves(*whole);
      for (const auto& [path, v] : leaves(*part)) {
        // A leaf of the part may be a table of the whole, cut before its entries.
        auto at = wholeLeaves.lower_bound(path);
        const bool known =
            at != wholeLeaves.end() && (at->first == path || at->first.rfind(path + "/", 0) == 0);
        ASSERT_TRUE(known) << fixtureNames[i] << ": " << path << " after\n" << cut;
        const std::string wholeText = at->first == path ? leafText(at->second) : "";
        EXPECT_EQ(wholeText.rfind(leafText(v), 0), 0u)
            << fixtureNames[i] << ": " << path << " after\n"
            << cut;
      }
    }
  }
}

TEST(ReadersFuzz, MutatedFixtures) {
  std::mt19937 rng(12345);
  const char chars[] = "{}[]\"'=:,.#!;\\/*<-$\n\r\t \x00\xff\xc3";
  const std::string punctuation(chars, sizeof chars - 1);
  for (const char* name : fixtureNames) {
    const std::string content = fixture(name);
    for (int round = 0; round < 300; ++round) {
      std::string s = content;
      int edits = 1 + static_cast<int>(rng() % 8);
      for (int e = 0; e < edits && !s.empty(); ++e) {
        size_t at = rng() % s.size();
        char c = punctuation[rng() % punctuation.size()];
        switch (rng() % 3) {
          case 0: s[at] = c; break;
          case 1: s.insert(at, 1, c); break;
          default: s.erase(at, 1); break;
        }
      }
      feedAll(s);
    }
  }
}

TEST(ReadersFuzz, RandomBytes) {
  std::mt19937 rng(777);
  for (int round = 0; round < 2000; ++round) {
    std::string s(rng() % 64, '\0');
    for (char& c : s) c = static_cast<char>(rng() % 256);
    feedAll(s);
  }
}

TEST(ReadersFuzz, DeepNestingFailsWithoutExhaustingTheStack) {
  const size_t n = 100000;
  for (const std::string& s :
       {std::string(n, '['), std::string(n, '{'), "a = " + std::string(n, '['),
        "a: " + std::string(n, '['), std::string(n, '-') + " x"}) {
    feedAll(s);
  }
  std::string dotted;
  for (size_t i = 0; i < 5000; ++i) dotted += "a.";
  dotted += "b = 1\n";
  feedAll(dotted);
  std::string blocks;
  for (size_t i = 0; i < 5000; ++i) blocks += "a {\n";
  feedAll(blocks);
  EXPECT_FALSE(readHcl(blocks).ok());
  EXPECT_FALSE(readJson(std::string(n, '[')).ok());
  EXPECT_FALSE(readProperties(dotted).ok());
}

TEST(ReadersFuzz, AliasBombsAreBounded) {
  std::string yaml = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  char prev = 'a';
  for (char c = 'b'; c <= 'k'; ++c, ++prev) {
    yaml += std::string(1, c) + ": &" + c + " [";
    for (int i = 0; i < 10; ++i) yaml += std::string(i ? ", *" : "*") + prev;
    yaml += "]\n";
  }
  EXPECT_FALSE(readYaml(yaml).ok());
  (void)readYaml("a: &a [*a]\n");  // an alias inside its own anchor: must return
}

}  // namespace
}  // namespace settings
