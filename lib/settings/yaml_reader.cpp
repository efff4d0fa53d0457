// The part of YAML 1.2 a settings file needs, read in one pass by a cursor
// over the text; it looks ahead at most a line, and holds no token.
//
// What is read (n is the column of the collection a node belongs to, -1 for
// a document's root; a function of the reader for each construct):
//
//   stream        bom? (document | "..." line)*                           stream
//   document      directive* ("---" | nothing) node ("..." line)?
//   directive     "%YAML 1.x" | "%TAG" handle prefix | "%" other: ignored  directives
//   node          properties? (block-seq | block-map | block-scalar | flow-node)
//                                                          blockNode, content
//   properties    "&" anchor and "!" tag, either order, on the node's line or
//                 alone on the lines before it                 properties, tag
//   block-seq     "- " node, on lines at one column c > n (c = n for the value
//                 of a mapping entry, or after "?" or ":")     blockSequence
//   block-map     lines at one column c > n of                 blockMapping
//                   key ": " node     key a scalar on one line, <= 1024
//                                     characters               mappingKey
//                   "? " node (": " node)?   the key a scalar
//                   "<<: " a mapping, or a sequence of mappings, merged
//   block-scalar  ("|" | ">") digit? ("+" | "-")? (either order), then lines
//                 indented more than n                         blockScalar
//   flow-node     "*" alias | "[" entries "]" | "{" entries "}" | '...' |
//                 "..." | plain                    flowNode, flowSequence,
//                                  flowMapping, quoted
//   entry         node | "? "? key ": " node (in "[...]", a one-pair mapping)
//   plain         up to ": ", " #" (and ",[]{}" in a flow collection), over
//                 lines indented more than n    plainFirstLine, plainRest,
//                                                              plainInFlow
//
// Comments begin with "#" at a line's start or after white space. Tabs
// separate tokens but never indent: before a block collection's entry they
// are refused. Lines end at LF, CRLF or a lone CR. A stream holds no control
// character but tab and NEL.
//
// Values: a plain scalar is typed by the core schema (null, booleans,
// integers, floats, else text); a quoted or block one is text. The tags "!"
// and "!!str" make text; any other tag types the text as if it were plain.
// Keys are folded to lower case; of two keys that meet, the later wins. Of
// several documents the first is used; the others are only checked.
//
// What is refused: past maxDepth open collections, "nesting too deep"; past
// the alias budget, "document too large once aliases are expanded"; a first
// document that is neither a mapping nor empty, "the document is not a
// mapping"; invalid UTF-8, "not valid UTF-8". Everything else that is not in
// the grammar is refused with "line L, column C: " and what is wrong there:
// "a key is not a scalar", "alias *x has no anchor before it", "the control
// character U+0001 is not allowed", "a tab in indentation", "a directive
// without "---" after it", "an implicit key longer than 1024 characters", and
// the token that was not expected.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>
#include <map>

#include "number.h"
#include "readers.h"
#include "text/utf8.h"

namespace settings {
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

// The longest implicit key, in characters.
constexpr size_t maxKeyLength = 1024;

struct Failure {
  std::string text;  // complete, or to follow "line L, column C: "
  size_t line = 0;   // 0: the text stands without a position
  size_t column = 0;
};

[[noreturn]] void refuse(std::string text) { throw Failure{std::move(text)}; }

bool isBreak(char c) { return c == '\n' || c == '\r'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }
// '\0' stands for the end of the text: a NUL in it is refused.
bool isWhiteOrEnd(char c) { return isBlank(c) || isBreak(c) || c == '\0'; }
bool isFlowIndicator(char c) { return c == ',' || c == '[' || c == ']' || c == '{' || c == '}'; }

// A finished node, what it weighs (see nodeCost) and its height.
struct Node {
  Value value;
  long weight = nodeCost;
  int height = 1;
  std::optional<std::string> scalar;  // the text of a scalar, for use as a key
  bool merge = false;                 // the plain "<<" of a merge key
};

struct Properties {
  std::string anchor;
  std::optional<std::string> tag;  // resolved: "!" alone is the non-specific tag
  bool any() const { return !anchor.empty() || tag; }
};

// Where a block node stands, which decides what may begin there.
enum class Place {
  root,           // a document's root
  mappingValue,   // after "key:": a block sequence may stand at the mapping's column
  compact,        // after "- " or "? ": a collection may begin on the same line
  explicitEntry,  // after the "? " or ": " of an explicit entry: both
};

// The white space before the content skipToContent found.
struct Gap {
  bool newLine = false;  // the content is the first on its line
  bool tab = false;      // a tab stands in the white space just before it
  int indent = 0;        // the spaces that begin its line
};

// A place in the text, for a message about something read earlier.
struct Mark {
  size_t line, lineStart, at;
};

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') return (c | 0x20) - 'a' + 10;
  return -1;
}

bool in(std::string_view set, char c) { return c != '\0' && set.find(c) != std::string_view::npos; }

