// YAML through yaml-cpp. Plain scalars are typed by the YAML 1.2 core schema;
// quoted ones stay text. Timestamps stay the text they were written as.

#include <yaml-cpp/yaml.h>

#include <limits>

#include "number.h"
#include "readers.h"

namespace settings {
namespace {

struct Failure {
  std::string text;
};

// Aliases share nodes, so a small document can unfold into a huge tree; the
// budget bounds the unfolded size.
constexpr long kNodeBudget = 100'000;

bool oneOf(const std::string& s, std::initializer_list<const char*> words) {
  for (const char* w : words) {
    if (s == w) return true;
  }
  return false;
}

std::optional<Value> coreInteger(const std::string& s) {
  std::string_view v = s;
  bool negative = false;
  if (v.substr(0, 2) == "0o") return integerValue(false, v.substr(2), 8);
  if (v.substr(0, 2) == "0x") return integerValue(false, v.substr(2), 16);
  if (!v.empty() && (v[0] == '-' || v[0] == '+')) {
    negative = v[0] == '-';
    v.remove_prefix(1);
  }
  if (v.empty() || v.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  return integerValue(negative, v, 10);
}

std::optional<Value> coreFloat(const std::string& s) {
  std::string_view v = s;
  bool negative = false;
  if (!v.empty() && (v[0] == '-' || v[0] == '+')) {
    negative = v[0] == '-';
    v.remove_prefix(1);
  }
  double sign = negative ? -1.0 : 1.0;
  if (oneOf(std::string(v), {".inf", ".Inf", ".INF"})) {
    return Value(sign * std::numeric_limits<double>::infinity());
  }
  if (oneOf(s, {".nan", ".NaN", ".NAN"})) return Value(std::numeric_limits<double>::quiet_NaN());
  if (v.empty() || v[0] == '-') return std::nullopt;
  std::optional<double> d = decimalFloat(v);
  if (!d) return std::nullopt;
  return Value(sign * *d);
}

Value plainScalar(const std::string& s) {
  if (oneOf(s, {"", "~", "null", "Null", "NULL"})) return Null{};
  if (oneOf(s, {"true", "True", "TRUE"})) return true;
  if (oneOf(s, {"false", "False", "FALSE"})) return false;
  if (auto i = coreInteger(s)) return *i;
  if (auto f = coreFloat(s)) return *f;
  return s;
}

class Converter {
 public:
  Value convert(const YAML::Node& node, int depth) {
    if (depth > kMaxDepth) throw Failure{"nesting too deep"};
    if (--budget_ < 0) throw Failure{"document too large once aliases are expanded"};
    switch (node.Type()) {
      case YAML::NodeType::Map: return table(node, depth);
      case YAML::NodeType::Sequence: return list(node, depth);
      case YAML::NodeType::Scalar: return scalar(node);
      default: return Null{};
    }
  }

  Table table(const YAML::Node& node, int depth) {
    Table out;
    for (const auto& item : node) {
      if (!item.first.IsScalar()) throw Failure{"a key is not a scalar"};
      out[foldKey(item.first.Scalar())] = convert(item.second, depth + 1);
    }
    return out;
  }

 private:
  List list(const YAML::Node& node, int depth) {
    List out;
    for (const auto& item : node) out.push_back(convert(item, depth + 1));
    return out;
  }

  static Value scalar(const YAML::Node& node) {
    const std::string& tag = node.Tag();
    if (tag == "?") return plainScalar(node.Scalar());
    if (tag == "!" || tag == "tag:yaml.org,2002:str") return node.Scalar();
    // Other explicit tags: type the text as if it were plain.
    return plainScalar(node.Scalar());
  }

  long budget_ = kNodeBudget;
};

}  // namespace

sys::Result<Table> readYaml(std::string_view content) {
  try {
    YAML::Node root = YAML::Load(std::string(content));
    if (root.IsNull() || !root.IsDefined()) return Table{};
    if (!root.IsMap()) return sys::Error{"the document is not a mapping"};
    return Converter().table(root, 0);
  } catch (const Failure& f) {
    return sys::Error{f.text};
  } catch (const YAML::Exception& e) {
    return sys::Error{e.what()};
  } catch (const std::exception& e) {
    return sys::Error{e.what()};
  }
}

}  // namespace settings
