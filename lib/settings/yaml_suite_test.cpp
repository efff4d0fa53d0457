// The YAML test suite's cases (tests/fixtures/yaml-test-suite, see its
// README) through readYaml: a case marked `error` is refused; a valid case
// whose first document is a mapping gives exactly the data of its in.json;
// any other valid case gives what the reader has always given it.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "settings/readers.h"
#include "settings/value.h"

namespace settings {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path suite = YAML_SUITE_FIXTURES;

// The valid cases with no in.json: their data cannot be written as JSON, for
// a key that is null or a collection. Each is pinned to what the reader has
// always given it: a null key is stored as the empty key, and a mapping or a
// sequence as a key is refused ("a key is not a scalar"); as is a document
// that is not a mapping. `refused`, or the table read, as JSON.
constexpr const char* refused = "refused";
const std::map<std::string, std::string, std::less<>> withoutJson = {
    {"2JQS", R"({"": "b"})"},
    {"4ABK", R"({"http://foo.com": null, "omitted value": null, "unquoted": "separate"})"},
    {"4FJ6", refused},
    {"6BFJ", refused},
    {"6M2F", R"({"": "a", "a": "b"})"},
    {"6PBE", refused},
    {"9MMW", refused},
    {"CFD4", refused},
    {"DFF7", R"({"": null, "explicit": "entry", "implicit": "entry"})"},
    {"FH7J", refused},
    {"FRK4", R"({"": "bar", "foo": null})"},
    {"KK5P", refused},
    {"LX3P", refused},
    {"M2N8/00", refused},
    {"M2N8/01", refused},
    {"M5DY", refused},
    {"NHX8", R"({"": null})"},
    {"NKF9", R"({"": "empty key", "key": "value"})"},
    {"PW8X", refused},
    {"Q9WF", refused},
    {"RZP5", refused},
    {"S3PD", R"({"": null, "plain key": "in-line value", "quoted key": ["entry"]})"},
    {"SBG9", refused},
    {"SM9W/01", R"({"": null})"},
    {"UKK6/00", refused},
    {"UKK6/02", refused},
    {"V9D5", refused},
    {"X38W", refused},
    {"XW4D", refused},
};

std::string slurp(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// The case directories, as "2G84/00" or "229Q".
std::vector<std::string> caseNames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(suite)) {
    if (entry.path().filename() == "in.yaml") {
      names.push_back(entry.path().parent_path().lexically_relative(suite).generic_string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The first document of in.json (a stream of several holds one JSON text
// each), or nothing for an empty stream.
std::optional<json> firstDocument(const std::string& text) {
  std::istringstream in(text);
  in >> std::ws;
  if (in.peek() == EOF) return std::nullopt;
  json j;
  in >> j;
  return j;
}

// `j` as it is compared: object keys folded as the reader folds them, and a
// float with an integral value as an integer. JSON cannot tell the YAML float
// 450.00 from the integer 450 (the suite writes both as 450), and neither can
// a setting read as text; a fraction, a string for a number or a number for
// a string still shows.
json comparable(const json& j) {
  if (j.is_object()) {
    json out = json::object();
    for (const auto& [key, value] : j.items()) {
      std::string k = foldKey(key);
      // No case has keys that fold alike, so which one the file keeps (the
      // last) needs no telling apart here.
      EXPECT_FALSE(out.contains(k)) << "keys that fold alike: " << k;
      out[k] = comparable(value);
    }
    return out;
  }
  if (j.is_array()) {
    json out = json::array();
    for (const auto& item : j) out.push_back(comparable(item));
    return out;
  }
  if (j.is_number_float()) {
    double d = j.get<double>();
    if (std::trunc(d) == d && std::fabs(d) < 9e18) return static_cast<std::int64_t>(d);
  }
  return j;
}

// A value of the reader's tree as JSON, keeping its kind: an integer stays an
// integer and a float a float, a string a string.
json asJson(const Value& v) {
  return std::visit(
      [](const auto& x) -> json {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, Null>) {
          return nullptr;
        } else if constexpr (std::is_same_v<T, List>) {
          json out = json::array();
          for (const Value& item : x) out.push_back(asJson(item));
          return out;
        } else if constexpr (std::is_same_v<T, Table>) {
          json out = json::object();
          for (const auto& [key, value] : x) out[key] = asJson(value);
          return out;
        } else {
          return x;
        }
      },
      v.data);
}

class YamlSuite : public ::testing::TestWithParam<std::string> {};

TEST_P(YamlSuite, ReadsOrRefusesAsTheSuiteSays) {
  const fs::path dir = suite / GetParam();
  const std::string yaml = slurp(dir / "in.yaml");
  sys::Result<Table> got = readYaml(yaml);
  if (fs::exists(dir / "error")) {
    EXPECT_FALSE(got.ok()) << "an invalid stream is read:\n" << yaml;
    return;
  }
  std::optional<json> want;
  if (fs::exists(dir / "in.json")) {
    want = firstDocument(slurp(dir / "in.json"));
  } else {
    auto it = withoutJson.find(GetParam());
    ASSERT_NE(it, withoutJson.end()) << "a valid case without in.json and no outcome pinned";
    want = it->second == refused ? json(refused) : json::parse(it->second);
  }
  if (!want || want->is_null()) {
    // No document, or a null one: no settings.
    ASSERT_TRUE(got.ok()) << got.error().text << "\n" << yaml;
    EXPECT_TRUE(got->empty()) << asJson(*got).dump();
  } else if (!want->is_object()) {
    // A scalar or a sequence, or pinned as `refused`.
    EXPECT_FALSE(got.ok()) << "a document that is not a mapping is read:\n" << yaml;
  } else {
    ASSERT_TRUE(got.ok()) << got.error().text << "\n" << yaml;
    EXPECT_EQ(comparable(asJson(*got)).dump(), comparable(*want).dump()) << yaml;
  }
}

// "2G84/00" as "2G84_00": test names are letters, digits and underscores.
std::string testName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  std::replace(name.begin(), name.end(), '/', '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, YamlSuite, ::testing::ValuesIn(caseNames()), testName);

}  // namespace
}  // namespace settings