class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") at_ = lineStart_ = 3;
    checkLine();
  }

  Table stream() {
    std::optional<Node> first;
    bool afterEnd = true;  // at the start, or after "...": directives may come
    for (;;) {
      skipToContent();
      if (atEnd()) break;
      if (afterEnd) directives();
      if (atMarker("...")) {  // no document before it
        endMarker();
        continue;
      }
      if (atMarker("---")) at_ += 3;
      Node root = blockNode(-1, Place::root);
      if (!first) first = std::move(root);
      checking_ = true;
      anchors_.clear();
      handles_.clear();
      skipToContent();
      afterEnd = atMarker("...");
      if (afterEnd) {
        endMarker();
      } else if (!atEnd() && !atMarker("---")) {
        fail("unexpected text after the document");
      }
    }
    if (!first || first->value.isNull()) return Table{};  // no document, or just null
    if (!first->value.table()) refuse("the document is not a mapping");
    return std::move(*first->value.table());
  }

 private:
  void endMarker() {
    at_ += 3;
    if (!restOfLineIsEmpty()) fail("text after the document end marker \"...\"");
  }

  // --- The cursor ---------------------------------------------------------

  bool atEnd() const { return at_ >= s_.size(); }
  char peek(size_t k = 0) const { return at_ + k < s_.size() ? s_[at_ + k] : '\0'; }
  int column() const { return static_cast<int>(at_ - lineStart_); }

  Mark mark() const { return {line_, lineStart_, at_}; }

  [[noreturn]] void failAt(const Mark& m, std::string text) const {
    size_t column = text::codePointCount(s_.substr(m.lineStart, m.at - m.lineStart)) + 1;
    throw Failure{std::move(text), m.line, column};
  }
  [[noreturn]] void fail(std::string text) const { failAt(mark(), std::move(text)); }

  [[noreturn]] void unexpected() const {
    char c = peek();
    fail(c > ' ' && c < 0x7F ? std::string("unexpected '") + c + "'"
                             : std::string("unexpected character"));
  }

  // Refuses what a YAML stream may not hold on the line that begins at the
  // cursor: invalid UTF-8, and control characters other than tab and NEL.
  void checkLine() {
    for (size_t i = at_; i < s_.size() && !isBreak(s_[i]);) {
      text::Decoded d = text::decode(s_, i);
      if (!d.valid) refuse("not valid UTF-8");
      char32_t c = d.cp;
      if ((c < 0x20 && c != '\t') || c == 0x7F || (c >= 0x80 && c <= 0x9F && c != 0x85)) {
        char name[16];
        std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
        at_ = i;
        fail(std::string("the control character ") + name + " is not allowed");
      }
      i += d.len;
    }
  }

  // Passes the line break at the cursor (CRLF counts as one).
  void nextLine() {
    at_ += s_.compare(at_, 2, "\r\n") == 0 ? 2 : 1;
    ++line_;
    lineStart_ = at_;
    checkLine();
  }

  void skipBlanks() {
    while (isBlank(peek())) ++at_;
  }

  // A comment begins with "#" at the start of a line or after white space.
  bool atComment() const { return peek() == '#' && (at_ == lineStart_ || isBlank(s_[at_ - 1])); }

  // Passes blanks and a comment; true when the line ends there.
  bool restOfLineIsEmpty() {
    skipBlanks();
    if (atComment()) {
      while (!atEnd() && !isBreak(peek())) ++at_;
    }
    return atEnd() || isBreak(peek());
  }

  // Passes white space, comments and line breaks up to the next content.
  Gap skipToContent() {
    while (restOfLineIsEmpty() && !atEnd()) nextLine();
    Gap gap;
    size_t i = at_;
    for (; i > lineStart_ && isBlank(s_[i - 1]); --i) gap.tab = gap.tab || s_[i - 1] == '\t';
    gap.newLine = i == lineStart_;
    gap.indent = leadingSpaces(lineStart_);
    return gap;
  }

  // "---" or "..." at the start of a line, followed by white space or the end.
  bool atMarker(std::string_view marker) const {
    return at_ == lineStart_ && s_.compare(at_, 3, marker) == 0 && isWhiteOrEnd(peek(3));
  }
  bool atDocumentMarker() const { return atMarker("---") || atMarker("..."); }

  // The column of the content at the cursor, -1 at the end of the document.
  int contentColumn() const { return atEnd() || atDocumentMarker() ? -1 : column(); }

  bool atIndicator(char c) const { return peek() == c && isWhiteOrEnd(peek(1)); }

  // --- Directives -----------------------------------------------------------

  void directives() {
    bool any = false, version = false;
    while (column() == 0 && peek() == '%') {
      any = true;
      ++at_;
      std::string_view name = word();
      if (name == "YAML") {
        if (version) fail("a second %YAML directive");
        version = true;
        skipBlanks();
        std::string_view v = word();
        if (v.size() < 3 || v[0] != '1' || v[1] != '.' ||
            v.substr(2).find_first_not_of("0123456789") != std::string_view::npos) {
          fail("unsupported YAML version \"" + std::string(v) + "\"");
        }
      } else if (name == "TAG") {
        tagDirective();
      } else {
        while (!atEnd() && !isBreak(peek())) ++at_;  // a reserved directive: ignored
      }
      if (!restOfLineIsEmpty()) fail("unexpected text after a directive");
      skipToContent();
    }
    if (any && !atMarker("---")) fail("a directive without \"---\" after it");
  }

  // The run of characters up to white space.
  std::string_view word() {
    size_t from = at_;
    while (!isWhiteOrEnd(peek())) ++at_;
    return s_.substr(from, at_ - from);
  }

  void tagDirective() {
    skipBlanks();
    std::string handle(word());
    bool named = handle.size() > 2 && handle.front() == '!' && handle.back() == '!' &&
                 std::all_of(handle.begin() + 1, handle.end() - 1, isWordChar);
    if (handle != "!" && handle != "!!" && !named) fail("a bad tag handle \"" + handle + "\"");
    skipBlanks();
    std::string prefix(word());
    if (prefix.empty()) fail("a %TAG directive without a prefix");
    if (!handles_.emplace(handle, prefix).second) fail("a second %TAG for " + handle);
  }

  // --- Properties -----------------------------------------------------------

  Properties properties() {
    Properties p;
    for (;;) {
      if (peek() == '&' && p.anchor.empty()) {
        ++at_;
        p.anchor = anchorName();
      } else if (peek() == '!' && !p.tag) {
        p.tag = tag();
      } else {
        return p;
      }
      // An empty node may end right after its properties, in a flow collection.
      if (!isWhiteOrEnd(peek()) && !in(",]}", peek())) fail("unexpected text after a property");
      skipBlanks();
    }
  }

  std::string anchorName() {
    size_t from = at_;
    while (!isWhiteOrEnd(peek()) && !isFlowIndicator(peek())) ++at_;
    if (at_ == from) fail("an anchor or alias without a name");
    return std::string(s_.substr(from, at_ - from));
  }

  // A tag: "!<verbatim>", "!", "!suffix", "!!suffix" or "!handle!suffix",
  // resolved through the %TAG directives of the document.
  std::string tag() {
    Mark start = mark();
    ++at_;
    if (peek() == '<') {
      size_t close = at_ + 1;
      while (isTagChar(peekAt(close)) || in(",[]", peekAt(close))) ++close;
      if (close >= s_.size() || s_[close] != '>' || close == at_ + 1) {
        failAt(start, "an unclosed verbatim tag");
      }
      std::string verbatim = unescaped(s_.substr(at_ + 1, close - at_ - 1), start);
      at_ = close + 1;
      return verbatim;
    }
    // A handle: "!!", "!name!", or the "!" already passed.
    std::string handle = "!";
    size_t word = at_;
    while (isWordChar(peekAt(word))) ++word;
    if (peekAt(word) == '!') {
      handle = std::string(s_.substr(at_ - 1, word + 2 - at_));
      at_ = word + 1;
    }
    size_t from = at_;
    while (isTagChar(peek())) ++at_;
    std::string_view suffix = s_.substr(from, at_ - from);
    if (handle == "!" && suffix.empty()) return "!";  // the non-specific tag
    if (suffix.empty()) failAt(start, "a tag without a suffix");
    auto declared = handles_.find(handle);
    if (declared != handles_.end()) return declared->second + unescaped(suffix, start);
    if (handle == "!!") return "tag:yaml.org,2002:" + unescaped(suffix, start);
    if (handle != "!") failAt(start, "the tag handle " + handle + " is not declared");
    return "!" + unescaped(suffix, start);  // a local tag
  }

  static bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; }

  // What a tag's suffix may hold: the characters of a URI but the flow
  // indicators. YAML leaves out "!" too, which libfyaml accepts, as we do.
  static bool isTagChar(char c) { return isWordChar(c) || in("#;/?:@&=+$_.~*'()%!", c); }

  // The text of a tag with its %XX escapes decoded.
  std::string unescaped(std::string_view s, const Mark& start) const {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] != '%') {
        out += s[i];
        continue;
      }
      int high = i + 2 < s.size() ? hexDigit(s[i + 1]) : -1;
      int low = i + 2 < s.size() ? hexDigit(s[i + 2]) : -1;
      if (high < 0 || low < 0) failAt(start, "a bad % escape in a tag");
      out += static_cast<char>(high * 16 + low);
      i += 2;
    }
    return out;
  }

  // --- Nodes ----------------------------------------------------------------

  // A scalar with `text`, typed by its style and tag.
  Node scalarNode(std::string text, bool plain, const Properties& p) {
    Node n;
    n.weight += static_cast<long>(text.size());
    if (!p.tag) {
      n.value = plain ? plainScalar(text) : Value(text);
      n.merge = plain && text == "<<";
    } else if (*p.tag == "!" || *p.tag == "tag:yaml.org,2002:str") {
      n.value = text;
    } else {
      n.value = plainScalar(text);  // other tags: typed as if the text were plain
    }
    n.scalar = std::move(text);
    remember(p.anchor, n);
    return n;
  }

  Node alias() {
    ++at_;
    std::string name = anchorName();
    auto it = anchors_.find(name);
    if (it == anchors_.end()) fail("alias *" + name + " has no anchor before it");
    spend(it->second.weight);
    if (depth_ + it->second.height - 1 > maxDepth) refuse("nesting too deep");
    Node n = it->second;
    n.merge = false;
    return n;
  }

  void spend(long weight) {
    budget_ -= weight;
    if (budget_ < 0) refuse("document too large once aliases are expanded");
  }

  void remember(const std::string& anchor, const Node& n) {
    if (anchor.empty()) return;
    if (n.height > 1) spend(n.weight);
    anchors_.insert_or_assign(anchor, n);
  }

  // A mapping or sequence being read.
  struct Collection {
    Node node;
    std::vector<Table> merged;  // what merge keys brought, in their order
  };

  Collection open(Value empty) {
    if (depth_ > maxDepth) refuse("nesting too deep");
    ++depth_;
    Collection c;
    c.node.value = std::move(empty);
    return c;
  }

  // Ends a collection: a key of the mapping itself wins over a merged one,
  // and of the merged mappings the first that has the key.
  Node close(Collection c, const Properties& p) {
    --depth_;
    if (Table* t = c.node.value.table()) {
      for (Table& m : c.merged) {
        for (auto& [key, value] : m) t->try_emplace(key, std::move(value));
      }
    }
    remember(p.anchor, c.node);
    return std::move(c.node);
  }

  void grow(Collection& c, const Node& item) {
    c.node.weight += item.weight;
    c.node.height = std::max(c.node.height, item.height + 1);
  }

  void add(Collection& c, Node item) {
    grow(c, item);
    std::get<List>(c.node.value.data).push_back(std::move(item.value));
  }

  // Only a scalar may be a key of the document that is used.
  void checkKey(const Node& key, const Mark& start) const {
    if (!key.scalar && !checking_) failAt(start, "a key is not a scalar");
  }

  // Puts the pair of `key` and `value` whose ":" stood at `colon`.
  void put(Collection& c, const Node& key, Node value, const Mark& colon) {
    grow(c, value);
    if (checking_) return;
    if (key.merge) {
      merge(c, std::move(value.value), colon);
      return;
    }
    std::string k = foldKey(*key.scalar);
    c.node.weight += static_cast<long>(k.size());
    (*c.node.value.table())[k] = std::move(value.value);
  }

  void merge(Collection& c, Value v, const Mark& colon) {
    if (Table* t = v.table()) {
      c.merged.push_back(std::move(*t));
      return;
    }
    List* l = std::get_if<List>(&v.data);
    if (!l || !std::all_of(l->begin(), l->end(), [](const Value& e) { return e.table(); })) {
      failAt(colon, "a merge key (<<) takes a mapping or a sequence of mappings");
    }
    for (Value& e : *l) c.merged.push_back(std::move(*e.table()));
  }

  // --- Block nodes ----------------------------------------------------------

  // Whether the content at the cursor is a node of a collection at column
  // `indent`, rather than what follows it.
  bool startsNode(const Gap& gap, int indent, Place place) const {
    if (contentColumn() < 0) return false;
    if (!gap.newLine || gap.indent > indent) return true;
    bool sequenceMayAlign = place == Place::mappingValue || place == Place::explicitEntry;
    return sequenceMayAlign && gap.indent == indent && !gap.tab && atIndicator('-');
  }

  Node blockNode(int indent, Place place) {
    Gap gap = skipToContent();
    if (!startsNode(gap, indent, place)) return scalarNode("", true, {});
    // Properties alone on their line are those of the node, not of a key in it.
    Properties apart;
    Mark start = mark();
    Properties own = properties();
    while (own.any() && restOfLineIsEmpty()) {
      apart = joined(apart, own);
      gap = skipToContent();
      if (!startsNode(gap, indent, place)) return scalarNode("", true, apart);
      start = mark();
      own = properties();
    }
    bool fresh = gap.newLine || place == Place::compact || place == Place::explicitEntry;
    return content(indent, gap, start, apart, own, fresh);
  }

  Properties joined(Properties a, const Properties& b) const {
    if ((!a.anchor.empty() && !b.anchor.empty()) || (a.tag && b.tag)) {
      fail("a node with two anchors or two tags");
    }
    if (a.anchor.empty()) a.anchor = b.anchor;
    if (!a.tag) a.tag = b.tag;
    return a;
  }

  // The node at the cursor: `apart` the properties on lines before it, `own`
  // those just before it on its line, from `start`; `fresh` when a block
  // collection may begin here.
  Node content(int indent, const Gap& gap, const Mark& start, const Properties& apart,
               const Properties& own, bool fresh) {
    bool emptyKey = own.any() && atIndicator(':');
    if (!emptyKey && (atIndicator('-') || atIndicator('?') || atIndicator(':'))) {
      if (!fresh || own.any()) fail("a block collection cannot begin here");
      if (gap.tab) fail("a tab in indentation");
      return peek() == '-' ? blockSequence(column(), apart)
                           : blockMapping(column(), apart, std::nullopt);
    }
    if (peek() == '|' || peek() == '>') return blockScalar(indent, joined(apart, own));
    // A flow node, or the first key of a block mapping.
    bool plain = !in("[{'\"*", peek());
    bool alias = peek() == '*';
    Node n = plain ? plainFirstLine(own) : flowInBlock(indent, own);
    if (isKeyEnd(start)) {
      if (!fresh) fail("a mapping cannot begin here");
      if (gap.tab) failAt(start, "a tab in indentation");
      checkKey(n, start);
      return blockMapping(static_cast<int>(start.at - start.lineStart), apart, std::move(n));
    }
    if (plain) n = plainRest(indent, std::move(n), own);
    if (alias && apart.any()) failAt(start, "an alias cannot have properties");
    (void)joined(apart, own);  // a scalar may not have both
    n = withProperties(std::move(n), apart);
    // A plain scalar may have ended at the start of the line after it.
    if (at_ != lineStart_ && !restOfLineIsEmpty()) unexpected();
    return n;
  }

  // Whether the cursor, on the line where a node began at `start`, stands at
  // the ": " that makes it an implicit key.
  bool isKeyEnd(const Mark& start) {
    skipBlanks();
    if (line_ != start.line || !atIndicator(':')) return false;
    checkKeyLength(start);
    return true;
  }

  // An implicit key, from `start` to the cursor, holds at most maxKeyLength
  // characters.
  void checkKeyLength(const Mark& start) const {
    if (text::codePointCount(s_.substr(start.at, at_ - start.at)) > maxKeyLength) {
      failAt(start, "an implicit key longer than " + std::to_string(maxKeyLength) + " characters");
    }
  }

  // Properties on a line of their own before a scalar or a flow collection.
  Node withProperties(Node n, const Properties& p) {
    if (n.scalar && p.tag) {
      bool text = *p.tag == "!" || *p.tag == "tag:yaml.org,2002:str";
      n.value = text ? Value(*n.scalar) : plainScalar(*n.scalar);
      n.merge = false;
    }
    remember(p.anchor, n);
    return n;
  }

  Node flowInBlock(int indent, const Properties& p) {
    switch (peek()) {
      case '*':
        if (p.any()) fail("an alias cannot have properties");
        return alias();
      case '[': return flowSequence(indent, p);
      case '{': return flowMapping(indent, p);
      default: return quoted(indent, p);
    }
  }

  // After the white space before the next entry of a block collection.
  void noTabIndent(const Gap& gap) const {
    if (gap.newLine && gap.tab && contentColumn() >= 0) fail("a tab in indentation");
  }

  Node blockSequence(int col, const Properties& p) {
    Collection c = open(List{});
    for (;;) {
      ++at_;  // the "-"
      add(c, blockNode(col, Place::compact));
      noTabIndent(skipToContent());
      if (contentColumn() != col || !atIndicator('-')) break;
    }
    if (contentColumn() > col) fail("wrong indentation in a block sequence");
    return close(std::move(c), p);
  }

  struct Key {
    Node node;
    bool explicitKey = false;  // after "?": its ":" may be missing
  };

  // A block mapping at column `col`, whose first key may have been read.
  Node blockMapping(int col, const Properties& p, std::optional<Node> firstKey) {
    Collection c = open(Table{});
    for (;;) {
      Key key = firstKey ? Key{std::move(*firstKey)} : mappingKey(col);
      firstKey.reset();
      Node value = scalarNode("", true, {});  // an explicit key may have no value
      Mark colon = mark();
      if (atIndicator(':') && (!key.explicitKey || contentColumn() == col)) {
        ++at_;
        value = blockNode(col, key.explicitKey ? Place::explicitEntry : Place::mappingValue);
      }
      put(c, key.node, std::move(value), colon);
      noTabIndent(skipToContent());
      if (contentColumn() != col) break;
    }
    if (contentColumn() > col) fail("wrong indentation in a block mapping");
    return close(std::move(c), p);
  }

  // The key of a block mapping entry at the cursor; the cursor is left at its
  // ":" (after an explicit key, at the content after it).
  Key mappingKey(int col) {
    if (atIndicator(':')) return {scalarNode("", true, {})};
    Mark start = mark();
    if (atIndicator('?')) {
      ++at_;
      Node key = blockNode(col, Place::explicitEntry);
      checkKey(key, start);
      skipToContent();
      return {std::move(key), true};
    }
    Properties p = properties();
    bool plain = !in("[{'\"*", peek());
    Node key = plain ? plainFirstLine(p) : flowInBlock(col, p);
    if (!isKeyEnd(start)) fail("expected ':' after a key");
    checkKey(key, start);
    return {std::move(key)};
  }

  // --- Block scalars --------------------------------------------------------

  Node blockScalar(int indent, const Properties& p) {
    bool folded = get() == '>';
    int indicator = 0;
    char chomp = 0;
    for (int i = 0; i < 2; ++i) {
      if (peek() >= '1' && peek() <= '9' && indicator == 0) {
        indicator = get() - '0';
      } else if ((peek() == '+' || peek() == '-') && chomp == 0) {
        chomp = get();
      }
    }
    if (!isWhiteOrEnd(peek()) || !restOfLineIsEmpty()) {
      fail("unexpected text after a block scalar header");
    }
    if (!atEnd()) nextLine();
    // The indentation of the content: given, or that of the first line with text.
    int k = indicator > 0 ? indent + indicator : -1;
    size_t empty = 0;      // empty lines since the last line of text
    int deepestEmpty = 0;  // the most spaces on an empty line before the first text
    if (k < 0) {
      for (;;) {
        int spaces = leadingSpaces(at_);
        char after = peekAt(at_ + static_cast<size_t>(spaces));
        if ((after != '\0' && !isBreak(after)) || atDocumentMarker()) {
          if (after == '\t' && spaces <= indent) fail("a tab in indentation");
          k = spaces;
          break;
        }
        deepestEmpty = std::max(deepestEmpty, spaces);
        at_ += static_cast<size_t>(spaces);
        if (after == '\0') {
          empty += spaces > 0;  // a last line of blanks, as if it had its line break
          break;
        }
        nextLine();
        ++empty;
      }
      if (k < 0 || k <= indent)
        k = std::max(indent + 1, deepestEmpty);
      else if (deepestEmpty > k)
        fail("an empty line has more spaces than the block scalar's first line");
    }
    std::string out;
    bool text = false, moreIndented = false, endsInBreak = false;
    while (!atEnd()) {
      if (atDocumentMarker()) break;
      int spaces = leadingSpaces(at_, k);
      char after = peekAt(at_ + static_cast<size_t>(spaces));
      if (spaces < k && after != '\0' && !isBreak(after)) {  // less indented: the end
        // but a line of blanks with a tab where the indentation stands is
        // neither an empty line nor one that ends the scalar
        size_t i = at_ + static_cast<size_t>(spaces);
        while (isBlank(peekAt(i))) ++i;
        if (after == '\t' && (peekAt(i) == '\0' || isBreak(peekAt(i)))) {
          at_ += static_cast<size_t>(spaces);
          fail("a tab in indentation");
        }
        break;
      }
      at_ += static_cast<size_t>(spaces);
      size_t from = at_;
      while (!atEnd() && !isBreak(peek())) ++at_;
      std::string_view line = s_.substr(from, at_ - from);
      if (line.empty()) {
        if (atEnd()) {
          empty += spaces > 0;
          break;
        }
        nextLine();
        ++empty;
        continue;
      }
      bool more = isBlank(line.front());
      if (!text) {
        out.append(empty, '\n');
      } else if (folded && !moreIndented && !more) {
        out += empty == 0 ? std::string(" ") : std::string(empty, '\n');
      } else {
        out.append(empty + 1, '\n');
      }
      out += line;
      text = true;
      moreIndented = more;
      empty = 0;
      // At the end of the input, a last line of blanks ends as if it had its
      // line break (as the test suite has it); a last line of text does not.
      endsInBreak = !atEnd() || line.find_first_not_of(" \t") == std::string_view::npos;
      if (!atEnd()) nextLine();
    }
    if (chomp == '+') {
      if (endsInBreak) out += '\n';
      out.append(empty, '\n');
    } else if (chomp == 0 && text && endsInBreak) {
      out += '\n';
    }
    return scalarNode(std::move(out), false, p);
  }

  char get() { return s_[at_++]; }
  char peekAt(size_t i) const { return i < s_.size() ? s_[i] : '\0'; }

  // The spaces at `from`, at most `most`.
  int leadingSpaces(size_t from, int most = std::numeric_limits<int>::max()) const {
    int n = 0;
    while (n < most && peekAt(from + static_cast<size_t>(n)) == ' ') ++n;
    return n;
  }

  // --- Plain scalars --------------------------------------------------------

  // Whether a plain scalar may begin at the cursor.
  bool plainMayBegin(bool flow) const {
    char c = peek();
    if (isWhiteOrEnd(c)) return false;
    if (in("-?:", c)) {
      char next = peek(1);
      return !isWhiteOrEnd(next) && !(flow && isFlowIndicator(next));
    }
    return !in(",[]{}#&*!|>'\"%@`", c);
  }

  // The plain text on the rest of the line, up to ": ", " #" or the end of it.
  std::string_view plainLine(bool flow) {
    size_t from = at_, end = at_;
    while (!atEnd() && !isBreak(peek())) {
      char c = peek();
      if (c == ':' && (isWhiteOrEnd(peek(1)) || (flow && isFlowIndicator(peek(1))))) break;
      if (flow && isFlowIndicator(c)) break;
      if (c == '#' && isBlank(s_[at_ - 1])) break;
      ++at_;
      if (!isBlank(c)) end = at_;
    }
    return s_.substr(from, end - from);
  }

  Node plainFirstLine(const Properties& p) {
    if (!plainMayBegin(false)) {
      if (atEnd() || isBreak(peek()) || atComment() || atIndicator(':')) {
        return scalarNode("", true, p);
      }
      unexpected();
    }
    return scalarNode(std::string(plainLine(false)), true, p);
  }

  // The lines that continue a plain scalar in block context: more indented
  // than its collection, up to a comment, a line with less or a document marker.
  Node plainRest(int indent, Node first, const Properties& p) {
    std::string text = *first.scalar;
    bool more = false;
    while (isBreak(peek())) {
      size_t breaks = 0;
      bool continues = false;
      while (isBreak(peek())) {
        nextLine();
        ++breaks;
        int spaces = leadingSpaces(at_);
        size_t q = at_ + static_cast<size_t>(spaces);
        while (isBlank(peekAt(q))) ++q;
        char c = peekAt(q);
        if (isBreak(c)) {
          at_ = q;
          continue;
        }
        if (c == '\0' || atDocumentMarker() || spaces <= indent || c == '#') break;
        at_ = q;
        continues = true;
      }
      if (!continues) break;
      text += breaks == 1 ? std::string(" ") : std::string(breaks - 1, '\n');
      text += plainLine(false);
      more = true;
    }
    return more ? scalarNode(std::move(text), true, p) : first;
  }

  // A plain scalar in a flow collection, which may go on over several lines.
  Node plainInFlow(int indent, const Properties& p) {
    std::string text(plainLine(true));
    for (;;) {
      skipBlanks();
      if (!isBreak(peek())) break;
      size_t breaks = 0;
      while (isBreak(peek())) {
        nextLine();
        ++breaks;
        flowLinePrefix(indent);
      }
      if (atComment() || !plainMayContinue()) break;
      text += breaks == 1 ? std::string(" ") : std::string(breaks - 1, '\n');
      text += plainLine(true);
    }
    return scalarNode(std::move(text), true, p);
  }

  bool plainMayContinue() const {
    char c = peek();
    if (c == '\0' || isFlowIndicator(c)) return false;
    return !(c == ':' && (isWhiteOrEnd(peek(1)) || isFlowIndicator(peek(1))));
  }

  // --- Quoted scalars -------------------------------------------------------

  // Passes the line breaks at the cursor with the white space around them,
  // in a quoted scalar whose collection stands at column `indent`; the count.
  size_t foldedBreaks(int indent) {
    size_t breaks = 0;
    while (isBreak(peek())) {
      nextLine();
      ++breaks;
      if (atDocumentMarker()) fail("a document marker in a quoted scalar");
      int spaces = leadingSpaces(at_);
      skipBlanks();
      if (!atEnd() && !isBreak(peek()) && spaces <= indent)
        fail("a quoted scalar's line is not indented enough");
    }
    if (atEnd()) fail("an unterminated quoted scalar");
    return breaks;
  }

  // A single- or double-quoted scalar. A line break with the blanks around
  // it folds to a space, n breaks to n-1 newlines.
  Node quoted(int indent, const Properties& p) {
    const char quote = get();
    std::string out;
    size_t kept = 0;  // the text before the blanks of the source at its end
    for (;;) {
      if (atEnd()) fail("an unterminated quoted scalar");
      char c = peek();
      if (c == quote && !(quote == '\'' && peek(1) == '\'')) break;
      if (isBreak(c)) {
        out.resize(kept);
        size_t breaks = foldedBreaks(indent);
        out += breaks == 1 ? std::string(" ") : std::string(breaks - 1, '\n');
      } else if (quote == '\'' && c == '\'') {
        out += '\'';  // of two quotes
        at_ += 2;
      } else if (quote == '"' && c == '\\' && isBreak(peek(1))) {
        ++at_;  // an escaped line break: it and the white space after it vanish
        out.append(foldedBreaks(indent) - 1, '\n');
      } else if (quote == '"' && c == '\\') {
        ++at_;
        escape(out);
      } else {
        out += c;
        ++at_;
        if (isBlank(c)) continue;
      }
      kept = out.size();
    }
    ++at_;
    return scalarNode(std::move(out), false, p);
  }

  void escape(std::string& out) {
    char c = atEnd() ? '\0' : get();
    switch (c) {
      case '0': out += '\0'; break;
      case 'a': out += '\a'; break;
      case 'b': out += '\b'; break;
      case 't':
      case '\t': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'v': out += '\v'; break;
      case 'f': out += '\f'; break;
      case 'r': out += '\r'; break;
      case 'e': out += '\x1B'; break;
      case ' ': out += ' '; break;
      case '"': out += '"'; break;
      case '/': out += '/'; break;
      case '\\': out += '\\'; break;
      case 'N': text::appendUtf8(out, 0x85); break;
      case '_': text::appendUtf8(out, 0xA0); break;
      case 'L': text::appendUtf8(out, 0x2028); break;
      case 'P': text::appendUtf8(out, 0x2029); break;
      case 'x': codePoint(out, 2); break;
      case 'u': codePoint(out, 4); break;
      case 'U': codePoint(out, 8); break;
      default: --at_; fail("an unknown escape");
    }
  }

  void codePoint(std::string& out, size_t digits) {
    char32_t cp = 0;
    for (size_t i = 0; i < digits; ++i) {
      int digit = hexDigit(peek());
      if (digit < 0) fail("a bad escape: a hex digit expected");
      cp = cp * 16 + static_cast<char32_t>(digit);
      ++at_;
    }
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) fail("an escape that is not a character");
    text::appendUtf8(out, cp);
  }

  // --- Flow collections -----------------------------------------------------

  // Passes white space, comments and line breaks in a flow collection whose
  // block collection stands at column `indent`.
  void flowSpace(int indent) {
    while (restOfLineIsEmpty() && !atEnd()) {
      nextLine();
      flowLinePrefix(indent);
    }
  }

  // The start of a line in a flow collection: more indented than its block
  // collection, and no document marker.
  void flowLinePrefix(int indent) {
    if (atDocumentMarker()) fail("a document marker in a flow collection");
    int spaces = leadingSpaces(at_);
    skipBlanks();
    if (!atEnd() && !isBreak(peek()) && !atComment() && spaces <= indent) {
      fail("a flow collection's line is not indented enough");
    }
  }

  Node flowNode(int indent) {
    flowSpace(indent);
    Properties p = properties();
    if (p.any()) flowSpace(indent);
    switch (peek()) {
      case '*':
        if (p.any()) fail("an alias cannot have properties");
        return alias();
      case '[': return flowSequence(indent, p);
      case '{': return flowMapping(indent, p);
      case '\'':
      case '"': return quoted(indent, p);
      default: return plainMayBegin(true) ? plainInFlow(indent, p) : scalarNode("", true, p);
    }
  }

  // Whether the cursor is at the ":" of a pair whose key ended just before;
  // after a quoted or flow key, it needs no space after it.
  bool atPairColon(bool adjacentKey) const {
    return peek() == ':' && (adjacentKey || isWhiteOrEnd(peek(1)) || isFlowIndicator(peek(1)));
  }

  // Whether the node just read ended as a quoted scalar or a flow collection does.
  bool endsJsonLike() const {
    char before = at_ > 0 ? s_[at_ - 1] : '\0';
    return before == '"' || before == '\'' || before == ']' || before == '}';
  }

  Node flowSequence(int indent, const Properties& p) {
    Collection c = open(List{});
    ++at_;
    for (;;) {
      flowSpace(indent);
      if (peek() == ']') break;
      Mark start = mark();
      Node item;
      if (atIndicator('?')) {
        ++at_;
        item = flowPair(indent, flowNode(indent), start, true);
      } else {
        item = flowNode(indent);
        bool json = endsJsonLike() && at_ > start.at;
        skipBlanks();
        if (line_ == start.line && atPairColon(json)) {
          checkKeyLength(start);
          item = flowPair(indent, std::move(item), start, false);
        } else if (at_ == start.at && peek() == ',') {
          fail("an empty entry in a flow sequence");
        }
      }
      add(c, std::move(item));
      afterFlowEntry(indent, ']', "expected ',' or ']' in a flow sequence");
    }
    ++at_;
    return close(std::move(c), p);
  }

  // A mapping of one pair in a flow sequence: its key has been read, the
  // cursor is at its ":" (or where one may be, after "?").
  Node flowPair(int indent, Node key, const Mark& start, bool explicitKey) {
    Collection pair = open(Table{});
    checkKey(key, start);
    if (explicitKey) flowSpace(indent);
    Node value = scalarNode("", true, {});
    Mark colon = mark();
    if (peek() == ':') {
      ++at_;
      value = flowNode(indent);
    }
    put(pair, key, std::move(value), colon);
    return close(std::move(pair), {});
  }

  Node flowMapping(int indent, const Properties& p) {
    Collection c = open(Table{});
    ++at_;
    for (;;) {
      flowSpace(indent);
      if (peek() == '}') break;
      Mark start = mark();
      if (atIndicator('?')) ++at_;
      Node key = flowNode(indent);
      bool json = endsJsonLike() && at_ > start.at;
      if (at_ == start.at && peek() == ',') fail("an empty entry in a flow mapping");
      checkKey(key, start);
      flowSpace(indent);
      Node value = scalarNode("", true, {});
      Mark colon = mark();
      if (atPairColon(json)) {
        ++at_;
        value = flowNode(indent);
      }
      put(c, key, std::move(value), colon);
      afterFlowEntry(indent, '}', "expected ',' or '}' in a flow mapping");
    }
    ++at_;
    return close(std::move(c), p);
  }

  // After an entry of a flow collection: the "," before the next one, or
  // the `end` of the collection (left for the caller).
  void afterFlowEntry(int indent, char end, const char* expected) {
    flowSpace(indent);
    if (peek() == ',') {
      ++at_;
    } else if (peek() != end) {
      fail(expected);
    }
  }

  std::string_view s_;
  size_t at_ = 0;
  size_t line_ = 1;
  size_t lineStart_ = 0;
  int depth_ = 0;          // the collections open
  bool checking_ = false;  // in a later document, which is only checked
  long budget_ = aliasBudget;
  std::map<std::string, Node, std::less<>> anchors_;
  std::map<std::string, std::string, std::less<>> handles_;  // of %TAG
};

}  // namespace

sys::Result<Table> readYaml(std::string_view content) {
  try {
    return Reader(content).stream();
  } catch (const Failure& f) {
    if (f.line == 0) return sys::Error{f.text};
    return sys::Error{"line " + std::to_string(f.line) + ", column " + std::to_string(f.column) +
                      ": " + f.text};
  }
}

}  // namespace settings
