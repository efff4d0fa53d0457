// JSON through nlohmann-json's event interface, building our tree directly so
// that depth is bounded and later duplicate keys win in file order.

#include <nlohmann/json.hpp>

#include <limits>
#include <string>
#include <string_view>

// g++ 12 takes the moves of Value's variant below for reads of uninitialised
// members when optimising; the variant is always initialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "readers.h"

namespace settings {
namespace {

// nlohmann-json's texts read "[json.exception.parse_error.101] parse error at
// line 2, column 7: syntax error while parsing object - unexpected end of
// input; last read: '...'; expected '}'". Told as the other readers tell
// theirs, that is "line 2, column 7: unexpected end of input; expected '}'":
// the library's code, the parser's state and the echo of the file left out.
std::string describe(std::string_view what) {
  if (size_t close = what.find("] "); what.starts_with("[json.exception.") && close != what.npos) {
    what.remove_prefix(close + 2);
  }
  constexpr std::string_view at = "parse error at ";
  size_t colon = what.find(": ");
  if (!what.starts_with(at) || colon == what.npos) return std::string(what);
  std::string_view where = what.substr(at.size(), colon - at.size());  // "line 2, column 7"
  std::string_view problem = what.substr(colon + 2);
  if (size_t dash = problem.find(" - ");
      problem.starts_with("syntax error") && dash != problem.npos) {
    problem.remove_prefix(dash + 3);
  }
  std::string text = std::string(where) + ": ";
  size_t echo = problem.find("; last read: ");
  text += problem.substr(0, echo);
  if (echo != problem.npos) {
    if (size_t expected = problem.rfind("; expected ");
        expected != problem.npos && expected > echo) {
      text += problem.substr(expected);
    }
  }
  return text;
}

class Builder : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool null() override { return put(Null{}); }
  bool boolean(bool b) override { return put(b); }
  bool number_integer(number_integer_t i) override { return put(static_cast<std::int64_t>(i)); }
  bool number_unsigned(number_unsigned_t u) override {
    // Every non-negative literal arrives here; keep the signed kind where it fits.
    if (u <= static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) {
      return put(static_cast<std::int64_t>(u));
    }
    return put(static_cast<std::uint64_t>(u));
  }
  bool number_float(number_float_t d, const string_t&) override { return put(d); }
  bool string(string_t& s) override { return put(std::move(s)); }
  bool binary(binary_t&) override { return fail("binary values are not supported"); }
  bool start_object(std::size_t) override { return open(Table{}); }
  bool key(string_t& k) override {
    keys_.back() = foldKey(k);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(List{}); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    return fail(describe(e.what()));
  }

  sys::Result<Table> result() {
    if (!error_.empty()) return sys::Error{error_};
    if (root_.isNull()) return Table{};  // a document of just null holds no settings
    if (!root_.table()) return sys::Error{"the document is not an object"};
    return std::move(*root_.table());
  }

 private:
  bool fail(std::string text) {
    if (error_.empty()) error_ = std::move(text);
    return false;
  }

  // Places a finished value into the innermost open container, or as the root.
  void place(Value v) {
    if (stack_.empty()) {
      root_ = std::move(v);
    } else if (Table* t = stack_.back().table()) {
      (*t)[keys_.back()] = std::move(v);
    } else {
      std::get<List>(stack_.back().data).push_back(std::move(v));
    }
  }

  bool put(Value v) {
    place(std::move(v));
    return true;
  }

  bool open(Value container) {
    if (stack_.size() >= static_cast<size_t>(maxDepth)) return fail("nesting too deep");
    stack_.push_back(std::move(container));
    keys_.emplace_back();
    return true;
  }

  bool close() {
    Value done = std::move(stack_.back());
    stack_.pop_back();
    keys_.pop_back();
    place(std::move(done));
    return true;
  }

  std::vector<Value> stack_;
  std::vector<std::string> keys_;  // the pending key of each open object
  Value root_;
  std::string error_;
};

}  // namespace

sys::Result<Table> readJson(std::string_view content) {
  Builder builder;
  try {
    bool ok = nlohmann::json::sax_parse(content.begin(), content.end(), &builder);
    if (!ok) {
      sys::Result<Table> r = builder.result();
      if (r.ok()) return sys::Error{"invalid JSON"};
      return r;
    }
  } catch (const std::exception& e) {
    return sys::Error{describe(e.what())};
  }
  return builder.result();
}

}  // namespace settings
