// Random, mutated and truncated inputs for every reader: each must return,
// whatever it returns.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "settings/readers.h"
#include "settings/test_fixture.h"

namespace settings {
namespace {

const Format kFormats[] = {Format::json, Format::toml,   Format::yaml, Format::properties,
                           Format::hcl,  Format::dotenv, Format::ini};
const char* kFixtures[] = {"good.json", "good.toml", "good.yaml", "good.properties",
                           "good.hcl",  "good.env",  "good.ini"};

using settings::testing::fixture;

void feedAll(const std::string& input) {
  for (Format f : kFormats) {
    sys::Result<Table> r = parseConfig(f, input);
    if (!r.ok()) {
      EXPECT_FALSE(r.error().text.empty());
    }
  }
}

TEST(ReadersFuzz, TruncatedFixtures) {
  for (const char* name : kFixtures) {
    std::string content = fixture(name);
    for (size_t n = 0; n <= content.size(); ++n) feedAll(content.substr(0, n));
  }
}

TEST(ReadersFuzz, MutatedFixtures) {
  std::mt19937 rng(12345);
  const char chars[] = "{}[]\"'=:,.#!;\\/*<-$\n\r\t \x00\xff\xc3";
  const std::string punctuation(chars, sizeof chars - 1);
  for (const char* name : kFixtures) {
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
