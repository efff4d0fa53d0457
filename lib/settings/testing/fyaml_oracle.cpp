// For tests and fuzz targets: YAML read through libfyaml's event parser, with
// the value building the settings reader had before it parsed YAML itself.
// It is the reference that the reader is compared against. libfyaml turns
// slow or memory-hungry on some long shapes, and nothing here guards against
// them, so it is meant for small inputs. Plain scalars are typed by the YAML
// 1.2 core schema; quoted and block ones stay text, as do timestamps. Of a
// stream of several documents the first is used; the others must still be
// valid.

#include "settings/testing/fyaml_oracle.h"

#include <libfyaml.h>

#include <algorithm>
#include <map>

#include "settings/number.h"
#include "settings/readers.h"
#include "text/utf8.h"

namespace settings::testing {
namespace {

// Aliases copy what their anchor holds, so a small document can unfold into a
// huge tree. The budget bounds what these copies weigh: the bytes of their
// scalars and keys, and nodeCost for each node (about what a node of our tree
// takes). Every alias is charged, as a value or as a key, and so is the copy
// kept of each anchored mapping or sequence (that of a scalar is no larger than
// its text in the file); a document without aliases or anchored collections
// never meets it. The budget keeps the peak of a run under 64 MiB for any file
// up to the cap.
constexpr long nodeCost = 128;
constexpr long aliasBudget = long{16} << 20;

std::string_view tokenText(fy_token* token) {
  size_t len = 0;
  const char* text = token ? fy_token_get_text(token, &len) : nullptr;
  return text ? std::string_view(text, len) : std::string_view();
}

// The value of a single-quoted scalar from its source text between the quotes:
// a line break with the white space around it folds to a space, or to n-1
// newlines for n breaks, and a doubled quote is one quote. libfyaml 0.7
// decodes adjacent escapes wrongly: 'x''''y' gives "x'''" for "x''y".
std::string folded(std::string_view raw) {
  std::string out;
  for (size_t i = 0; i < raw.size();) {
    char c = raw[i];
    if (c == '\'') {
      out += '\'';
      i += 2;  // the parser accepted the text, so a quote here is doubled
    } else if (c == '\n' || c == '\r') {
      while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
      size_t breaks = 0;
      while (i < raw.size() && (raw[i] == '\n' || raw[i] == '\r')) {
        i += raw.compare(i, 2, "\r\n") == 0 ? 2 : 1;
        ++breaks;
        while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t')) ++i;
      }
      out += breaks == 1 ? std::string(" ") : std::string(breaks - 1, '\n');
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// A finished node, what it weighs (see nodeCost) and its height.
struct Node {
  Value value;
  long weight = nodeCost;
  int height = 1;
  std::optional<std::string> scalar;  // the text of a scalar, for use as a key
};

// A mapping or sequence still open.
struct Frame {
  Node node;
  std::string anchor;
  std::optional<std::string> key;  // a mapping's key awaiting its value
};

class Builder {
 public:
  explicit Builder(std::string_view source) : source_(source) {}

  // Takes one event; false when the document is refused (see error()).
  bool take(fy_event* e) {
    switch (e->type) {
      case FYET_DOCUMENT_START: ++documents_; return true;
      case FYET_MAPPING_START:
      case FYET_SEQUENCE_START: return later() || open(e);
      case FYET_MAPPING_END:
      case FYET_SEQUENCE_END: return later() || close();
      case FYET_SCALAR: return later() || scalar(e);
      case FYET_ALIAS: return later() || alias(tokenText(e->alias.anchor));
      default: return true;
    }
  }

  const std::string& error() const { return error_; }

  sys::Result<Table> result() {
    if (!root_ || root_->value.isNull()) return Table{};  // no document, or just null
    if (!root_->value.table()) return sys::Error{"the document is not a mapping"};
    return std::move(*root_->value.table());
  }

 private:
  bool later() const { return documents_ > 1; }

  bool fail(std::string text) {
    error_ = std::move(text);
    return false;
  }

  // A node may stand at depth maxDepth at most, the root at depth 0.
  bool roomFor(int height) const {
    return stack_.size() + static_cast<size_t>(height) - 1 <= static_cast<size_t>(maxDepth);
  }

  bool wantsKey() const {
    return !stack_.empty() && stack_.back().node.value.table() && !stack_.back().key;
  }

  bool open(fy_event* e) {
    if (wantsKey()) return fail("a key is not a scalar");
    if (!roomFor(1)) return fail("nesting too deep");
    Frame f;
    if (e->type == FYET_MAPPING_START) {
      f.node.value = Table{};
      f.anchor = tokenText(e->mapping_start.anchor);
    } else {
      f.node.value = List{};
      f.anchor = tokenText(e->sequence_start.anchor);
    }
    stack_.push_back(std::move(f));
    return true;
  }

  bool close() {
    Frame f = std::move(stack_.back());
    stack_.pop_back();
    return remember(f.anchor, f.node) && place(std::move(f.node));
  }

  bool scalar(fy_event* e) {
    fy_token* token = e->scalar.value;
    const fy_mark* start = fy_token_start_mark(token);
    const fy_mark* end = fy_token_end_mark(token);
    bool marked =
        start && end && start->input_pos <= end->input_pos && end->input_pos <= source_.size();
    std::string_view raw;  // the source text of the scalar, when its marks are sound
    if (marked) raw = source_.substr(start->input_pos, end->input_pos - start->input_pos);
    fy_scalar_style style = fy_token_scalar_style(token);
    std::string decoded;
    std::string_view text;
    if (style == FYSS_SINGLE_QUOTED) {
      // The marks span the text between the quotes.
      if (!marked || start->input_pos == 0 || end->input_pos >= source_.size() ||
          source_[start->input_pos - 1] != '\'' || source_[end->input_pos] != '\'') {
        return fail("a single-quoted scalar out of place");
      }
      decoded = folded(raw);
      text = decoded;
    } else {
      text = tokenText(token);
    }
    std::string_view tag = tokenText(e->scalar.tag);
    Node n;
    n.weight += static_cast<long>(text.size());
    if (tag.empty()) {
      bool plain = fy_token_scalar_style(token) == FYSS_PLAIN;
      n.value = plain ? plainScalar(text) : Value(std::string(text));
    } else if (tag == "!" || tag == "tag:yaml.org,2002:str") {
      n.value = std::string(text);
    } else {
      n.value = plainScalar(text);  // other tags: typed as if the text were plain
    }
    std::string_view anchor = tokenText(e->scalar.anchor);
    if (wantsKey() || !anchor.empty()) n.scalar = std::string(text);  // a key, or maybe one later
    return remember(anchor, n) && place(std::move(n));
  }

  bool alias(std::string_view name) {
    auto it = anchors_.find(name);
    if (it == anchors_.end()) {
      return fail("alias *" + std::string(name) + " has no anchor before it");
    }
    const Node& anchored = it->second;
    if (!spend(anchored.weight)) return false;
    if (wantsKey()) {
      Node key;  // only its text is used
      key.scalar = anchored.scalar;
      return place(std::move(key));
    }
    if (!roomFor(anchored.height)) return fail("nesting too deep");
    return place(Node(anchored));
  }

  bool spend(long weight) {
    budget_ -= weight;
    return budget_ >= 0 || fail("document too large once aliases are expanded");
  }

  bool remember(std::string_view anchor, const Node& n) {
    if (anchor.empty()) return true;
    if (n.height > 1 && !spend(n.weight)) return false;
    anchors_.insert_or_assign(std::string(anchor), n);
    return true;
  }

  // Puts a finished node into the innermost open container, or as the root.
  bool place(Node n) {
    if (stack_.empty()) {
      if (!root_) root_ = std::move(n);
      return true;
    }
    Frame& f = stack_.back();
    if (wantsKey()) {
      if (!n.scalar) return fail("a key is not a scalar");
      f.key = foldKey(*n.scalar);
      return true;
    }
    f.node.weight += n.weight;
    f.node.height = std::max(f.node.height, n.height + 1);
    if (Table* t = f.node.value.table()) {
      f.node.weight += static_cast<long>(f.key->size());
      (*t)[*f.key] = std::move(n.value);
      f.key.reset();
    } else {
      std::get<List>(f.node.value.data).push_back(std::move(n.value));
    }
    return true;
  }

  std::string_view source_;  // the text parsed: the parser's marks index it
  std::vector<Frame> stack_;
  std::map<std::string, Node, std::less<>> anchors_;
  std::optional<Node> root_;
  long budget_ = aliasBudget;
  int documents_ = 0;
  std::string error_;
};

// The first error the parser reported, as "line L, column C: what".
std::string parserError(fy_diag* diag) {
  void* iter = nullptr;
  if (fy_diag_error* e = diag ? fy_diag_errors_iterate(diag, &iter) : nullptr) {
    return "line " + std::to_string(e->line) + ", column " + std::to_string(e->column) + ": " +
           (e->msg ? e->msg : "invalid YAML");
  }
  return "invalid YAML";
}

}  // namespace

sys::Result<Table> readYamlWithLibfyaml(std::string_view content) {
  // A YAML stream is Unicode text; and libfyaml loops forever on some invalid
  // UTF-8 (in a directive such as "%\x85").
  if (!text::isValidUtf8(content)) return sys::Error{"not valid UTF-8"};
  // Errors are collected, never printed.
  fy_diag_cfg diagCfg;
  fy_diag_cfg_default(&diagCfg);
  diagCfg.fp = nullptr;
  diagCfg.output_fn = [](fy_diag*, void*, const char*, size_t) {};
  fy_diag* diag = fy_diag_create(&diagCfg);
  if (!diag) return sys::Error{"out of memory"};
  fy_diag_set_collect_errors(diag, true);
  fy_parse_cfg cfg{};
  cfg.flags = static_cast<fy_parse_cfg_flags>(FYPCF_QUIET | FYPCF_DEFAULT_VERSION_1_2);
  cfg.diag = diag;
  fy_parser* parser = fy_parser_create(&cfg);
  if (!parser || fy_parser_set_string(parser, content.data(), content.size()) != 0) {
    if (parser) fy_parser_destroy(parser);
    fy_diag_destroy(diag);
    return sys::Error{"out of memory"};
  }
  Builder builder(content);
  bool refused = false;
  while (fy_event* e = fy_parser_parse(parser)) {
    refused = !builder.take(e);
    fy_parser_event_free(parser, e);
    if (refused) break;
  }
  sys::Result<Table> out = Table{};
  if (refused) {
    out = sys::Error{builder.error()};
  } else if (fy_parser_get_stream_error(parser)) {
    out = sys::Error{parserError(diag)};
  } else {
    out = builder.result();
  }
  fy_parser_destroy(parser);
  fy_diag_destroy(diag);
  return out;
}

}  // namespace settings::testing
